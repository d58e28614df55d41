// The keyword table: the option keywords as compared (upper case, ending in
// a backslash) and their option codes, and the nearest keyword to a word
// that is none.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/base.h"

namespace {

struct Keyword {
  const char* Text;
  uint16_t Code;
};

const Keyword Keywords[] = {
    {"?\\", OptHelp},
    {"GROUP\\", OptGroup},
    {"AGE\\", OptAge},
    {"READSEC\\", OptReadSec},
    {"WRITESEC\\", OptWriteSec},
    {"SYSOPSEC\\", OptSysopSec},
    {"DAYSKILL\\", OptDaysKill},
    {"RECVKILL\\", OptRecvKill},
    {"COUNTKILL\\", OptCountKill},
    {"READFLAGS\\", OptReadFlags},
    {"WRITEFLAGS\\", OptWriteFlags},
    {"SYSOPFLAGS\\", OptSysopFlags},
    {"ALLFLAGS\\", OptAllFlags},
    {"MESSAGETYPE\\", OptMessageType},
    {"MESSAGESTAT\\", OptMessageStat},
    {"ECHOINFO\\", OptEchoInfo},
    {"COMBINED\\", OptCombined},
    {"FILEATTACH\\", OptFileAttach},
    {"ALLOWDELS\\", OptAllowDels},
    {"REALNAMES\\", OptRealNames},
    {"PICKALIAS\\", OptPickAlias},
    {"HANDLES\\", OptHandles},
    {"LIST\\", OptList},
    {"UNDO\\", OptUndo},
    {"SET\\", OptSet},
    {"APPLY\\", OptApply},
    {"HISTORY\\", OptHistory},
    {"BROWSE\\", OptBrowse},
};

}  // namespace

std::string_view KeywordOf(uint16_t OptionCode) {
  for (const Keyword& K : Keywords)
    if (K.Code == OptionCode) {
      std::string_view Word = K.Text;
      Word.remove_suffix(1);
      return Word;
    }
  return {};
}

uint16_t KeywordCode(const Text& OptionText) {
  for (const Keyword& K : Keywords)
    if (SameText(OptionText, K.Text)) return K.Code;
  return OptNone;
}

size_t EditDistance(std::string_view A, std::string_view B) {
  std::vector<size_t> Before(B.size() + 1), Last(B.size() + 1), Row(B.size() + 1);
  for (size_t J = 0; J <= B.size(); ++J) Last[J] = J;
  for (size_t I = 1; I <= A.size(); ++I) {
    Row[0] = I;
    for (size_t J = 1; J <= B.size(); ++J) {
      const size_t Change = Last[J - 1] + (A[I - 1] == B[J - 1] ? 0 : 1);
      Row[J] = std::min({Last[J] + 1, Row[J - 1] + 1, Change});
      if (I > 1 && J > 1 && A[I - 1] == B[J - 2] && A[I - 2] == B[J - 1])
        Row[J] = std::min(Row[J], Before[J - 2] + 1);
    }
    std::swap(Before, Last);
    std::swap(Last, Row);
  }
  return Last[B.size()];
}

std::string_view NearestOf(std::string_view Word, size_t Allowed,
                           const std::vector<std::string_view>& Candidates) {
  std::string_view Best;
  size_t BestDistance = Allowed + 1;
  for (const std::string_view Candidate : Candidates) {
    const size_t D = EditDistance(Word, Candidate);
    if (D < BestDistance) Best = Candidate, BestDistance = D;
  }
  return Best;
}

std::string_view NearestKeyword(std::string_view Typed) {
  std::string Word(Typed);
  if (!Word.empty() && Word.back() == '\\') Word.pop_back();
  for (char& C : Word)
    if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
  // The table, then MENU, which is not in it; "?" is one edit from any
  // single letter.
  std::vector<std::string_view> Candidates;
  for (const auto& K : Keywords)
    if (K.Code != OptHelp) Candidates.push_back(KeywordOf(K.Code));
  Candidates.push_back("MENU");
  // Short words are near only one edit away, or nearly every word would be.
  return NearestOf(Word, Word.size() >= 6 ? 2 : 1, Candidates);
}


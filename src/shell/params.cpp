// The parameter block and the command line: splitting the words, the flags
// wherever they stand, and the area and group numbers with their range rule.
#include <cstring>

#include "platform/platform.h"
#include "shell/shell.h"

ParameterBlock Params;

namespace {

bool IsSeparator(char C) { return uint8_t(C) <= 32 || C == 127; }

// The flag words. A word that is no flag goes on to be a parameter.
bool TakeFlag(const std::string& W, CommandWords& L, ParameterBlock& P) {
  if (W == "-h" || W == "--help") L.WantHelp = true;
  else if (W == "--version") L.WantVersion = true;
  else if (W == "-n" || W == "--dry-run") P.DryRun = true;
  else if (W == "--csv") P.Csv = true;
  else if (W == "--json") P.Json = true;
  else if (W == "--alt-groups") P.AltGroups = true;
  else return false;
  return true;
}

// The selection flags: those that take a value take the next word, or the
// next argument whole when the flag ends its own.
bool IsSelectionFlag(const std::string& W, bool& TakesValue) {
  static const char* const WithValue[] = {"--areas", "--group", "--name", "--type", "--where"};
  static const char* const Alone[] = {"--used", "--all"};
  for (const char* F : WithValue)
    if (W == F) {
      TakesValue = true;
      return true;
    }
  for (const char* F : Alone)
    if (W == F) {
      TakesValue = false;
      return true;
    }
  return false;
}

// A word that is meant as a flag but names none: any "--" word, and a "-"
// word before the keyword. A negative number is a parameter.
bool UnknownFlagWord(const std::string& W, bool BeforeKeyword) {
  if (W[0] != '-') return false;
  int ErrorPos = 0;
  TextToNumber(MakeText(W), ErrorPos);
  if (ErrorPos == 0) return false;
  return BeforeKeyword || W.starts_with("--");
}

// A 16-bit number from a text; false when malformed or out of range.
bool TextToInt16(const Text& T, int16_t& Value) {
  int ErrorPos = 0;
  int32_t V = TextToNumber(T, ErrorPos);
  if (ErrorPos != 0 || V < -32768 || V > 32767) return false;
  Value = int16_t(V);
  return true;
}

}  // namespace

std::string_view NearestFlag(std::string_view Typed) {
  static const std::vector<std::string_view> Flags = {
      "--help", "--version", "--dry-run", "--csv",  "--json", "--alt-groups",
      "--columns", "--encoding", "--from", "--areas", "--group", "--name",
      "--type", "--used", "--where", "--all"};
  const std::string_view Word = Typed.substr(0, Typed.find('='));
  return NearestOf(Word, Word.size() >= 7 ? 2 : 1, Flags);  // "--" and five letters
}

bool SplitCommandLine(int Argc, char** Argv, CommandWords& L, ParameterBlock& P) {
  L = CommandWords{};
  std::string* Pending = nullptr;  // the value a selection flag waits for
  std::string PendingFlag;
  bool Whole = false;  // after SET or APPLY: each argument is one word
  bool Apply = false;  // after APPLY: the file name as given
  for (int A = 1; A < Argc; ++A) {
    const char* S = Argv[A];
    size_t Len = std::strlen(S);
    if (Pending) {  // the argument whole, blanks and all
      *Pending = platform::Utf8ToCp437(S);
      Pending = nullptr;
      continue;
    }
    if (Whole) {
      const std::string Word(S, Len);
      if (Word.empty() || TakeFlag(Word, L, P)) continue;
      bool TakesValue = false;
      if (IsSelectionFlag(Word, TakesValue)) {
        P.Selections.push_back(SelectionWord{Word, {}});
        if (TakesValue) Pending = &P.Selections.back().Value, PendingFlag = Word;
        continue;
      }
      if (Apply && (Word == "--encoding" || Word.starts_with("--encoding="))) {
        if (Word.size() > 10) {
          P.Encoding = Word.substr(11);
          continue;
        }
        Pending = &P.Encoding;
        PendingFlag = Word;
        continue;
      }
      if (Word == "--from") {
        P.SetWords.push_back(Word);
        P.SetWords.emplace_back();
        Pending = &P.SetWords.back();
        PendingFlag = Word;
        continue;
      }
      if (UnknownFlagWord(Word, false)) {
        if (L.UnknownFlag.empty()) L.UnknownFlag = Word;
        continue;
      }
      if (Apply) P.ApplyWords.push_back(Word);
      else P.SetWords.push_back(Word);  // read by SET, which refuses what code page 437 lacks
      continue;
    }
    for (size_t I = 0; I < Len;) {
      while (I < Len && IsSeparator(S[I])) ++I;
      size_t Start = I;
      while (I < Len && !IsSeparator(S[I])) ++I;
      if (I == Start) continue;
      std::string Word(S + Start, I - Start);
      if (Pending) {
        *Pending = platform::Utf8ToCp437(Word);
        Pending = nullptr;
        continue;
      }
      if (TakeFlag(Word, L, P)) continue;
      if (Word == "--columns") {
        Pending = &P.Columns, PendingFlag = Word;
        continue;
      }
      if (Word.starts_with("--columns=")) {
        P.Columns = Word.substr(10);
        continue;
      }
      bool TakesValue = false;
      if (IsSelectionFlag(Word, TakesValue)) {
        P.Selections.push_back(SelectionWord{Word, {}});
        if (TakesValue) Pending = &P.Selections.back().Value, PendingFlag = Word;
        continue;
      }
      if (UnknownFlagWord(Word, L.Count == 0)) {
        if (L.UnknownFlag.empty()) L.UnknownFlag = Word;
        continue;
      }
      if (L.Count < 7) L.Words[L.Count] = platform::Utf8ToCp437(Word);
      ++L.Count;
      if (L.Count == 1 && Word.size() == 3 && (Word[0] | 0x20) == 's' &&
          (Word[1] | 0x20) == 'e' && (Word[2] | 0x20) == 't')
        Whole = true;  // from the next argument on
      if (L.Count == 1 && Word.size() == 5 && (Word[0] | 0x20) == 'a' &&
          (Word[1] | 0x20) == 'p' && (Word[2] | 0x20) == 'p' && (Word[3] | 0x20) == 'l' &&
          (Word[4] | 0x20) == 'y')
        Whole = Apply = true;
    }
  }
  if (Pending) L.FlagWithoutValue = PendingFlag;
  if (L.Count > 6) L.Count = 6;  // parameters after the sixth are ignored
  return L.UnknownFlag.empty() && L.FlagWithoutValue.empty();
}

bool ReadSelectionWords(const std::vector<std::string>& Words, std::vector<SelectionWord>& Out,
                        bool& AltGroups, std::string& Why) {
  Out.clear();
  AltGroups = false;
  for (size_t I = 0; I < Words.size(); ++I) {
    const std::string& W = Words[I];
    bool TakesValue = false;
    if (W == "--alt-groups") {
      AltGroups = true;
      continue;
    }
    if (!IsSelectionFlag(W, TakesValue)) {
      const std::string_view Near = NearestFlag(W);
      const std::string Typed = platform::Cp437ToUtf8Text(W);
      Why = W.starts_with("--") && !Near.empty()
                ? "unknown flag " + Typed + "; did you mean " + std::string(Near) + "?"
                : "the filter takes the selection flags (--all, --areas, --group, --name, "
                  "--type, --used, --where, --alt-groups), not " + Typed;
      return false;
    }
    Out.push_back(SelectionWord{W, {}});
    if (!TakesValue) continue;
    if (I + 1 >= Words.size()) {
      Why = W + " needs a value after it";
      return false;
    }
    Out.back().Value = Words[++I];
  }
  return true;
}

void ConvertAreaTexts(ParameterBlock& P) {
  // A malformed, empty or out-of-range text counts as not given.
  if (!TextToInt16(P.FirstAreaText, P.FirstArea)) P.FirstArea = 0;
  if (!TextToInt16(P.LastAreaText, P.LastArea)) P.LastArea = 0;
  if (!TextToInt16(P.GroupText, P.GroupNumber)) P.GroupNumber = -1;
}

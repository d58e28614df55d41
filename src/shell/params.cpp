// The parameter block and the command line: splitting the words, the flags
// before the keyword, and the area and group numbers with their range rule.
#include <cstring>

#include "platform/platform.h"
#include "shell/shell.h"

ParameterBlock Params;

void ResetParameterBlock(ParameterBlock& P) {
  P = ParameterBlock{};
  P.MenuPosition = 1;
  P.GroupNumber = -1;
}

namespace {

bool IsSeparator(char C) { return uint8_t(C) <= 32 || C == 127; }

// The flag words; an unknown one is refused like an unknown keyword.
bool TakeFlag(const std::string& W, bool& WantHelp, bool& WantVersion, ParameterBlock& P) {
  if (W == "-h" || W == "--help") WantHelp = true;
  else if (W == "--version") WantVersion = true;
  else if (W == "-n" || W == "--dry-run") P.DryRun = true;
  else if (W == "--csv") P.Csv = true;
  else if (W == "--alt-groups") P.AltGroups = true;
  else return false;
  return true;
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

bool SplitCommandLine(int Argc, char** Argv, std::string Words[7], int& Count,
                      bool& WantHelp, bool& WantVersion, ParameterBlock& P) {
  Count = 0;
  WantHelp = WantVersion = false;
  bool FlagsOk = true;
  for (int A = 1; A < Argc; ++A) {
    const char* S = Argv[A];
    size_t Len = std::strlen(S);
    for (size_t I = 0; I < Len;) {
      while (I < Len && IsSeparator(S[I])) ++I;
      size_t Start = I;
      while (I < Len && !IsSeparator(S[I])) ++I;
      if (I == Start) continue;
      std::string Word(S + Start, I - Start);
      if (Count == 0 && Word[0] == '-') {
        if (!TakeFlag(Word, WantHelp, WantVersion, P)) FlagsOk = false;
        continue;
      }
      if (Count < 7) Words[Count] = platform::Utf8ToCp437(Word);
      ++Count;
    }
  }
  if (Count > 6) Count = 6;  // parameters after the sixth are ignored
  return FlagsOk;
}

void ConvertAreaTexts(ParameterBlock& P) {
  // A malformed, empty or out-of-range text counts as not given.
  if (!TextToInt16(P.FirstAreaText, P.FirstArea)) P.FirstArea = 0;
  if (!TextToInt16(P.LastAreaText, P.LastArea)) P.LastArea = 0;
  if (!TextToInt16(P.GroupText, P.GroupNumber)) P.GroupNumber = -1;
}

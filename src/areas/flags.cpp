// The access flags: one flag (bank letter and number) of the read, write or
// sysop flag sets, or of all three, set to ON, OFF or NULL. A setting is one
// bit in a Flags array and the bit at the same place in its NotFlags array.
#include "areas/areas.h"
#include "console/console.h"
#include "platform/platform.h"

namespace {

struct FlagKind {
  const char* Keyword;
  const char* HeadingWord;
  const char* SummaryLabel;
  int Sets;                // flag sets written: 1, or 3 for all of them
  int FlagsOffset[3];      // in the order they are written
  int NotFlagsOffset[3];
};

const FlagKind Kinds[4] = {
    {"READFLAGS", "READ ", "Read Flag ", 1, {OffReadFlags}, {OffReadNotFlags}},
    {"WRITEFLAGS", "WRITE ", "Write Flag ", 1, {OffWriteFlags}, {OffWriteNotFlags}},
    {"SYSOPFLAGS", "SYSOP ", "Sysop Flag ", 1, {OffSysopFlags}, {OffSysopNotFlags}},
    {"ALLFLAGS", "READ/WRITE/SYSOP ", "Read, Write, and Sysop Flag ", 3,
     {OffReadFlags, OffWriteFlags, OffSysopFlags},
     {OffReadNotFlags, OffWriteNotFlags, OffSysopNotFlags}},
};

struct FlagSetting {
  const char* Keyword;
  uint16_t FlagsValue;
  uint16_t NotFlagsValue;
};

const FlagSetting Settings[3] = {{"ON\\", 1, 0}, {"NULL\\", 0, 1}, {"OFF\\", 0, 0}};

void ApplyAccessFlag(AreaRecord& R, const ChangeStep& S) {
  const FlagKind& K = Kinds[S.Kind - 1];
  for (int I = 0; I < K.Sets; ++I) SetBit(S.Bit, S.FlagsValue, R.Bytes[K.FlagsOffset[I] + S.Bank]);
  for (int I = 0; I < K.Sets; ++I)
    SetBit(S.Bit, S.NotFlagsValue, R.Bytes[K.NotFlagsOffset[I] + S.Bank]);
}

// A letter and one digit 1 to 8: a flag number outside 1..8 or any further
// character would name no flag, or the wrong one. Upper-cases the letter in
// place, as the summary shows it. Why: the reason for a refusal.
bool CheckFlagText(Text& FlagText, ChangeStep& S, std::string& Why) {
  if (FlagText.Len > 0 && FlagText.Chars[0] >= 'a' && FlagText.Chars[0] <= 'z')
    FlagText.Chars[0] = char(FlagText.Chars[0] - 'a' + 'A');
  const char Bank = FlagText.Len == 2 ? FlagText.Chars[0] : 0;
  const char Digit = FlagText.Len == 2 ? FlagText.Chars[1] : 0;
  if (Bank < 'A' || Bank > 'D' || Digit < '1' || Digit > '8') {
    Why = FlagText.Len == 0 ? std::string("no flag was given")
                            : platform::Cp437ToUtf8Text(View(FlagText)) + " is no flag";
    Why += ": a bank letter A-D and a number 1-8";
    return false;
  }
  S.Bank = uint8_t(Bank - 'A');
  S.Bit = uint16_t(Digit - '1');
  return true;
}

bool CheckSetting(Text& SettingText, ChangeStep& S, std::string& Why) {
  const Text Typed = SettingText;
  UpperWithSlash(SettingText);
  for (const FlagSetting& F : Settings)
    if (SameText(SettingText, F.Keyword)) {
      S.FlagsValue = F.FlagsValue;
      S.NotFlagsValue = F.NotFlagsValue;
      return true;
    }
  Why = Typed.Len == 0 ? std::string("no flag setting was given")
                       : platform::Cp437ToUtf8Text(View(Typed)) + " is no flag setting";
  Why += ": ON, OFF or NULL";
  return false;
}

void AskFlagTexts(Text& FlagText, Text& SettingText) {
  if (FlagText.Len > 0) {
    platform::WriteChars("Flag to be changed  : ");  // two blanks: part of the layout
    WriteText(FlagText);
    platform::LineEnd();
  } else {
    platform::WriteChars("What Flag Setting do you wish to change (e.g. A7): ");
    ReadText(FlagText);
  }
  if (SettingText.Len > 0) {
    platform::WriteChars("Flag ");
    WriteText(FlagText);
    platform::WriteChars(" will be set : ");
    WriteText(SettingText);
    platform::LineEnd();
  } else {
    platform::WriteChars("Set Flag ");
    WriteText(FlagText);
    platform::WriteChars(" ON/OFF/NULL ? : ");
    ReadText(SettingText);
  }
}

void WriteFlagSummary(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                      const Text& FlagText, const Text& SettingText, const FlagKind& K,
                      uint16_t ChangedCount) {
  WriteCompletionHead(ChangedCount, true);
  WriteAreasPhrase(FirstArea, LastArea, GroupNumber, ", ");
  platform::WriteChars(" has ");
  platform::WriteChars(K.SummaryLabel);
  WriteText(FlagText);
  platform::WriteChars(" changed to ");
  WriteText(DropLastChar(SettingText));  // the line stays open: EndReport ends it
}

}  // namespace

void ShowAccessFlag(const AreaRecord& R, const ChangeStep& S, ShownValue& Out) {
  const FlagKind& K = Kinds[S.Kind - 1];
  Out.Len = 0;
  for (int I = 0; I < K.Sets; ++I) {
    const uint8_t Mask = S.Bit <= 7 ? uint8_t(1u << S.Bit) : uint8_t(0);
    const bool On = R.Bytes[K.FlagsOffset[I] + S.Bank] & Mask;
    const bool Not = R.Bytes[K.NotFlagsOffset[I] + S.Bank] & Mask;
    if (I > 0) AddShown(Out, "/");
    AddShown(Out, On && Not ? "?" : On ? "ON" : Not ? "NULL" : "OFF");
  }
}

void ChangeAccessFlags(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                       Text& FlagText, Text& SettingText, int Kind) {
  const FlagKind& K = Kinds[Kind - 1];
  platform::WriteChars("Changing ");
  platform::WriteChars(K.HeadingWord);
  platform::WriteChars("Flag Settings");
  platform::LineEnd();
  platform::LineEnd();
  AskAreaRange(FirstArea, LastArea, GroupNumber);
  AskFlagTexts(FlagText, SettingText);
  platform::LineEnd();

  ChangeStep Change = MakeChangeStep(ApplyAccessFlag, ShowAccessFlag, Kind, K.Keyword);
  std::string FlagWhy, SettingWhy;
  const bool FlagValid = CheckFlagText(FlagText, Change, FlagWhy);
  const bool SettingValid = CheckSetting(SettingText, Change, SettingWhy);
  if (!FlagValid || !SettingValid) platform::Reason(FlagValid ? SettingWhy : FlagWhy);
  uint16_t ChangedCount = 0;
  Change.LogValue = FlagText;
  Change.LogSecondValue = SettingText;
  if (!UpdatePass(Run, FirstArea, LastArea, GroupNumber, FlagValid && SettingValid, Change,
                  ChangedCount))
    return;
  WriteFlagSummary(FirstArea, LastArea, GroupNumber, FlagText, SettingText, K, ChangedCount);
  EndReport();
}

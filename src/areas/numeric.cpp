// The eight numeric settings: group, age, the three security levels, the two
// kill days and the message limit.
#include "areas/areas.h"
#include "console/console.h"
#include "platform/platform.h"

namespace {

struct NumericKind {
  const char* Heading;
  const char* Label;
  int Offset;
  bool Wide;  // 16-bit field; else one byte
};

const NumericKind Kinds[8] = {
    {"Group Numbers", "group # ", OffGroup, true},
    {"Ages", "age of : ", OffAge, false},
    {"Read Security", "READ security of : ", OffReadSecurity, true},
    {"Write Security", "WRITE security of : ", OffWriteSecurity, true},
    {"Sysop Security", "SYSOP security of : ", OffSysopSecurity, true},
    {"# Days to Kill Messages", "Kill Messages after day # ", OffDaysKill, false},
    {"# Days to Kill Received Messages", "Kill Received Messages after day # ", OffRecvKill, false},
    {"# Message Limit per base", "Limit Message number to: ", OffCountKill, true},
};

void ApplyNumeric(AreaRecord& R, const ChangeStep& S) {
  const NumericKind& K = Kinds[S.Kind - 1];
  if (K.Wide)
    PutU16(R, K.Offset, S.Value);
  else
    R.Bytes[K.Offset] = uint8_t(S.Value);
}

void ShowNumeric(const AreaRecord& R, const ChangeStep& S, std::string& Out) {
  const NumericKind& K = Kinds[S.Kind - 1];
  Out = std::to_string(K.Wide ? GetU16(R, K.Offset) : R.Bytes[K.Offset]);
}

// The value must fit its field: -32768..65535 for 16 bits (negative ones
// stored as two's complement), 0..255 for one byte.
bool ConvertValue(const Text& ValueText, bool Wide, uint16_t& Value) {
  int ErrorPos = 0;
  int32_t V = TextToNumber(ValueText, ErrorPos);
  if (ErrorPos != 0) return false;
  if (Wide ? (V < -32768 || V > 65535) : (V < 0 || V > 255)) return false;
  Value = uint16_t(V & 0xFFFF);
  return true;
}

}  // namespace

void WriteValueLabel(int Kind) {
  if (Kind >= 1 && Kind <= 8) platform::WriteChars(Kinds[Kind - 1].Label);
}

void ChangeNumericSetting(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                          Text& ValueText, int Kind) {
  const NumericKind& K = Kinds[Kind - 1];
  platform::WriteChars("Changing Message Areas ");
  platform::WriteChars(K.Heading);
  platform::LineEnd();
  platform::LineEnd();
  AskAreaRange(FirstArea, LastArea, GroupNumber);
  if (ValueText.Len > 0) {
    WriteValueLabel(Kind);
    WriteText(ValueText);
    platform::LineEnd();
  } else {
    platform::WriteChars("Change message areas ");
    platform::WriteNumber(FirstArea);
    platform::WriteChars(" through ");
    platform::WriteNumber(LastArea);
    platform::WriteChars(" to ");
    WriteValueLabel(Kind);
    ReadText(ValueText);
  }
  platform::LineEnd();

  ChangeStep Change{};
  Change.Apply = ApplyNumeric;
  Change.Show = ShowNumeric;
  Change.Kind = Kind;
  const bool ValueValid = ConvertValue(ValueText, K.Wide, Change.Value);
  uint16_t ChangedCount = 0;
  if (!UpdatePass(FirstArea, LastArea, GroupNumber, ValueValid, Change, ChangedCount)) return;

  WriteCompletionHead(ChangedCount, false);
  WriteAreasPhrase(FirstArea, LastArea, GroupNumber, " has ");
  platform::WriteChars(" set to ");
  WriteValueLabel(Kind);
  platform::WriteNumber(Change.Value);
  platform::LineEnd();
  EndReport();
}

// The eight numeric settings: group, age, the three security levels, the two
// kill days and the message limit.
#include <charconv>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/platform.h"

namespace {

// A kind from 1 to 8 picks a row of Kinds, and that row supplies the prompt, the field's offset
// and its width, so one routine serves all eight settings. ChangeNumericSetting settles the area
// range and the value text, converts the text once with ConvertValue, then hands UpdatePass a
// ChangeStep carrying ApplyNumeric and ShowNumeric. Those two find their row again through the
// step's Kind. The completion report is written only when UpdatePass returns true.
struct NumericKind {
  const char* Keyword;  // in the reason for a refused value
  const char* Heading;
  const char* Label;
  int Offset;
  bool Wide;  // 16-bit field; else one byte
};

// Row order is the numbering: kind 1 is GROUP and kind 8 is COUNTKILL, so moving a row changes
// which field a caller's number writes.
const NumericKind Kinds[8] = {
    {"GROUP", "Group Numbers", "group # ", OffGroup, true},
    {"AGE", "Ages", "age of : ", OffAge, false},
    {"READSEC", "Read Security", "READ security of : ", OffReadSecurity, true},
    {"WRITESEC", "Write Security", "WRITE security of : ", OffWriteSecurity, true},
    {"SYSOPSEC", "Sysop Security", "SYSOP security of : ", OffSysopSecurity, true},
    {"DAYSKILL", "# Days to Kill Messages", "Kill Messages after day # ", OffDaysKill, false},
    {"RECVKILL", "# Days to Kill Received Messages", "Kill Received Messages after day # ",
     OffRecvKill, false},
    {"COUNTKILL", "# Message Limit per base", "Limit Message number to: ", OffCountKill, true},
};

// Kind is used unchecked and must be 1 to 8. The cast to one byte loses nothing for a value
// ConvertValue accepted, as it holds narrow fields to 0..255.
void ApplyNumeric(AreaRecord& R, const ChangeStep& S) {
  const NumericKind& K = Kinds[S.Kind - 1];
  if (K.Wide)
    PutU16(R, K.Offset, S.Value);
  else
    R.Bytes[K.Offset] = uint8_t(S.Value);
}

void ShowNumeric(const AreaRecord& R, const ChangeStep& S, ShownValue& Out) {
  const NumericKind& K = Kinds[S.Kind - 1];
  const unsigned V = K.Wide ? GetU16(R, K.Offset) : R.Bytes[K.Offset];
  Out.Len = size_t(PutDecimal(Out.Chars, V) - Out.Chars);
}

// The value must fit its field: -32768..65535 for 16 bits (negative ones
// stored as two's complement), 0..255 for one byte. Why: the reason for a
// refusal.
bool ConvertValue(const Text& ValueText, const NumericKind& K, uint16_t& Value, std::string& Why) {
  int ErrorPos = 0;
  const int32_t V = TextToNumber(ValueText, ErrorPos);
  if (ErrorPos != 0 || (K.Wide ? (V < -32768 || V > 65535) : (V < 0 || V > 255))) {
    Why = ValueRefusal(K.Keyword, K.Wide ? "-32768 to 65535" : "0 to 255", ValueText, true);
    return false;
  }
  // Keeping the low 16 bits turns -1 into 65535 and -32768 into 32768.
  Value = uint16_t(V & 0xFFFF);
  return true;
}

}  // namespace

std::string ValueRefusal(std::string_view Keyword, std::string_view Accepted, const Text& Typed,
                         bool Number) {
  std::string Why = std::string(Keyword) + " takes " + std::string(Accepted);
  if (Typed.Len == 0) return Why + "; no value was given";
  const std::string Shown = platform::Cp437ToUtf8Text(View(Typed));
  int ErrorPos = 0;
  // Parsing again separates malformed text from a number out of range: for AGE, 300 gives "AGE
  // takes 0 to 255, not 300".
  if (Number) TextToNumber(Typed, ErrorPos);
  if (ErrorPos != 0) return Why + "; " + Shown + " is not a number";
  return Why + ", not " + Shown;
}

void WriteValueLabel(int Kind) {
  if (Kind >= 1 && Kind <= 8) platform::WriteChars(Kinds[Kind - 1].Label);
}

// Kind must be 1 to 8 here, since the row is taken before any check; WriteValueLabel merely writes
// nothing for other kinds.
void ChangeNumericSetting(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                          Text& ValueText, int Kind) {
  const NumericKind& K = Kinds[Kind - 1];
  platform::WriteChars("Changing Message Areas ");
  platform::WriteChars(K.Heading);
  platform::LineEnd();
  platform::LineEnd();
  AskAreaRange(FirstArea, LastArea, GroupNumber);
  // A value already supplied is echoed after its label; an empty one is asked for and read into
  // the caller's ValueText.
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

  ChangeStep Change = MakeChangeStep(ApplyNumeric, ShowNumeric, Kind, K.Keyword);
  Change.NumberOffset = K.Offset;
  Change.NumberWide = K.Wide;
  std::string Why;
  const bool ValueValid = ConvertValue(ValueText, K, Change.Value, Why);
  // A refused value does not end the run here: UpdatePass is still called, with ValueValid false.
  if (!ValueValid) platform::Reason(Why);
  uint16_t ChangedCount = 0;
  Change.LogValue = ValueText;
  if (!UpdatePass(Run, FirstArea, LastArea, GroupNumber, ValueValid, Change, ChangedCount))
    return;

  WriteCompletionHead(ChangedCount, false);
  WriteAreasPhrase(FirstArea, LastArea, GroupNumber, " has ");
  platform::WriteChars(" set to ");
  WriteValueLabel(Kind);
  platform::WriteNumber(Change.Value);
  platform::LineEnd();
  EndReport();
}

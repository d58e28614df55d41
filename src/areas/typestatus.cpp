// The area type (local, netmail, echomail) and the area status (private and
// public, private, public, read only, no replies): one byte of the record
// set from a numbered choice. Both options are one routine with a kind.
#include "areas/areas.h"
#include "console/console.h"
#include "platform/platform.h"

namespace {

constexpr int KindType = 1, KindStatus = 2;

struct ByteKind {
  const char* Keyword;     // these two: the reason for a refused choice
  const char* Accepted;
  const char* Heading;
  const char* Prompt;
  const char* SummaryEnd;  // after the name of the choice
  int Offset;
  int Choices;
  const char* Names[5];    // choice n stores n - 1
};

const ByteKind Kinds[2] = {
    {"MESSAGETYPE", "1 to 3 (1=Local, 2=Netmail, 3=Echomail)",
     "Changing the Type of Message Areas", "  <1=Local, 2=Netmail, 3=Echomail>   Select : ",
     "", OffAreaType, 3, {"Local Mail", "Net Mail", "Echo Mail"}},
    {"MESSAGESTAT", "1 to 5 (1=Pvt/Pub, 2=Private, 3=Public, 4=Read Only, 5=No Replies)",
     "Changing the STATUS of Message Areas",
     "  <1=Pvt/Pub, 2=Private, 3=Public, 4=Read Only, 5=No Replies> Select : ", " Status!",
     OffStatus, 5, {"Pvt/Public", "Private", "Public", "Read Only", "No Replies"}},
};

void ApplyAreaByte(AreaRecord& R, const ChangeStep& S) {
  R.Bytes[Kinds[S.Kind - 1].Offset] = uint8_t(S.Value - 1);
}

// Only a choice of the table is taken: any other number would be reported
// as a change that changes nothing.
bool ConvertChoice(const Text& ValueText, const ByteKind& K, uint16_t& Choice) {
  int ErrorPos = 0;
  const int32_t V = TextToNumber(ValueText, ErrorPos);
  if (ErrorPos != 0 || V < 1 || V > K.Choices) return false;
  Choice = uint16_t(V);
  return true;
}

bool AskChoice(int16_t FirstArea, int16_t LastArea, Text& ValueText, const ByteKind& K,
               uint16_t& Choice) {
  if (ValueText.Len > 0) {
    const bool Valid = ConvertChoice(ValueText, K, Choice);
    platform::WriteChars("Message Areas Type : ");
    if (Valid) {
      platform::WriteChars(K.Names[Choice - 1]);
      platform::LineEnd();
    }
    return Valid;
  }
  platform::LineEnd();
  platform::WriteChars("Change message areas ");
  platform::WriteNumber(FirstArea);
  platform::WriteChars(" through ");
  platform::WriteNumber(LastArea);
  platform::WriteChars(" to what type?");
  platform::LineEnd();
  platform::WriteChars(K.Prompt);
  ReadText(ValueText);
  return ConvertChoice(ValueText, K, Choice);
}

void WriteByteSummary(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                      const ByteKind& K, uint16_t Choice, uint16_t ChangedCount) {
  WriteCompletionHead(ChangedCount, true);
  WriteAreasPhrase(FirstArea, LastArea, GroupNumber, "");
  platform::WriteChars(" is set to ");
  platform::WriteChars(K.Names[Choice - 1]);
  platform::WriteChars(K.SummaryEnd);
  platform::LineEnd();
}

void ChangeAreaByte(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                    Text& ValueText, int Kind) {
  const ByteKind& K = Kinds[Kind - 1];
  platform::WriteChars(K.Heading);
  platform::LineEnd();
  platform::LineEnd();
  AskAreaRange(FirstArea, LastArea, GroupNumber);

  ChangeStep Change = MakeChangeStep(ApplyAreaByte, ShowAreaByte, Kind, K.Keyword);
  const bool ValueValid = AskChoice(FirstArea, LastArea, ValueText, K, Change.Value);
  platform::LineEnd();
  if (!ValueValid) platform::Reason(ValueRefusal(K.Keyword, K.Accepted, ValueText, true));
  uint16_t ChangedCount = 0;
  Change.LogValue = ValueText;
  if (!UpdatePass(Run, FirstArea, LastArea, GroupNumber, ValueValid, Change, ChangedCount))
    return;
  WriteByteSummary(FirstArea, LastArea, GroupNumber, K, Change.Value, ChangedCount);
  EndReport();
}

}  // namespace

void ShowAreaByte(const AreaRecord& R, const ChangeStep& S, ShownValue& Out) {
  const ByteKind& K = Kinds[S.Kind - 1];
  const int Stored = R.Bytes[K.Offset];
  // A byte outside the table (a damaged or newer record) shows as its number.
  SetShown(Out, Stored < K.Choices ? std::string(K.Names[Stored]) : std::to_string(Stored));
}

void ChangeAreaType(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea,
                    int16_t& GroupNumber, Text& ValueText) {
  ChangeAreaByte(Run, FirstArea, LastArea, GroupNumber, ValueText, KindType);
}

void ChangeAreaStatus(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea,
                      int16_t& GroupNumber, Text& ValueText) {
  ChangeAreaByte(Run, FirstArea, LastArea, GroupNumber, ValueText, KindStatus);
}

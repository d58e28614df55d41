// The attribute toggles: four features switched by one bit of Attribute
// with YES or NO, and the three naming modes that rewrite bits 3 (aliases)
// and 5 (handles) together and take no value.
#include "areas/areas.h"
#include "console/console.h"
#include "platform/platform.h"

namespace {

constexpr int BitAliases = 3, BitHandles = 5;
// Kinds count from 1: 1 to 4 take YES or NO, 5 to 7 are naming modes. A new YES/NO row must go
// before the naming rows, and this number must move up with it.
constexpr int FirstNamingKind = 5;

struct ToggleKind {
  const char* Keyword;      // in the reason for a refused value
  const char* Heading;
  const char* PromptStart;  // kinds with a YES/NO value only
  const char* SummaryText;
  uint16_t Bit;             // the bit YES/NO writes
  uint16_t Aliases;         // bits 3 and 5 of a naming mode
  uint16_t Handles;
};

// The order of the rows is the kind number: kind n is Kinds[n - 1], so the kind passed in must be
// 1 to 7.
const ToggleKind Kinds[7] = {
    {"ECHOINFO", "Setting the Echoinfo option", "Enable EchoInfo for areas ",
     " EchoInfo set to ", 0, 0, 0},
    {"COMBINED", "Setting the Combined List option", "Allow Combined Listing for areas ",
     " Combined set to ", 1, 0, 0},
    {"FILEATTACH", "Setting the File Attatch option", "Allow File Attatches for areas ",
     " Allow File Attatches set to ", 2, 0, 0},
    {"ALLOWDELS", "Setting the Allow Message Deletes option", "Allow Message Deleting for areas ",
     " Allow Message Deletes set to ", 6, 0, 0},
    {"REALNAMES", "Setting the Real Names Only option", nullptr, " are set to Real Names ONLY!",
     0, 0, 0},
    {"PICKALIAS", "Setting the Real Names or Aliases option", nullptr,
     " are set to Real Names or Handles", 0, 1, 0},
    {"HANDLES", "Setting the Handles Only Option", nullptr, " are set to Handles Only!", 0, 0, 1},
};

bool TakesValue(int Kind) { return Kind < FirstNamingKind; }

void ApplyToggle(AreaRecord& R, const ChangeStep& S) {
  const ToggleKind& K = Kinds[S.Kind - 1];
  uint8_t& Attribute = R.Bytes[OffAttribute];
  if (TakesValue(S.Kind)) {
    SetBit(K.Bit, S.Value, Attribute);
  } else {
    // Both bits are written, the zero one too: going from PICKALIAS to HANDLES must clear bit 3 as
    // well as set bit 5, or the record would hold both and ShowToggle would give "?".
    SetBit(BitAliases, K.Aliases, Attribute);
    SetBit(BitHandles, K.Handles, Attribute);
  }
}

void AskToggleValue(int16_t FirstArea, int16_t LastArea, Text& ValueText, const ToggleKind& K) {
  platform::LineEnd();
  platform::WriteChars(K.PromptStart);
  platform::WriteNumber(FirstArea);
  platform::WriteChars(" through ");
  platform::WriteNumber(LastArea);
  platform::WriteChars("? YES/NO: ");
  ReadText(ValueText);
}

bool CheckToggleValue(const Text& ValueText, int Kind, uint16_t& Value) {
  if (!TakesValue(Kind)) return true;  // the value text is ignored
  // The text must already have been through UpperWithSlash, as the words compared here end in a
  // backslash. Value is left alone when neither matches.
  if (SameText(ValueText, "YES\\")) Value = 1;
  else if (SameText(ValueText, "NO\\")) Value = 0;
  else return false;
  return true;
}

void WriteToggleSummary(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                        const Text& ValueText, int Kind, uint16_t ChangedCount) {
  WriteCompletionHead(ChangedCount, true);
  WriteAreasPhrase(FirstArea, LastArea, GroupNumber, " has ");
  platform::WriteChars(Kinds[Kind - 1].SummaryText);
  // The text still carries its closing backslash here; the last character is dropped so that it is
  // not printed.
  if (TakesValue(Kind)) WriteText(DropLastChar(ValueText));  // "YES" or "NO"
  // the line stays open: EndReport ends it
}

}  // namespace

void ShowToggle(const AreaRecord& R, const ChangeStep& S, ShownValue& Out) {
  const uint8_t Attribute = R.Bytes[OffAttribute];
  if (TakesValue(S.Kind)) {
    // The shift binds before the mask: for kind 4 (bit 6) an Attribute of 0x44 gives 1 after the
    // shift, so YES.
    SetShown(Out, Attribute >> Kinds[S.Kind - 1].Bit & 1 ? "YES" : "NO");
    return;
  }
  const bool Aliases = Attribute >> BitAliases & 1, Handles = Attribute >> BitHandles & 1;
  // No naming mode sets both bits, so a record that has both matches none of the three and shows
  // as "?".
  SetShown(Out, Aliases && Handles ? "?" : Aliases ? "Aliases" : Handles ? "Handles" : "Real Names");
}

void SetAreaToggle(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                   Text& ValueText, int Kind) {
  const ToggleKind& K = Kinds[Kind - 1];
  platform::WriteChars(K.Heading);
  platform::LineEnd();
  platform::LineEnd();
  AskAreaRange(FirstArea, LastArea, GroupNumber);
  // The range is settled first because the prompt prints it. Naming modes must not get here: their
  // PromptStart is null.
  if (TakesValue(Kind) && ValueText.Len == 0) AskToggleValue(FirstArea, LastArea, ValueText, K);
  // Copied before UpperWithSlash rewrites the text, so the refusal quotes the value as it was
  // entered.
  const Text Typed = ValueText;
  UpperWithSlash(ValueText);

  ChangeStep Change = MakeChangeStep(ApplyToggle, ShowToggle, Kind, K.Keyword);
  const bool ValueValid = CheckToggleValue(ValueText, Kind, Change.Value);
  platform::LineEnd();
  if (!ValueValid) platform::Reason(ValueRefusal(K.Keyword, "YES or NO", Typed, false));
  uint16_t ChangedCount = 0;
  Change.LogValue = ValueText;
  // A refused value does not return early: UpdatePass is still called, with ValueValid false, and
  // its result decides whether a summary follows.
  if (!UpdatePass(Run, FirstArea, LastArea, GroupNumber, ValueValid, Change, ChangedCount))
    return;
  WriteToggleSummary(FirstArea, LastArea, GroupNumber, ValueText, Kind, ChangedCount);
  EndReport();
}

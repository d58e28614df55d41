// LIST: the settings of the selected areas side by side, three lines an area
// in 79 columns (paged on a terminal), or CSV with --csv. It only reads:
// the board is opened without the lock and never for writing. The field
// texts serve the UNDO log too.
#include "areas/areas.h"
#include "console/console.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace {

constexpr int PageRows = 20;  // the work window's 21 rows less the prompt row
constexpr int AreaRows = 3;

const char* const TypeNames[3] = {"Local", "Net", "Echo"};
const char* const StatusNames[5] = {"Pvt/Pub", "Private", "Public", "ReadOnly", "NoReply"};
// Attribute bit n has letter ToggleLetters[n]; bits 4 and 7 have none.
const char* const ToggleLetters = "ECFA HD";

const char* const Legend[2] = {
    "Flags per bank A.B.C.D, flag 1 first: X on, O null, - off, ? both bits set",
    "Toggles: E EchoInfo, C combined, F attaches, A aliases, H handles, D deletes",
};

std::string Padded(std::string S, size_t Width, bool Right) {
  if (S.size() >= Width) return S;
  const std::string Fill(Width - S.size(), ' ');
  return Right ? Fill + S : S + Fill;
}

std::string Column(const AreaRecord& R, int Field, size_t Width, bool Right) {
  return Padded(AreaFieldText(R, Field), Width, Right);
}

std::string FlagsText(const AreaRecord& R, int Offset) {
  std::string S;
  for (int Bank = 0; Bank < 4; ++Bank) {
    if (Bank > 0) S += '.';
    const uint8_t On = R.Bytes[Offset + Bank], Not = R.Bytes[Offset + 4 + Bank];
    for (int Bit = 0; Bit < 8; ++Bit) {
      const bool IsOn = On >> Bit & 1, IsNot = Not >> Bit & 1;
      S += IsOn && IsNot ? '?' : IsOn ? 'X' : IsNot ? 'O' : '-';
    }
  }
  return S;
}

std::string TogglesText(uint8_t Attribute) {
  std::string S;
  for (int Bit = 0; Bit < 7; ++Bit)
    if (ToggleLetters[Bit] != ' ' && (Attribute >> Bit & 1)) S += ToggleLetters[Bit];
  return S.empty() ? "-" : S;
}

std::string NamedByte(uint8_t Stored, const char* const* Names, int Count) {
  return Stored < Count ? Names[Stored] : std::to_string(Stored);  // outside the table: the number
}

// ---- the table ------------------------------------------------------------------

// The three lines of one area, without line ends.
void AreaLines(int Number, const AreaRecord& R, std::string (&Lines)[AreaRows]) {
  Lines[0] = Padded(std::to_string(Number), 5, true) + " " + Column(R, FieldName, NameMax, false) +
             " " + Column(R, FieldType, 5, false) + " " + Column(R, FieldStatus, 8, false) + " " +
             Column(R, FieldGroup, 5, true) + " " + Column(R, FieldAge, 3, true) + " " +
             AreaFieldText(R, FieldToggles);
  Lines[1] = "   R " + AreaFieldText(R, FieldReadFlags) + "  W " + AreaFieldText(R, FieldWriteFlags);
  Lines[2] = "   S " + AreaFieldText(R, FieldSysopFlags) + " " +
             Column(R, FieldReadSecurity, 5, true) + " " + Column(R, FieldWriteSecurity, 5, true) +
             " " + Column(R, FieldSysopSecurity, 5, true) + " " + Column(R, FieldDaysKill, 4, true) +
             " " + Column(R, FieldRecvKill, 4, true) + " " + Column(R, FieldCountKill, 5, true);
}

void HeaderLines(std::string (&Lines)[4]) {
  Lines[0] = " Area " + Padded("Name", NameMax, false) + " Type  Status   Group Age Toggle";
  Lines[1] = Padded("   R read flags, banks A.B.C.D", 42, false) + "W write flags, banks A.B.C.D";
  Lines[2] = Padded("   S sysop flags, banks A.B.C.D", 40, false) +
             " RdSec WrSec SySec Kill Rcvd Limit";
  Lines[3] = std::string(79, '-');
}

// Where the table stands on a terminal page; plain mode never pages.
struct Pager {
  bool Paging;
  int Rows = 0;          // rows written on this page
  bool Stopped = false;  // ESC at the prompt
};

void WriteRow(Pager& P, const std::string& Line) {
  platform::WriteChars(Line);
  platform::LineEnd();
  ++P.Rows;
}

void WriteHeader(Pager& P) {
  std::string Lines[4];
  HeaderLines(Lines);
  for (const std::string& L : Lines) WriteRow(P, L);
}

// Makes room for Rows more rows: on a full terminal page, the prompt and a
// key; ESC stops the table, any other key starts the next page.
bool RoomFor(Pager& P, int Rows, bool Header) {
  if (!P.Paging || P.Stopped) return !P.Stopped;
  if (P.Rows + Rows <= PageRows) return true;
  const std::string Prompt = "-- More: any key, ESC stops --";
  platform::MoveCursor(1, PageRows + 1);
  platform::WriteChars(Prompt);
  int Key = platform::ReadKey();
  if (Key == platform::KeyExtended) platform::ReadKey();  // the scan code
  if (Key == platform::KeyEscape) {
    // the prompt goes; the page stays, and the cursor on the free row below it
    platform::MoveCursor(1, PageRows + 1);
    platform::WriteChars(std::string(Prompt.size(), ' '));
    platform::MoveCursor(1, PageRows + 1);
    P.Stopped = true;
    return false;
  }
  platform::ClearWindow();
  P.Rows = 0;
  if (Header) WriteHeader(P);
  return true;
}

void WriteHeading(Pager& P, int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                  bool AltGroups) {
  std::string Line = "Message Areas " + std::to_string(FirstArea) + " through " +
                     std::to_string(LastArea);
  if (GroupNumber > 0) {
    Line += " in Group # " + std::to_string(GroupNumber);
    if (AltGroups) Line += " (alternate groups too)";
  } else {
    Line += ", all groups";
  }
  WriteRow(P, Line);
  for (const char* L : Legend) WriteRow(P, L);
  WriteRow(P, "");
  WriteHeader(P);
}

// ---- CSV ------------------------------------------------------------------------

void WriteCsvHeader() {
  std::string Row = "area";
  for (int F = 0; F < FieldCount; ++F) Row += std::string(",") + AreaFields[F].Name;
  platform::WritePlainText(Row + "\n");
}

void WriteCsvRow(int Number, const AreaRecord& R) {
  std::string Row = std::to_string(Number);
  for (int F = 0; F < FieldCount; ++F)
    Row += "," + CsvField(platform::Cp437ToUtf8Text(AreaFieldText(R, F)));
  platform::WritePlainText(Row + "\n");
}

// ---- the pass ---------------------------------------------------------------------

// Streams the file and writes each selected area; returns how many.
unsigned ListRecords(platform::BoardFiles& B, const Selection& Sel, bool Csv, Pager& P) {
  RecordStream S;
  OpenStream(S, B, TornRecord::Stop);
  unsigned Listed = 0;
  int E = platform::ErrNone;
  while (NextBlock(S, E)) {
    for (size_t I = 0; I < S.Count; ++I) {
      if (!StreamSelected(S, I, Sel)) continue;
      const int Number = S.FirstNumber + int(I);
      ++Listed;
      if (Csv) {
        WriteCsvRow(Number, S.Block[I]);
        continue;
      }
      if (!RoomFor(P, AreaRows, true)) return Listed;
      std::string Lines[AreaRows];
      AreaLines(Number, S.Block[I], Lines);
      for (const std::string& L : Lines) WriteRow(P, L);
    }
    // nothing further can be selected
    if (S.FirstNumber + int(S.Count) > Sel.LastArea) return Listed;
  }
  if (E == platform::ErrShortRead)  // the last record is incomplete
    platform::RunErrorStop(platform::ErrShortRead, platform::PlaceListShortRecord);
  if (E != platform::ErrNone) platform::RunErrorStop(E, platform::PlaceListRead);
  return Listed;
}

}  // namespace

const AreaFieldInfo AreaFields[FieldCount] = {
    {"name", OffName, 1 + NameMax, FormName},
    {"type", OffAreaType, 1, FormType},
    {"status", OffStatus, 1, FormStatus},
    {"group", OffGroup, 2, FormWord},
    {"age", OffAge, 1, FormByte},
    {"read_security", OffReadSecurity, 2, FormWord},
    {"write_security", OffWriteSecurity, 2, FormWord},
    {"sysop_security", OffSysopSecurity, 2, FormWord},
    {"days_kill", OffDaysKill, 1, FormByte},
    {"recv_kill", OffRecvKill, 1, FormByte},
    {"message_limit", OffCountKill, 2, FormWord},
    {"read_flags", OffReadFlags, 8, FormFlags},
    {"write_flags", OffWriteFlags, 8, FormFlags},
    {"sysop_flags", OffSysopFlags, 8, FormFlags},
    {"toggles", OffAttribute, 1, FormToggles},
};

std::string AreaFieldText(const AreaRecord& R, int Field) {
  const AreaFieldInfo& F = AreaFields[Field];
  switch (F.Form) {
    case FormName: {
      std::string Name = AreaName(R);
      return Name.empty() ? "[Unused]" : Name;
    }
    case FormType: return NamedByte(R.Bytes[F.Offset], TypeNames, 3);
    case FormStatus: return NamedByte(R.Bytes[F.Offset], StatusNames, 5);
    case FormByte: return std::to_string(R.Bytes[F.Offset]);
    case FormWord: return std::to_string(GetU16(R, F.Offset));
    case FormFlags: return FlagsText(R, F.Offset);
    case FormToggles: return TogglesText(R.Bytes[F.Offset]);
  }
  return {};
}

std::string CsvField(std::string_view Utf8) {
  if (Utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(Utf8);
  std::string S = "\"";
  for (char C : Utf8) {
    if (C == '"') S += '"';
    S += C;
  }
  return S + "\"";
}

void ListAreas(RunSettings& Run, int16_t FirstArea, int16_t LastArea, int16_t GroupNumber) {
  // Not given means all: every area, every group; nothing is asked.
  if (FirstArea == 0) FirstArea = 1;
  if (LastArea == 0) LastArea = 32767;
  if (GroupNumber < 0) GroupNumber = 0;
  platform::BoardFiles B;
  if (platform::OpenBoard(Run.RaPath, false, false, B) != platform::OpenResult::Opened) {
    WriteFailureLine(Run, BoardReason(B, Run.RaPath));
    return;
  }
  const uint32_t Records = uint32_t(B.AreaSize / sizeof(AreaRecord));
  Pager P{platform::Mode == platform::ConsoleMode::Terminal && !Run.Csv};
  if (Run.Csv)
    WriteCsvHeader();
  else
    WriteHeading(P, FirstArea, LastArea, GroupNumber, Run.AltGroups);
  const unsigned Listed =
      ListRecords(B, Selection{FirstArea, LastArea, GroupNumber, Run.AltGroups}, Run.Csv, P);
  platform::CloseBoard(B);
  if (Listed == 0)
    ExplainEmptySelection(FirstArea, LastArea, GroupNumber, Run.AltGroups, Records);
  if (Run.Csv || !RoomFor(P, 2, false)) return;
  WriteRow(P, "");
  WriteRow(P, std::to_string(Listed) + " Message Areas listed.");
  EndReport();
}

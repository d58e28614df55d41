// LIST: the settings of the selected areas side by side, three lines an area
// in 79 columns (paged on a terminal), CSV with --csv or JSON with --json,
// narrowed by the selection flags. It only reads:
// the board is opened without the lock and never for writing. The field
// texts serve the UNDO log too.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace {

constexpr int PageRows = 20;  // the work window's 21 rows less the prompt row
constexpr int AreaRows = 3;

const char* const Legend[2] = {
    "Flags per bank A.B.C.D, flag 1 first: X on, O null, - off, ? both bits set",
    "Toggles: E EchoInfo, C combined, F attaches, A aliases, H handles, D deletes",
};
const char* const NumberedLegend =
    "Board: the board's own number of the area; every other area number is its place";

std::string Padded(std::string S, size_t Width, bool Right) {
  if (S.size() >= Width) return S;
  const std::string Fill(Width - S.size(), ' ');
  return Right ? Fill + S : S + Fill;
}

std::string Column(const AreaRecord& R, int Field, size_t Width, bool Right) {
  return Padded(AreaFieldText(R, Field), Width, Right);
}

// Each bit of a byte spread to a byte of its own (bit 0 in the first).
constexpr std::array<uint64_t, 256> MakeSpread() {
  std::array<uint64_t, 256> S{};
  for (int B = 0; B < 256; ++B)
    for (int Bit = 0; Bit < 8; ++Bit)
      if (B >> Bit & 1) S[size_t(B)] |= uint64_t(1) << (8 * Bit);
  return S;
}
constexpr std::array<uint64_t, 256> Spread = MakeSpread();

// A bank's eight letters at once, as FlagLetter gives each: '-' (45),
// raised by 43 to 'X' where on, by 34 to 'O' where null, and where both,
// lowered again by 59 to '?'; no lane passes 255, so none carries.
char* PutFlags(char* P, const AreaRecord& R, int Offset) {
  static_assert('-' + 43 == 'X' && '-' + 34 == 'O' && '-' + 43 + 34 - 59 == '?');
  for (int Bank = 0; Bank < 4; ++Bank) {
    if (Bank > 0) *P++ = '.';
    const uint64_t On = Spread[R.Bytes[Offset + Bank]], Not = Spread[R.Bytes[Offset + 4 + Bank]];
    uint64_t Letters = 0x2D2D2D2D2D2D2D2Dull + On * 43 + Not * 34 - (On & Not) * 59;
    if constexpr (std::endian::native == std::endian::big) Letters = __builtin_bswap64(Letters);
    std::memcpy(P, &Letters, 8);  // one store: flag 1's letter in the first byte
    P += 8;
  }
  return P;
}

// The letters of every attribute byte, made once: a pass over a board
// writes them twice for each area it changes.
struct TogglesText {
  char Chars[8];  // at most six letters; copied whole
  uint8_t Length;
};

constexpr std::array<TogglesText, 128> MakeTogglesTexts() {
  std::array<TogglesText, 128> Texts{};
  for (int Attribute = 0; Attribute < 128; ++Attribute) {
    TogglesText& T = Texts[size_t(Attribute)];
    for (size_t L = 0; L < ToggleLetters.size(); ++L)
      if (Attribute >> ToggleBits[L] & 1) T.Chars[T.Length++] = ToggleLetters[L];
    if (T.Length == 0) T.Chars[T.Length++] = '-';
  }
  return Texts;
}

constexpr std::array<TogglesText, 128> TogglesTexts = MakeTogglesTexts();

char* PutToggles(char* P, uint8_t Attribute) {
  const TogglesText& T = TogglesTexts[Attribute & 0x7F];  // bit 7 has no letter
  std::memcpy(P, T.Chars, sizeof T.Chars);  // the caller's room holds a field text
  return P + T.Length;
}

char* PutWord(char* P, std::string_view Word) { return std::copy(Word.begin(), Word.end(), P); }

// ---- the table ------------------------------------------------------------------

// The three lines of one area, without line ends. On a board that numbers
// its own areas the third line ends with that number, in a place of its
// own: the flag lines start a column further left to make room.
void AreaLines(int Number, const AreaRecord& R, bool Numbered, std::string (&Lines)[AreaRows]) {
  const std::string Indent = Numbered ? "  " : "   ";
  Lines[0] = Padded(std::to_string(Number), 5, true) + " " + Column(R, FieldName, NameMax, false) +
             " " + Column(R, FieldType, 5, false) + " " + Column(R, FieldStatus, 8, false) + " " +
             Column(R, FieldGroup, 5, true) + " " + Column(R, FieldAge, 3, true) + " " +
             AreaFieldText(R, FieldToggles);
  Lines[1] = Indent + "R " + AreaFieldText(R, FieldReadFlags) + "  W " + AreaFieldText(R, FieldWriteFlags);
  Lines[2] = Indent + "S " + AreaFieldText(R, FieldSysopFlags) + " " +
             Column(R, FieldReadSecurity, 5, true) + " " + Column(R, FieldWriteSecurity, 5, true) +
             " " + Column(R, FieldSysopSecurity, 5, true) + " " + Column(R, FieldDaysKill, 4, true) +
             " " + Column(R, FieldRecvKill, 4, true) + " " + Column(R, FieldCountKill, 5, true);
  if (Numbered) Lines[2] += " " + Padded(std::to_string(BoardNumberOf(R)), 5, true);
}

void HeaderLines(bool Numbered, std::string (&Lines)[4]) {
  Lines[0] = " Area " + Padded("Name", NameMax, false) + " Type  Status   Group Age Toggle";
  const std::string Indent = Numbered ? "  " : "   ";
  Lines[1] = Padded(Indent + "R read flags, banks A.B.C.D", Numbered ? 41 : 42, false) +
             "W write flags, banks A.B.C.D";
  Lines[2] = Padded(Indent + "S sysop flags, banks A.B.C.D", Numbered ? 39 : 40, false) +
             " RdSec WrSec SySec Kill Rcvd Limit" + (Numbered ? " Board" : "");
  Lines[3] = std::string(79, '-');
}

// ---- the table of the columns --columns names ----------------------------------------

// Each column's heading and width, and whether its values stand right.
struct TableColumn {
  const char* Heading;
  int Width;
  bool Right;
};
TableColumn TableColumnOf(int Column) {
  if (Column == ColumnArea) return {"Area", 5, true};
  if (Column == ColumnBoardNumber) return {"Board", 5, true};
  if (Column == ColumnAltGroups) return {"Alt groups", 17, false};
  if (Column == ColumnAllGroups) return {"All", 3, false};
  static const TableColumn Fields[FieldCount] = {
      {"Name", NameMax, false},     {"Type", 5, false},          {"Status", 8, false},
      {"Group", 5, true},           {"Age", 3, true},            {"RdSec", 5, true},
      {"WrSec", 5, true},           {"SySec", 5, true},          {"Kill", 4, true},
      {"Rcvd", 4, true},            {"Limit", 5, true},          {"Read flags", 35, false},
      {"Write flags", 35, false},   {"Sysop flags", 35, false},  {"Toggle", 6, false}};
  return Fields[Column - 1];
}

// The columns laid out in lines of at most 79 characters: one line an
// area when they fit, else as many as they need, each after the first
// starting under the second column.
struct TableLayout {
  std::vector<std::vector<int>> Lines;  // the columns of each line
};

TableLayout LayOutTable(const std::vector<int>& Columns) {
  TableLayout L;
  int Used = 0;
  for (int C : Columns) {
    const int W = TableColumnOf(C).Width;
    if (L.Lines.empty() || Used + 1 + W > 79) {
      L.Lines.emplace_back();
      Used = L.Lines.size() == 1 ? -1 : 5;  // a later line's first column after 6 blanks
    }
    L.Lines.back().push_back(C);
    Used += 1 + W;
  }
  return L;
}

// Line I of one area, or of the headings when R is null.
std::string TableLine(const TableLayout& L, size_t I, int Number, const AreaRecord* R) {
  std::string S = I == 0 ? "" : std::string(5, ' ');
  bool First = I == 0;
  for (int C : L.Lines[I]) {
    const TableColumn T = TableColumnOf(C);
    if (!First) S += ' ';
    First = false;
    S += Padded(R ? ListColumnText(Number, *R, C) : T.Heading, size_t(T.Width), T.Right);
  }
  while (!S.empty() && S.back() == ' ') S.pop_back();
  return S;
}

// Where the table stands on a terminal page; plain mode never pages.
struct Pager {
  bool Paging;
  bool Numbered = false;  // the board numbers its own areas: the table shows them
  const TableLayout* Layout = nullptr;  // --columns: its lines, else the three of every column
  int Rows = 0;          // rows written on this page
  bool Stopped = false;  // ESC at the prompt
};

void WriteRow(Pager& P, const std::string& Line) {
  platform::WriteChars(Line);
  platform::LineEnd();
  ++P.Rows;
}

void WriteHeader(Pager& P) {
  if (P.Layout) {
    for (size_t I = 0; I < P.Layout->Lines.size(); ++I) WriteRow(P, TableLine(*P.Layout, I, 0, nullptr));
    WriteRow(P, std::string(79, '-'));
    return;
  }
  std::string Lines[4];
  HeaderLines(P.Numbered, Lines);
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
  if (P.Numbered) WriteRow(P, NumberedLegend);
  WriteRow(P, "");
  WriteHeader(P);
}

// ---- CSV and JSON -----------------------------------------------------------------

// The name as LIST shows it ("[Unused]" when empty), UTF-8; the end.
char* PutColumnUtf8Name(char* P, const AreaRecord& R) {
  return platform::PutCp437AsUtf8(P, ShownAreaName(R));
}

// How a listed column is written, settled once for the listing rather than
// for each area.
struct ListedColumn {
  int Column = 0;
  ColumnKind Kind = ColumnKind::Area;
  uint8_t Offset = 0;       // a field's first byte
  bool JsonNumber = false;  // a number in JSON; every other column but the groups is a string
  uint8_t KeyLength = 0;
  char Key[24] = {};  // ,"name": as JSON writes it before the value, copied whole
};

// The columns of the CSV and JSON in their order: the area, then on a
// board that numbers its own areas that number, then the fields and groups.
// --columns gives them itself, in its order.
struct ListedColumns {
  ListedColumn Order[ColumnCount + 1];
  int Count = 0;
};

ListedColumn ListedColumnOf(int Column) {
  ListedColumn L;
  L.Column = Column;
  L.Kind = ColumnKindOf(Column);
  if (Column >= 1 && Column <= FieldCount) L.Offset = uint8_t(AreaFields[Column - 1].Offset);
  L.JsonNumber = L.Kind == ColumnKind::Area || L.Kind == ColumnKind::BoardNumber ||
                 L.Kind == ColumnKind::Byte || L.Kind == ColumnKind::Word;
  const std::string Key = ",\"" + std::string(ListColumnName(Column)) + "\":";
  static_assert(sizeof L.Key >= 4 + 16, "room for the longest column name");
  L.KeyLength = uint8_t(Key.size());
  std::memcpy(L.Key, Key.data(), Key.size());
  return L;
}

ListedColumns ColumnsToList(bool Numbered, const std::vector<int>& Chosen) {
  ListedColumns L;
  if (!Chosen.empty()) {
    for (int C : Chosen) L.Order[L.Count++] = ListedColumnOf(C);
    return L;
  }
  L.Order[L.Count++] = ListedColumnOf(ColumnArea);
  if (Numbered) L.Order[L.Count++] = ListedColumnOf(ColumnBoardNumber);
  for (int C = ColumnArea + 1; C < ColumnCount; ++C) L.Order[L.Count++] = ListedColumnOf(C);
  return L;
}

void WriteCsvHeader(const ListedColumns& L) {
  std::string Row;
  for (int I = 0; I < L.Count; ++I)
    Row += std::string(I ? "," : "") + ListColumnName(L.Order[I].Column);
  platform::WritePlainText(Row + "\n");
}

// A row of the CSV or JSON is made in place and handed on whole: a pass
// over a board makes no text of its own for each field. Room for the
// longest: a quoted name of 40 characters of three bytes, each quote
// doubled, and every other column with its name.
constexpr size_t RowMax = 4096;

char* PutText(char* P, std::string_view S) { return std::copy(S.begin(), S.end(), P); }

// The name as UTF-8 in CSV: after a ' where a spreadsheet would read it
// as a value; in double quotes, its quotes doubled, when it holds a comma
// or a double quote (code page 437 shows no line break in a name).
char* PutCsvName(char* P, const AreaRecord& R) {
  const std::string_view Name = ShownAreaName(R);
  // only a comma or a double quote, each its own character in UTF-8, asks
  // for quotes: nearly every name goes straight into the row
  bool Quotes = false;
  for (char C : Name) Quotes |= C == ',' || C == '"';
  if (!Quotes) {
    if (SpreadsheetReadsAsValue(Name)) *P++ = '\'';
    return platform::PutCp437AsUtf8(P, Name);
  }
  char Utf8[1 + 3 * NameMax];
  char* U = Utf8;
  if (SpreadsheetReadsAsValue(Name)) *U++ = '\'';
  U = platform::PutCp437AsUtf8(U, Name);
  return PutCsvField(P, std::string_view(Utf8, size_t(U - Utf8)));
}

// The text of a column other than the name, as the table shows it.
char* PutListedText(char* P, int Number, const AreaRecord& R, const ListedColumn& C) {
  switch (C.Kind) {
    case ColumnKind::Area: return PutDecimal(P, unsigned(Number));
    case ColumnKind::Byte: return PutDecimal(P, R.Bytes[C.Offset]);
    case ColumnKind::Word: return PutDecimal(P, GetU16(R, C.Offset));
    case ColumnKind::Type: return PutNamedByte(P, R.Bytes[C.Offset], TypeNames, TypeCount);
    case ColumnKind::Status: return PutNamedByte(P, R.Bytes[C.Offset], StatusNames, StatusCount);
    case ColumnKind::Flags: return PutFlags(P, R, C.Offset);
    case ColumnKind::Toggles: return PutToggles(P, R.Bytes[C.Offset]);
    default: return PutColumnText(P, Number, R, C.Column);
  }
}

void WriteCsvRow(int Number, const AreaRecord& R, const ListedColumns& L) {
  char Row[RowMax];
  char* P = Row;
  for (int I = 0; I < L.Count; ++I) {
    if (I) *P++ = ',';
    // every column but the name is printable ASCII without a comma or quote
    const ListedColumn& C = L.Order[I];
    P = C.Kind == ColumnKind::Name ? PutCsvName(P, R) : PutListedText(P, Number, R, C);
  }
  *P++ = '\n';
  platform::WritePlainText(std::string_view(Row, size_t(P - Row)));
}

// The name as a JSON string. Code page 437 shows its bytes below 32 as
// glyphs, so only a double quote or a backslash asks for escapes: nearly
// every name goes straight into the row.
char* PutJsonName(char* P, const AreaRecord& R) {
  const std::string_view Name = ShownAreaName(R);
  bool Escapes = false;
  for (char C : Name) Escapes |= C == '"' || C == '\\';
  if (Escapes) {
    char Utf8[3 * NameMax + 8];
    return PutJsonString(P, std::string_view(Utf8, size_t(PutColumnUtf8Name(Utf8, R) - Utf8)));
  }
  *P++ = '"';
  P = platform::PutCp437AsUtf8(P, Name);
  *P++ = '"';
  return P;
}

// One object a line, the array's brackets on lines of their own. The
// name, UTF-8, is the one text that may need escaping.
void WriteJsonRow(int Number, const AreaRecord& R, bool First, const ListedColumns& L) {
  char Row[RowMax];
  char* P = Row;
  if (!First) *P++ = ',';
  *P++ = '{';
  for (int I = 0; I < L.Count; ++I) {
    const ListedColumn& C = L.Order[I];
    std::memcpy(P, C.Key + (I ? 0 : 1), sizeof C.Key - 1);  // the first key has no comma
    P += C.KeyLength - (I ? 0 : 1);
    if (C.Kind == ColumnKind::AltGroups) {
      *P++ = '[';
      for (int G = 0; G < 3; ++G) {
        if (G) *P++ = ',';
        P = PutDecimal(P, GetU16(R, OffAltGroups + 2 * G));
      }
      *P++ = ']';
    } else if (C.Kind == ColumnKind::AllGroups) {
      P = PutText(P, R.Bytes[OffAttribute2] & 1 ? "true" : "false");
    } else if (C.JsonNumber) {
      P = PutListedText(P, Number, R, C);
    } else if (C.Kind == ColumnKind::Name) {
      P = PutJsonName(P, R);
    } else {
      *P++ = '"';
      P = PutListedText(P, Number, R, C);
      *P++ = '"';
    }
  }
  *P++ = '}';
  *P++ = '\n';
  platform::WritePlainText(std::string_view(Row, size_t(P - Row)));
}

enum class ListForm { Table, Csv, Json };

// ---- the pass ---------------------------------------------------------------------

// Opens the stream and reads its first block (false: none, or E set), and
// settles whether the board numbers its own areas before LIST writes its
// first line. The first block settles it for a board of up to 512 areas
// and for every board it rules out (an ordinary board: a used record with
// no number, or a repeat). Only a board that may still number its own
// areas past that block is read ahead for its numbers (a second read,
// memory flat), and the stream starts again from its first record.
bool StartListing(platform::BoardFiles& B, RecordStream& S, bool& Numbered, int& E) {
  OpenStream(S, B, TornRecord::Stop);
  BoardNumbering N;
  bool Have = NextBlock(S, E);
  NoteBoardNumbers(N, S);
  if (Have && !S.AtEnd && !N.RuledOut) {
    while (!N.RuledOut && NextBlock(S, E)) NoteBoardNumbers(N, S);
    // a cut last record or a failing read shows again where the listing meets it
    if (int R = RestartStream(S)) platform::RunErrorStop(R, platform::PlaceListRead);
    Have = NextBlock(S, E);
  }
  Numbered = NumbersOwnAreas(N);
  return Have;
}

// Writes each selected area from the stream's first block on; returns how many.
unsigned ListRecords(RecordStream& S, bool Have, int E, const Selection& Sel,
                     const AreaFilter& F, ListForm Form, Pager& P, const std::vector<int>& Chosen) {
  const ListedColumns Columns = ColumnsToList(P.Numbered, Chosen);
  unsigned Listed = 0;
  for (; Have; Have = NextBlock(S, E)) {
    for (size_t I = 0; I < S.Count; ++I) {
      const int Number = S.FirstNumber + int(I);
      if (!StreamSelected(S, I, Sel) || !FilterTakes(F, Number, S.Block[I])) continue;
      ++Listed;
      if (Form == ListForm::Csv) {
        WriteCsvRow(Number, S.Block[I], Columns);
        continue;
      }
      if (Form == ListForm::Json) {
        WriteJsonRow(Number, S.Block[I], Listed == 1, Columns);
        continue;
      }
      if (P.Layout) {
        const size_t Rows = P.Layout->Lines.size();
        if (!RoomFor(P, int(Rows), true)) return Listed;
        for (size_t L = 0; L < Rows; ++L) WriteRow(P, TableLine(*P.Layout, L, Number, &S.Block[I]));
        continue;
      }
      if (!RoomFor(P, AreaRows, true)) return Listed;
      std::string Lines[AreaRows];
      AreaLines(Number, S.Block[I], P.Numbered, Lines);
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

char* PutFieldText(char* P, const AreaRecord& R, int Field) {
  const AreaFieldInfo& F = AreaFields[Field];
  switch (F.Form) {
    case FormName: return PutWord(P, ShownAreaName(R));
    case FormType: return PutNamedByte(P, R.Bytes[F.Offset], TypeNames, TypeCount);
    case FormStatus: return PutNamedByte(P, R.Bytes[F.Offset], StatusNames, StatusCount);
    case FormByte: return PutDecimal(P, R.Bytes[F.Offset]);
    case FormWord: return PutDecimal(P, GetU16(R, F.Offset));
    case FormFlags: return PutFlags(P, R, F.Offset);
    case FormToggles: return PutToggles(P, R.Bytes[F.Offset]);
  }
  return P;
}

std::string AreaFieldText(const AreaRecord& R, int Field) {
  char Text[FieldTextMax];
  return std::string(Text, PutFieldText(Text, R, Field));
}

const char* ListColumnName(int Column) {
  if (Column == ColumnArea) return "area";
  if (Column == ColumnBoardNumber) return "board_number";
  if (Column == ColumnAltGroups) return "alt_groups";
  if (Column == ColumnAllGroups) return "all_groups";
  return AreaFields[Column - 1].Name;
}

bool ParseColumnList(std::string_view Text, std::vector<int>& Columns, std::string& Why) {
  Columns.clear();
  while (!Text.empty()) {
    const size_t End = std::min(Text.find_first_of(", "), Text.size());
    const std::string_view Name = Text.substr(0, End);
    Text.remove_prefix(std::min(End + 1, Text.size()));
    if (Name.empty()) continue;
    const int C = ListColumnByName(Name);
    if (C < 0) {
      Why = "--columns: no column \"" + platform::Cp437ToUtf8Text(Name) + "\"";
      Why += NearestColumnSaid(Name);
      for (int Col = 0; Col <= ColumnBoardNumber; ++Col)
        Why += std::string(Col ? ", " : " ") + ListColumnName(Col);
      return false;
    }
    if (std::find(Columns.begin(), Columns.end(), C) != Columns.end()) {
      Why = "--columns names " + std::string(ListColumnName(C)) + " twice";
      return false;
    }
    Columns.push_back(C);
  }
  if (Columns.empty()) Why = "--columns takes column names joined by commas, as area,name,read_security";
  return !Columns.empty();
}

std::string_view NearestColumnName(std::string_view Typed) {
  std::string Lower(Typed);
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = char(C | 0x20);
  std::vector<std::string_view> Names;
  for (int C = 0; C <= ColumnBoardNumber; ++C) Names.push_back(ListColumnName(C));
  return NearestOf(Lower, Lower.size() >= 6 ? 2 : 1, Names);
}

std::string NearestColumnSaid(std::string_view Typed) {
  const std::string_view Near = NearestColumnName(Typed);
  return Near.empty() ? "; the columns are"
                      : "; did you mean " + std::string(Near) + "? The columns are";
}

int ListColumnByName(std::string_view Name) {
  for (int C = 0; C <= ColumnBoardNumber; ++C) {
    const std::string_view N = ListColumnName(C);
    if (N.size() != Name.size()) continue;
    size_t I = 0;
    // the names are lower case; a typed capital letter matches too
    while (I < N.size() && (Name[I] >= 'A' && Name[I] <= 'Z' ? char(Name[I] | 0x20) : Name[I]) == N[I])
      ++I;
    if (I == N.size()) return C;
  }
  return -1;
}

ColumnKind ColumnKindOf(int Column) {
  if (Column == ColumnArea) return ColumnKind::Area;
  if (Column == ColumnBoardNumber) return ColumnKind::BoardNumber;
  if (Column == ColumnAltGroups) return ColumnKind::AltGroups;
  if (Column == ColumnAllGroups) return ColumnKind::AllGroups;
  switch (AreaFields[Column - 1].Form) {
    case FormName: return ColumnKind::Name;
    case FormType: return ColumnKind::Type;
    case FormStatus: return ColumnKind::Status;
    case FormByte: return ColumnKind::Byte;
    case FormWord: return ColumnKind::Word;
    case FormFlags: return ColumnKind::Flags;
    case FormToggles: return ColumnKind::Toggles;
  }
  return ColumnKind::Area;
}

char* PutColumnText(char* P, int Number, const AreaRecord& R, int Column) {
  if (Column == ColumnArea) return PutDecimal(P, unsigned(Number));
  if (Column == ColumnBoardNumber) return PutDecimal(P, BoardNumberOf(R));
  if (Column == ColumnAllGroups) return PutWord(P, R.Bytes[OffAttribute2] & 1 ? "yes" : "no");
  if (Column == ColumnAltGroups) {
    for (int I = 0; I < 3; ++I) {
      if (I) *P++ = ' ';
      P = PutDecimal(P, GetU16(R, OffAltGroups + 2 * I));
    }
    return P;
  }
  return PutFieldText(P, R, Column - 1);
}

std::string ListColumnText(int Number, const AreaRecord& R, int Column) {
  char Text[FieldTextMax];
  return std::string(Text, PutColumnText(Text, Number, R, Column));
}

char* PutJsonString(char* P, std::string_view Utf8) {
  *P++ = '"';
  for (char C : Utf8) {
    const uint8_t U = uint8_t(C);
    if (C == '"' || C == '\\') {
      *P++ = '\\';
      *P++ = C;
    } else if (U < 0x20) {
      static const char Hex[] = "0123456789abcdef";
      P = PutText(P, "\\u00");
      *P++ = Hex[U >> 4];
      *P++ = Hex[U & 15];
    } else {
      *P++ = C;
    }
  }
  *P++ = '"';
  return P;
}

std::string JsonString(std::string_view Utf8) {
  std::string S(6 * Utf8.size() + 2, '\0');
  S.resize(size_t(PutJsonString(S.data(), Utf8) - S.data()));
  return S;
}

char* PutCsvField(char* P, std::string_view Utf8) {
  // one look at each character, not a search of the text for each of four
  bool Plain = true;
  for (char C : Utf8) Plain = Plain && C != ',' && C != '"' && C != '\r' && C != '\n';
  if (Plain) return PutText(P, Utf8);
  *P++ = '"';
  for (char C : Utf8) {
    if (C == '"') *P++ = '"';
    *P++ = C;
  }
  *P++ = '"';
  return P;
}

std::string CsvField(std::string_view Utf8) {
  std::string S(2 * Utf8.size() + 2, '\0');
  S.resize(size_t(PutCsvField(S.data(), Utf8) - S.data()));
  return S;
}

void ListAreas(RunSettings& Run, int16_t FirstArea, int16_t LastArea, int16_t GroupNumber) {
  // Not given means all: every area, every group; nothing is asked.
  if (FirstArea == 0) FirstArea = 1;
  if (LastArea == 0) LastArea = 32767;
  if (GroupNumber < 0) GroupNumber = 0;
  NoteGroupBits(GroupNumber);
  // A bad selection value is refused before the board is looked for.
  AreaFilter F;
  std::string Why;
  if (!MakeAreaFilter(Run.Selections, Run.AltGroups, F, Why)) {
    WriteFailureLine(Run, Why);
    return;
  }
  std::vector<int> Chosen;
  if (!Run.Columns.empty() && !ParseColumnList(Run.Columns, Chosen, Why)) {
    WriteFailureLine(Run, Why);
    return;
  }
  platform::BoardFiles B;
  if (platform::OpenBoard(Run.RaPath, false, false, B) != platform::OpenResult::Opened) {
    WriteFailureLine(Run, BoardReason(B, Run));
    return;
  }
  const ListForm Form = Run.Json ? ListForm::Json : Run.Csv ? ListForm::Csv : ListForm::Table;
  platform::SetOutputIsData(Form != ListForm::Table);  // a stop's line stays out of the data
  const uint32_t Records = uint32_t(B.AreaSize / sizeof(AreaRecord));
  Pager P{platform::Mode == platform::ConsoleMode::Terminal && Form == ListForm::Table};
  RecordStream S;
  int E = platform::ErrNone;
  const bool Have = StartListing(B, S, P.Numbered, E);
  const TableLayout Layout = LayOutTable(Chosen);
  if (!Chosen.empty()) P.Layout = &Layout;
  if (Form == ListForm::Csv)
    WriteCsvHeader(ColumnsToList(P.Numbered, Chosen));
  else if (Form == ListForm::Json)
    platform::WritePlainText("[\n");
  else
    WriteHeading(P, FirstArea, LastArea, GroupNumber, Run.AltGroups);
  // The pass stops at the last area the range or the filter can take.
  const int16_t Last = int16_t(std::min<int>(LastArea, FilterLastArea(F)));
  const unsigned Listed =
      ListRecords(S, Have, E, Selection{FirstArea, Last, GroupNumber, Run.AltGroups}, F, Form, P,
                  Chosen);
  platform::CloseBoard(B);
  if (Form == ListForm::Json) platform::WritePlainText("]\n");
  platform::SetOutputIsData(false);
  if (Listed == 0) {
    if (F.Conditions.empty())
      ExplainEmptySelection(FirstArea, LastArea, GroupNumber, Run.AltGroups, Records);
    else
      platform::Reason("no area selected: none of the " + AreaCount(Records) +
                       " of the board is in the range and matches every selection flag");
  }
  if (Form != ListForm::Table || !RoomFor(P, 2, false)) return;
  WriteRow(P, "");
  WriteRow(P, std::to_string(Listed) + " Message Areas listed.");
  EndReport();
}

// APPLY: a CSV in the form LIST --csv writes, as a spreadsheet gives it
// back. The file is read a block at a time and each row's cells are
// settled, as SET's assignments, into the byte changes of its own area,
// kept compact: the whole file is checked before the board is touched, in
// memory that stays small however the file was written, and the pass then
// lays each area's changes over its record, as SET does.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "areas/areas.h"
#include "platform/places.h"
#include "platform/platform.h"

// ---- the CSV reader ---------------------------------------------------------------

namespace {

enum CsvState : int { FieldStart, Unquoted, InQuotes, QuoteSeen, AfterCr };

// Where the field being read starts in RowText.
size_t FieldBegin(const CsvReader& R) { return R.Ends.empty() ? 0 : R.Ends.back(); }

bool AddChars(CsvReader& R, std::string_view Run, std::string& Why) {
  if (R.RowText.size() - FieldBegin(R) + Run.size() > R.MaxFieldBytes) {
    Why = "row " + std::to_string(R.Rows + 1) + ", column " + std::to_string(R.Fields + 1) +
          ": a field of more than " + std::to_string(R.MaxFieldBytes) + " bytes";
    return false;
  }
  R.RowText.append(Run);
  return true;
}

bool AddChar(CsvReader& R, char C, std::string& Why) { return AddChars(R, std::string_view(&C, 1), Why); }

// Where an unquoted field that goes on at I ends: its separator, its line
// end or the end of the block.
size_t UnquotedEnd(std::string_view Text, size_t I, char Separator) {
  while (I < Text.size() && Text[I] != Separator && Text[I] != '\r' && Text[I] != '\n') ++I;
  return I;
}

void EndField(CsvReader& R) {
  if (R.Fields < R.KeepFields) R.Ends.push_back(R.RowText.size());
  else R.RowText.resize(FieldBegin(R));  // past the fields kept
  ++R.Fields;
}

// Hands on the empty lines that wait, now that a row follows them.
bool TakeBlankRows(CsvReader& R, std::string& Why) {
  bool Good = true;
  for (size_t B = R.BlankRows; Good && B > 0; --B) {
    std::vector<std::string_view> Empty(1);  // the row being read keeps R.Row
    Good = R.Take(R.Context, Empty, 1, R.Rows - B, Why);
  }
  R.BlankRows = 0;
  return Good;
}

// Eight bytes of a row as one word, the first in the lowest byte; Have
// (1 to 8) of them from At, the rest zero.
uint64_t RowWord(const char* At, size_t Have) {
  uint64_t W = 0;
  if (Have == 8) std::memcpy(&W, At, 8);  // a load, not a call
  else std::memcpy(&W, At, Have);
  if constexpr (std::endian::native == std::endian::big) W = __builtin_bswap64(W);
  return W;
}

constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t EachByte(char C) { return 0x0101010101010101ull * uint8_t(C); }

// 0x80 in each byte of W equal to the byte of Spread, exactly: no carry
// crosses from one byte into the next.
uint64_t EqualBytes(uint64_t W, uint64_t Spread) {
  const uint64_t X = W ^ Spread;
  return ~(((X & Low7) + Low7) | X | Low7);
}

// 0x80 in each byte of W outside printable ASCII (32 to 126).
uint64_t UnprintableBytes(uint64_t W) {
  const uint64_t L = W & Low7;
  return (W | ~(L + EachByte(0x60)) | (L + EachByte(0x01))) & ~Low7;
}

// A row's fields as the whole-row reading finds them: each kept one as a
// view, how many there are, the first too long.
struct RowFields {
  size_t Start = 0, Count = 0, TooLong = SIZE_MAX;
};

void EndRowField(CsvReader& R, RowFields& F, std::string_view Row, size_t End) {
  if (End - F.Start > R.MaxFieldBytes && F.TooLong == SIZE_MAX) F.TooLong = F.Count;
  if (F.Count < R.KeepFields) R.Row.push_back(Row.substr(F.Start, End - F.Start));
  ++F.Count;
  F.Start = End + 1;
}

// Whether a byte asks for the careful reading of its row: a quote, a
// carriage return, or a byte outside printable ASCII other than the line
// end and the separator. Byte arithmetic throughout, so the compiler
// looks at a run of them as vectors.
constexpr uint8_t Careful(char C, char Separator) {
  const uint8_t Outside = uint8_t(uint8_t(uint8_t(C) - 32) > 94) & uint8_t(C != '\n') & uint8_t(C != Separator);
  return uint8_t(Outside | uint8_t(C == '"') | uint8_t(C == '\r'));
}

// Where the first byte from I on that Careful names stands; Text's size
// for none. A block of plain rows is looked at 32 bytes at a time.
size_t NextCarefulByte(std::string_view Text, size_t I, char Separator) {
  for (; I + 32 <= Text.size(); I += 32) {
    uint8_t Any = 0;
    for (size_t J = 0; J < 32; ++J) Any = uint8_t(Any | Careful(Text[I + J], Separator));
    if (Any) break;
  }
  while (I < Text.size() && !Careful(Text[I], Separator)) ++I;
  return I;
}

// A row that stands whole in one block: unless it holds a quote or a
// carriage return (Taken false: the reader takes it a character at a
// time), its fields are handed on as views of the block. The row is read
// eight bytes at a time for its separators and, unless it is known to hold
// no byte Careful names (KnownPlain), for those bytes at once, as most of
// its fields are a few characters long.
bool TakeWholeRow(CsvReader& R, std::string_view Row, bool KnownPlain, bool& Taken,
                  std::string& Why) {
  Taken = false;
  const uint64_t Separator = EachByte(R.Separator), Quote = EachByte('"'), Cr = EachByte('\r');
  // bit 7 of a byte: outside printable ASCII; bit 6: a quote or a carriage return
  uint64_t Seen = 0;
  RowFields F;
  R.Row.clear();
  for (size_t Base = 0; Base < Row.size(); Base += 8) {
    const size_t Have = std::min<size_t>(8, Row.size() - Base);
    const uint64_t Valid = Have == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * Have)) - 1;
    const uint64_t W = RowWord(Row.data() + Base, Have);
    if (!KnownPlain)
      Seen |= (UnprintableBytes(W) | (EqualBytes(W, Quote) | EqualBytes(W, Cr)) >> 1) & Valid;
    for (uint64_t M = EqualBytes(W, Separator) & Valid; M != 0; M &= M - 1)
      EndRowField(R, F, Row, Base + size_t(std::countr_zero(M)) / 8);
  }
  EndRowField(R, F, Row, Row.size());
  if (Seen & EachByte(0x40)) return true;
  if (F.TooLong != SIZE_MAX) {
    Why = "row " + std::to_string(R.Rows + 1) + ", column " + std::to_string(F.TooLong + 1) +
          ": a field of more than " + std::to_string(R.MaxFieldBytes) + " bytes";
    return false;
  }
  Taken = true;
  ++R.Rows;
  if (Row.empty()) {
    ++R.BlankRows;
    return true;
  }
  if (!TakeBlankRows(R, Why)) return false;
  // a tab separator is no printable character: such rows are checked a field at a time
  R.RowPlain = R.Separator != '\t' && (Seen & EachByte(char(0x80))) == 0;
  return R.Take(R.Context, R.Row, F.Count, R.Rows, Why);
}

// An empty line waits: only one that more rows follow is handed on.
bool EndRow(CsvReader& R, std::string& Why) {
  EndField(R);
  ++R.Rows;
  const bool Blank = !R.RowQuoted && R.Fields == 1 && R.RowText.empty();
  bool Good = true;
  if (Blank) {
    ++R.BlankRows;
  } else {
    Good = TakeBlankRows(R, Why);
    R.RowPlain = false;
    R.Row.clear();
    for (size_t I = 0, Begin = 0; I < R.Ends.size(); Begin = R.Ends[I++])
      R.Row.push_back(std::string_view(R.RowText).substr(Begin, R.Ends[I] - Begin));
    Good = Good && R.Take(R.Context, R.Row, R.Fields, R.Rows, Why);
  }
  R.RowText.clear();
  R.Ends.clear();
  R.Fields = 0;
  R.InRow = R.RowQuoted = false;
  return Good;
}

}  // namespace

bool FeedCsv(CsvReader& R, std::string_view Text, std::string& Why) {
  size_t CarefulAt = 0;  // the next byte Careful names, once looked for from I on
  bool CarefulFound = false;
  for (size_t I = 0; I < Text.size(); ++I) {
    // A whole row in this block without quotes, as nearly every row is:
    // its fields handed on as views of the block, none copied.
    if (R.State == FieldStart && !R.InRow) {
      const size_t Line = Text.find('\n', I);
      if (Line != std::string_view::npos) {
        const size_t End = Line > I && Text[Line - 1] == '\r' ? Line - 1 : Line;
        if (!CarefulFound || CarefulAt < I) {
          CarefulAt = NextCarefulByte(Text, I, R.Separator);
          CarefulFound = true;
        }
        bool Taken = false;
        const std::string_view Row = Text.substr(I, End - I);
        if (!TakeWholeRow(R, Row, End <= CarefulAt, Taken, Why)) return false;
        if (Taken) {
          I = Line;
          continue;
        }
      }
    }
    const char C = Text[I];
    switch (R.State) {
      case AfterCr:  // CRLF is one line end
        R.State = FieldStart;
        if (C == '\n') break;
        [[fallthrough]];
      case FieldStart:
        R.InRow = true;
        if (C == '"') {
          R.State = InQuotes;
          R.RowQuoted = true;
        } else if (C == R.Separator) {
          EndField(R);
        } else if (C == '\r' || C == '\n') {
          if (!EndRow(R, Why)) return false;
          R.State = C == '\r' ? AfterCr : FieldStart;
        } else {
          R.State = Unquoted;
          const size_t End = UnquotedEnd(Text, I, R.Separator);
          if (!AddChars(R, Text.substr(I, End - I), Why)) return false;
          I = End - 1;
        }
        break;
      case Unquoted:
        if (C == R.Separator) {
          EndField(R);
          R.State = FieldStart;
        } else if (C == '\r' || C == '\n') {
          if (!EndRow(R, Why)) return false;
          R.State = C == '\r' ? AfterCr : FieldStart;
        } else {  // the field goes on in this block
          const size_t End = UnquotedEnd(Text, I, R.Separator);
          if (!AddChars(R, Text.substr(I, End - I), Why)) return false;
          I = End - 1;
        }
        break;
      case InQuotes:
        if (C == '"') {
          R.State = QuoteSeen;
        } else {
          const size_t Quote = Text.find('"', I + 1);
          const size_t End = Quote == std::string_view::npos ? Text.size() : Quote;
          if (!AddChars(R, Text.substr(I, End - I), Why)) return false;
          I = End - 1;
        }
        break;
      case QuoteSeen:
        if (C == '"') {  // a doubled quote stands for one
          if (!AddChar(R, C, Why)) return false;
          R.State = InQuotes;
        } else if (C == R.Separator) {
          EndField(R);
          R.State = FieldStart;
        } else if (C == '\r' || C == '\n') {
          if (!EndRow(R, Why)) return false;
          R.State = C == '\r' ? AfterCr : FieldStart;
        } else {
          Why = "row " + std::to_string(R.Rows + 1) + ", column " + std::to_string(R.Fields + 1) +
                ": text after the closing quote of a field";
          return false;
        }
        break;
    }
  }
  return true;
}

bool EndCsv(CsvReader& R, std::string& Why) {
  if (R.State == InQuotes) {
    Why = "row " + std::to_string(R.Rows + 1) + ": a quoted field has no closing quote";
    return false;
  }
  if (R.InRow && !EndRow(R, Why)) return false;
  R.BlankRows = 0;  // empty lines at the end
  return true;
}

char CsvSeparatorOf(std::string_view FirstLine) {
  size_t Commas = 0, Semicolons = 0, Tabs = 0;
  bool Quoted = false;
  for (char C : FirstLine) {
    if (C == '"') Quoted = !Quoted;
    if (Quoted) continue;
    if (C == '\r' || C == '\n') break;
    Commas += C == ',';
    Semicolons += C == ';';
    Tabs += C == '\t';
  }
  if (Semicolons > Commas && Semicolons >= Tabs) return ';';
  if (Tabs > Commas && Tabs > Semicolons) return '\t';
  return ',';
}

bool ReadCsv(std::string_view Text, std::vector<std::vector<std::string>>& Rows,
             std::string& Why) {
  Rows.clear();
  CsvReader R;
  R.Take = [](void* Context, std::vector<std::string_view>& Row, size_t, size_t, std::string&) {
    static_cast<std::vector<std::vector<std::string>>*>(Context)->emplace_back(Row.begin(), Row.end());
    return true;
  };
  R.Context = &Rows;
  return FeedCsv(R, Text, Why) && EndCsv(R, Why);
}

// ---- the rows as byte changes -------------------------------------------------------

namespace {

constexpr size_t MaxAreas = 32767;
// No cell of LIST's form comes near this (a name is 40 characters, at most
// three bytes each in UTF-8); a longer one is no cell of it.
constexpr size_t MaxFieldBytes = 4096;

bool WholeNumber(std::string_view S, long Max, long& V) {
  if (S.empty() || S.size() > 5) return false;
  V = 0;
  for (char C : S) {
    if (C < '0' || C > '9') return false;
    V = V * 10 + (C - '0');
  }
  return V <= Max;
}

std::string Quoted(std::string_view Cp437) {
  return "\"" + platform::Cp437ToUtf8Text(Cp437) + "\"";
}

// A value of a column that writes every byte the column can write: the
// assignment it makes names them, and their masks.
std::string FullValue(int Column) {
  if (Column == ColumnAltGroups) return "0 0 0";
  if (Column == ColumnAllGroups) return "no";
  switch (AreaFields[Column - 1].Form) {
    case FormName: return std::string(size_t(NameMax), 'x');
    case FormType: case FormStatus: return "1";
    case FormByte: case FormWord: return "0";
    case FormFlags: return "--------.--------.--------.--------";
    case FormToggles: return "-";
  }
  return {};
}

constexpr int ColumnComment = -2;  // a column whose name starts with #: ignored

const char* const NotUtf8Advice =
    "; save the file as UTF-8 (LibreOffice: Save As, Text CSV, Edit filter settings, "
    "Character set Unicode (UTF-8); Excel: Save As, CSV UTF-8), or name its code page "
    "with --encoding cp1252, latin1 or cp437";

constexpr bool IsBlank(char C) { return C == ' ' || C == '\t'; }

std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Whether Trimmed would change S: for nearly every cell it would not.
bool Untrimmed(std::string_view S) { return !S.empty() && (IsBlank(S.front()) || IsBlank(S.back())); }

// LIST --csv writes a name a spreadsheet would read as a value after a ';
// it is read away here.
std::string_view SpreadsheetQuoteRemoved(std::string_view Name) {
  if (!Name.empty() && Name[0] == '\'' && SpreadsheetReadsAsValue(Name.substr(1)))
    Name.remove_prefix(1);
  return Name;
}

// A number of a numeric column as a spreadsheet may write it: 25.00 is
// 25; a thousands separator is refused with the reason. Other texts go on
// to be read (and refused) as SET reads them.
bool NumberAsWritten(int Column, std::string_view& Cell, std::string& Why) {
  if (Column < 1 || Column > FieldCount) return true;
  const FieldForm Form = AreaFields[Column - 1].Form;
  if (Form != FormByte && Form != FormWord) return true;
  const size_t Dot = Cell.find('.');
  if (Dot != std::string_view::npos && Dot > 0 &&
      Cell.find_first_not_of('0', Dot + 1) == std::string_view::npos)
    Cell = Cell.substr(0, Dot);
  const size_t Comma = Cell.find(',');
  if (Comma != std::string_view::npos && Comma > 0 && Cell.size() > Comma + 1 &&
      Cell.find_first_not_of("0123456789,-") == std::string_view::npos) {
    Why = Quoted(Cell) + ": write the number without a thousands separator";
    return false;
  }
  return true;
}

// Each letter of a flag set as ReadFlagLetter reads it, placed so that a
// bank's eight shifted by their bit and joined give the flag byte (bits 0
// to 7), the not-flag byte (8 to 15) and which were letters (16 to 23).
constexpr std::array<uint32_t, 256> FlagLetterBits = [] {
  std::array<uint32_t, 256> T{};
  for (int C = 0; C < 256; ++C) {
    bool On = false, Not = false;
    if (ReadFlagLetter(char(C), On, Not))
      T[size_t(C)] = uint32_t(1) << 16 | uint32_t(Not) << 8 | uint32_t(On);
  }
  return T;
}();

// A cell as code page 437: ASCII as it is (found eight bytes at a time),
// any other text converted into Room and the cell pointed there.
bool Cp437Cell(std::string_view& Cell, std::string& Room, std::string& Why) {
  if (platform::PrintableAsciiText(Cell)) return true;
  if (!platform::Utf8ToCp437Exact(Cell, Room, Why)) return false;
  Cell = Room;
  return true;
}

// How a header column's cells are read, settled once from the header: the
// forms LIST writes have quick readings of their own.
struct CellReading {
  ColumnKind Kind = ColumnKind::Area;
  bool Skip = true;    // the area (read first) or a column of notes
  uint8_t Slot = 0;    // a field's or a group's column: its place in Rows.Columns
  uint16_t First = 0;  // and its first cell in a row
};

// The file's rows, as the reader hands them on, into the plan.
struct ApplyBuilder {
  SetPlan* Plan = nullptr;
  std::vector<int> Columns;  // of the header row, in its order
  int AreaAt = -1;
  int8_t CellOf[sizeof(AreaRecord)];  // the cell of each record byte, -1 for none
  std::vector<CellReading> Reading;   // each header column's
  SetAssignment A;                    // one cell's, reused
  std::vector<std::string> Converted;  // the cells that are not ASCII, in code page 437
  const CsvReader* Reader = nullptr;   // whose row is being taken
};

void StartApplyBuilder(ApplyBuilder& B, SetPlan& Plan) {
  B.Plan = &Plan;
  std::fill(std::begin(B.CellOf), std::end(B.CellOf), -1);
}

// The header's cells laid again in the record's order (each column's bytes
// are a run of the record's, so each column's cells stay side by side, in
// their order), and the spans they make.
void LayCellsInRecordOrder(ApplyRows& Rows, int8_t* CellOf) {
  std::vector<ApplyCell> Sorted = Rows.Cells;
  std::sort(Sorted.begin(), Sorted.end(),
            [](const ApplyCell& X, const ApplyCell& Y) { return X.Offset < Y.Offset; });
  for (size_t K = 0; K < Sorted.size(); ++K) CellOf[Sorted[K].Offset] = int8_t(K);
  for (ApplyColumn& C : Rows.Columns) {
    C.First = uint16_t(CellOf[C.Offset]);
    if (C.Column == 1 + FieldName) Rows.NameCell = C.First;
  }
  if (Rows.MaskCell >= 0) Rows.MaskCell = CellOf[Rows.Cells[size_t(Rows.MaskCell)].Offset];
  Rows.Cells = Sorted;
  // The spans leave out the name, whose characters past its length stay,
  // and the toggles, whose mask is the row's: both are laid on their own.
  Rows.Words = 0;
  Rows.Spans.clear();
  Rows.Masks.clear();
  for (size_t K = 0; K < Sorted.size(); ++K) {
    Rows.Words |= 1u << (Sorted[K].Offset / 8);
    Rows.Masks.push_back(int(K) == Rows.MaskCell ? 0 : Sorted[K].Mask);
    if (Sorted[K].Offset >= OffName && Sorted[K].Offset <= OffName + NameMax && Rows.NameCell >= 0)
      continue;
    if (K > 0 && !Rows.Spans.empty() && Sorted[K].Offset == Sorted[K - 1].Offset + 1 &&
        Rows.Spans.back().First + Rows.Spans.back().Count == K && Rows.Spans.back().Count < 255)
      ++Rows.Spans.back().Count;
    else
      Rows.Spans.push_back(ApplySpan{Sorted[K].Offset, 1, uint16_t(K)});
  }
  Rows.EveryColumn.assign((Rows.Columns.size() + 7) / 8, 0);
  for (size_t I = 0; I < Rows.Columns.size(); ++I)
    Rows.EveryColumn[I / 8] = uint8_t(Rows.EveryColumn[I / 8] | 1 << (I % 8));
}

bool TakeHeader(ApplyBuilder& B, const std::vector<std::string_view>& Head, size_t Fields,
                std::string& Why) {
  ApplyRows& Rows = B.Plan->Rows;
  for (size_t C = 0; C < Fields; ++C) {
    const std::string At = "row 1, column " + std::to_string(C + 1) + ": ";
    std::string_view Name = C < Head.size() ? std::string_view(Head[C]) : std::string_view();
    Name = Trimmed(Name);
    B.Reading.push_back(CellReading{});
    if (!Name.empty() && Name[0] == '#') {  // a column of the sysop's own notes
      B.Columns.push_back(ColumnComment);
      continue;
    }
    const int Col = ListColumnByName(Name);
    if (Col < 0) {
      Why = At + "no column " + Quoted(Name) + " in LIST --csv";
      const std::string_view Near = NearestColumnName(Name);
      if (!Near.empty()) Why += "; did you mean " + std::string(Near) + "?";
      Why += " (a column of notes starts with #)";
      return false;
    }
    if (std::find(B.Columns.begin(), B.Columns.end(), Col) != B.Columns.end()) {
      Why = At + "the column " + ListColumnName(Col) + " comes twice";
      return false;
    }
    B.Columns.push_back(Col);
    if (Col == ColumnArea) {
      B.AreaAt = int(C);
      continue;
    }
    if (Col == ColumnBoardNumber) {
      Rows.BoardNumbers = true;
      B.Reading.back() = CellReading{ColumnKind::BoardNumber, false, 0, 0};
      continue;
    }
    std::string Ignored;
    ParseColumnValue(Col, FullValue(Col), B.A, Ignored, false);
    B.Reading.back() = CellReading{ColumnKindOf(Col), false, uint8_t(Rows.Columns.size()), 0};
    // the column's bytes in the record's order: most columns are then one
    // run of whole bytes, laid over a record at once
    std::vector<BytePatch>& Bytes = B.A.Patches;
    std::sort(Bytes.begin(), Bytes.end(),
              [](const BytePatch& X, const BytePatch& Y) { return X.Offset < Y.Offset; });
    ApplyColumn Column{Col, uint16_t(Rows.Cells.size()), uint16_t(Bytes.size()),
                       uint8_t(Bytes[0].Offset), true};
    for (size_t I = 0; I < Bytes.size(); ++I)
      Column.Run = Column.Run && Bytes[I].Offset == Bytes[0].Offset + int(I) && Bytes[I].Mask == 0xFF;
    Rows.Columns.push_back(Column);
    for (const BytePatch& P : Bytes) {
      B.CellOf[P.Offset] = int8_t(Rows.Cells.size());
      if (Col == 1 + FieldToggles) Rows.MaskCell = int(Rows.Cells.size());
      Rows.Cells.push_back(ApplyCell{uint8_t(P.Offset), P.Mask});
    }
    for (int F : B.A.Fields)
      if (std::find(Rows.Fields.begin(), Rows.Fields.end(), F) == Rows.Fields.end())
        Rows.Fields.push_back(F);
  }
  if (B.AreaAt < 0) {
    Why = "row 1: no area column; each row names its area there";
    return false;
  }
  LayCellsInRecordOrder(Rows, B.CellOf);
  for (CellReading& K : B.Reading)
    if (!K.Skip && K.Kind != ColumnKind::BoardNumber) K.First = Rows.Columns[K.Slot].First;
  Rows.MaskAt = Rows.Cells.size() + (Rows.Columns.size() + 7) / 8;
  Rows.BoardNumberAt = Rows.MaskAt + (Rows.MaskCell >= 0 ? 1 : 0);
  Rows.Stride = Rows.BoardNumberAt + (Rows.BoardNumbers ? 3 : 0);
  // Every row names an area of its own from 1 to 32767: no more rows
  // than that are ever kept, and the room is taken once.
  Rows.Bytes.reserve(Rows.Stride * MaxAreas);
  B.Plan->RowOf.reserve(MaxAreas + 1);
  B.Plan->RowOf.assign(1, 0);
  return true;
}

// Up to three numbers of 1 to 5 digits, each at most Max, joined by single
// blanks: Count of them, else false.
bool PlainNumbers(std::string_view Cell, int Count, unsigned Max, unsigned* Out) {
  size_t I = 0;
  for (int N = 0; N < Count; ++N) {
    if (N > 0 && (I >= Cell.size() || Cell[I++] != ' ')) return false;
    const size_t Start = I;
    unsigned V = 0;
    for (; I < Cell.size() && Cell[I] >= '0' && Cell[I] <= '9'; ++I) V = V * 10 + unsigned(Cell[I] - '0');
    if (I == Start || I - Start > 5 || V > Max) return false;
    Out[N] = V;
  }
  return I == Cell.size();
}

// A flag set of LIST's form into its column's values, as the column's
// cells stand: the four flag bytes, then the four not-flag bytes.
bool QuickFlags(std::string_view Cell, uint8_t* Values) {
  if (Cell.size() != 35) return false;
  if (Cell == "--------.--------.--------.--------") {  // nearly every set
    std::fill(Values, Values + 8, uint8_t(0));
    return true;
  }
  for (int Bank = 0; Bank < 4; ++Bank) {
    if (Bank > 0 && Cell[size_t(Bank * 9 - 1)] != '.') return false;
    uint32_t Bits = 0;  // the flag bits, the not-flag bits, the letters read
    for (int Bit = 0; Bit < 8; ++Bit) Bits |= FlagLetterBits[uint8_t(Cell[size_t(Bank * 9 + Bit)])] << Bit;
    if ((Bits >> 16 & 0xFF) != 0xFF) return false;
    Values[Bank] = uint8_t(Bits);
    Values[4 + Bank] = uint8_t(Bits >> 8);
  }
  return true;
}

// Toggle letters, each once, or "-" for none (not the changes "+D"):
// the bits they turn on.
bool QuickToggles(std::string_view Cell, uint8_t& Bits) {
  if (Cell.size() >= 2 && (Cell[0] == '+' || Cell[0] == '-')) return false;
  Bits = 0;
  if (Cell == "-") return true;
  for (char Ch : Cell) {
    const int Bit = ToggleBitOf(Ch);
    if (Bit < 0 || (Bits >> Bit & 1)) return false;
    Bits = uint8_t(Bits | 1 << Bit);
  }
  return true;
}

// A word of a table as LIST writes it, letter for letter: its place.
bool ExactWord(std::string_view Cell, const char* const* Words, int Count, uint8_t& Place) {
  for (int I = 0; I < Count; ++I) {
    const char* const W = Words[I];
    size_t K = 0;
    while (K < Cell.size() && W[K] == Cell[K]) ++K;
    if (K == Cell.size() && W[K] == 0) {
      Place = uint8_t(I);
      return true;
    }
  }
  return false;
}

// The cells nearly every row holds, in LIST's form, written straight into
// the column's values in the order of its cells, as ParseColumnValue
// would settle them; false for any other (read then as SET reads it, with
// its reason).
bool QuickCell(ColumnKind Kind, std::string_view Cell, uint8_t* Values) {
  unsigned N[3];
  long V = 0;
  switch (Kind) {
    case ColumnKind::Byte:
      if (!WholeNumber(Cell, 255, V)) return false;
      Values[0] = uint8_t(V);
      return true;
    case ColumnKind::Word:
      if (!WholeNumber(Cell, 65535, V)) return false;
      Values[0] = uint8_t(V & 0xFF);
      Values[1] = uint8_t(V >> 8);
      return true;
    case ColumnKind::Flags: return QuickFlags(Cell, Values);
    case ColumnKind::Toggles: return QuickToggles(Cell, Values[0]);
    case ColumnKind::Type:
      return ExactWord(Cell, TypeNames, TypeCount, Values[0]) ||
             ReadNamedByte(Cell, TypeNames, TypeCount, Values[0]);
    case ColumnKind::Status:
      return ExactWord(Cell, StatusNames, StatusCount, Values[0]) ||
             ReadNamedByte(Cell, StatusNames, StatusCount, Values[0]);
    case ColumnKind::Name:
      // the LIST text: "[Unused]" for an empty name; a leading ' is read
      // away by the slow way
      if (Cell == "[Unused]") Cell = {};
      else if (Cell[0] == '\'' || Cell.size() > size_t(NameMax)) return false;
      Values[0] = uint8_t(Cell.size());
      if (!Cell.empty()) std::memcpy(Values + 1, Cell.data(), Cell.size());
      return true;
    case ColumnKind::AltGroups:
      if (!PlainNumbers(Cell, 3, 65535, N)) return false;
      for (int I = 0; I < 3; ++I) {
        Values[2 * I] = uint8_t(N[I] & 0xFF);
        Values[2 * I + 1] = uint8_t(N[I] >> 8);
      }
      return true;
    case ColumnKind::AllGroups: {
      static const char* const Shown[] = {"no", "yes"};
      if (ExactWord(Cell, Shown, 2, Values[0])) return true;
      bool Yes = false;
      if (!ReadYesNo(Cell, Yes)) return false;
      Values[0] = Yes ? 1 : 0;
      return true;
    }
    case ColumnKind::Area: case ColumnKind::BoardNumber: break;
  }
  return false;
}

bool TakeRow(ApplyBuilder& B, const std::vector<std::string_view>& Cells, size_t Fields, size_t Number,
         std::string& Why) {
  // Where a reason points; made only for one.
  const auto AtRow = [Number] { return "row " + std::to_string(Number) + ", column "; };
  if (Fields != B.Columns.size()) {
    const size_t C = std::min(Fields, B.Columns.size());
    Why = AtRow() +
          (C < B.Columns.size() ? std::string(ListColumnName(B.Columns[C])) : std::to_string(C + 1)) +
          ": " + std::to_string(Fields) + (Fields == 1 ? " field" : " fields") +
          ", the header names " + std::to_string(B.Columns.size());
    return false;
  }
  long Area = 0;
  const std::string_view AreaCell = Trimmed(Cells[size_t(B.AreaAt)]);
  if (!WholeNumber(AreaCell, long(MaxAreas), Area) || Area < 1) {
    Why = AtRow() + "area: an area number from 1 to 32767, not " + Quoted(AreaCell);
    return false;
  }
  if (size_t(Area) >= B.Plan->RowOf.size()) B.Plan->RowOf.resize(size_t(Area) + 1, 0);
  if (B.Plan->RowOf[size_t(Area)] > 0) {
    Why = AtRow() + "area: area " + std::to_string(Area) + " again, first in row " +
          std::to_string(B.Plan->RowOf[size_t(Area)]);
    return false;
  }
  B.Plan->RowOf[size_t(Area)] = uint32_t(Number);
  ApplyRows& Rows = B.Plan->Rows;
  Rows.Bytes.resize(Rows.Bytes.size() + Rows.Stride, 0);
  uint8_t* const Values = Rows.Bytes.data() + Rows.Bytes.size() - Rows.Stride;
  uint8_t* const Given = Values + Rows.Cells.size();  // a bit for each column given
  for (size_t C = 0; C < Fields; ++C) {
    const CellReading K = B.Reading[C];
    if (K.Skip) continue;
    // An empty cell changes nothing; blanks around a value are the
    // spreadsheet's (a name keeps its own).
    std::string_view Cell = Cells[C];
    if (K.Kind != ColumnKind::Name && Untrimmed(Cell)) Cell = Trimmed(Cell);
    if (Cell.empty()) continue;
    if (K.Kind == ColumnKind::BoardNumber) {
      long Own = 0;
      if (!WholeNumber(Cell, 65535, Own)) {
        Why = AtRow() + "board_number: a board number from 0 to 65535, not " + Quoted(Cell);
        return false;
      }
      uint8_t* const NumberGiven = Values + Rows.BoardNumberAt;
      NumberGiven[0] = 1;
      NumberGiven[1] = uint8_t(Own & 0xFF);
      NumberGiven[2] = uint8_t(Own >> 8);
      continue;
    }
    Given[K.Slot / 8] = uint8_t(Given[K.Slot / 8] | 1 << (K.Slot % 8));
    if (K.Kind == ColumnKind::Toggles) Values[Rows.MaskAt] = Rows.Cells[size_t(Rows.MaskCell)].Mask;
    if (QuickCell(K.Kind, Cell, Values + K.First)) continue;
    const int Col = B.Columns[C];
    if (Col == 1 + FieldName) {  // the LIST text
      Cell = Cell == "[Unused]" ? std::string_view() : SpreadsheetQuoteRemoved(Cell);
    } else if (!NumberAsWritten(Col, Cell, Why)) {
      Why = AtRow() + ListColumnName(Col) + ": " + Why;
      return false;
    }
    if (!ParseColumnValue(Col, Cell, B.A, Why, false)) {
      if (Why.compare(0, 5, "SET: ") == 0) Why.erase(0, 5);
      Why = AtRow() + ListColumnName(Col) + ": " + Why;
      return false;
    }
    for (const BytePatch& P : B.A.Patches) {
      const int At = B.CellOf[P.Offset];
      if (At < 0) continue;  // never: the header's cells hold every byte a column writes
      Values[At] = P.Value;
      if (At == Rows.MaskCell) Values[Rows.MaskAt] = P.Mask;  // "+D": D alone
    }
  }
  return true;
}

// The reader's hand-on of a row: the file's UTF-8 cells read as code page
// 437, the first row as the header.
bool TakeApplyRow(void* Context, std::vector<std::string_view>& Cells, size_t Fields,
                  size_t Number, std::string& Why) {
  ApplyBuilder& B = *static_cast<ApplyBuilder*>(Context);
  if (B.Converted.size() < Cells.size()) B.Converted.resize(Cells.size());
  for (size_t I = 0; I < Cells.size() && !B.Reader->RowPlain; ++I)
    if (!Cp437Cell(Cells[I], B.Converted[I], Why)) {
      const bool Named = Number > 1 && I < B.Columns.size() && B.Columns[I] >= 0;
      Why = "row " + std::to_string(Number) + ", column " +
            (Named ? std::string(ListColumnName(B.Columns[I])) : std::to_string(I + 1)) + ": " +
            Why;
      if (Why.find("is not UTF-8") != std::string::npos) Why += NotUtf8Advice;
      return false;
    }
  return Number == 1 ? TakeHeader(B, Cells, Fields, Why) : TakeRow(B, Cells, Fields, Number, Why);
}

// A reader whose rows go to the builder.
void AttachReader(CsvReader& R, ApplyBuilder& B) {
  R.KeepFields = ColumnBoardNumber + 2;  // more than any header can name without a repeat
  R.MaxFieldBytes = MaxFieldBytes;
  R.Take = TakeApplyRow;
  R.Context = &B;
  B.Reader = &R;
}

// The end of the text: a file without rows (or with empty lines only) has
// no header row.
bool EndApplyText(CsvReader& R, const ApplyBuilder& Build, std::string& Why) {
  if (!EndCsv(R, Why)) return false;
  if (Build.AreaAt < 0) {
    Why = "row 1: no header row; the first row names the columns of LIST --csv";
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The file's blocks, decoded, into the reader; the first names the
// separator.
struct ApplyText {
  TextDecoder Decoder;
  bool First = true;
};

bool FeedApplyText(ApplyText& T, CsvReader& R, std::string_view Block, std::string& Why) {
  const std::string_view Text = DecodeText(T.Decoder, Block);
  if (T.First && !Text.empty()) {
    R.Separator = CsvSeparatorOf(Text);
    T.First = false;
  }
  return FeedCsv(R, Text, Why);
}

bool StartApplyText(ApplyText& T, std::string_view Encoding, std::string& Why) {
  if (Encoding.empty()) return true;
  if (TextFormByName(Encoding, T.Decoder.Form)) return true;
  Why = "--encoding takes cp1252, latin1, cp437 or utf-8, not " + Quoted(Encoding);
  return false;
}

}  // namespace

bool MakeApplyPlan(std::string_view Text, SetPlan& Plan, std::string& Why,
                   std::string_view Encoding) {
  ApplyText T;
  if (!StartApplyText(T, Encoding, Why)) return false;
  ApplyBuilder Build;
  StartApplyBuilder(Build, Plan);
  CsvReader R;
  AttachReader(R, Build);
  return FeedApplyText(T, R, Text, Why) && EndApplyText(R, Build, Why);
}

namespace {

// The second half of a large file, read on a second thread from the first
// row that starts after its middle into a store of its own, while the
// first half is read: its rows are numbered on from 2 (as if its header
// were the whole first half), their bytes kept in their order. It touches
// nothing but this record; on any error, or any doubt, its work is
// dropped and the first half's reader reads on over it, so every result
// and every reason is the one a single reader gives.
struct SecondHalf {
  int Fd = -1;
  uint64_t Middle = 0;
  size_t BlockBytes = 0;
  uint64_t Start = UINT64_MAX;  // where its first row starts; UINT64_MAX for none
  SetPlan Plan;                 // the first half's layout, its own rows
  ApplyBuilder Build;
  CsvReader Reader;
  bool Good = false;
};

void ReadSecondHalf(void* Arg) {
  SecondHalf& H = *static_cast<SecondHalf*>(Arg);
  std::vector<uint8_t> Block(H.BlockBytes);
  std::string Why;  // never shown: the first half's reader gives the reason
  for (uint64_t At = H.Middle;;) {
    size_t Got = 0;
    if (platform::ReadTextAt(H.Fd, At, Block.data(), Block.size(), Got) != platform::ErrNone) return;
    std::string_view Text(reinterpret_cast<const char*>(Block.data()), Got);
    if (H.Start == UINT64_MAX) {
      const size_t Line = Text.find('\n');
      Text.remove_prefix(Line == std::string_view::npos ? Text.size() : Line + 1);
      if (Line != std::string_view::npos) H.Start = At + Line + 1;
    }
    if (!FeedCsv(H.Reader, Text, Why)) return;
    At += Got;
    if (Got < Block.size()) break;
  }
  H.Good = H.Start != UINT64_MAX && EndCsv(H.Reader, Why);
}

// The second half started, once the first half's reader has taken the
// header (whose columns its rows need) and has not yet passed the middle.
void StartSecondHalf(SecondHalf& H, const ApplyBuilder& Build, const CsvReader& R, int Fd,
                     uint64_t Middle, size_t BlockBytes) {
  H.Fd = Fd;
  H.Middle = Middle;
  H.BlockBytes = BlockBytes;
  H.Plan.Rows = Build.Plan->Rows;
  H.Plan.Rows.Bytes.clear();
  H.Plan.Rows.Bytes.reserve(H.Plan.Rows.Stride * MaxAreas);
  H.Plan.RowOf.reserve(MaxAreas + 1);
  H.Plan.RowOf.assign(1, 0);
  H.Build = Build;
  H.Build.Plan = &H.Plan;
  AttachReader(H.Reader, H.Build);
  H.Reader.Separator = R.Separator;
  H.Reader.Rows = 1;  // its first row is row 2: no header of its own
  platform::StartWorkAside(ReadSecondHalf, &H);
}

// Whether the second half joins on where the first half ends, at At: the
// first half's reader stands there at the start of a row, outside any
// quote, no empty line waiting, and the second half was read whole
// without an error from that very place.
bool HalvesMeet(const CsvReader& R, const SecondHalf& H, uint64_t At) {
  return H.Good && H.Start == At && R.State == FieldStart && !R.InRow && R.BlankRows == 0;
}

// The second half's rows after the first half's FirstRows rows (its header
// among them), their bytes kept where the second half laid them (no copy:
// each new page costs); false, the plan as it was, when an area has a row
// in both (the single reader then says so, naming both rows).
bool JoinSecondHalf(SetPlan& Plan, SecondHalf& H, size_t FirstRows) {
  const std::vector<uint32_t>& Second = H.Plan.RowOf;
  for (size_t A = 1; A < std::min(Second.size(), Plan.RowOf.size()); ++A)
    if (Second[A] > 0 && Plan.RowOf[A] > 0) return false;
  if (Plan.RowOf.size() < Second.size()) Plan.RowOf.resize(Second.size(), 0);
  for (size_t A = 1; A < Second.size(); ++A)
    if (Second[A] > 0) Plan.RowOf[A] = Second[A] + uint32_t(FirstRows - 1);
  Plan.Rows.Later.swap(H.Plan.Rows.Bytes);
  Plan.Rows.LaterFrom = FirstRows + 1;
  return true;
}

}  // namespace

// The file named, a block at a time, into the plan; false with the reason.
// A file of How.SplitFrom bytes or more, plain UTF-8, has its second half
// read on a second thread where there is one.
bool ReadApplyFile(SetPlan& Plan, std::string_view Encoding, std::string& Why, ApplyReading& How) {
  How.Split = false;
  ApplyText T;
  if (!StartApplyText(T, Encoding, Why)) return false;
  int Fd = -1;
  if (platform::OpenRegularFile(Plan.File, Fd, Why) != platform::ErrNone) return false;
  ApplyBuilder Build;
  StartApplyBuilder(Build, Plan);
  CsvReader R;
  AttachReader(R, Build);
  uint64_t Size = 0, Middle = UINT64_MAX;  // UINT64_MAX: one reader throughout
  if (platform::WorkAsideRuns() && platform::TextFileSize(Fd, Size) == platform::ErrNone &&
      Size >= How.SplitFrom)
    Middle = Size / 2;
  SecondHalf Half;
  bool Aside = false;  // the second half under way
  std::vector<uint8_t> Block(How.BlockBytes);
  bool Good = true;
  for (uint64_t At = 0, Got = Block.size(); Good && Got == Block.size(); At += Got) {
    size_t Read = 0;
    if (platform::ReadTextBlock(Fd, Block.data(), Block.size(), Read, Why) != platform::ErrNone) {
      Good = false;
      break;
    }
    Got = Read;
    std::string_view Text(reinterpret_cast<const char*>(Block.data()), Read);
    const size_t Line = Aside && Middle < At + Got
                            ? Text.find('\n', Middle > At ? size_t(Middle - At) : 0)
                            : std::string_view::npos;
    if (Line != std::string_view::npos) {  // the first half ends here
      Good = FeedApplyText(T, R, Text.substr(0, Line + 1), Why);
      Text.remove_prefix(Line + 1);
      platform::FinishWorkAside();
      Aside = false;
      Middle = UINT64_MAX;
      if (Good && HalvesMeet(R, Half, At + Line + 1) && JoinSecondHalf(Plan, Half, R.Rows)) {
        How.Split = true;
        break;
      }
    }
    Good = Good && FeedApplyText(T, R, Text, Why);
    if (Good && !Aside && Middle != UINT64_MAX && Build.AreaAt >= 0 && At + Got <= Middle &&
        T.Decoder.Form == TextForm::Utf8) {
      StartSecondHalf(Half, Build, R, Fd, Middle, Block.size());
      Aside = true;
    }
  }
  if (Aside) platform::FinishWorkAside();
  platform::CloseReadFile(Fd);
  return Good && EndApplyText(R, Build, Why);
}

namespace {

void ApplyRow(AreaRecord& R, const ChangeStep& S) { ApplyPlan(R, *S.Plan); }

// The earliest row (in the file's order) whose board number, when it gives
// one, is not the one its area holds; 0 for none. Reads the board once
// before the pass, which then starts from its first record again.
size_t WrongBoardNumber(platform::BoardFiles& B, const SetPlan& Plan, size_t& Area,
                        uint16_t& Held, uint16_t& Given) {
  RecordStream S;
  OpenStream(S, B, TornRecord::Stop);
  size_t Row = 0;
  int E = platform::ErrNone;
  const size_t Flag = Plan.Rows.BoardNumberAt;
  while (NextBlock(S, E))
    for (size_t I = 0; I < S.Count; ++I) {
      const int Number = S.FirstNumber + int(I);
      const uint8_t* R = ApplyRowOf(Plan, Number);
      if (!R || !R[Flag]) continue;
      const uint16_t Own = uint16_t(R[Flag + 1] | R[Flag + 2] << 8);
      const size_t At = Plan.RowOf[size_t(Number)];
      if (Own == BoardNumberOf(S.Block[I]) || (Row != 0 && At > Row)) continue;
      Row = At, Area = size_t(Number), Held = BoardNumberOf(S.Block[I]), Given = Own;
    }
  // a cut last record stops the pass that follows, as it would without this read
  if (E != platform::ErrNone && E != platform::ErrShortRead)
    platform::RunErrorStop(E, platform::PlaceReadRecord);
  if (int R = RestartStream(S)) platform::RunErrorStop(R, platform::PlaceReadRecord);
  return Row;
}

// Once the board is open: every row's area is on it, else the first row
// (in the file's order) whose area is past its end refuses the file; then
// every board number given is the one its area holds.
bool SettleAreas(platform::BoardFiles& B, const ChangeStep& S, std::string& Why) {
  SetPlan& Plan = *S.Plan;
  SettlePlan(Plan);
  const uint64_t Records = B.AreaSize / sizeof(AreaRecord);
  size_t Row = 0, Area = 0;
  for (size_t A = size_t(Records) + 1; A < Plan.RowOf.size(); ++A)
    if (Plan.RowOf[A] > 0 && (Row == 0 || Plan.RowOf[A] < Row)) Row = Plan.RowOf[A], Area = A;
  if (Row > 0) {
    Why = Plan.File + ": row " + std::to_string(Row) + ", column area: no area " +
          std::to_string(Area) + ", the board has " + AreaCount(Records);
    return false;
  }
  if (!Plan.Rows.BoardNumbers) return true;
  uint16_t Held = 0, Given = 0;
  Row = WrongBoardNumber(B, Plan, Area, Held, Given);
  if (Row == 0) return true;
  Why = Plan.File + ": row " + std::to_string(Row) + ", column board_number: area " +
        std::to_string(Area) + " holds board number " + std::to_string(Held) + ", not " +
        std::to_string(Given) + "; board_number is the board's own number, not a setting";
  return false;
}

}  // namespace

void ApplyFile(RunSettings& Run) {
  auto Refuse = [&](const std::string& Why) {
    platform::Reason(Why);
    Run.Refused = true;
  };
  if (Run.ApplyWords.size() != 1 || !Run.SetWords.empty())
    return Refuse("APPLY takes one FILE: a CSV in the form LIST --csv writes");
  SetPlan Plan;
  Plan.File = Run.ApplyWords[0];
  std::string Why;
  ApplyReading How;
  if (!ReadApplyFile(Plan, Run.Encoding, Why, How))
    return Refuse((Why.starts_with("--encoding") ? std::string() : Plan.File + ": ") + Why);
  Plan.LogWords = " " + Plan.File;
  ChangeStep Change = MakeChangeStep(ApplyRow, nullptr, 0, "APPLY");
  UsePlan(Change, Plan);
  Change.Settle = SettleAreas;
  const size_t Last = std::max<size_t>(Plan.RowOf.size() - 1, 1);
  uint16_t ChangedCount = 0;
  UpdatePass(Run, 1, int16_t(Last), 0, true, Change, ChangedCount);
}

// SET: any number of fields of the selected areas in one update pass. Each
// assignment is settled first into byte changes of the record (an offset,
// the bits it writes and their value), so a pass only lays them over each
// record; the per-area line names the fields whose LIST text changed.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace {

std::string Shown(std::string_view Cp437) { return "\"" + platform::Cp437ToUtf8Text(Cp437) + "\""; }

// A decimal number with an optional minus sign, or hexadecimal after a $
// ($14 is 20), as the options take them; false when malformed or beyond
// Min..Max.
bool Number(std::string_view S, long Min, long Max, long& V) {
  const bool Minus = !S.empty() && S[0] == '-';
  if (Minus) S.remove_prefix(1);
  const bool Hex = !S.empty() && S[0] == '$';
  if (Hex) S.remove_prefix(1);
  if (S.empty() || S.size() > (Hex ? 4u : 6u)) return false;
  V = 0;
  for (char C : S) {
    const char L = char(C | 0x20);
    int D = C >= '0' && C <= '9' ? C - '0' : Hex && L >= 'a' && L <= 'f' ? L - 'a' + 10 : -1;
    if (D < 0) return false;
    V = V * (Hex ? 16 : 10) + D;
  }
  if (Minus) V = -V;
  return V >= Min && V <= Max;
}

void Put(SetAssignment& A, int Offset, uint8_t Mask, uint8_t Value) {
  A.Patches.push_back(BytePatch{Offset, Mask, uint8_t(Value & Mask)});
}

// The 35-character flag form: four banks of eight X, O or -, joined by dots.
bool FlagSet(std::string_view V, uint8_t (&On)[4], uint8_t (&Not)[4]) {
  if (V.size() != 35) return false;
  for (int Bank = 0; Bank < 4; ++Bank) {
    if (Bank > 0 && V[size_t(Bank * 9 - 1)] != '.') return false;
    On[Bank] = Not[Bank] = 0;
    for (int Bit = 0; Bit < 8; ++Bit) {
      bool IsOn = false, IsNot = false;
      if (!ReadFlagLetter(V[size_t(Bank * 9 + Bit)], IsOn, IsNot)) return false;
      if (IsOn) On[Bank] = uint8_t(On[Bank] | 1 << Bit);
      if (IsNot) Not[Bank] = uint8_t(Not[Bank] | 1 << Bit);
    }
  }
  return true;
}

const int FlagFields[3] = {FieldReadFlags, FieldWriteFlags, FieldSysopFlags};

// "read_flags.A7", "all_flags.A7": the flag sets it names, its bank and bit.
bool OneFlag(std::string_view Column, std::vector<int>& Fields, int& Bank, int& Bit) {
  const size_t Dot = Column.find('.');
  if (Dot == std::string_view::npos) return false;
  const std::string_view Set = Column.substr(0, Dot), Flag = Column.substr(Dot + 1);
  if (SameWordAnyCase(Set, "all_flags")) {
    Fields.assign(std::begin(FlagFields), std::end(FlagFields));
  } else {
    const int C = ListColumnByName(Set);
    if (C < 1 || C > FieldCount || AreaFields[C - 1].Form != FormFlags) return false;
    Fields.assign(1, C - 1);
  }
  if (Flag.size() != 2) return false;
  const char B = Upper(Flag[0]);
  if (B < 'A' || B > 'D' || Flag[1] < '1' || Flag[1] > '8') return false;
  Bank = B - 'A';
  Bit = Flag[1] - '1';
  return true;
}

std::string ColumnList() {
  std::string S;
  for (int C = 1; C < ColumnCount; ++C) S += std::string(C > 1 ? ", " : " ") + ListColumnName(C);
  return S + ", and read_flags.A1 to sysop_flags.D8, all_flags.A1 to all_flags.D8";
}

// COLUMN+=N, COLUMN-=N, COLUMN>=N (at least N), COLUMN<=N (at most N) on a
// number field.
bool ParseRelative(std::string_view Column, char Op, std::string_view V, SetAssignment& A,
                   std::string& Why) {
  const int C = ListColumnByName(Column);
  const FieldForm Form = C >= 1 && C <= FieldCount ? AreaFields[C - 1].Form : FormName;
  const std::string Forms = std::string(1, Op) + "=";
  if (Form != FormByte && Form != FormWord) {
    Why = C < 0 ? "SET: no column " + Shown(Column) + NearestColumnSaid(Column) + ColumnList()
                : "SET: " + Forms + " takes a number column (group, age, the securities, the "
                  "kill days, message_limit), not " + Shown(Column);
    return false;
  }
  const bool Wide = Form == FormWord;
  long N = 0;
  if (!Number(V, 0, Wide ? 65535 : 255, N)) {
    Why = "SET: " + std::string(ListColumnName(C)) + Forms + " takes " + (Wide ? "0 to 65535" : "0 to 255") +
          ", not " + Shown(V);
    return false;
  }
  A.Fields.assign(1, C - 1);
  A.Relative = RelativeChange{Op, AreaFields[C - 1].Offset, Wide, N};
  return true;
}

}  // namespace

std::string RangeRefusal(const SetAssignment& A, const std::vector<int>& Named, size_t Count) {
  const RelativeChange& C = A.Relative;
  std::string Areas;
  for (int N : Named) Areas += (Areas.empty() ? "" : ", ") + std::to_string(N);
  if (Count > Named.size()) Areas += " and " + std::to_string(Count - Named.size()) + " more";
  return "SET: " + std::string(ListColumnName(A.Fields[0] + 1)) + C.Op + "=" +
         std::to_string(C.Amount) + " takes " + (Count == 1 ? "area " : "areas ") + Areas +
         " out of the range 0 to " + (C.Wide ? "65535" : "255");
}

bool AssignmentTakes(const SetAssignment& A, int Number) {
  if (A.Only.empty()) return true;
  for (const AreaSpan& S : A.Only)
    if (Number >= S.First && Number <= S.Last) return true;
  return false;
}

bool ApplyAssignment(AreaRecord& R, const SetAssignment& A) {
  for (const BytePatch& P : A.Patches)
    R.Bytes[P.Offset] = uint8_t((R.Bytes[P.Offset] & ~P.Mask) | P.Value);
  const RelativeChange& C = A.Relative;
  if (C.Op == 0) return true;
  const long Now = C.Wide ? GetU16(R, C.Offset) : R.Bytes[C.Offset];
  const long Max = C.Wide ? 65535 : 255;
  long New = Now;
  switch (C.Op) {
    case '+': New = Now + C.Amount; break;
    case '-': New = Now - C.Amount; break;
    case '>': New = std::max(Now, C.Amount); break;
    case '<': New = std::min(Now, C.Amount); break;
  }
  if (New < 0 || New > Max) return false;
  if (C.Wide) PutU16(R, C.Offset, uint16_t(New));
  else R.Bytes[C.Offset] = uint8_t(New);
  return true;
}

bool ParseColumnValue(int C, std::string_view V, SetAssignment& A, std::string& Why, bool Typed) {
  A.Patches.clear();  // their room kept: APPLY parses a cell a time
  A.Fields.clear();
  A.Relative = RelativeChange{};
  const auto Col = [C] { return std::string(ListColumnName(C)); };
  if (C == ColumnArea) {
    Why = "SET: the area column is the record's place and cannot be set";
    return false;
  }
  if (C == ColumnBoardNumber) {
    Why = "SET: board_number is the board's own number of the area, not a setting, and "
          "cannot be set";
    return false;
  }
  if (C == ColumnAllGroups) {
    A.Fields.assign(1, FieldCount + 1);
    bool Yes = false;
    if (!ReadYesNo(V, Yes)) {
      Why = "SET: all_groups takes yes or no, not " + Shown(V);
      return false;
    }
    Put(A, OffAttribute2, 1, Yes ? 1 : 0);
    return true;
  }
  if (C == ColumnAltGroups) {
    A.Fields.assign(1, FieldCount);
    std::string_view Rest = V;
    for (int I = 0; I < 3; ++I) {
      const size_t Blank = Rest.find(' ');
      long N = 0;
      if ((I < 2) == (Blank == std::string_view::npos) ||
          !Number(Rest.substr(0, Blank), 0, 65535, N)) {
        Why = "SET: alt_groups takes three group numbers joined by blanks, as \"3 0 0\", not " +
              Shown(V);
        return false;
      }
      Put(A, OffAltGroups + 2 * I, 0xFF, uint8_t(N & 0xFF));
      Put(A, OffAltGroups + 2 * I + 1, 0xFF, uint8_t(N >> 8 & 0xFF));
      if (I < 2) Rest.remove_prefix(Blank + 1);
    }
    return true;
  }
  const int F = C - 1;
  const AreaFieldInfo& Info = AreaFields[F];
  A.Fields.assign(1, F);
  switch (Info.Form) {
    case FormName: {
      // Quotes around the whole value are the shell's, given once more.
      std::string_view N = V;
      if (Typed && N.size() >= 2 && N.front() == '"' && N.back() == '"') N = N.substr(1, N.size() - 2);
      if (N.size() > size_t(NameMax)) {
        Why = "SET: name takes at most 40 characters, not " + std::to_string(N.size()) + " (" +
              Shown(N) + ")";
        return false;
      }
      Put(A, OffName, 0xFF, uint8_t(N.size()));
      for (size_t I = 0; I < N.size(); ++I) Put(A, OffName + 1 + int(I), 0xFF, uint8_t(N[I]));
      return true;
    }
    case FormType: case FormStatus: {
      const bool Type = Info.Form == FormType;
      uint8_t Stored = 0;
      if (!ReadNamedByte(V, Type ? TypeNames : StatusNames, Type ? TypeCount : StatusCount,
                         Stored)) {
        Why = Type ? "SET: type takes Local, Net or Echo (or 1 to 3, or #0 to #255 for the stored "
                     "byte), not " + Shown(V)
                   : "SET: status takes Pvt/Pub, Private, Public, ReadOnly or NoReply (or 1 to 5, "
                     "or #0 to #255 for the stored byte), not " + Shown(V);
        return false;
      }
      Put(A, Info.Offset, 0xFF, Stored);
      return true;
    }
    case FormByte: case FormWord: {
      const bool Wide = Info.Form == FormWord;
      long N = 0;
      if (!Number(V, Wide ? -32768 : 0, Wide ? 65535 : 255, N)) {
        Why = "SET: " + Col() + " takes " + (Wide ? "-32768 to 65535" : "0 to 255") + ", not " +
              Shown(V);
        return false;
      }
      const unsigned U = unsigned(N) & 0xFFFF;  // a negative one as two's complement
      Put(A, Info.Offset, 0xFF, uint8_t(U & 0xFF));
      if (Wide) Put(A, Info.Offset + 1, 0xFF, uint8_t(U >> 8));
      return true;
    }
    case FormFlags: {
      uint8_t On[4], Not[4];
      if (!FlagSet(V, On, Not)) {
        Why = "SET: " + Col() + " takes four banks of eight X, O or - joined by dots "
              "(35 characters, as XX------.--------.--------.--------), not " + Shown(V);
        return false;
      }
      for (int B = 0; B < 4; ++B) {
        Put(A, Info.Offset + B, 0xFF, On[B]);
        Put(A, Info.Offset + 4 + B, 0xFF, Not[B]);
      }
      return true;
    }
    case FormToggles: {
      // The letters that are on (ECFD), "-" for none, or changes only:
      // "+D" turns D on, "-A" off, "+D-A" both; the other letters stay.
      uint8_t Bits = 0, Named = 0;
      const bool Changes = V.size() >= 2 && (V[0] == '+' || V[0] == '-');
      bool Good = !V.empty(), On = true;
      if (V != "-")
        for (char Ch : V) {
          if (Changes && (Ch == '+' || Ch == '-')) {
            On = Ch == '+';
            continue;
          }
          const int Bit = ToggleBitOf(Ch);
          if (Bit < 0 || (Named >> Bit & 1)) {
            Good = false;
            break;
          }
          Named = uint8_t(Named | 1 << Bit);
          if (On) Bits = uint8_t(Bits | 1 << Bit);
        }
      if (Changes && (V.back() == '+' || V.back() == '-')) Good = false;
      if (!Good) {
        Why = "SET: toggles takes the letters ECFAHD, each once, or - for none, or changes "
              "such as +D, -A or +D-A, not " + Shown(V);
        return false;
      }
      Put(A, Info.Offset, Changes ? Named : ToggleMask, Bits);
      return true;
    }
  }
  return false;
}

bool ParseAssignment(std::string_view Word, SetAssignment& A, std::string& Why) {
  A.Patches.clear();  // their room kept: APPLY parses a cell a time
  A.Fields.clear();
  A.Relative = RelativeChange{};
  const size_t Eq = Word.find('=');
  if (Eq == std::string_view::npos || Eq == 0) {
    Why = "SET takes COLUMN=VALUE with a column of LIST --csv, not " + Shown(Word);
    return false;
  }
  const char Before = Word[Eq - 1];
  const bool Relative = Eq > 1 && (Before == '+' || Before == '-' || Before == '>' || Before == '<');
  const std::string_view Column = Word.substr(0, Relative ? Eq - 1 : Eq), V = Word.substr(Eq + 1);
  if (Relative) return ParseRelative(Column, Before, V, A, Why);
  // The column as typed, for a reason.
  const auto Col = [Column] { return platform::Cp437ToUtf8Text(Column); };
  // One flag of one set or of all three.
  if (Column.find('.') != std::string_view::npos) {
    int Bank = 0, Bit = 0;
    if (!OneFlag(Column, A.Fields, Bank, Bit)) {
      Why = "SET: no column " + Shown(Column) + NearestColumnSaid(Column) + ColumnList();
      return false;
    }
    bool On = false, Not = false;
    if (V.size() != 1 || !ReadFlagLetter(V[0], On, Not)) {
      Why = "SET: " + Col() + " takes X (on), O (null), - (off) or ? (both bits), not " + Shown(V);
      return false;
    }
    const uint8_t Mask = uint8_t(1 << Bit);
    for (int F : A.Fields) {
      Put(A, AreaFields[F].Offset + Bank, Mask, On ? Mask : 0);
      Put(A, AreaFields[F].Offset + 4 + Bank, Mask, Not ? Mask : 0);
    }
    return true;
  }
  const int C = ListColumnByName(Column);
  if (C < 0) {
    Why = "SET: no column " + Shown(Column) + NearestColumnSaid(Column) + ColumnList();
    return false;
  }
  return ParseColumnValue(C, V, A, Why, true);
}

bool MakeSetPlan(const std::vector<std::string>& Words, SetPlan& Plan, std::string& Why) {
  Plan = SetPlan{};
  for (size_t I = 0; I < Words.size(); ++I) {
    if (Words[I] == "--from") {
      long N = 0;
      if (Plan.FromArea > 0) {
        Why = "SET takes --from once";
        return false;
      }
      if (I + 1 >= Words.size() || !Number(Words[I + 1], 1, 32767, N)) {
        Why = "SET: --from takes an area number from 1 to 32767" +
              (I + 1 < Words.size() ? ", not " + Shown(Words[I + 1]) : std::string());
        return false;
      }
      Plan.FromArea = int(N);
      Plan.FromAt = Plan.Assignments.size();
      ++I;
      continue;
    }
    SetAssignment A;
    std::string Word;
    if (!platform::Utf8ToCp437Exact(Words[I], Word, Why)) {
      Why = "SET: " + platform::EscapeControls("\"" + Words[I] + "\"") + ": " + Why;
      return false;
    }
    if (!ParseAssignment(Word, A, Why)) return false;
    Plan.Assignments.push_back(std::move(A));
  }
  if (Plan.Assignments.empty() && Plan.FromArea == 0) {
    Why = "SET needs at least one COLUMN=VALUE (or --from N)";
    return false;
  }
  return true;
}

SetAssignment CopySettings(const AreaRecord& From) {
  SetAssignment A;
  for (int F = FieldType; F < FieldCount; ++F) {
    const AreaFieldInfo& Info = AreaFields[F];
    A.Fields.push_back(F);
    const int Size = Info.Form == FormFlags ? 8 : Info.Size;
    const uint8_t Mask = Info.Form == FormToggles ? ToggleMask : 0xFF;
    for (int I = 0; I < Size; ++I) Put(A, Info.Offset + I, Mask, From.Bytes[Info.Offset + I]);
  }
  A.Fields.push_back(FieldCount);
  for (int I = 0; I < 6; ++I) Put(A, OffAltGroups + I, 0xFF, From.Bytes[OffAltGroups + I]);
  A.Fields.push_back(FieldCount + 1);
  Put(A, OffAttribute2, 1, From.Bytes[OffAttribute2]);
  return A;
}

bool SameShownText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (A[I] != B[I] && !((A[I] == 0 || A[I] == ' ') && (B[I] == 0 || B[I] == ' '))) return false;
  return true;
}

const uint8_t* ApplyRowOf(const SetPlan& Plan, int Number) {
  if (Number <= 0 || size_t(Number) >= Plan.RowOf.size() || Plan.RowOf[size_t(Number)] < 2)
    return nullptr;
  const size_t Row = Plan.RowOf[size_t(Number)];
  if (Row >= Plan.Rows.LaterFrom)
    return Plan.Rows.Later.data() + (Row - Plan.Rows.LaterFrom) * Plan.Rows.Stride;
  return Plan.Rows.Bytes.data() + (Row - 2) * Plan.Rows.Stride;
}

bool PlanTakes(SetPlan& Plan, int Number, const AreaRecord& R) {
  Plan.Area = Number;
  if (!Plan.RowOf.empty()) return ApplyRowOf(Plan, Number) != nullptr;
  return !Plan.Filter || FilterTakes(*Plan.Filter, Number, R);
}

namespace {

// Whether N bytes are the same: a field's text, a few dozen bytes at
// most, compared in place eight at a time rather than through a library
// call.
bool SameBytes(const uint8_t* A, const uint8_t* B, size_t N) {
  uint64_t Differ = 0;
  size_t I = 0;
  for (; I + 8 <= N; I += 8) {
    uint64_t X, Y;
    std::memcpy(&X, A + I, 8);
    std::memcpy(&Y, B + I, 8);
    Differ |= X ^ Y;
  }
  for (; I < N; ++I) Differ |= uint8_t(A[I] ^ B[I]);
  return Differ == 0;
}

// The field each record byte belongs to (FieldCount for the alternate
// groups, FieldCount + 1 for the all-groups byte), -1 for none.
const std::array<int8_t, sizeof(AreaRecord)> FieldAt = [] {
  std::array<int8_t, sizeof(AreaRecord)> At{};
  At.fill(-1);
  for (int F = 0; F < FieldCount; ++F)
    for (int I = 0; I < AreaFields[F].Size; ++I) At[size_t(AreaFields[F].Offset + I)] = int8_t(F);
  for (int I = 0; I < 6; ++I) At[size_t(OffAltGroups + I)] = int8_t(FieldCount);
  At[OffAttribute2] = int8_t(FieldCount + 1);
  return At;
}();

// A bit for each field with a byte that differs in X, the 8 bytes of a
// record from At on compared with others: only the bytes that differ are
// looked up.
uint32_t FieldsOfBytes(size_t At, uint64_t X) {
  uint32_t Fields = 0;
  for (uint64_t D = X; D != 0;) {
    const int Bit = std::countr_zero(D) & ~7;
    const int F = FieldAt[At + size_t(Bit / 8)];
    if (F >= 0) Fields |= 1u << F;
    D &= ~(uint64_t(0xFF) << Bit);
  }
  return Fields;
}

// A bit for each field whose bytes differ in A and B, looked for in the
// record's 8-byte words that Words names (the only ones that may differ),
// each compared whole.
uint32_t DifferingFields(const AreaRecord& A, const AreaRecord& B, uint32_t Words) {
  static_assert(sizeof(AreaRecord) % 8 == 0 && sizeof(AreaRecord) / 8 <= 32 && FieldCount + 2 <= 32,
                "a bit for each word and for each field");
  uint32_t Fields = 0;
  for (; Words != 0; Words &= Words - 1) {
    const size_t I = 8 * size_t(std::countr_zero(Words));
    uint64_t X, Y;
    std::memcpy(&X, A.Bytes + I, 8);
    std::memcpy(&Y, B.Bytes + I, 8);
    if (X != Y) Fields |= FieldsOfBytes(I, X ^ Y);
  }
  return Fields;
}

// The 8-byte words of the record that hold bytes of the fields (the
// groups' columns included: FieldCount, FieldCount + 1).
uint32_t WordsOfFields(const std::vector<int>& Fields) {
  uint32_t Words = 0;
  for (size_t I = 0; I < sizeof(AreaRecord); ++I)
    if (FieldAt[I] >= 0 && std::find(Fields.begin(), Fields.end(), FieldAt[I]) != Fields.end())
      Words |= 1u << (I / 8);
  return Words;
}

// Count cells' values over the record's bytes from Offset on, each
// through its mask, a word at a time, the bytes that change written and
// their fields' bits returned: the bytes are compared as they are laid,
// not read again.
uint32_t LaySpan(AreaRecord& R, size_t Offset, const uint8_t* Values, const uint8_t* Masks,
                 size_t Count) {
  uint8_t* const To = R.Bytes + Offset;
  uint32_t Fields = 0;
  size_t I = 0;
  for (; I + 8 <= Count; I += 8) {
    uint64_t T, V, M;
    std::memcpy(&T, To + I, 8);
    std::memcpy(&V, Values + I, 8);
    std::memcpy(&M, Masks + I, 8);
    const uint64_t New = (T & ~M) | (V & M);
    if (New == T) continue;
    Fields |= FieldsOfBytes(Offset + I, New ^ T);
    std::memcpy(To + I, &New, 8);
  }
  for (; I < Count; ++I) {
    const uint8_t New = uint8_t((To[I] & ~Masks[I]) | (Values[I] & Masks[I]));
    if (New == To[I]) continue;
    Fields |= FieldsOfBytes(Offset + I, uint64_t(New ^ To[I]));
    To[I] = New;
  }
  return Fields;
}

// A row that gives every column: its spans laid whole (the name and the
// toggles apart), then the name's length byte and characters, the bytes
// past them as they were, and the toggles through the row's own mask;
// the fields whose bytes changed.
uint32_t LayEveryColumn(AreaRecord& R, const ApplyRows& Rows, const uint8_t* Row) {
  uint32_t Fields = 0;
  for (const ApplySpan& S : Rows.Spans)
    Fields |= LaySpan(R, S.Offset, Row + S.First, Rows.Masks.data() + S.First, S.Count);
  if (Rows.NameCell >= 0) {
    const size_t Kept = 1 + std::min<size_t>(Row[Rows.NameCell], NameMax);
    if (!SameBytes(R.Bytes + OffName, Row + Rows.NameCell, Kept)) {
      std::memcpy(R.Bytes + OffName, Row + Rows.NameCell, Kept);
      Fields |= 1u << FieldName;
    }
  }
  if (Rows.MaskCell >= 0) {
    uint8_t& B = R.Bytes[Rows.Cells[size_t(Rows.MaskCell)].Offset];
    const uint8_t Mask = Row[Rows.MaskAt], New = uint8_t((B & ~Mask) | Row[Rows.MaskCell]);
    if (New != B) Fields |= 1u << FieldToggles;
    B = New;
  }
  return Fields;
}

// APPLY's row for the plan's area over R: the cells of each column it
// gives, then, for each column whose bytes changed, the column back as it
// was when its text reads as the one the area shows already, whatever
// bytes stand behind that text (a byte 0 shown as a blank, a length byte
// past 40, a name that reads "[Unused]").
void ApplyFileRow(AreaRecord& R, const SetPlan& Plan, const uint8_t* Row) {
  const std::vector<ApplyCell>& Cells = Plan.Rows.Cells;
  const std::vector<ApplyColumn>& Columns = Plan.Rows.Columns;
  const uint8_t* const Given = Row + Cells.size();
  const AreaRecord Old = R;
  bool Every = true;
  for (size_t B = 0; B < Plan.Rows.EveryColumn.size(); ++B)
    Every = Every && Given[B] == Plan.Rows.EveryColumn[B];
  uint32_t Differ = Every ? LayEveryColumn(R, Plan.Rows, Row) : 0;
  for (size_t I = 0; I < Columns.size() && !Every; ++I) {
    if (!(Given[I / 8] >> (I % 8) & 1)) continue;
    const ApplyColumn& C = Columns[I];
    // a name gives its length byte and that many characters
    const size_t Count = C.Column == 1 + FieldName ? 1 + size_t(Row[C.First]) : C.Count;
    if (C.Run) {
      std::memcpy(R.Bytes + C.Offset, Row + C.First, Count);
      continue;
    }
    for (size_t K = C.First; K < C.First + Count; ++K) {
      uint8_t& B = R.Bytes[Cells[K].Offset];
      const uint8_t Mask = int(K) == Plan.Rows.MaskCell ? Row[Plan.Rows.MaskAt] : Cells[K].Mask;
      B = uint8_t((B & ~Mask) | Row[K]);
    }
  }
  // column 1 + F is field F, the groups' columns included
  if (!Every) Differ = DifferingFields(Old, R, Plan.Rows.Words);
  if (Differ == 0) return;
  for (const ApplyColumn& C : Columns) {
    if (!(Differ >> (C.Column - 1) & 1)) continue;
    char Before[FieldTextMax], After[FieldTextMax];
    const char* const BeforeEnd = PutColumnText(Before, Plan.Area, Old, C.Column);
    const char* const AfterEnd = PutColumnText(After, Plan.Area, R, C.Column);
    if (SameShownText(std::string_view(Before, size_t(BeforeEnd - Before)),
                      std::string_view(After, size_t(AfterEnd - After))))
      for (size_t K = C.First; K < size_t(C.First) + C.Count; ++K)
        R.Bytes[Cells[K].Offset] = Old.Bytes[Cells[K].Offset];
  }
}

}  // namespace

void ApplyPlan(AreaRecord& R, const SetPlan& Plan) {
  if (!Plan.RowOf.empty()) {
    if (const uint8_t* Row = ApplyRowOf(Plan, Plan.Area)) ApplyFileRow(R, Plan, Row);
    return;
  }
  if (Plan.InOrder) {
    for (const SetAssignment& A : Plan.Assignments)
      if (AssignmentTakes(A, Plan.Area)) ApplyAssignment(R, A);
    return;
  }
  for (const BytePatch& P : Plan.Combined)
    R.Bytes[P.Offset] = uint8_t((R.Bytes[P.Offset] & ~P.Mask) | P.Value);
}

namespace {

// The column names, each in a block of 16 bytes with its length: a line
// copies the whole block and moves on by the length.
struct ColumnBlock {
  char Chars[16];
  uint8_t Length;
};
const std::array<ColumnBlock, ColumnBoardNumber + 1> ColumnNames = [] {
  std::array<ColumnBlock, ColumnBoardNumber + 1> Names{};
  for (int C = 0; C <= ColumnBoardNumber; ++C) {
    const std::string_view Name = ListColumnName(C);
    std::copy(Name.begin(), Name.begin() + std::ptrdiff_t(std::min<size_t>(Name.size(), 16)),
              Names[size_t(C)].Chars);
    Names[size_t(C)].Length = uint8_t(std::min<size_t>(Name.size(), 16));
  }
  return Names;
}();

}  // namespace

void SettlePlan(SetPlan& Plan) {
  // The assignments laid over one another once: one patch for each byte
  // they touch, a later assignment's bits over an earlier one's, so a
  // record takes them in one short loop.
  std::vector<BytePatch>& All = Plan.Combined;
  All.clear();
  Plan.InOrder = std::any_of(Plan.Assignments.begin(), Plan.Assignments.end(),
                             [](const SetAssignment& A) {
                               return A.Relative.Op != 0 || !A.Only.empty();
                             });
  int At[sizeof(AreaRecord)];
  std::fill(std::begin(At), std::end(At), -1);
  for (const SetAssignment& A : Plan.Assignments)
    for (const BytePatch& P : A.Patches) {
      int& I = At[P.Offset];
      if (I < 0) {
        I = int(All.size());
        All.push_back(BytePatch{P.Offset, 0, 0});
      }
      BytePatch& C = All[size_t(I)];
      C.Value = uint8_t((C.Value & ~P.Mask) | P.Value);
      C.Mask = uint8_t(C.Mask | P.Mask);
    }
  Plan.LineFields.clear();
  uint32_t Seen = 0;  // a bit for each field taken already
  static_assert(ColumnCount <= 32, "a bit for each field");
  auto Take = [&](int F) {
    if (Seen >> F & 1) return;
    Seen |= 1u << F;
    Plan.LineFields.push_back(F);
  };
  for (int F : Plan.Rows.Fields) Take(F);
  if (Plan.RowOf.empty())
    for (const SetAssignment& A : Plan.Assignments)
      for (int F : A.Fields) Take(F);
  Plan.LineWords = WordsOfFields(Plan.LineFields);
}

size_t BuildSetChangeLine(char* Text, int Number, const AreaRecord& Old, const AreaRecord& New,
                          const SetPlan& Plan) {
  // Made in place: "  N name:" and, for each field, ", column old -> new";
  // no field is named twice.
  const std::string_view Name = ShownAreaName(Old);
  char* P = Text;
  *P++ = ' ';
  *P++ = ' ';
  P = PutDecimal(P, unsigned(Number));
  *P++ = ' ';
  P = std::copy(Name.begin(), Name.end(), P);
  *P++ = ':';
  bool Any = false;
  auto Lead = [&](int F) {
    if (Any) *P++ = ',';
    Any = true;
    *P++ = ' ';
    const ColumnBlock& Column = ColumnNames[size_t(F + 1)];
    std::memcpy(P, Column.Chars, sizeof Column.Chars);  // the line has room for the block
    P += Column.Length;
    *P++ = ' ';
  };
  auto Numbers = [&](int F, unsigned Before, unsigned After) {
    if (Before == After) return;  // the bytes stayed, and so does the text
    Lead(F);
    P = PutDecimal(P, Before);
    std::memcpy(P, " -> ", 4);
    P = PutDecimal(P + 4, After);
  };
  // a field whose bytes stayed keeps its text
  const uint32_t Differ = DifferingFields(Old, New, Plan.LineWords);
  for (int F : Plan.LineFields) {
    if (!(Differ >> F & 1)) continue;
    if (F < FieldCount) {
      const AreaFieldInfo& Info = AreaFields[F];
      const int O = Info.Offset;
      // numbers straight from their bytes: a number that changed changes
      // its text, so no texts are made to be compared
      if (Info.Form == FormByte) {
        Numbers(F, Old.Bytes[O], New.Bytes[O]);
        continue;
      }
      if (Info.Form == FormWord) {
        Numbers(F, GetU16(Old, O), GetU16(New, O));
        continue;
      }
    }
    // Both texts go in place; the field is taken out again when they are
    // the same (bytes no text shows, such as the rest of a name).
    char* const Mark = P;
    const bool AnyBefore = Any;
    Lead(F);
    char* const Before = P;
    P = PutColumnText(P, Number, Old, F + 1);
    const size_t BeforeLen = size_t(P - Before);
    std::memcpy(P, " -> ", 4);
    P += 4;
    char* const After = P;
    P = PutColumnText(P, Number, New, F + 1);
    if (size_t(P - After) == BeforeLen &&
        SameBytes(reinterpret_cast<const uint8_t*>(Before),
                  reinterpret_cast<const uint8_t*>(After), BeforeLen)) {
      P = Mark;
      Any = AnyBefore;
    }
  }
  return size_t(P - Text);
}

std::string SetChangeLine(int Number, const AreaRecord& Old, const AreaRecord& New,
                          const SetPlan& Plan) {
  char Text[SetLineMax];
  return std::string(Text, BuildSetChangeLine(Text, Number, Old, New, Plan));
}

namespace {

void ApplySet(AreaRecord& R, const ChangeStep& S) { ApplyPlan(R, *S.Plan); }

// --from N: area N of the open board, read under the run's lock, its
// settings laid in among the assignments where --from stood.
bool SettleFrom(platform::BoardFiles& B, const ChangeStep& S, std::string& Why) {
  SetPlan& Plan = *S.Plan;
  AreaRecord From;
  size_t Got = 0;
  const uint64_t At = uint64_t(Plan.FromArea - 1) * sizeof(AreaRecord);
  if (int E = platform::ReadAreaAt(B, At, From.Bytes, sizeof From.Bytes, Got))
    platform::RunErrorStop(E, platform::PlaceReadRecord);
  if (Got < sizeof From.Bytes) {
    const uint64_t Records = B.AreaSize / sizeof(AreaRecord);
    Why = "SET: --from " + std::to_string(Plan.FromArea) + ": the board has " +
          AreaCount(Records);
    return false;
  }
  if (AreaNameView(From).empty()) {
    Why = "SET: --from: area " + std::to_string(Plan.FromArea) +
          " is unused: it has no settings to copy";
    return false;
  }
  Plan.Assignments.insert(Plan.Assignments.begin() + std::ptrdiff_t(Plan.FromAt),
                          CopySettings(From));
  return true;
}

// A relative change that would take a field of a selected area out of its
// range refuses the run before the pass, naming the first such areas. The
// board is read once, under the run's lock, and the pass starts again
// from its first record.
bool SettleRanges(platform::BoardFiles& B, const SetPlan& Plan, std::string& Why) {
  RecordStream S;
  OpenStream(S, B, TornRecord::Stop);
  int E = platform::ErrNone;
  std::vector<int> Out;
  size_t Count = 0;
  const SetAssignment* Failed = nullptr;
  while (NextBlock(S, E))
    for (size_t I = 0; I < S.Count; ++I) {
      const int Number = S.FirstNumber + int(I);
      if (Plan.Filter && !FilterTakes(*Plan.Filter, Number, S.Block[I])) continue;
      AreaRecord R = S.Block[I];
      for (const SetAssignment& A : Plan.Assignments)
        if (AssignmentTakes(A, Number) && !ApplyAssignment(R, A)) {
          if (!Failed) Failed = &A;
          if (Out.size() < 10) Out.push_back(Number);
          ++Count;
          break;
        }
    }
  // a cut last record stops the pass that follows, as it would without this read
  if (E != platform::ErrNone && E != platform::ErrShortRead)
    platform::RunErrorStop(E, platform::PlaceReadRecord);
  if (int R = RestartStream(S)) platform::RunErrorStop(R, platform::PlaceReadRecord);
  if (!Failed) return true;
  Why = RangeRefusal(*Failed, Out, Count) + "; nothing was changed";
  return false;
}

// A plan made from a board read earlier (BROWSE) holds only while the
// board still holds those bytes: compared under the run's lock, by content.
bool SettleReadBefore(platform::BoardFiles& B, const SetPlan& Plan, std::string& Why) {
  if (int E = platform::NoteAreaContent(B)) platform::RunErrorStop(E, platform::PlaceReadRecord);
  if (platform::SameContent(B.AreaDigest, *Plan.ReadBefore)) return true;
  Why = "another program changed MESSAGES.RA since it was read; nothing was changed";
  return false;
}

bool SettleSet(platform::BoardFiles& B, const ChangeStep& S, std::string& Why) {
  SetPlan& Plan = *S.Plan;
  if (Plan.ReadBefore && !SettleReadBefore(B, Plan, Why)) return false;
  if (Plan.FromArea > 0 && !SettleFrom(B, S, Why)) return false;
  SettlePlan(Plan);
  return !Plan.InOrder || SettleRanges(B, Plan, Why);
}

}  // namespace

namespace {

bool PlanTakesArea(const ChangeStep& S, int Number, const AreaRecord& R) {
  return PlanTakes(*S.Plan, Number, R);
}

size_t PlanChangeLine(char* Text, int Number, const AreaRecord& Old, const AreaRecord& New,
                      const ChangeStep& S) {
  return BuildSetChangeLine(Text, Number, Old, New, *S.Plan);
}

}  // namespace

void UsePlan(ChangeStep& Change, SetPlan& Plan) {
  Change.Plan = &Plan;
  Change.Takes = PlanTakesArea;
  Change.ChangeLine = PlanChangeLine;
}

void SetAreas(RunSettings& Run) {
  auto Refuse = [&](const std::string& Why) {
    platform::Reason(Why);
    Run.Refused = true;
  };
  SetPlan Plan;
  std::string Why;
  if (!MakeSetPlan(Run.SetWords, Plan, Why)) return Refuse(Why);
  if (Run.Selections.empty())
    return Refuse("SET needs a selection: --all, --areas, --group, --name, --type, --used "
                  "or --where");
  AreaFilter F;
  if (!MakeAreaFilter(Run.Selections, Run.AltGroups, F, Why)) return Refuse(Why);
  Plan.Filter = &F;
  for (const std::string& W : Run.SetWords) Plan.LogWords += " " + W;
  for (const SelectionWord& W : Run.Selections) {
    Plan.SelectionWords += " " + W.Flag;
    if (!W.Value.empty()) Plan.SelectionWords += " " + platform::Cp437ToUtf8Text(W.Value);
  }
  uint16_t ChangedCount = 0;
  RunSetPlan(Run, Plan, ChangedCount);
}

bool RunSetPlan(RunSettings& Run, SetPlan& Plan, uint16_t& ChangedCount) {
  ChangeStep Change = MakeChangeStep(ApplySet, nullptr, 0, "SET");
  UsePlan(Change, Plan);
  Change.Settle = SettleSet;
  const int Last = Plan.Filter ? FilterLastArea(*Plan.Filter) : 32767;
  return UpdatePass(Run, 1, int16_t(Last), 0, true, Change, ChangedCount);
}

#include <algorithm>

#include <gtest/gtest.h>

#include "areas/areas.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// CSV text and the rows it reads as.
struct CsvCase {
  const char* What;
  std::string Text;
  Rows Want;
};

// Pins the rule for empty lines: one between rows is a row with a single empty field, those at the
// end are dropped, yet a quoted empty field at the end still counts as a row. Rows keep their own
// lengths; matching them to the header is left to MakeApplyPlan.
TEST(ReadCsv, ReadsWhatSpreadsheetsWrite) {
  const CsvCase Cases[] = {
      {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"no line end at the end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"CRLF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a lone CR", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
      {"an empty line at the end", "a,b\r\n1,2\r\n\r\n", {{"a", "b"}, {"1", "2"}}},
      {"empty lines at the end", "a\n1\n\n\n", {{"a"}, {"1"}}},
      {"an empty line within", "a\n\n1\n", {{"a"}, {""}, {"1"}}},
      {"quoted", "\"a\",\"b c\"\n", {{"a", "b c"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
      {"a comma within quotes", "\"1,2\",3\n", {{"1,2", "3"}}},
      {"a line end within quotes", "\"a\r\nb\",c\r\n", {{"a\r\nb", "c"}}},
      {"empty fields", ",,\n", {{"", "", ""}}},
      {"an empty quoted field", "\"\"\n", {{""}}},
      {"an empty quoted field at the end stays", "a\n\"\"\n", {{"a"}, {""}}},
      {"ragged rows", "a,b,c\n1\n1,2,3,4\n", {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},
      {"nothing", "", {}},
  };
  for (const CsvCase& C : Cases) {
    Rows Got;
    std::string Why;
    ASSERT_TRUE(ReadCsv(C.Text, Got, Why)) << C.What << ": " << Why;
    EXPECT_EQ(Got, C.Want) << C.What;
  }
}

// The unclosed quote is known only when the text runs out, so its message has a row but no column.
// Even a blank after a closing quote is refused, as the last case shows.
TEST(ReadCsv, RefusesBrokenQuotes) {
  const struct {
    const char* Text;
    const char* Why;
  } Cases[] = {
      {"a\n\"open", "row 2: a quoted field has no closing quote"},
      {"\"a\"b,c\n", "row 1, column 1: text after the closing quote of a field"},
      {"x,\"a\" \n", "row 1, column 2: text after the closing quote of a field"},
  };
  for (const auto& C : Cases) {
    Rows Got;
    std::string Why;
    EXPECT_FALSE(ReadCsv(C.Text, Got, Why)) << C.Text;
    EXPECT_EQ(Why, C.Why) << C.Text;
  }
}

// A record of zeros but for its name and a read security of 10. The name is stored as a length
// byte followed by the characters, with no terminator. The zeros matter: later tests count on an
// age of 0.
AreaRecord Named(const std::string& Name) {
  AreaRecord R{};
  R.Bytes[OffName] = uint8_t(Name.size());
  for (size_t I = 0; I < Name.size(); ++I) R.Bytes[OffName + 1 + I] = uint8_t(Name[I]);
  PutU16(R, OffReadSecurity, 10);
  return R;
}

// The header starts with a byte order mark, differs in case from the column names and has the area
// in second place; none of this may matter.
TEST(ApplyRows, EachRowGoesToItsOwnArea) {
  SetPlan Plan;
  std::string Why;
  ASSERT_TRUE(MakeApplyPlan("\xEF\xBB\xBF" "Read_Security,area,name\r\n"
                            "20,3,\"A, \"\"b\"\"\"\r\n"
                            "30,1,[Unused]\r\n\r\n",
                            Plan, Why))
      << Why;
  SettlePlan(Plan);
  // RowOf is indexed by area number and holds the row of the file, the header being row 1 and 0
  // meaning no row. The highest area is 3, hence four entries; area 3 stands in row 2 and area 1
  // in row 3.
  ASSERT_EQ(Plan.RowOf.size(), 4u);
  EXPECT_EQ(Plan.RowOf[1], 3u);
  EXPECT_EQ(Plan.RowOf[2], 0u);
  EXPECT_EQ(Plan.RowOf[3], 2u);
  AreaRecord R = Named("Old");
  EXPECT_FALSE(PlanTakes(Plan, 2, R));
  ASSERT_TRUE(PlanTakes(Plan, 3, R));
  // ApplyPlan is given no area number, so it depends on the PlanTakes call just before it for the
  // same area.
  ApplyPlan(R, Plan);
  // Column 0 of the list is the area number, so a field's column is its index plus 1.
  EXPECT_EQ(ListColumnText(3, R, 1 + FieldName), "A, \"b\"");
  EXPECT_EQ(ListColumnText(3, R, 1 + FieldReadSecurity), "20");
  R = Named("Old");
  ASSERT_TRUE(PlanTakes(Plan, 1, R));
  ApplyPlan(R, Plan);
  EXPECT_EQ(ListColumnText(1, R, 1 + FieldName), "[Unused]");
  EXPECT_EQ(ListColumnText(1, R, 1 + FieldReadSecurity), "30");
}

// Each row names both columns, but the line shows only what differs from the record. Area 1 is
// given the read security 10 it already has, so only its age appears; area 2 is given the age 0 it
// already has.
TEST(ApplyRows, TheLineNamesTheAreasOwnChanges) {
  SetPlan Plan;
  std::string Why;
  ASSERT_TRUE(MakeApplyPlan("area,age,read_security\n1,5,10\n2,0,40\n", Plan, Why)) << Why;
  SettlePlan(Plan);
  for (int A = 1; A <= 2; ++A) {
    AreaRecord R = Named("N");
    ASSERT_TRUE(PlanTakes(Plan, A, R));
    AreaRecord After = R;
    ApplyPlan(After, Plan);
    EXPECT_EQ(SetChangeLine(A, R, After, Plan),
              A == 1 ? "  1 N: age 0 -> 5" : "  2 N: read_security 10 -> 40");
  }
}

TEST(ApplyRows, RefusesTheFileWithItsRowAndColumn) {
  const struct {
    const char* Text;
    std::string Why;
  } Cases[] = {
      {"", "row 1: no header row; the first row names the columns of LIST --csv"},
      {"name,age\nA,1\n", "row 1: no area column; each row names its area there"},
      {"area,colour\n1,red\n",
       "row 1, column 2: no column \"colour\" in LIST --csv (a column of notes starts with #)"},
      {"area,read_secruity\n1,5\n",
       "row 1, column 2: no column \"read_secruity\" in LIST --csv; did you mean read_security? "
       "(a column of notes starts with #)"},
      {"area,age\n1,1,000\n", "row 2, column 3: 3 fields, the header names 2"},
      {"area;age\n1;1,000\n",
       "row 2, column age: \"1,000\": write the number without a thousands separator"},
      {"area,name\n1,Caf\xE9\n",
       std::string("row 2, column name: the byte 0xE9 is not UTF-8; save the file as UTF-8 ") +
           "(LibreOffice: Save As, Text CSV, Edit filter settings, Character set Unicode "
           "(UTF-8); Excel: Save As, CSV UTF-8), or name its code page with --encoding cp1252, "
           "latin1 or cp437"},
      {"area,name\n1,\xE6\x97\xA5\n",
       "row 2, column name: \"\xE6\x97\xA5\" (U+65E5) is not in code page 437"},
      {"area,age,AGE\n1,1,1\n", "row 1, column 3: the column age comes twice"},
      {"area,age\n1,1\n2,300\n", "row 3, column age: age takes 0 to 255, not \"300\""},
      {"area,age\n1,1\n0,1\n", "row 3, column area: an area number from 1 to 32767, not \"0\""},
      {"area,age\nx,1\n", "row 2, column area: an area number from 1 to 32767, not \"x\""},
      {"area,age\n32768,1\n",
       "row 2, column area: an area number from 1 to 32767, not \"32768\""},
      {"area,age\n4,1\n5,1\n4,2\n", "row 4, column area: area 4 again, first in row 2"},
      {"area,age\n1\n", "row 2, column age: 1 field, the header names 2"},
      {"area,age\n1,2,3\n", "row 2, column 3: 3 fields, the header names 2"},
      {"area,type\n1,Fido\n",
       "row 2, column type: type takes Local, Net or Echo (or 1 to 3, or #0 to #255 for the "
       "stored byte), not \"Fido\""},
      {"area,toggles\n1,EE\n",
       "row 2, column toggles: toggles takes the letters ECFAHD, each once, or - for none, or "
       "changes such as +D, -A or +D-A, not \"EE\""},
      {"area,name\n1,12345678901234567890123456789012345678901\n",
       "row 2, column name: name takes at most 40 characters, not 41 "
       "(\"12345678901234567890123456789012345678901\")"},
      {"area,all_groups\n1,maybe\n",
       "row 2, column all_groups: all_groups takes yes or no, not \"maybe\""},
      {"area,age\n1,\"2\"x\n", "row 2, column 2: text after the closing quote of a field"},
  };
  for (const auto& C : Cases) {
    SetPlan Plan;
    std::string Why;
    EXPECT_FALSE(MakeApplyPlan(C.Text, Plan, Why)) << C.Text;
    EXPECT_EQ(Why, C.Why) << C.Text;
  }
}

// The reader fed in pieces: rows as the whole text gives them, whatever
// the block boundaries, and each handed on with its field count and number.
TEST(ReadCsv, BlocksSplitAnywhereReadAsTheWhole) {
  const std::string Text =
      "a,\"b \"\"c\"\"\",d\r\n\n1,\"x\r\ny\",\r2\n\"\"\n\r\n\n";
  Rows Whole;
  std::string Why;
  ASSERT_TRUE(ReadCsv(Text, Whole, Why)) << Why;
  ASSERT_EQ(Whole.size(), 5u);
  for (size_t Piece : {size_t(1), size_t(2), size_t(3), size_t(7)}) {
    struct Seen {
      Rows Got;
      std::vector<size_t> Numbers;
    } S;
    Rows& Got = S.Got;
    std::vector<size_t>& Numbers = S.Numbers;
    CsvReader R;
    R.Context = &S;
    R.Take = [](void* Context, std::vector<std::string_view>& Row, size_t Fields, size_t Number,
                std::string&) {
      Seen& Into = *static_cast<Seen*>(Context);
      EXPECT_EQ(Fields, Row.size());
      Into.Got.emplace_back(Row.begin(), Row.end());
      Into.Numbers.push_back(Number);
      return true;
    };
    for (size_t At = 0; At < Text.size(); At += Piece)
      ASSERT_TRUE(FeedCsv(R, std::string_view(Text).substr(At, Piece), Why)) << Why;
    ASSERT_TRUE(EndCsv(R, Why)) << Why;
    EXPECT_EQ(Got, Whole) << "pieces of " << Piece;
    EXPECT_EQ(Numbers, (std::vector<size_t>{1, 2, 3, 4, 5})) << "pieces of " << Piece;
  }
}

TEST(ReadCsv, KeepsFewFieldsAndRefusesAFieldTooLong) {
  CsvReader R;
  R.KeepFields = 2;
  R.MaxFieldBytes = 4;
  struct Counts {
    size_t Fields = 0, Kept = 0;
  } C;
  R.Context = &C;
  R.Take = [](void* Context, std::vector<std::string_view>& Row, size_t N, size_t, std::string&) {
    static_cast<Counts*>(Context)->Kept = Row.size();
    static_cast<Counts*>(Context)->Fields = N;
    return true;
  };
  const size_t& Fields = C.Fields;
  const size_t& Kept = C.Kept;
  std::string Why;
  ASSERT_TRUE(FeedCsv(R, "a,b,c,d,e\n", Why)) << Why;
  EXPECT_EQ(Kept, 2u);
  EXPECT_EQ(Fields, 5u);
  EXPECT_FALSE(FeedCsv(R, "1,\"12345", Why));
  EXPECT_EQ(Why, "row 2, column 2: a field of more than 4 bytes");
}

// A row read whole from its block, eight bytes at a time, gives the fields
// the reading a character at a time gives, wherever a separator, a quote,
// a carriage return or a byte outside printable ASCII stands in it (each
// place of a word, the last word cut short), and counts as printable only
// when every byte is.
TEST(ReadCsv, AWholeRowReadsAsItsCharacters) {
  struct Seen {
    const CsvReader* Reader = nullptr;
    Rows Got;
    std::vector<size_t> Fields;
    std::vector<bool> Plain;
  };
  // the rows Text reads as, fed Piece bytes at a time
  const auto Read = [](const std::string& Text, size_t Piece, char Separator, Seen& S) {
    CsvReader R;
    R.Separator = Separator;
    R.KeepFields = 6;
    S.Reader = &R;
    R.Context = &S;
    R.Take = [](void* Context, std::vector<std::string_view>& Row, size_t Fields, size_t,
                std::string&) {
      Seen& Into = *static_cast<Seen*>(Context);
      Into.Got.emplace_back(Row.begin(), Row.end());
      Into.Fields.push_back(Fields);
      Into.Plain.push_back(Into.Reader->RowPlain);
      return true;
    };
    std::string Why;
    bool Good = true;
    for (size_t At = 0; Good && At < Text.size(); At += Piece)
      Good = FeedCsv(R, std::string_view(Text).substr(At, Piece), Why);
    return Good && EndCsv(R, Why);
  };
  // the separators' neighbours by one bit too (',' and '-'), as a
  // comparison that borrows from the byte next to it would take them
  const char Odd[] = {',', ';', '\t', '"', '\r', '\x7f', '\x1f', '\x80', '\xff', ' ', '~', '\0',
                      '-', ':', '\b', '#', '\x0c'};
  for (char Separator : {',', ';', '\t'})
    for (size_t Size = 0; Size <= 19; ++Size)
      for (size_t At = 0; At < std::max<size_t>(Size, 1); ++At)
        for (char Ch : Odd) {
          std::string Row(Size, 'a');
          if (Size > 0) Row[At] = Ch;
          if (Size > 3) Row[Size - 3] = Separator;  // fields past the kept ones too
          if (Size > 11) Row[5] = Row[6] = Separator;
          const std::string Text = "h\n" + Row + "\n";
          SCOPED_TRACE(testing::Message() << "separator " << int(Separator) << ", row \""
                                          << Row << "\"");
          Seen Whole, ByCharacter;
          EXPECT_EQ(Read(Text, Text.size(), Separator, Whole), Read(Text, 1, Separator, ByCharacter));
          EXPECT_EQ(Whole.Got, ByCharacter.Got);
          EXPECT_EQ(Whole.Fields, ByCharacter.Fields);
          // a carriage return at the end is the line end's, CRLF
          const std::string Line = !Row.empty() && Row.back() == '\r' ? Row.substr(0, Size - 1) : Row;
          const bool Quoted = Line.find_first_of("\"\r") != std::string::npos;
          const bool Printable = std::all_of(Line.begin(), Line.end(), [](char C) {
            return uint8_t(C) >= 32 && uint8_t(C) < 127;
          });
          if (Whole.Plain.size() == 2) {  // the header and the row, not an empty line
            EXPECT_EQ(Whole.Plain[1], !Quoted && Printable && Separator != '\t');
          }
        }
}

// A field too long is refused with its row and column whichever way the
// reader takes the row: whole from its block, or a character at a time
// (a quote, a carriage return, or a row the block cuts).
TEST(ReadCsv, AFieldTooLongIsRefusedTheSameEveryWay) {
  const struct {
    const char* What;
    std::vector<std::string> Blocks;
  } Cases[] = {
      {"a whole row", {"a\n1,12345,2\n"}},
      {"a quote later in the row", {"a\n1,12345,\"2\"\n"}},
      {"a quote before it", {"a\n\"1\",12345,2\n"}},
      {"CRLF", {"a\r\n1,12345,2\r\n"}},
      {"cut by the block", {"a\n1,123", "45,2\n"}},
      {"the last row, no line end", {"a\n1,12345"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    CsvReader R;
    R.MaxFieldBytes = 4;
    R.Take = [](void*, std::vector<std::string_view>&, size_t, size_t, std::string&) { return true; };
    std::string Why;
    bool Good = true;
    for (const std::string& B : C.Blocks) Good = Good && FeedCsv(R, B, Why);
    Good = Good && EndCsv(R, Why);
    EXPECT_FALSE(Good);
    EXPECT_EQ(Why, "row 2, column 2: a field of more than 4 bytes");
  }
}

// Each column's cell in LIST's form, and the other forms SET reads, lays
// the bytes that SET's reading of the same text lays, and no others, over
// records of every kind; a cell that leaves the text the area shows is no
// change.
TEST(ApplyRows, EachCellLaysWhatSetReadsItAs) {
  const struct {
    int Column;
    const char* Cell;
  } Cases[] = {
      {1 + FieldName, "New name"}, {1 + FieldName, "Old"},
      {1 + FieldName, "1234567890123456789012345678901234567890"},
      {1 + FieldType, "Local"}, {1 + FieldType, "echo"}, {1 + FieldType, "2"},
      {1 + FieldType, "#7"}, {1 + FieldStatus, "NoReply"}, {1 + FieldStatus, "#9"},
      {1 + FieldGroup, "0"}, {1 + FieldGroup, "65535"}, {1 + FieldGroup, "00020"},
      {1 + FieldGroup, "-1"}, {1 + FieldGroup, "$14"}, {1 + FieldAge, "255"},
      {1 + FieldReadSecurity, "20"}, {1 + FieldReadSecurity, "10"},
      {1 + FieldReadFlags, "--------.--------.--------.--------"},
      {1 + FieldReadFlags, "XO-?xo--.XXXXXXXX.OOOOOOOO.-------X"},
      {1 + FieldSysopFlags, "????????.--------.--------.--------"},
      {1 + FieldToggles, "-"}, {1 + FieldToggles, "ECFAHD"}, {1 + FieldToggles, "dce"},
      {1 + FieldToggles, "+D"}, {1 + FieldToggles, "-A"}, {1 + FieldToggles, "+D-e"},
      {ColumnAltGroups, "0 0 0"}, {ColumnAltGroups, "1 65535 300"},
      {ColumnAltGroups, "$14 0 -0"}, {ColumnAllGroups, "yes"}, {ColumnAllGroups, "NO"},
      {ColumnAllGroups, "TRUE"}, {ColumnAllGroups, "0"},
  };
  AreaRecord Patterned{};
  for (size_t I = 0; I < sizeof Patterned.Bytes; ++I) Patterned.Bytes[I] = uint8_t(I * 37 + 11);
  Patterned.Bytes[OffName] = 3;
  const AreaRecord Records[] = {Named("Old"), Patterned};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(ListColumnName(C.Column)) + "=" + C.Cell);
    SetPlan Plan;
    std::string Why;
    ASSERT_TRUE(MakeApplyPlan(std::string("area,") + ListColumnName(C.Column) + "\n1," + C.Cell +
                                  "\n",
                              Plan, Why))
        << Why;
    SettlePlan(Plan);
    SetAssignment A;
    ASSERT_TRUE(ParseColumnValue(C.Column, C.Cell, A, Why, false)) << Why;
    for (const AreaRecord& Before : Records) {
      AreaRecord Want = Before;
      ASSERT_TRUE(ApplyAssignment(Want, A));
      if (ListColumnText(1, Want, C.Column) == ListColumnText(1, Before, C.Column)) Want = Before;
      AreaRecord Got = Before;
      ASSERT_TRUE(PlanTakes(Plan, 1, Got));
      ApplyPlan(Got, Plan);
      for (size_t I = 0; I < sizeof Got.Bytes; ++I)
        EXPECT_EQ(Got.Bytes[I], Want.Bytes[I]) << "byte " << I;
    }
  }
}

// A toggles cell of changes only ("+D") turns just those letters on or
// off, in its own row: the rows beside it keep whole sets of letters.
TEST(ApplyRows, ToggleChangesTouchOnlyTheirLetters) {
  SetPlan Plan;
  std::string Why;
  ASSERT_TRUE(MakeApplyPlan("area,toggles\n1,+D\n2,EC\n3,-E+A\n4,+D\n", Plan, Why)) << Why;
  SettlePlan(Plan);
  const char* const Want[] = {"ECFD", "EC", "CFA", "D"};
  for (int A = 1; A <= 4; ++A) {
    SCOPED_TRACE(A);
    AreaRecord R = Named("N");
    SetAssignment Start;
    ASSERT_TRUE(ParseColumnValue(1 + FieldToggles, A == 4 ? "D" : "ECF", Start, Why, false));
    ASSERT_TRUE(ApplyAssignment(R, Start));
    ASSERT_TRUE(PlanTakes(Plan, A, R));
    ApplyPlan(R, Plan);
    EXPECT_EQ(ListColumnText(A, R, 1 + FieldToggles), Want[A - 1]);
  }
}

// Rows printable throughout go whole; others have each cell read as
// UTF-8, a tab-separated row too, whose separators are no printable text.
TEST(ApplyRows, CellsBeyondAsciiAreReadInEveryRow) {
  for (const char* Text : {"area,name\n1,Plain\n2,Caf\xC3\xA9\n", "area\tname\n1\tPlain\n2\tCaf\xC3\xA9\n",
                           "area;name\n1;Plain\n2;Caf\xC3\xA9\n"}) {
    SCOPED_TRACE(Text);
    SetPlan Plan;
    std::string Why;
    ASSERT_TRUE(MakeApplyPlan(Text, Plan, Why)) << Why;
    SettlePlan(Plan);
    AreaRecord R = Named("Old");
    ASSERT_TRUE(PlanTakes(Plan, 2, R));
    ApplyPlan(R, Plan);
    EXPECT_EQ(AreaName(R), "Caf\x82");  // code page 437's e acute
    R = Named("Old");
    ASSERT_TRUE(PlanTakes(Plan, 1, R));
    ApplyPlan(R, Plan);
    EXPECT_EQ(AreaName(R), "Plain");
  }
}

// The name cell as LIST --csv writes it: the ' before a text a
// spreadsheet would read as a value is read away, any other stays, and
// the name keeps its blanks.
TEST(ApplyRows, ANameCellReadsAsListWroteIt) {
  const struct {
    const char* Cell;
    const char* Name;
  } Cases[] = {{"'=5", "=5"},           {"'00123", "00123"}, {"'abc", "'abc"},
               {"[Unused]", ""},        {" padded  ", " padded  "},
               {"''=5", "'=5"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Cell);
    SetPlan Plan;
    std::string Why;
    ASSERT_TRUE(MakeApplyPlan(std::string("area,name\n1,") + C.Cell + "\n", Plan, Why)) << Why;
    SettlePlan(Plan);
    AreaRecord R = Named("Old");
    ASSERT_TRUE(PlanTakes(Plan, 1, R));
    ApplyPlan(R, Plan);
    EXPECT_EQ(AreaName(R), C.Name);
  }
}

// A row of every column, laid at once, gives what its cells give laid
// one column at a time; so does the same row with a cell left empty.
TEST(ApplyRows, ARowOfEveryColumnLaysWhatEachCellLays) {
  const char* const Cells[] = {
      "Short",  "Echo",  "#9", "7", "200", "20", "30", "250", "14", "0", "500",
      "XO-?xo--.XXXXXXXX.OOOOOOOO.-------X", "--------.--------.--------.--------",
      "????????.--------.--------.-------O", "+D-E", "1 65535 300", "TRUE"};
  static_assert(std::size(Cells) == ColumnCount - 1, "a cell for each column but the area");
  AreaRecord Patterned{};
  for (size_t I = 0; I < sizeof Patterned.Bytes; ++I) Patterned.Bytes[I] = uint8_t(I * 37 + 11);
  Patterned.Bytes[OffName] = 30;
  for (int Empty = 0; Empty < ColumnCount; ++Empty) {  // ColumnArea: none empty
    SCOPED_TRACE(Empty ? std::string("empty ") + ListColumnName(Empty) : std::string("all given"));
    std::string Head = "area", Row = "1";
    AreaRecord Want = Patterned;
    for (int C = 1; C < ColumnCount; ++C) {
      Head += std::string(",") + ListColumnName(C);
      Row += std::string(",") + (C == Empty ? "" : Cells[C - 1]);
      if (C == Empty) continue;
      SetPlan One;
      std::string Why;
      ASSERT_TRUE(MakeApplyPlan(std::string("area,") + ListColumnName(C) + "\n1," + Cells[C - 1] +
                                    "\n",
                                One, Why))
          << Why;
      SettlePlan(One);
      ASSERT_TRUE(PlanTakes(One, 1, Want));
      ApplyPlan(Want, One);
    }
    SetPlan Plan;
    std::string Why;
    ASSERT_TRUE(MakeApplyPlan(Head + "\n" + Row + "\n", Plan, Why)) << Why;
    SettlePlan(Plan);
    AreaRecord Got = Patterned;
    ASSERT_TRUE(PlanTakes(Plan, 1, Got));
    ApplyPlan(Got, Plan);
    for (size_t I = 0; I < sizeof Got.Bytes; ++I) EXPECT_EQ(Got.Bytes[I], Want.Bytes[I]) << "byte " << I;
  }
}

TEST(ApplyRows, AFullRowStaysSmall) {
  // Every column of LIST --csv: each row's changes in about a hundred bytes.
  std::string Head = "area";
  for (int C = 1; C < ColumnCount; ++C) Head += std::string(",") + ListColumnName(C);
  SetPlan Plan;
  std::string Why;
  // Only a header is given, so the row size must follow from the columns alone. The column
  // board_number is added by hand, as it is not among the ColumnCount ones; a repeated column
  // would be refused.
  ASSERT_TRUE(MakeApplyPlan(Head + ",board_number\n", Plan, Why)) << Why;
  EXPECT_LE(Plan.Rows.Stride, 128u);
  EXPECT_TRUE(Plan.Rows.BoardNumbers);
}

// The file gives 7 where the record holds 3, and PlanTakes still accepts the area; an empty cell
// is accepted too. The ages 5 and 6 show that the rest of each row is applied. Unlike an area
// number, a board number may go up to 65535.
TEST(ApplyRows, ABoardNumberIsCheckedNeverSet) {
  SetPlan Plan;
  std::string Why;
  ASSERT_TRUE(MakeApplyPlan("area,board_number,age\n1,7,5\n2,,6\n", Plan, Why)) << Why;
  SettlePlan(Plan);
  AreaRecord R = Named("N");
  PutU16(R, OffBoardNumber, 3);
  for (int A = 1; A <= 2; ++A) {
    AreaRecord After = R;
    ASSERT_TRUE(PlanTakes(Plan, A, After));
    ApplyPlan(After, Plan);
    EXPECT_EQ(BoardNumberOf(After), 3) << A;  // the number given is compared, never written
    EXPECT_EQ(After.Bytes[OffAge], A + 4) << A;
  }
  EXPECT_FALSE(MakeApplyPlan("area,board_number\n1,x\n", Plan, Why));
  EXPECT_EQ(Why, "row 2, column board_number: a board number from 0 to 65535, not \"x\"");
  EXPECT_FALSE(MakeApplyPlan("area,board_number\n1,65536\n", Plan, Why));
}

// SET refuses the column that an APPLY file may carry, with a message of its own.
TEST(SetAssignments, BoardNumberIsNoSetting) {
  SetAssignment A;
  std::string Why;
  EXPECT_FALSE(ParseAssignment("board_number=5", A, Why));
  EXPECT_EQ(Why, "SET: board_number is the board's own number of the area, not a setting, "
                 "and cannot be set");
}

}  // namespace

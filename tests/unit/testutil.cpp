/*
 * Puts the program into a known state before each test, builds area records with predictable
 * bytes, and reads back the screen, files and CSV output for comparison. PlainRun::SetUp resets
 * the shared platform and parameter globals, and ScratchBoard::SetUp builds on it. Records go to
 * disk as 224-byte blocks without separators, and ReadRecords splits them by that size alone.
 */
#include "testutil.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

void PlainRun::SetUp() {
  platform::Mode = platform::ConsoleMode::Plain;
  platform::PlainKeepsCells = true;
  platform::ResetScreen();
  ResetParameterBlock(Params);
  Params.RaPath = "/nonexistent";
  Transcript.clear();
  // The platform keeps a pointer to this fixture's member, so TearDown has to clear it before the
  // fixture is destroyed.
  platform::PlainCapture = &Transcript;
  platform::FailCountdown = 0;
  // An empty input makes a read meet end of input at once instead of waiting on the terminal.
  Type("");
}

std::string ScreenText(int Col, int Row, int Len) {
  std::string S;
  for (int I = 0; I < Len; ++I) S += char(platform::CellAt(platform::TheScreen, Col + I, Row).Ch);
  return S;
}

uint8_t AttrAt(int Col, int Row) { return platform::CellAt(platform::TheScreen, Col, Row).Attr; }

// A failed ASSERT leaves only this helper, at the first wrong cell; the calling test goes on.
void ExpectAttr(int Col, int Row, int Len, uint8_t Attr) {
  for (int I = 0; I < Len; ++I)
    ASSERT_EQ(AttrAt(Col + I, Row), Attr) << "column " << Col + I << ", row " << Row;
}

AreaRecord PatternRecord(int Number) {
  AreaRecord R{};
  // Bytes depend on both offset and record, so a shifted or swapped record shows: record 1 starts
  // 13, 20, 27 and record 2 starts 26, 33, 40. The name and group are laid over this, and bytes
  // behind the name keep the pattern.
  for (int I = 0; I < 224; ++I) R.Bytes[I] = uint8_t((I * 7 + Number * 13) & 0xFF);
  std::string Name = "Area " + std::to_string(Number);
  R.Bytes[OffName] = uint8_t(Name.size());
  for (size_t I = 0; I < Name.size(); ++I) R.Bytes[OffName + 1 + I] = uint8_t(Name[I]);
  PutU16(R, OffGroup, uint16_t(Number % 3 + 1));
  return R;
}

std::string RecordBytes(const std::vector<AreaRecord>& Records) {
  std::string S;
  for (const AreaRecord& R : Records) S.append(reinterpret_cast<const char*>(R.Bytes), 224);
  return S;
}

std::vector<AreaRecord> ScratchBoard::WriteRecords(int N) {
  std::vector<AreaRecord> Records;
  for (int I = 1; I <= N; ++I) Records.push_back(PatternRecord(I));
  WriteFile("MESSAGES.RA", RecordBytes(Records));
  return Records;
}

void ScratchBoard::WriteFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream Out(Path(Name), std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), std::streamsize(Bytes.size()));
}

std::string ScratchBoard::ReadFile(const std::string& Name) const {
  std::ifstream In(Path(Name), std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

std::vector<AreaRecord> ScratchBoard::ReadRecords(const std::string& Name) const {
  std::string Bytes = ReadFile(Name);
  // The division drops an incomplete tail: 500 bytes give two records.
  std::vector<AreaRecord> Records(Bytes.size() / 224);
  for (size_t I = 0; I < Records.size(); ++I)
    std::copy_n(Bytes.data() + I * 224, 224, reinterpret_cast<char*>(Records[I].Bytes));
  return Records;
}

std::string CsvAreaNumbers(const std::string& Csv) {
  std::string Areas;
  // Each round takes the text from a newline to the next comma, so "Area,Name\n1,a\n2,b\n" gives
  // "1 2". The size check in the loop stops at the final newline, which starts no row.
  size_t Pos = Csv.find('\n');  // past the header row
  while (Pos != std::string::npos && Pos + 1 < Csv.size()) {
    const size_t Comma = Csv.find(',', Pos + 1);
    Areas += (Areas.empty() ? "" : " ") + Csv.substr(Pos + 1, Comma - Pos - 1);
    Pos = Csv.find('\n', Pos + 1);
  }
  return Areas;
}

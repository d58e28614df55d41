// Writes a MESSAGES.RA from the readable board description in examples/:
// one area a line, columns separated by '|', '#' starts a comment. Areas
// not listed before the highest number are written as empty slots.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Record = std::vector<uint8_t>;

std::string Trim(const std::string& S) {
  // The carriage return of a CRLF line counts as trailing blank. For a lone "\r" B is 0 and E is
  // npos, so the length wraps round to 0 and the result is empty.
  size_t B = S.find_first_not_of(" \t"), E = S.find_last_not_of(" \t\r");
  return B == std::string::npos ? std::string() : S.substr(B, E - B + 1);
}

// Low byte first: 300 is stored as 44, 1. Higher bits of V are dropped without a message.
void Put16(Record& R, int Off, long V) {
  R[size_t(Off)] = uint8_t(V & 0xFF);
  R[size_t(Off) + 1] = uint8_t((V >> 8) & 0xFF);
}

// The place in Names is the value stored in the record, so the order of the lists in ParseArea is
// part of the file format: "echomail" gives 2.
int Lookup(const std::string& Word, const std::vector<std::string>& Names, int Line) {
  for (size_t I = 0; I < Names.size(); ++I)
    if (Names[I] == Word) return int(I);
  std::cerr << "line " << Line << ": unknown word '" << Word << "'\n";
  std::exit(1);
}

// "X-O-----.--------.--------.--------": X on, O null, - off, per bank.
void PutFlags(Record& R, int FlagsOff, int NotOff, const std::string& Text, int Line) {
  std::string S = Text.empty() ? std::string() : Text;
  int Bank = 0, Bit = 0;
  for (char C : S) {
    // A dot starts the next byte at bit 0, however many characters the bank had.
    if (C == '.') { ++Bank; Bit = 0; continue; }
    if (Bank > 3 || Bit > 7) { std::cerr << "line " << Line << ": bad flags\n"; std::exit(1); }
    // The first character is the lowest bit: "X-O-----" sets 0x01 at FlagsOff and 0x04 at NotOff.
    if (C == 'X') R[size_t(FlagsOff + Bank)] |= uint8_t(1 << Bit);
    if (C == 'O') R[size_t(NotOff + Bank)] |= uint8_t(1 << Bit);
    ++Bit;
  }
}

void PutToggles(Record& R, const std::string& Letters) {
  const char* const Bits = "ECFA_HD";  // bit n has letter Bits[n]; bit 4 has none
  for (char C : Letters) {
    const char* P = std::strchr(Bits, C);
    // "EH" sets bits 0 and 5, so byte 47 becomes 33. Letters not in Bits are ignored.
    if (C != '_' && P) R[47] |= uint8_t(1 << (P - Bits));
  }
}

// "2,5,*" stores 2 at offset 208 and 5 at 210 and sets bit 0 of byte 214. There is room for three
// numbers; further ones are ignored, while "*" counts anywhere.
void PutAltGroups(Record& R, const std::string& Text) {
  std::stringstream In(Text);
  std::string Word;
  int I = 0;
  while (std::getline(In, Word, ',')) {
    Word = Trim(Word);
    if (Word == "*") R[214] |= 1;  // include in all groups
    else if (!Word.empty() && I < 3) Put16(R, 208 + 2 * I++, std::stol(Word));
  }
}

// F must have at least two columns, which main ensures by padding.
Record ParseArea(const std::vector<std::string>& F, int Line) {
  Record R(224, 0);
  const std::string& Name = F[1];
  // The name has bytes 5 to 44, behind its length in byte 4; a longer one would run into the area
  // type at 45.
  if (Name.size() > 40) { std::cerr << "line " << Line << ": name too long\n"; std::exit(1); }
  R[4] = uint8_t(Name.size());
  std::memcpy(&R[5], Name.data(), Name.size());
  // A line with a number and no name gives the same empty slot as an area that is not listed.
  if (Name.empty() && F.size() <= 2) return R;
  if (F.size() < 16) { std::cerr << "line " << Line << ": 16 columns expected\n"; std::exit(1); }
  R[45] = uint8_t(Lookup(F[2], {"local", "netmail", "echomail"}, Line));
  R[46] = uint8_t(Lookup(F[3], {"pvt/pub", "private", "public", "readonly", "noreply"}, Line));
  Put16(R, 206, std::stol(F[4]));
  R[144] = uint8_t(std::stol(F[5]));
  Put16(R, 52, std::stol(F[6]));
  Put16(R, 62, std::stol(F[7]));
  Put16(R, 72, std::stol(F[8]));
  R[48] = uint8_t(std::stol(F[9]));
  R[49] = uint8_t(std::stol(F[10]));
  Put16(R, 50, std::stol(F[11]));
  PutFlags(R, 54, 58, F[12], Line);
  PutFlags(R, 64, 68, F[13], Line);
  PutFlags(R, 74, 78, F[14], Line);
  PutToggles(R, F[15]);
  if (F.size() > 16) PutAltGroups(R, F[16]);
  return R;
}


// --record NAME GROUP FILL: one record on standard output for the test
// scripts, every byte FILL (octal) but the name with its length, and the
// group (0 to 255) with its high byte 0.
int WriteOneRecord(const std::string& Name, long Group, const std::string& Fill) {
  if (Name.size() > 40 || Group < 0 || Group > 255) {
    std::cerr << "mkboard: --record takes a name of at most 40 characters and a group 0-255\n";
    return 2;
  }
  Record R(224, uint8_t(std::stol(Fill, nullptr, 8)));
  R[4] = uint8_t(Name.size());
  std::memcpy(R.data() + 5, Name.data(), Name.size());
  Put16(R, 206, Group);
  std::cout.write(reinterpret_cast<const char*>(R.data()), 224);
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc == 5 && std::strcmp(Argv[1], "--record") == 0)
    return WriteOneRecord(Argv[2], std::stol(Argv[3]), Argv[4]);
  if (Argc != 3) {
    std::cerr << "usage: mkboard BOARD.txt MESSAGES.RA | mkboard --record NAME GROUP FILL\n";
    return 2;
  }
  std::ifstream In(Argv[1]);
  if (!In) { std::cerr << "mkboard: cannot read " << Argv[1] << "\n"; return 1; }
  std::map<long, Record> Areas;
  std::string Text;
  for (int Line = 1; std::getline(In, Text); ++Line) {
    size_t Hash = Text.find('#');
    if (Hash != std::string::npos) Text.erase(Hash);
    if (Trim(Text).empty()) continue;
    std::vector<std::string> F;
    std::stringstream Cols(Text);
    std::string Col;
    while (std::getline(Cols, Col, '|')) F.push_back(Trim(Col));
    if (F.size() < 2) F.resize(2);
    long Number = std::stol(F[0]);
    if (Number < 1 || Number > 32767) { std::cerr << "line " << Line << ": bad area number\n"; return 1; }
    Areas[Number] = ParseArea(F, Line);
  }
  long Last = Areas.empty() ? 0 : Areas.rbegin()->first;
  std::ofstream Out(Argv[2], std::ios::binary | std::ios::trunc);
  for (long N = 1; N <= Last; ++N) {
    Record R = Areas.count(N) ? Areas[N] : Record(224, 0);
    Out.write(reinterpret_cast<const char*>(R.data()), 224);
  }
  return Out ? 0 : 1;
}

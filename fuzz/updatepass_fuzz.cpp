// The record pass of every change option on random boards in a scratch
// directory. The input gives the option, the range and group, the value
// texts, leftovers to find, a dry run, and the board's records. After the
// run: a refused or dry run touched nothing; a pass changed only its own
// field of the selected records, kept the old board as messages.old and
// left no temporary file; and every listed area line names the right area
// with at most the 40 characters of its name field.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "fuzz.h"
#include "platform/platform.h"
#include "platform/testhooks.h"
#include "shell/shell.h"

namespace {

constexpr size_t Rec = 224;
constexpr size_t MaxRecords = 300;

std::string Dir;
int EndOfInput = -1;  // typed input: always at its end

const char* const Names[] = {"MESSAGES.RA", "messages.old", "messtemp.ra",
                             ".karvelox-backup.tmp"};

// The scratch directory goes with the process.
void RemoveScratch() {
  for (const char* Name : Names) unlink((Dir + "/" + Name).c_str());
  rmdir(Dir.c_str());
}

bool Start() {
  char Template[] = "/dev/shm/kvx-fuzz-XXXXXX";
  char Fallback[] = "/tmp/kvx-fuzz-XXXXXX";
  const char* D = mkdtemp(Template);
  if (!D) D = mkdtemp(Fallback);
  Check(D != nullptr, "no scratch directory");
  Dir = D;
  EndOfInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::atexit(RemoveScratch);
  return true;
}

std::string Path(const char* Name) { return Dir + "/" + Name; }

void WriteFile(const char* Name, const std::string& Bytes) {
  std::ofstream(Path(Name), std::ios::binary | std::ios::trunc) << Bytes;
}

bool ReadFile(const char* Name, std::string& Out) {
  std::ifstream In(Path(Name), std::ios::binary);
  if (!In) return false;
  Out.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return true;
}

bool Exists(const char* Name) { return access(Path(Name).c_str(), F_OK) == 0; }

// The bytes an option may write in a selected record.
bool MayChange(int OptionCode, size_t Off) {
  auto In = [Off](size_t From, size_t Count) { return Off >= From && Off < From + Count; };
  switch (OptionCode) {
    case 2: return In(206, 2);
    case 3: return In(144, 1);
    case 4: return In(52, 2);
    case 5: return In(62, 2);
    case 6: return In(72, 2);
    case 7: return In(48, 1);
    case 8: return In(49, 1);
    case 9: return In(50, 2);
    case 10: return In(54, 8);
    case 11: return In(64, 8);
    case 12: return In(74, 8);
    case 13: return In(54, 8) || In(64, 8) || In(74, 8);
    case 14: return In(45, 1);
    case 15: return In(46, 1);
    default: return In(47, 1);  // the toggles
  }
}

// Area selection as the rules state it: in the range, area numbers are
// 16-bit, and the low bytes of the group number and the record's group.
bool Selected(int Number, const uint8_t* R, int16_t First, int16_t Last, int16_t Group) {
  const uint8_t G = uint8_t(Group & 0xFF);
  return Number <= 32767 && First <= Number && Number <= Last && (G == 0 || G == R[206]);
}

// "Changing Area # n : name" as it must read; the name at most 40 bytes.
std::string AreaLine(int Number, const uint8_t* R) {
  const size_t Len = R[4] < 40 ? R[4] : 40;
  std::string Name(reinterpret_cast<const char*>(R + 5), Len);
  return "Changing Area # " + std::to_string(Number) + " : " +
         (Len == 0 ? std::string("[Unused]") : platform::Cp437ToUtf8Text(Name));
}

std::vector<std::string> AreaLines(const std::string& Transcript) {
  std::vector<std::string> Lines;
  size_t At = 0;
  while (At < Transcript.size()) {
    size_t End = Transcript.find('\n', At);
    if (End == std::string::npos) End = Transcript.size();
    std::string Line = Transcript.substr(At, End - At);
    if (Line.rfind("Changing Area # ", 0) == 0) Lines.push_back(Line);
    At = End + 1;
  }
  return Lines;
}

struct Input {
  uint16_t OptionCode;
  int16_t First, Last, Group;
  Text Value, Second;
  bool DryRun, StaleTemp, OldBackup;
  std::string Board;
  std::string Tail;  // the bytes of a cut last record
};

int16_t TakeI16(const uint8_t* D) { return int16_t(uint16_t(D[0] | D[1] << 8)); }

// Option, range, group, flags, two length-prefixed texts, then records.
bool Parse(const uint8_t* Data, size_t Size, Input& In) {
  if (Size < 9) return false;
  In.OptionCode = uint16_t(2 + Data[0] % 21);
  // 0 and a negative group would be asked for at a prompt that meets the
  // end of input (error 106, which ends the process): given instead.
  In.First = TakeI16(Data + 1);
  In.Last = TakeI16(Data + 3);
  In.Group = TakeI16(Data + 5);
  if (In.First == 0) In.First = 1;
  if (In.Last == 0) In.Last = 1;
  if (In.Group < 0) In.Group = int16_t(-(In.Group + 1));
  In.DryRun = Data[7] & 1;
  In.StaleTemp = Data[7] & 2;
  In.OldBackup = Data[7] & 4;
  size_t At = 8;
  for (Text* T : {&In.Value, &In.Second}) {
    if (At >= Size) return false;
    const size_t Len = Data[At++] % 40;
    if (At + Len > Size) return false;
    *T = MakeText(std::string_view(reinterpret_cast<const char*>(Data + At), Len));
    At += Len;
  }
  // A cut last record stops the pass (error 100, the end of the process):
  // it goes to UNDO instead, which reads such a board to its last byte.
  const size_t Records = (Size - At) / Rec;
  if (Records > MaxRecords) return false;
  In.Board.assign(reinterpret_cast<const char*>(Data + At), Records * Rec);
  In.Tail.assign(reinterpret_cast<const char*>(Data + At + Records * Rec), (Size - At) % Rec);
  return true;
}

void CheckPass(const Input& In, const std::string& Transcript) {
  std::string Now, Backup, Temp;
  Check(ReadFile("MESSAGES.RA", Now), "MESSAGES.RA missing");
  const bool HasBackup = ReadFile("messages.old", Backup);
  const bool Untouched = Params.Refused || In.DryRun;
  if (Untouched) {
    Check(Now == In.Board, "a refused or dry run changed MESSAGES.RA");
    Check(HasBackup == In.OldBackup && (!HasBackup || Backup == "older"), "messages.old touched");
    Check(Exists("messtemp.ra") == In.StaleTemp, "messtemp.ra touched");
  } else if (Now == In.Board) {
    // no byte changed: nothing written, the backup kept
    Check(HasBackup == In.OldBackup && (!HasBackup || Backup == "older"), "messages.old touched");
    Check(Exists("messtemp.ra") == In.StaleTemp, "messtemp.ra touched");
  } else {
    Check(Now.size() == In.Board.size(), "MESSAGES.RA changed its size");
    Check(HasBackup && Backup == In.Board, "messages.old is not the old board");
    Check(!Exists("messtemp.ra") && !Exists(".karvelox-backup.tmp"), "a temporary file left");
  }
  std::vector<std::string> Lines = AreaLines(Transcript);
  size_t Listed = 0;
  const int16_t First = Params.FirstArea, Last = Params.LastArea, Group = Params.GroupNumber;
  for (size_t I = 0; I * Rec < In.Board.size(); ++I) {
    const uint8_t* Old = reinterpret_cast<const uint8_t*>(In.Board.data()) + I * Rec;
    const uint8_t* New = reinterpret_cast<const uint8_t*>(Now.data()) + I * Rec;
    const int Number = int(I + 1);
    const bool Sel = Selected(Number, Old, First, Last, Group);
    for (size_t Off = 0; Off < Rec; ++Off)
      if (Old[Off] != New[Off])
        Check(Sel && MayChange(In.OptionCode, Off), "a byte changed outside the option's field");
    if (!Sel || Params.Refused) continue;
    Check(Listed < Lines.size(), "a selected area not listed");
    const std::string Want = AreaLine(Number, Old);
    // a dry run adds " : old -> new" after the name
    Check(Lines[Listed].compare(0, Want.size(), Want) == 0 &&
              (Lines[Listed].size() == Want.size() || In.DryRun),
          "an area line names the wrong area or reads past the name");
    ++Listed;
  }
  Check(Listed == Lines.size(), "an area listed that is not selected");
}

// UNDO over a board that ends in a cut record: the two files change places
// whole, and nothing is read or cleared past a record.
void UndoTornBoard(const Input& In) {
  const std::string Torn = In.Board + In.Tail;
  WriteFile("MESSAGES.RA", Torn);
  WriteFile("messages.old", In.Board);
  std::string Transcript;
  platform::ResetScreen();
  platform::PlainCapture = &Transcript;
  ResetParameterBlock(Params);
  Params.Env.Log = "off";
  Params.RaPath = Dir;
  UndoLastChange(Params);
  platform::PlainCapture = nullptr;
  std::string Now, Backup;
  Check(ReadFile("MESSAGES.RA", Now) && Now == In.Board, "UNDO did not put the backup back");
  Check(ReadFile("messages.old", Backup) && Backup == Torn, "UNDO lost the torn board");
  Check(Transcript.find("UNDO done.") != std::string::npos, "UNDO did not finish");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool Ready = Start();
  (void)Ready;
  Input In;
  if (!Parse(Data, Size, In)) return 0;
  for (const char* Name : Names) unlink(Path(Name).c_str());
  WriteFile("MESSAGES.RA", In.Board);
  if (In.OldBackup) WriteFile("messages.old", "older");
  if (In.StaleTemp) WriteFile("messtemp.ra", "stale");

  std::string Transcript;
  platform::Mode = platform::ConsoleMode::Plain;
  platform::ResetScreen();
  platform::PlainCapture = &Transcript;
  platform::InputFd = EndOfInput;
  ResetParameterBlock(Params);
  Params.Env.Log = "off";
  Params.RaPath = Dir;
  Params.OptionCode = In.OptionCode;
  Params.FirstArea = In.First;
  Params.LastArea = In.Last;
  Params.GroupNumber = In.Group;
  Params.ValueText = In.Value;
  Params.SecondValueText = In.Second;
  Params.DryRun = In.DryRun;
  RunDispatchEntry(Params);
  platform::PlainCapture = nullptr;
  CheckPass(In, Transcript);
  if (!In.Tail.empty()) UndoTornBoard(In);
  return 0;
}

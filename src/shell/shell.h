// The program shell: texts, the parameter block, start-up, option parsing
// and the dispatch loop, the help listing and the closing screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---- text.cpp ---------------------------------------------------------------

// Length-prefixed text of at most 255 code page 437 characters; joining
// texts cuts what does not fit.
struct Text {
  uint8_t Len;
  char Chars[255];
};

Text MakeText(std::string_view S);
std::string_view View(const Text& T);
void AppendText(Text& T, std::string_view S);
bool SameText(const Text& T, std::string_view S);

// Appends a backslash unless the text ends in one (a full text has no room),
// then upper-cases a to z.
void UpperWithSlash(Text& T);
// The text without its last character.
Text DropLastChar(const Text& T);
// Text to a 32-bit value; ErrorPos is 0 when well formed, else the 1-based
// position of the first character that does not fit (value 0).
int32_t TextToNumber(const Text& T, int& ErrorPos);
// Decimal text of a number.
Text NumberToText(long long N);

// ---- option codes ---------------------------------------------------------------

// The operation the dispatch loop runs, by OptionCode; the keyword table
// gives each keyword its code. A family runs one routine, its kind counted
// from the family's first code.
enum OptionNumber : uint16_t {
  OptNone = 0,         // no keyword matched: the invalid-option line
  OptHelp = 1,         // ?
  OptGroup = 2,        // numeric settings, OptGroup to OptCountKill
  OptAge = 3,
  OptReadSec = 4,
  OptWriteSec = 5,
  OptSysopSec = 6,
  OptDaysKill = 7,
  OptRecvKill = 8,
  OptCountKill = 9,
  OptReadFlags = 10,   // access flags, OptReadFlags to OptAllFlags
  OptWriteFlags = 11,
  OptSysopFlags = 12,
  OptAllFlags = 13,
  OptMessageType = 14,
  OptMessageStat = 15,
  OptEchoInfo = 16,    // toggles, OptEchoInfo to OptHandles
  OptCombined = 17,
  OptFileAttach = 18,
  OptAllowDels = 19,
  OptRealNames = 20,
  OptPickAlias = 21,
  OptHandles = 22,
  OptQuit = 30,        // ESC on the main menu or the panel: the closing screen
  OptList = 40,
  OptUndo = 41,
  OptMenuBack = 75,    // ESC in a submenu: the menu again, without the pause
};

// ---- params.cpp ---------------------------------------------------------------

struct ParameterBlock {
  std::string RaPath;        // board directory, used whole as a native path
  Text OptionText;           // parameter 1 after UpperWithSlash
  Text FirstAreaText;        // parameters 2 to 6 as typed
  Text LastAreaText;
  Text GroupText;
  Text ValueText;
  Text SecondValueText;
  uint16_t OptionCode;
  uint16_t MenuPosition;     // last main-menu line, 1 to 10
  int16_t FirstArea;         // 0: not given
  int16_t LastArea;
  int16_t GroupNumber;       // 0: all groups; negative: not given
  bool PauseBeforeMenu;
  bool Refused;              // the failure line, lock message or invalid option was written
  bool DryRun;               // flags, wherever they stand on the command line
  bool Csv;
  bool AltGroups;
};

// The program-wide parameter block.
extern ParameterBlock Params;

void ResetParameterBlock(ParameterBlock& P);

// The command line taken apart: the keyword and its parameters, and what
// the flags among them ask for (the other flags set the parameter block).
struct CommandWords {
  std::string Words[7];     // code page 437, the keyword first
  int Count = 0;            // words kept, at most 6
  bool WantHelp = false;
  bool WantVersion = false;
  std::string UnknownFlag;  // the first word refused as a flag, as typed
};

// Splits the arguments again at blanks and control characters (empty pieces
// dropped), decodes them from UTF-8 and takes the flag words out wherever
// they stand; a negative number stays a parameter. Returns false when a
// word names no flag: one starting with "--", or with "-" before the
// keyword (L.UnknownFlag).
bool SplitCommandLine(int Argc, char** Argv, CommandWords& L, ParameterBlock& P);

// Area and group texts to numbers, with the 16-bit range rule.
void ConvertAreaTexts(ParameterBlock& P);

// ---- dispatch.cpp -----------------------------------------------------------

void ParseOption(Text& OptionText, uint16_t& OptionCode, bool& PauseBeforeMenu,
                 Text& FirstAreaText, Text& LastAreaText, Text& GroupText,
                 Text& ValueText, Text& SecondValueText);
// The start-up, the banner and the dispatch loop; returns the exit code.
int RunProgram(int Argc, char** Argv);
// The option code of a keyword as compared ("READSEC\" gives 4); 0 for
// none (MENU is not in the table).
uint16_t KeywordCode(const Text& OptionText);
// The keyword nearest to a word that is none, in any case and with or
// without its backslash ("readsecc" gives "READSEC"), by a small number of
// edits; empty when none is near.
std::string_view NearestKeyword(std::string_view Typed);
// The keyword of an option code without its backslash ("READSEC"); empty
// for codes without one.
std::string_view KeywordOf(uint16_t OptionCode);
// Runs the dispatch-table entry of P.OptionCode.
void RunDispatchEntry(ParameterBlock& P);
// Draws the banner and sets the work window (rows 5 to 25).
void DrawBanner();

// ---- help.cpp / thankyou.cpp --------------------------------------------------

void ShowHelp();
// --help: the listing without its pause, then the flags.
void WriteUsage();
void QuitByEscape();
void ThankYouScreen(const Text& Title, bool Wait, int16_t TopRow);

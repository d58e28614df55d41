// The base every layer above the platform stands on: texts, the parameter
// block the operations are handed, and the keyword table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// The decimal digits of V written at P (at most 10); the end of them. For
// the lines a pass writes by the thousand.
char* PutDecimal(char* P, unsigned V);

// ---- params.cpp ---------------------------------------------------------------

// A selection flag as given: its word ("--name") and its value, code page
// 437 (empty for the flags without one); the operation settles it.
struct SelectionWord {
  std::string Flag, Value;
};

// The byte limit of the kept versions unless KARVELOX_HISTORY_MAX_BYTES
// gives another.
constexpr uint64_t HistoryBytesDefault = 100ull * 1024 * 1024;

// The environment the run uses, read once at start-up (the shell's
// ReadEnvironment) and handed down with the run's settings; the defaults
// are those of an empty environment.
struct EnvironmentSettings {
  std::string Ra;            // RA as set; empty when unset or empty
  std::string Log;           // KARVELOX_LOG: empty for karvelox.log beside the board, "off", or a path
  bool History = true;       // KARVELOX_HISTORY: off keeps no versions
  uint64_t HistoryMaxBytes = HistoryBytesDefault;  // KARVELOX_HISTORY_MAX_BYTES
  double LockWait = 10;      // KARVELOX_LOCK_WAIT: the longest wait for the lock, seconds
};

// What the operations take from the run besides their numbers and texts:
// where the board is, the environment, the flags, and the answer that a
// refusal was written.
struct RunSettings {
  std::string RaPath;        // board directory, used whole as a native path
  EnvironmentSettings Env;
  bool DryRun = false;       // flags, wherever they stand on the command line
  bool Csv = false;
  bool Json = false;
  bool AltGroups = false;
  std::vector<SelectionWord> Selections;  // in the order given
  std::vector<std::string> SetWords;      // SET's arguments after it, whole, UTF-8
  std::vector<std::string> ApplyWords;    // APPLY's arguments after it, whole, as given
  std::string Encoding;                   // APPLY --encoding: the file's 8-bit code page
  std::string Columns;                    // LIST --columns: the columns named, as given
  bool Refused = false;      // the failure line, lock message or invalid option was written
  bool WarnedPositions = false;  // the board's own area numbers were named once this run
  bool WarnedHistoryLimit = false;  // a byte limit below one board was named once this run
};

// The parameter block: the run's settings, the texts of the command line
// or the menu panel, and the numbers converted from them.
struct ParameterBlock : RunSettings {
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
};

void ResetParameterBlock(ParameterBlock& P);

// ---- keywords.cpp -------------------------------------------------------------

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
  OptSet = 42,
  OptApply = 43,
  OptHistory = 44,
  OptBrowse = 45,
  OptMenuBack = 75,    // ESC in a submenu: the menu again, without the pause
};


// The option code of a keyword as compared ("READSEC\" gives 4); 0 for
// none (MENU is not in the table).
uint16_t KeywordCode(const Text& OptionText);
// The keyword of an option code without its backslash ("READSEC"); empty
// for codes without one.
std::string_view KeywordOf(uint16_t OptionCode);
// The keyword nearest to a word that is none, in any case and with or
// without its backslash ("readsecc" gives "READSEC"), by a small number of
// edits; empty when none is near.
std::string_view NearestKeyword(std::string_view Typed);
// Of the candidates, the first nearest Word within Allowed edits; empty
// when none is that near.
std::string_view NearestOf(std::string_view Word, size_t Allowed,
                           const std::vector<std::string_view>& Candidates);
// Edits (a character put in, taken out, changed, or two neighbours
// swapped) that turn A into B.
size_t EditDistance(std::string_view A, std::string_view B);

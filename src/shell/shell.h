// The program shell: start-up, the command line, option parsing and the
// dispatch loop, the help listing and the closing screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"


// ---- params.cpp ---------------------------------------------------------------

// The program-wide parameter block.
extern ParameterBlock Params;

// The command line taken apart: the keyword and its parameters, and what
// the flags among them ask for (the other flags set the parameter block).
struct CommandWords {
  std::string Words[7];     // code page 437, the keyword first
  int Count = 0;            // words kept, at most 6
  bool WantHelp = false;
  bool WantVersion = false;
  std::string UnknownFlag;  // the first word refused as a flag, as typed
  std::string FlagWithoutValue;  // a selection flag that ends the line
};

// Splits the arguments again at blanks and control characters (empty pieces
// dropped), decodes them from UTF-8 and takes the flag words out wherever
// they stand; a negative number stays a parameter. Returns false when a
// word names no flag: one starting with "--", or with "-" before the
// keyword (L.UnknownFlag). A selection flag goes to P.Selections with its
// value: the next word, or the next argument whole (not split) when the
// flag is the last word of its own; one that ends the line has none
// (L.FlagWithoutValue, false returned). After the keyword SET each
// argument is taken whole: the flags as above, --from with the next
// argument, and every other argument to P.SetWords.
bool SplitCommandLine(int Argc, char** Argv, CommandWords& L, ParameterBlock& P);
// The flag nearest a mistyped one (--dryrun: --dry-run), empty when none
// is a letter or two away.
std::string_view NearestFlag(std::string_view Typed);

// A selection typed in BROWSE's filter, words as the command line's: the
// selection flags with their values and --alt-groups; false with the
// reason for any other word.
bool ReadSelectionWords(const std::vector<std::string>& Words, std::vector<SelectionWord>& Out,
                        bool& AltGroups, std::string& Why);

// Area and group texts to numbers, with the 16-bit range rule.
void ConvertAreaTexts(ParameterBlock& P);

// ---- dispatch.cpp -----------------------------------------------------------

void ParseOption(ParameterBlock& P);
// The start-up, the banner and the dispatch loop; returns the exit code.
int RunProgram(int Argc, char** Argv);
// The dispatch loop over a filled parameter block: one pass for a keyword,
// passes until the menu is left with ESC for MENU.
void RunDispatchLoop(ParameterBlock& P);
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

// ---- settings.cpp -------------------------------------------------------------

// "on" or "off" in any letter case; false for anything else (On unchanged).
bool ParseOnOff(std::string_view Text, bool& On);
// A number of bytes: decimal digits with an optional K, M or G (1024, 1024²
// and 1024³, any case); false for anything else or a count past 64 bits
// (Bytes unchanged).
bool ParseByteCount(std::string_view Text, uint64_t& Bytes);
// KARVELOX_LOCK_WAIT's seconds: digits with an optional fraction (read by
// hand, whatever the locale's decimal sign); 10 when empty or malformed.
double LockWaitSeconds(std::string_view Text);
// RA, KARVELOX_LOG, KARVELOX_HISTORY, KARVELOX_HISTORY_MAX_BYTES and
// KARVELOX_LOCK_WAIT, read once: a value refused is one warning and the
// default stands.
void ReadEnvironment(EnvironmentSettings& Env);

// The help listing of the option "?", with its one pause, and the --help
// text: the same listing without the pause, then the flags.
#include "console/console.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

// The listing is fixed text of its own, not built from the keyword table.
const char* const FirstPart[17] = {
    "KARVELOX -OPTION- [Parameter1] [Parameter2] etc",
    "",
    " Available -OPTION-s ",
    "   MENU {Activates Menu Mode!}",
    "   MESSAGETYPE [First Area] [Last Area] [Group #] [Area Type]",
    "   GROUP [First Area] [Last Area] [OLD Group Number] [NEW Group Number]",
    "   AGE [First Area] [Last Area] [Group #] [What Age]",
    "   READSEC [First Area] [Last Area] [Group #] [Read Security]",
    "   WRITESEC [First Area] [Last Area] [Group #] [Write Security]",
    "   SYSOPSEC [First Area] [Last Area] [Group #] [Sysop Security]",
    "   DAYSKILL [First Area] [Last Area] [Group #] [# Days to Kill Msgs]",
    "   RECVKILL [First Area] [Last Area] [Group #] [# Days to Kill Rcvd Msgs]",
    "   COUNTKILL [First Area] [Last Area] [Group #] [# Message Limit per base]",
    "   READFLAGS [First Area] [Last Area] [Group #] [Which Flag] [ON/OFF/NULL]",
    "   WRITEFLAGS [First Area] [Last Area] [Group #] [Which Flag] [ON/OFF/NULL]",
    "   SYSOPFLAGS [First Area] [Last Area] [Group #] [Which Flag] [ON/OFF/NULL]",
    "   ALLFLAGS [First Area] [Last Area] [Group #] [Which Flag] [ON/OFF/NULL]",
};

// The size is written out, so a line added here means raising 16 as well, or the compiler rejects
// the list. A size larger than the number of lines would leave null pointers at the end, which
// WriteLines would hand to WriteChars. MESSAGETYPE appears again after its line in FirstPart
// because this entry gives the values its last parameter takes. The empty first entry sets this
// part off from whatever was written before it.
const char* const SecondPart[16] = {
    "",
    "   MESSAGETYPE [First Area] [Last Area] [Group #] [1/2/3]",
    "                                          {1=Local 2=Netmail 3=Echomail}",
    "   MESSAGESTAT [First Area] [Last Area] [Group #] [1/2/3/4/5]",
    "                          {1=Pvt/Pub 2=Pvt 3=Pub 4=Read Only 5=No Reply}",
    "   ECHOINFO [First Area] [Last Area] [Group #] [YES/NO]",
    "   COMBINED [First Area] [Last Area] [Group #] [YES/NO]",
    "   FILEATTACH [First Area] [Last Area] [Group #] [YES/NO]",
    "   ALLOWDELS [First Area] [Last Area] [Group #] [YES/NO]",
    "   REALNAMES [First Area] [Last Area] [Group #]",
    "   PICKALIAS [First Area] [Last Area] [Group #]",
    "   HANDLES [First Area] [Last Area] [Group #]",
    "",
    "  <>, [] must be separated by a space.",
    "  {} is only for explanation, not to be included on command line!",
    "KARVELOX -OPTION-  will force the program to prompt each field!",
};

// Only WriteUsage prints this table; the "?" listing stops after SecondPart. The size is left to
// the compiler, so lines can be added without a count to adjust. The text is kept in step by hand:
// a new flag also belongs in TakeFlag or IsSelectionFlag, and in NearestFlag's list of
// suggestions. The 100 MiB limit is repeated in ReadEnvironment's warning. The 35 characters of a
// flag text are four groups of eight and the three dots between them.
const char* const Flags[] = {
    "",
    "Flags, anywhere on the command line:",
    "  -h, --help      this listing",
    "  --version       the program's version",
    "  -n, --dry-run   a change option lists old -> new per area, writes nothing",
    "  --csv           LIST writes CSV (UTF-8, a header row, no banner)",
    "  --json          LIST writes a JSON array, an object an area",
    "  --columns C,C   LIST shows only these columns, in this order",
    "  --alt-groups    the group also selects areas by their alternate groups",
    "                  and the areas included in all groups",
    "",
    "Selections (LIST, SET, BROWSE), all must hold; the value is the next argument:",
    "  --areas 1-5,9   areas and ranges        --group N    group 1 to 255",
    "  --name GLOB     name, * and ?, any case --type T     Local, Net or Echo",
    "  --used          areas with a name       --all        every area",
    "  --where C=V     CSV column C shows V; also C!=V, C<N, C<=N, C>N, C>=N on",
    "                  numbers, C~GLOB and C!~GLOB on the text (repeatable)",
    "  e.g. karvelox --json LIST --name \"*FIDO*\" --type Echo",
    "       karvelox --csv LIST --where read_security=10 --areas 1-40",
    "",
    "Further options:",
    "   LIST [First Area] [Last Area] [Group #]   {the areas' settings, paged}",
    "   UNDO                {puts messages.old back; a second UNDO redoes}",
    "   UNDO <N>            {the board as before the Nth newest change}",
    "   HISTORY             {the kept versions, newest first}",
    "   BROWSE [SELECTION]  {the areas on a full screen: tag, edit, preview, write;",
    "                        F1 lists its keys}",
    "   SET SELECTION COLUMN=VALUE...   {any columns of the selected areas at once}",
    "       e.g. karvelox SET --name \"*FIDO*\" --type Echo read_security=20",
    "            karvelox SET --areas 15-21 --from 14 age=18",
    "       COLUMN=VALUE, the columns and value forms of LIST --csv:",
    "         read_security= write_security= sysop_security= group= message_limit=",
    "         (-32768 to 65535)   age= days_kill= recv_kill= (0 to 255)",
    "         type=Local|Net|Echo   status=Pvt/Pub|Private|Public|ReadOnly|NoReply",
    "         (#N: the stored byte N, as LIST shows one outside the names)",
    "         toggles=ECFAHD (- for none; +D, -A, +D-A change only those letters)",
    "         name=\"New name\" (40 characters at most, of code page 437)",
    "         read_flags= write_flags= sysop_flags= (X on, O null, - off, ? both;",
    "         35 long: X-O-----.--------.--------.--------)   read_flags.A7=X|O|-|?",
    "         (all_flags.A7= in all three)   alt_groups=\"1 2 0\"   all_groups=yes|no",
    "       COLUMN+=N COLUMN-=N on numbers; COLUMN>=N raises to at least N,",
    "         COLUMN<=N lowers to at most N",
    "       --from N: every column of area N but the name; later assignments win",
    "   APPLY FILE          {each row of a LIST --csv file over its area}",
    "       e.g. karvelox --csv LIST --group 3 > areas.csv   {edit it, then}",
    "            karvelox -n APPLY areas.csv   {shows what would change}",
    "            karvelox APPLY areas.csv",
    "       comma, semicolon or tab; UTF-8 or UTF-16; an empty cell changes nothing;",
    "       a column whose name starts with # is ignored",
    "   APPLY --encoding cp1252|latin1|cp437 FILE   {a file in that code page}",
    "",
    "Environment:",
    "  RA              the board directory that holds MESSAGES.RA",
    "  KARVELOX_LOG    off: no audit log; a path: the log there instead of",
    "                  karvelox.log beside MESSAGES.RA",
    "  KARVELOX_HISTORY  off: no versions kept in karvelox.history",
    "  KARVELOX_HISTORY_MAX_BYTES  the history's byte limit (100 MiB)",
};

// Taking the array by reference keeps its length in the type, so N is deduced (17 for FirstPart,
// 16 for SecondPart) and callers pass no count. A plain pointer parameter would lose the length
// and the range loop would not compile. Every element must point to a string, since none is tested
// for null.
template <size_t N>
void WriteLines(const char* const (&Lines)[N]) {
  for (const char* Line : Lines) {
    platform::WriteChars(Line);
    // The entries hold no line break of their own. An empty entry therefore becomes a blank row,
    // and the last entry is ended too, so the next output starts on a fresh row.
    platform::LineEnd();
  }
}

}  // namespace

// Reached through OptHelp in RunDispatchEntry, after StartProgram has drawn the banner and set the
// work window to rows 5 to 25. Those 21 rows hold the 17 lines of FirstPart and the pause line,
// but not the 16 of SecondPart as well, hence the stop between them.
void ShowHelp() {
  WriteLines(FirstPart);
  // The pause line stays open while the key is waited for; the key is
  // neither shown nor used.
  platform::WriteChars("Hit a key to continue...");
  platform::ReadKey();
  // Ends the open pause line. Without it, the empty first entry of SecondPart would do no more
  // than end that line, and the blank row before MESSAGETYPE would be lost.
  platform::LineEnd();
  WriteLines(SecondPart);
  EndReport();
}

// StartProgram calls this before StartConsole and DrawBanner and then ends with exit code 0, so it
// must not rely on the work window or wait for a key. The keyword has not been looked at by then:
// LIST --help prints this text and lists no areas. An unknown flag on the same line prevents it,
// because FlagsOk is false.
void WriteUsage() {
  // Both parts are the arrays ShowHelp prints, so an edit to either shows up in both listings.
  WriteLines(FirstPart);
  WriteLines(SecondPart);
  WriteLines(Flags);
}

// Area-file batch editing: the MESSAGES.RA record, the range dialogue, the
// update pass with its safe replacement, and the change operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "base/base.h"

// ---- record.cpp -------------------------------------------------------------

// One 224-byte record of MESSAGES.RA, little-endian, read as bytes at named
// offsets so every byte an operation does not change goes back as read.
struct AreaRecord {
  uint8_t Bytes[224];
};

constexpr int OffBoardNumber = 0;  // the later line's own area number
constexpr int OffName = 4;  // length byte, then 40 characters
constexpr int NameMax = 40;
constexpr int OffAreaType = 45;
constexpr int OffStatus = 46;
constexpr int OffAttribute = 47;
constexpr int OffDaysKill = 48;
constexpr int OffRecvKill = 49;
constexpr int OffCountKill = 50;
constexpr int OffReadSecurity = 52;
constexpr int OffReadFlags = 54;
constexpr int OffReadNotFlags = 58;
constexpr int OffWriteSecurity = 62;
constexpr int OffWriteFlags = 64;
constexpr int OffWriteNotFlags = 68;
constexpr int OffSysopSecurity = 72;
constexpr int OffSysopFlags = 74;
constexpr int OffSysopNotFlags = 78;
constexpr int OffAge = 144;
constexpr int OffGroup = 206;
constexpr int OffAltGroups = 208;   // three 16-bit words
constexpr int OffAttribute2 = 214;  // bit 0: include in all groups

inline uint16_t GetU16(const AreaRecord& R, int I) {
  return uint16_t(R.Bytes[I] | R.Bytes[I + 1] << 8);
}
inline void PutU16(AreaRecord& R, int I, uint16_t V) {
  R.Bytes[I] = uint8_t(V & 0xFF);
  R.Bytes[I + 1] = uint8_t(V >> 8);
}
// The area name, at most 40 characters whatever the length byte says.
std::string AreaName(const AreaRecord& R);
// The same, viewing the record's bytes (for the per-area lines of a pass).
std::string_view AreaNameView(const AreaRecord& R);
// The name as LIST and the per-area lines show it: "[Unused]" when empty.
std::string_view ShownAreaName(const AreaRecord& R);
// Sets bit Bit (0 to 7; any other number changes nothing) to Value (1 sets,
// anything else clears).
void SetBit(uint16_t Bit, uint16_t Value, uint8_t& Byte);
// The group filter: low bytes of the group number and the record's group.
bool GroupMatches(const AreaRecord& R, int16_t GroupNumber, bool AltGroups);

// ---- updatepass.cpp -----------------------------------------------------------

// A value as the user reads it (a dry run's line, the audit log), kept in
// place: a pass shows two for every area it lists.
struct ShownValue {
  char Chars[24];
  size_t Len = 0;
};
inline std::string_view ShownText(const ShownValue& V) { return std::string_view(V.Chars, V.Len); }
// S after what V holds, cut at its room; SetShown: in place of it.
inline void AddShown(ShownValue& V, std::string_view S) {
  for (char C : S)
    if (V.Len < sizeof V.Chars) V.Chars[V.Len++] = C;
}
inline void SetShown(ShownValue& V, std::string_view S) {
  V.Len = 0;
  AddShown(V, S);
}

struct SetPlan;

// A change step: applied in memory to each selected record after its
// per-area line. Show, when set, writes the field's value as the user reads
// it (dry run, audit log).
struct ChangeStep {
  void (*Apply)(AreaRecord& R, const ChangeStep& S);
  void (*Show)(const AreaRecord& R, const ChangeStep& S, ShownValue& Out);
  int Kind;
  uint16_t Value;        // number, choice or YES/NO
  uint8_t Bank;          // flag bank byte 0 to 3
  uint16_t Bit;          // flag bit number
  uint16_t FlagsValue;   // ON 1/0, NULL 0/1, OFF 0/0
  uint16_t NotFlagsValue;
  // For the audit log, as the operation settled them: its keyword and its
  // value texts (a flag and its setting upper case), whatever a prompt or a
  // later pass does with the texts it was given.
  const char* Keyword;
  Text LogValue, LogSecondValue;
  // A number field the step shows as its decimal value (its offset, -1 for
  // none, and its width): the audit log writes it without a call to Show.
  int NumberOffset;
  bool NumberWide;
  // SET's assignments and selection: the pass lays them over each record it
  // selects and writes a line for each area they change.
  SetPlan* Plan = nullptr;
  // An operation that chooses its areas itself (SET, APPLY): whether the
  // pass takes area Number, and the line of an area it changes (into Text,
  // SetLineMax bytes; its length). None: the range and group choose, and
  // each area gets its "Changing Area # n" line.
  bool (*Takes)(const ChangeStep& S, int Number, const AreaRecord& R) = nullptr;
  size_t (*ChangeLine)(char* Text, int Number, const AreaRecord& Old, const AreaRecord& New,
                       const ChangeStep& S) = nullptr;
  // Called once the board is open (under the lock in a real run) and
  // before the pass: a step that takes a record of the board (SET --from)
  // takes it here, so no other run can change it in between. False with
  // the reason refuses the run.
  bool (*Settle)(platform::BoardFiles& B, const ChangeStep& S, std::string& Why) = nullptr;
};

// A change step with its writer, its shower, its kind and the keyword the
// audit log names; the values are the operation's to fill in.
ChangeStep MakeChangeStep(void (*Apply)(AreaRecord&, const ChangeStep&),
                          void (*Show)(const AreaRecord&, const ChangeStep&, ShownValue&),
                          int Kind, const char* Keyword);
// Whether area Number is in the range and passes the group filter (areas
// past 32767 never are).
bool AreaSelected(int Number, const AreaRecord& R, int16_t FirstArea, int16_t LastArea,
                  int16_t GroupNumber, bool AltGroups);
// A group number outside 0 to 255 selects by its low eight bits (256 as 0,
// every group): a note on standard error says which.
void NoteGroupBits(int16_t GroupNumber);
// The reason an operation selected no area (a success all the same), on
// standard error: the range upside down, past the board's Records areas,
// or no area of the range in the group.
void ExplainEmptySelection(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                           bool AltGroups, uint32_t Records);
// "1 area", "40 areas": a count of areas in a reason.
std::string AreaCount(uint64_t N);
// The reason a board was not found or refused, with where RA pointed.
std::string BoardReason(const platform::BoardFiles& B, const RunSettings& Run);
void AskAreaRange(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber);
// Writes the failure line and marks the run refused; Why, when given, goes
// to standard error as the reason (platform::Reason). A refused value is
// explained by its operation before the pass.
void WriteFailureLine(RunSettings& Run, std::string_view Why = {});
// MESSAGES.RA opened to be changed (and locked when Lock); false when
// refused, the failure line or the lock message written and the run
// marked refused.
bool OpenBoardToChange(RunSettings& Run, bool Lock, platform::BoardFiles& B);
// The pass: false when it did not run (failure line or lock message written).
bool UpdatePass(RunSettings& Run, int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                bool ValueValid, const ChangeStep& Change, uint16_t& ChangedCount);
// The completion block's first lines: an empty line, "*****  Completed  ***** ",
// and the count line "N Message Areas Changed!", with the empty line that
// follows the count (EmptyLineAfterCount) or stands before it.
void WriteCompletionHead(uint16_t ChangedCount, bool EmptyLineAfterCount);
// "Message Areas F through L", then " in Group # G" and GroupSuffix only
// when the group is greater than 0. The line is left open.
void WriteAreasPhrase(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                      const char* GroupSuffix);

// ---- stream.cpp ---------------------------------------------------------------

// The areas an operation works on: the range and group, as settled.
struct Selection {
  int16_t FirstArea, LastArea, GroupNumber;
  bool AltGroups;
};

// A file that ends inside a record: a run-time error once the whole records
// before it are handed out (the pass, LIST), or the cut record padded with
// zeros and handed out last (UNDO, which compares files as they are).
enum class TornRecord { Stop, Pad };

// The records of an area file, a block at a time. The stream owns its
// block; FirstNumber is the area number of Block[0].
struct RecordStream {
  std::vector<AreaRecord> Block;
  size_t Count = 0;        // records in the block
  size_t Next = 0;         // for NextRecord
  int FirstNumber = 1;
  uint64_t Offset = 0;     // of Block[0] in the file
  bool LastPartial = false;  // Pad: the block's last record was cut
  bool AtEnd = false;
  size_t TornBytes = 0;    // Stop: bytes of a cut record after the block
  TornRecord Torn = TornRecord::Stop;
  platform::BoardFiles* Board = nullptr;  // the board's area file, or
  int Fd = -1;                            // a file open for reading (-1: none, empty)
};

void OpenStream(RecordStream& S, platform::BoardFiles& B, TornRecord Torn);
void OpenStream(RecordStream& S, int Fd, TornRecord Torn);
// The next block: false at the end, or with E set (a read error, or
// ErrShortRead for a cut record under Stop).
bool NextBlock(RecordStream& S, int& E);
// A stream over the board's area file back at its first record, its block
// kept; an error number.
int RestartStream(RecordStream& S);
// Whether record I of the block is one of the selected areas.
bool StreamSelected(const RecordStream& S, size_t I, const Selection& Sel);
// The next record and its area number; nullptr at the end or with E set.
const AreaRecord* NextRecord(RecordStream& S, int& Number, bool& Partial, int& E);

// ---- boardnumber.cpp ----------------------------------------------------------

// What a pass has seen of the boards' own area numbers (first word of a
// record), to tell a board that numbers its own areas from one that does
// not; the rule is in boardnumber.cpp. A bit for each number met.
struct BoardNumbering {
  uint64_t Seen[512] = {};
  bool RuledOut = false;  // a used record without a number, or a repeat
  bool Differs = false;   // a used record whose number is not its place
  uint16_t Highest = 0;   // the largest number of a used record
  uint32_t Records = 0;   // the last place noted
};
inline uint16_t BoardNumberOf(const AreaRecord& R) { return GetU16(R, OffBoardNumber); }
void NoteBoardNumber(BoardNumbering& N, int Position, const AreaRecord& R);
// Every record of a stream's block.
void NoteBoardNumbers(BoardNumbering& N, const RecordStream& S);
// Whether the records noted (the whole board) are those of a board that
// numbers its own areas.
bool NumbersOwnAreas(const BoardNumbering& N);
// Once a run, on such a board: the warning that the area numbers of the
// command line and the lines written are record positions.
void WarnRecordPositions(RunSettings& Run, const BoardNumbering& N);

// ---- auditlog.cpp -------------------------------------------------------------

struct AuditLog {
  int Fd = -1;
  std::string Path;
  std::vector<char> Chunk;  // at most 16 KiB waits in memory
  size_t Used = 0;          // of Chunk
  bool Failed = false;
};

// Opens karvelox.log beside the board; Setting is KARVELOX_LOG as the run
// read it ("off": none; a path: that file). False when off or not writable
// (one warning written).
bool OpenAuditLog(AuditLog& L, const platform::BoardFiles& B, const std::string& Setting);
void AuditLine(AuditLog& L, std::string_view Line);
void CloseAuditLog(AuditLog& L);
// "YYYY-MM-DD HH:MM:SS UTC user=<login> <keyword> <parameters> count=<n>";
// the time is Time when given (the stamp of the version the change kept),
// else now. The login and the parameters (file names, typed words) have
// their control bytes escaped, so a block's header is one line.
std::string AuditHeader(std::string_view Keyword, std::string_view Parameters, unsigned Count,
                        std::string_view Time = {});
// The block of a change, drafted while the pass runs: each listed area's
// line, its old and new value, goes to a scratch file beside the board as
// the pass meets it, so the log reads nothing again and needs no memory
// that grows with the board.
struct AuditDraft {
  AuditLog Lines;  // the chunk, and the scratch file once it overflows
  bool On = false;
  const platform::BoardFiles* Board = nullptr;
  std::string LogSetting;  // KARVELOX_LOG as the run read it
  ShownValue Before, After;
  std::string Time;  // the header's time when set: that of the version kept
  bool NoVersion = false;  // the version could not be kept: the block says so
  bool ChangedMeanwhile = false;  // another program's edit went to messages.old: the block says so
};
// False when the log is off (LogSetting "off") or no scratch file can be
// made (one warning).
bool StartAuditDraft(AuditDraft& D, const platform::BoardFiles& B, const std::string& LogSetting);
void DraftAreaLine(AuditDraft& D, int Area, const AreaRecord& Old, const AreaRecord& New,
                   const ChangeStep& Change);
// One line of the block, code page 437 without its line end (written to
// the draft as UTF-8).
void DraftLine(AuditDraft& D, std::string_view Cp437);
// Once the new file is in place: the header and the drafted lines appended
// to the log, which L holds open; CloseAuditLog(L) flushes it, after the
// board's directory is flushed. Written false: no byte changed and nothing
// was written; the block says so.
void WriteAuditDraft(AuditDraft& D, const platform::BoardFiles& B, const Selection& Sel,
                     const ChangeStep& Change, unsigned Count, bool Written, AuditLog& L);

// ---- vocabulary.cpp -----------------------------------------------------------

// The words of each column, shown and read by one table: LIST, its CSV and
// JSON, --where, SET and APPLY all go through these.
constexpr int TypeCount = 3, StatusCount = 5;
extern const char* const TypeNames[TypeCount];      // Local, Net, Echo
extern const char* const StatusNames[StatusCount];  // Pvt/Pub ... NoReply
// The toggle letters of LIST and the attribute bits they name; bits 4 and
// 7 have none, and no toggle text writes them.
constexpr std::string_view ToggleLetters = "ECFAHD";
constexpr int ToggleBits[6] = {0, 1, 2, 3, 5, 6};
constexpr uint8_t ToggleMask = 0x6F;
// The attribute bit of a toggle letter (any case); -1 for none.
int ToggleBitOf(char Letter);
bool SameWordAnyCase(std::string_view A, std::string_view B);
// An ASCII letter in upper case; any other character as it is.
char Upper(char C);
// A type or status byte: its name, or "#N" for a byte outside the table.
char* PutNamedByte(char* P, uint8_t Stored, const char* const* Names, int Count);
// Its reading: a name in any case, the choice's number from 1, or "#N",
// the stored byte N (0 to 255) itself.
bool ReadNamedByte(std::string_view V, const char* const* Names, int Count, uint8_t& Stored);
// One flag's two bits (flag, not-flag) as X (on), O (null), - (off) or ?
// (both), and back, any case.
constexpr char FlagLetter(bool On, bool Not) { return "-XO?"[int(On) | int(Not) << 1]; }
constexpr bool ReadFlagLetter(char C, bool& On, bool& Not) {
  switch (C) {
    case 'X': case 'x': On = true, Not = false; return true;
    case 'O': case 'o': On = false, Not = true; return true;
    case '-': On = false, Not = false; return true;
    case '?': On = true, Not = true; return true;
  }
  return false;
}
// yes/no, true/false or 1/0, any case.
bool ReadYesNo(std::string_view V, bool& Yes);
// Whether a spreadsheet would read a name as something else than its text
// (a formula: =, +, - or @ first; a number, time or date; TRUE or FALSE),
// or it starts with a ' before such a name. LIST --csv writes such a name
// after a ', which APPLY reads away; the two rules are one, so the round
// trip holds for every name.
bool SpreadsheetReadsAsValue(std::string_view Name);

// ---- list.cpp -----------------------------------------------------------------

// The fields LIST shows after the area number, in the order of its CSV
// columns; the UNDO log names them the same way.
enum AreaField : int {
  FieldName, FieldType, FieldStatus, FieldGroup, FieldAge, FieldReadSecurity,
  FieldWriteSecurity, FieldSysopSecurity, FieldDaysKill, FieldRecvKill, FieldCountKill,
  FieldReadFlags, FieldWriteFlags, FieldSysopFlags, FieldToggles, FieldCount
};
enum FieldForm : int { FormName, FormType, FormStatus, FormByte, FormWord, FormFlags, FormToggles };
struct AreaFieldInfo {
  const char* Name;  // CSV column, UNDO log
  int Offset;        // the bytes that hold it (a flag set: Flags, then NotFlags)
  int Size;
  FieldForm Form;
};
extern const AreaFieldInfo AreaFields[FieldCount];

// A field as LIST shows it, code page 437: the name ("[Unused]" when empty),
// the type and status names (a stored value outside their table as its
// number), numbers in decimal, a flag set as four banks of X (on), O (null),
// - (off) and ? (both bits), the toggles as letters ECFAHD ("-" for none).
std::string AreaFieldText(const AreaRecord& R, int Field);
// The same written at P, which has room for FieldTextMax bytes; the end. A pass that
// shows fields for every area makes no text of its own for each.
constexpr size_t FieldTextMax = 48;  // a name of 40, a flag set of 35
char* PutFieldText(char* P, const AreaRecord& R, int Field);
// One CSV field (RFC 4180): quoted, its quotes doubled, when it holds a
// comma, a double quote or a line break. Put...: written at P (room for
// twice the text and two), the end.
std::string CsvField(std::string_view Utf8);
char* PutCsvField(char* P, std::string_view Utf8);
// LIST: the table of the selected areas (CSV with Run.Csv, JSON with
// Run.Json). A first or last area of 0 and a negative group mean all;
// nothing is asked. The selection flags of Run narrow it further. A bad
// selection value or a missing board gives the failure line.
void ListAreas(RunSettings& Run, int16_t FirstArea, int16_t LastArea, int16_t GroupNumber);

// The columns of LIST's CSV and JSON: the area number, the fields in their
// order, then the three alternate groups and the include-in-all-groups bit.
enum ListColumn : int {
  ColumnArea = 0,  // column 1 + F is field F
  ColumnAltGroups = FieldCount + 1,
  ColumnAllGroups,
  ColumnCount,
  // The first word of a record of the later line, the board's own number
  // of the area: listed only for a board that numbers its own areas, never
  // set; LIST and APPLY know the name.
  ColumnBoardNumber = ColumnCount
};
const char* ListColumnName(int Column);
// What a column holds, for the code that writes and reads its text: one of
// the columns about an area, or a field of the record by its form.
enum class ColumnKind : uint8_t {
  Area, BoardNumber, AltGroups, AllGroups, Name, Type, Status, Byte, Word, Flags, Toggles
};
ColumnKind ColumnKindOf(int Column);  // a column from ColumnArea to ColumnBoardNumber
// The column of a name, in any letter case; -1 for none.
int ListColumnByName(std::string_view Name);
// --columns: names joined by commas (or blanks), each once; false with the
// reason.
bool ParseColumnList(std::string_view Text, std::vector<int>& Columns, std::string& Why);
// The column name nearest a mistyped one (a letter or two off), empty
// when none is near.
std::string_view NearestColumnName(std::string_view Typed);
// The same for a reason: "; did you mean read_security? The columns are",
// or "; the columns are" when none is near; the list follows.
std::string NearestColumnSaid(std::string_view Typed);
// A column's text as the CSV holds it, code page 437: the fields as
// AreaFieldText, the alternate groups as three numbers joined by blanks
// ("3 0 0"), the all-groups bit as "yes" or "no".
std::string ListColumnText(int Number, const AreaRecord& R, int Column);
char* PutColumnText(char* P, int Number, const AreaRecord& R, int Column);
// A JSON string: UTF-8 in double quotes, its quotes, backslashes and
// control characters escaped. Put...: written at P (room for six times
// the text and two), the end.
std::string JsonString(std::string_view Utf8);
char* PutJsonString(char* P, std::string_view Utf8);

// ---- filter.cpp ---------------------------------------------------------------

// The selection flags settled: one condition a flag, all of them ANDed.
enum ConditionKind : int { CondAll, CondAreas, CondGroup, CondName, CondType, CondUsed, CondWhere };
// --where's comparisons: = and != on any column (numbers as numbers, texts
// as LIST shows them, any case), < <= > >= on numeric columns, ~ (a glob)
// and !~ on the text LIST shows.
enum class WhereOp : uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Glob, NotGlob };
struct AreaSpan {
  int First, Last;
};
struct AreaCondition {
  ConditionKind Kind = CondAll;
  std::vector<AreaSpan> Spans;  // --areas: any of them
  int16_t Group = 0;            // --group, 1 to 255
  uint8_t Type = 0;             // --type: the stored byte
  int Column = 0;               // --where: a ListColumn
  WhereOp Op = WhereOp::Equal;  // --where: how the column's text or number is compared
  long Number = 0;              // --where on a numeric column: the value as a number
  std::string Text;             // --name: the pattern; --where: the value (code page 437)
};
struct AreaFilter {
  std::vector<AreaCondition> Conditions;  // none: every area
  bool AltGroups = false;                 // --group looks at the alternate groups too
};

// Settles the selection flags in the order given; false with the reason
// for the first bad value (range text, group, type, column).
bool MakeAreaFilter(const std::vector<SelectionWord>& Words, bool AltGroups, AreaFilter& F,
                    std::string& Why);
// Whether area Number passes every condition.
bool FilterTakes(const AreaFilter& F, int Number, const AreaRecord& R);
// The last area the filter can take (32767 without --areas).
int FilterLastArea(const AreaFilter& F);
// A glob over a name, code page 437: '*' any run, '?' any one character,
// letters in any case.
bool GlobMatches(std::string_view Pattern, std::string_view Name);

// ---- undo.cpp -----------------------------------------------------------------

// UNDO: messages.old and MESSAGES.RA change places (a second UNDO redoes);
// lists and logs the areas that differ. Refusals mark the run refused. A
// dry run lists the areas that differ and changes nothing.
void UndoLastChange(RunSettings& Run);
// UNDO N: the board as it was before the Nth newest change (version N of
// HISTORY) put back by the safe replacement, itself kept in the history;
// lists and logs the areas that differ. A number out of range, or a
// version that cannot be read, is refused with nothing changed. A dry run
// lists the areas that differ and changes nothing.
void UndoVersion(RunSettings& Run, const Text& NumberText);

// ---- history.cpp --------------------------------------------------------------

// After a replacement, under the lock: the replaced file (now messages.old)
// kept in karvelox.history stamped Time, at most 20 versions and the run's
// byte limit (Run.Env.HistoryMaxBytes), unless the run's history is off. A
// failure is one warning and false; the edit stands, and its log block
// ends with NoVersionLine, so HISTORY names no version after it. A byte
// limit below the board keeps this version alone, and says so once a run.
// EarlierWhy, when not empty, is what MakeRoomInHistory could not do: the
// warning when keeping the version itself succeeds.
bool KeepVersion(RunSettings& Run, const platform::BoardFiles& B, const std::string& Time,
                 const std::string& EarlierWhy = std::string());
// Once a pass has begun its new file: the versions that keeping the
// current file will drop go already, freed while the pass goes on (a run
// that then fails has lost only versions the next would drop). What could
// not go, for KeepVersion to report.
std::string MakeRoomInHistory(const RunSettings& Run, const platform::BoardFiles& B);
// The last line of a log block whose change kept no version although the
// history is on: the version failed, or (UNDO without MESSAGES.RA) nothing
// was replaced. HISTORY takes no such block for a version.
extern const char* const NoVersionLine;
extern const char* const NothingReplacedLine;
// What a run says (as the reason, and "  " + it in the log block) when
// another program wrote MESSAGES.RA between its last check and the rename:
// that edit is in messages.old now. The run then ends with exit 1.
extern const char* const ChangedMeanwhileText;
// The run-time error stop of a failed step on the board's files, its
// reason (B.Why, when the step gave one) first.
[[noreturn]] void StopOnBoard(const platform::BoardFiles& B, int E, uint32_t Place);
void ReportChangedMeanwhile(RunSettings& Run);
// The newest change the audit log names as written ("2026-12-24 20:01:02
// UTC READSEC 1 3 0 20 count=3"): the one messages.old is the board from
// before; empty when the log is off, unreadable or names none.
std::string LastLoggedChange(const platform::BoardFiles& B, const std::string& LogSetting);
// HISTORY: the kept versions, newest first: number, UTC time, and the
// change the audit log names for it ("?" when it names none).
void ShowHistory(RunSettings& Run);
// HISTORY's lines, newest first ("  1  2026-12-31 07:40:08 UTC  SET ...",
// code page 437), none when no version is kept; Why on a refusal.
enum class HistoryRead { Read, NoBoard, Unreadable };
HistoryRead ReadHistoryLines(RunSettings& Run, std::vector<std::string>& Lines, std::string& Why);

// ---- numeric.cpp --------------------------------------------------------------

// The reason a typed value is refused: "<Keyword> takes <Accepted>", then
// ", not <typed>", or "; <typed> is not a number" when Number and the text
// is malformed, or "; no value was given" when it is empty.
std::string ValueRefusal(std::string_view Keyword, std::string_view Accepted, const Text& Typed,
                         bool Number);

void WriteValueLabel(int Kind);
void ChangeNumericSetting(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                          Text& ValueText, int Kind);

// ---- flags.cpp / typestatus.cpp / toggles.cpp ---------------------------------

void ChangeAccessFlags(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                       Text& FlagText, Text& SettingText, int Kind);
void ChangeAreaType(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                    Text& ValueText);
void ChangeAreaStatus(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                      Text& ValueText);
void SetAreaToggle(RunSettings& Run, int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                   Text& ValueText, int Kind);
// The Show writers of their change steps: a flag as "ON", "OFF", "NULL" or
// "?" (both bits set; all three sets joined by "/" for kind 4), the type or
// status by name, a toggle as "YES"/"NO" or the naming mode.
void ShowAccessFlag(const AreaRecord& R, const ChangeStep& S, ShownValue& Out);
void ShowAreaByte(const AreaRecord& R, const ChangeStep& S, ShownValue& Out);
void ShowToggle(const AreaRecord& R, const ChangeStep& S, ShownValue& Out);

// ---- set.cpp ------------------------------------------------------------------

// Bits of one record byte an assignment writes: the byte's Mask bits take
// Value's.
struct BytePatch {
  int Offset;
  uint8_t Mask, Value;
};
// One COLUMN=VALUE settled: its byte changes, and the fields it touches
// (an AreaField; FieldCount for the alternate groups, FieldCount + 1 for
// the all-groups bit), for the per-area line.
// A number field changed from the area's own value: Op '+' adds Amount,
// '-' takes it away, '>' raises the field to at least Amount, '<' lowers it
// to at most Amount; 0 for none.
struct RelativeChange {
  char Op = 0;
  int Offset = 0;
  bool Wide = false;
  long Amount = 0;
};
// Only, when not empty, narrows it to those areas (BROWSE's edits, each
// over the areas tagged when it was made).
struct SetAssignment {
  std::vector<BytePatch> Patches;
  std::vector<int> Fields;
  RelativeChange Relative;
  std::vector<AreaSpan> Only;
};
// Whether the assignment is laid over area Number.
bool AssignmentTakes(const SetAssignment& A, int Number);
// A relative change refused for taking Count areas out of the field's
// range, the first of them Named: "SET: read_security-=65 takes areas 1,
// 2 and 3 more out of the range 0 to 65535".
std::string RangeRefusal(const SetAssignment& A, const std::vector<int>& Named, size_t Count);
// Lays one assignment over R; false, R left as it was, when a relative
// change would take the field out of its range (0 to 255, or 0 to 65535).
bool ApplyAssignment(AreaRecord& R, const SetAssignment& A);
// APPLY's rows, compact: the record bytes the file's columns write (the
// same for every row), and for each row a value for each of them and a bit
// for each column it gives a cell (a name writes its length byte and that
// many characters only), then, with a board_number column, whether the
// row gives one and the number.
struct ApplyCell {
  uint8_t Offset, Mask;
};
// A column of the file and its cells, in the record's order: a cell that
// leaves the column's text as the area shows it already is no change.
// Run: the cells are the record's bytes from Offset on, each whole.
struct ApplyColumn {
  int Column;
  uint16_t First, Count;
  uint8_t Offset;
  bool Run;
};
// Cells that stand for record bytes side by side: Count of them from First,
// over the record's bytes from Offset on.
struct ApplySpan {
  uint8_t Offset, Count;
  uint16_t First;
};
struct ApplyRows {
  std::vector<ApplyCell> Cells;  // in the record's order, each column's side by side
  std::vector<ApplyColumn> Columns;
  // The cells again, for a row that gives every column: in spans (the
  // name's and the toggles' apart, laid on their own), each cell's mask
  // beside the others (the toggles' 0), laid over a record a word at a
  // time, and the bits of the columns given in such a row.
  std::vector<ApplySpan> Spans;
  std::vector<uint8_t> Masks;
  std::vector<uint8_t> EveryColumn;
  int NameCell = -1;  // the name's length byte, -1 for no name column
  uint32_t Words = ~0u;  // a bit for each 8 bytes of the record that holds a cell
  std::vector<int> Fields;    // the fields the columns touch, in the file's order
  bool BoardNumbers = false;  // a board_number column
  size_t Stride = 0;          // bytes a row
  // The toggles' cell, whose bits a row may name only some of ("+D", "-A"):
  // the bits the row sets stand in the row at MaskAt; -1 for no such column.
  int MaskCell = -1;
  size_t MaskAt = 0;
  size_t BoardNumberAt = 0;   // in a row: whether it gives a board number, then the number
  std::vector<uint8_t> Bytes; // the rows in the file's order, from its second row
  // When a second reader read the file's second half: its rows, from row
  // LaterFrom on, in their order (SIZE_MAX: every row stands in Bytes).
  std::vector<uint8_t> Later;
  size_t LaterFrom = SIZE_MAX;
};
struct SetPlan {
  std::vector<SetAssignment> Assignments;  // laid over each record in order
  int FromArea = 0;                        // --from N, 0 for none
  size_t FromAt = 0;                       // the assignments before it
  const AreaFilter* Filter = nullptr;
  std::string LogWords, SelectionWords;    // as given, UTF-8, each after a blank
  // APPLY: the row of the file that names each area, by area number (0
  // for none: the pass leaves it out), and the rows' cells as byte changes.
  // Area is the one the pass is at.
  std::vector<uint32_t> RowOf;
  ApplyRows Rows;
  std::string File;  // as given, for the reasons
  int Area = 0;
  // Settled before the pass (SettlePlan): the fields the per-area
  // lines name, each once, in their order (APPLY's columns, then the
  // assignments' fields), and the assignments as one patch a byte.
  std::vector<int> LineFields;
  uint32_t LineWords = ~0u;  // a bit for each 8 bytes of the record that hold their bytes
  std::vector<BytePatch> Combined;
  bool InOrder = false;  // a relative change or a narrowed one: the assignments go one by one
  // BROWSE: the digest of the board its edits were made over; the pass is
  // refused unless MESSAGES.RA still holds those bytes.
  const platform::ContentDigest* ReadBefore = nullptr;
};

// A column of LIST --csv and its value in LIST's form ("read_security=20",
// "toggles=ECD", "read_flags.A7=X", "all_flags.A7=-", "name=New name");
// false with the reason.
bool ParseAssignment(std::string_view Word, SetAssignment& A, std::string& Why);
// The value of a known column (not a single flag) as ParseAssignment reads
// it; Typed: a value from the command line, whose quotes around a whole
// name are the shell's.
bool ParseColumnValue(int Column, std::string_view Value, SetAssignment& A, std::string& Why,
                      bool Typed);
// The words after SET (code page 437, whole): the assignments and --from N
// in their order; false with the reason for the first bad one.
bool MakeSetPlan(const std::vector<std::string>& Words, SetPlan& Plan, std::string& Why);
// --from: every setting column of a record, all but its name.
SetAssignment CopySettings(const AreaRecord& From);
// Whether two column texts (code page 437) show the same: byte 0 shows as
// a blank.
bool SameShownText(std::string_view A, std::string_view B);
// APPLY: the bytes of the row that names area Number (nullptr for none).
const uint8_t* ApplyRowOf(const SetPlan& Plan, int Number);
// Whether the pass takes area Number (the selection, or a row of the file
// for APPLY); the plan is then at that area.
bool PlanTakes(SetPlan& Plan, int Number, const AreaRecord& R);
// Lays the plan's assignments (settled) for its current area over R.
void ApplyPlan(AreaRecord& R, const SetPlan& Plan);
// Fills Plan.LineFields and Combined once the plan is complete (after
// --from).
void SettlePlan(SetPlan& Plan);
// "  12 Name: read_security 10 -> 20, toggles ECD -> ECFD", code page 437;
// the plan settled.
std::string SetChangeLine(int Number, const AreaRecord& Old, const AreaRecord& New,
                          const SetPlan& Plan);
// Room for the longest such line: the number, the name and, for each
// column but the area, its name under 16 characters and two texts.
constexpr size_t SetLineMax =
    2 + 10 + 1 + FieldTextMax + 1 + (ColumnCount - 1) * (2 + 16 + 1 + FieldTextMax + 4 + FieldTextMax);
// The same line made in Text (SetLineMax bytes); its length.
size_t BuildSetChangeLine(char* Text, int Number, const AreaRecord& Old, const AreaRecord& New,
                          const SetPlan& Plan);
// The step of SET and APPLY: the plan, the areas it takes and its lines.
void UsePlan(ChangeStep& Change, SetPlan& Plan);
// SET: the assignments of Run.SetWords over the areas of Run.Selections
// (one of them required), in one update pass.
void SetAreas(RunSettings& Run);
// The update pass of a plan made and settled by its caller (SET, BROWSE):
// the plan's filter chooses the areas. False when it did not run (refused,
// the reason given).
bool RunSetPlan(RunSettings& Run, SetPlan& Plan, uint16_t& ChangedCount);

// ---- textform.cpp -------------------------------------------------------------

// The forms a CSV file comes in; UTF-16 is told by its byte-order mark,
// an 8-bit code page by --encoding.
enum class TextForm : uint8_t { Utf8, Utf16Le, Utf16Be, Cp1252, Latin1, Cp437 };
// "cp1252" (or "windows-1252"), "latin1" ("iso-8859-1"), "cp437"
// ("ibm437"), "utf-8", any case; false for another.
bool TextFormByName(std::string_view Name, TextForm& Form);
// A file's blocks in order as UTF-8: the first block's byte-order mark
// decides UTF-8 or UTF-16 (and is dropped); without one, Form stands. A
// character cut between blocks waits for the next; a character with no
// Unicode form becomes U+FFFD, which no cell takes.
struct TextDecoder {
  TextForm Form = TextForm::Utf8;
  bool Started = false;
  std::string Carry, Out;
};
std::string_view DecodeText(TextDecoder& D, std::string_view In);

// ---- apply.cpp ----------------------------------------------------------------

// RFC 4180 text read as it comes, a block at a time: fields quoted or not,
// a doubled quote within quotes for one, CRLF, LF or a lone CR ending a row,
// empty lines at the end dropped; rows may differ in length. Take gets each
// row as it ends: its first KeepFields fields, how many it has and its
// number from 1; false with the reason stops the reading.
struct CsvReader {
  // The row's fields, valid until Take returns (Take may point them at
  // texts of its own), handed with Context, the record Take works on.
  bool (*Take)(void* Context, std::vector<std::string_view>& Row, size_t Fields, size_t Number,
               std::string& Why) = nullptr;
  void* Context = nullptr;
  size_t KeepFields = SIZE_MAX;
  char Separator = ',';  // a semicolon or a tab in many spreadsheets' exports
  size_t MaxFieldBytes = SIZE_MAX;  // a longer field refuses the text
  // where the reading stands: the kept fields of the row one after another
  // in RowText, each ending where Ends says (their room kept from row to
  // row, so a row costs no allocation)
  int State = 0;
  bool InRow = false, RowQuoted = false;
  // The row handed on is printable ASCII throughout, its separators apart:
  // its fields need no check (set for a row read whole from one block).
  bool RowPlain = false;
  std::string RowText;
  std::vector<size_t> Ends;
  std::vector<std::string_view> Row;
  size_t Fields = 0, Rows = 0, BlankRows = 0;  // BlankRows: empty lines not yet handed on
};
// The next block; false with "row R: reason" for text after a closing
// quote, a field too long, or Take's reason.
bool FeedCsv(CsvReader& R, std::string_view Text, std::string& Why);
// The end of the text: false for a quote left open, or Take's reason.
bool EndCsv(CsvReader& R, std::string& Why);
// The separator a header line uses: the one of comma, semicolon and tab
// it holds most of outside quotes (a comma when none).
char CsvSeparatorOf(std::string_view FirstLine);
// The rows of a whole text at once.
bool ReadCsv(std::string_view Text, std::vector<std::vector<std::string>>& Rows,
             std::string& Why);
// The rows of a CSV in the LIST --csv form as per-area byte changes; false
// with "row R, column C: reason". The text is UTF-8 (a byte-order mark
// allowed) or UTF-16 with its mark, or, with Encoding, that 8-bit code
// page (cp1252, latin1, cp437).
bool MakeApplyPlan(std::string_view Text, SetPlan& Plan, std::string& Why,
                   std::string_view Encoding = {});
// How an APPLY file is read: a block at a time, and a file of SplitFrom
// bytes or more (plain UTF-8) in two halves at once where the platform has
// a second thread; Split tells whether the halves were joined (else one
// reader read it all).
struct ApplyReading {
  size_t BlockBytes = 64 * 1024;
  uint64_t SplitFrom = uint64_t(1) << 20;
  bool Split = false;
};
// The file Plan.File names into the plan, as MakeApplyPlan reads a text;
// false with the reason ("row R, column C: ...", or why the file cannot
// be read).
bool ReadApplyFile(SetPlan& Plan, std::string_view Encoding, std::string& Why, ApplyReading& How);
// APPLY FILE: each row's cells over its area, in one update pass.
void ApplyFile(RunSettings& Run);

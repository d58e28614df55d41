// Area-file batch editing: the MESSAGES.RA record, the range dialogue, the
// update pass with its safe replacement, and the change operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shell/shell.h"

// ---- record.cpp -------------------------------------------------------------

// One 224-byte record of MESSAGES.RA, little-endian, read as bytes at named
// offsets so every byte an operation does not change goes back as read.
struct AreaRecord {
  uint8_t Bytes[224];
};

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
// Sets bit Bit (0 to 7; any other number changes nothing) to Value (1 sets,
// anything else clears).
void SetBit(uint16_t Bit, uint16_t Value, uint8_t& Byte);
// The group filter: low bytes of the group number and the record's group.
bool GroupMatches(const AreaRecord& R, int16_t GroupNumber, bool AltGroups);

// ---- updatepass.cpp -----------------------------------------------------------

// A change step: applied in memory to each selected record after its
// per-area line. Show, when set, writes the field's value as the user reads
// it (dry run, audit log).
struct ChangeStep {
  void (*Apply)(AreaRecord& R, const ChangeStep& S);
  void (*Show)(const AreaRecord& R, const ChangeStep& S, std::string& Out);
  int Kind;
  uint16_t Value;        // number, choice or YES/NO
  uint8_t Bank;          // flag bank byte 0 to 3
  uint16_t Bit;          // flag bit number
  uint16_t FlagsValue;   // ON 1/0, NULL 0/1, OFF 0/0
  uint16_t NotFlagsValue;
};

// The block of records the pass reads and writes in (512 records); the
// audit log and LIST read through it too, one pass at a time.
AreaRecord* PassBlock(size_t& Records);
// Whether area Number is in the range and passes the group filter (areas
// past 32767 never are).
bool AreaSelected(int Number, const AreaRecord& R, int16_t FirstArea, int16_t LastArea,
                  int16_t GroupNumber, bool AltGroups);
// The reason an operation selected no area (a success all the same), on
// standard error: the range upside down, past the board's Records areas,
// or no area of the range in the group.
void ExplainEmptySelection(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                           bool AltGroups, uint32_t Records);
// The reason a board was not found or refused, with where RA pointed.
std::string BoardReason(const platform::BoardFiles& B, const std::string& RaPath);
void AskAreaRange(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber);
// Writes the failure line and marks the run refused; Why, when given, goes
// to standard error as the reason (platform::Reason). A refused value is
// explained by its operation before the pass.
void WriteFailureLine(std::string_view Why = {});
// The pass: false when it did not run (failure line or lock message written).
bool UpdatePass(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber, bool ValueValid,
                const ChangeStep& Change, uint16_t& ChangedCount);
// The completion block's first lines: an empty line, "*****  Completed  ***** ",
// and the count line "N Message Areas Changed!", with the empty line that
// follows the count (EmptyLineAfterCount) or stands before it.
void WriteCompletionHead(uint16_t ChangedCount, bool EmptyLineAfterCount);
// "Message Areas F through L", then " in Group # G" and GroupSuffix only
// when the group is greater than 0. The line is left open.
void WriteAreasPhrase(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                      const char* GroupSuffix);

// ---- auditlog.cpp -------------------------------------------------------------

struct AuditLog {
  int Fd = -1;
  std::string Path;
  std::string Chunk;  // at most 16 KiB waits in memory
  bool Failed = false;
};

// Opens karvelox.log beside the board (KARVELOX_LOG=off: none; a path: that
// file). False when off or not writable (one warning written).
bool OpenAuditLog(AuditLog& L, const platform::BoardFiles& B);
void AuditLine(AuditLog& L, std::string_view Line);
void CloseAuditLog(AuditLog& L);
// "YYYY-MM-DD HH:MM:SS UTC user=<login> <keyword> <parameters> count=<n>"
std::string AuditHeader(std::string_view Keyword, std::string_view Parameters, unsigned Count);
// The block of a completed change: the header and one line per changed
// area with its old value, read back from messages.old, and its new value,
// that record with the change applied again.
// Written false: no byte changed, nothing was written, and the values come
// from MESSAGES.RA itself; the block says so.
void LogCompletedChange(const platform::BoardFiles& B, int16_t FirstArea, int16_t LastArea,
                        int16_t GroupNumber, bool AltGroups, const ChangeStep& Change,
                        uint16_t ChangedCount, bool Written);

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
// One CSV field (RFC 4180): quoted, its quotes doubled, when it holds a
// comma, a double quote or a line break.
std::string CsvField(std::string_view Utf8);
// LIST: the table of the selected areas (CSV with Params.Csv). A first or
// last area of 0 and a negative group mean all; nothing is asked. A missing
// board gives the failure line.
void ListAreas(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber);

// ---- undo.cpp -----------------------------------------------------------------

// UNDO: messages.old and MESSAGES.RA change places (a second UNDO redoes);
// lists and logs the areas that differ. Refusals mark the run refused. A
// dry run lists the areas that differ and changes nothing.
void UndoLastChange(bool DryRun);

// ---- numeric.cpp --------------------------------------------------------------

void WriteValueLabel(int Kind);
void ChangeNumericSetting(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                          Text& ValueText, int Kind);

// ---- flags.cpp / typestatus.cpp / toggles.cpp ---------------------------------

void ChangeAccessFlags(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                       Text& FlagText, Text& SettingText, int Kind);
void ChangeAreaType(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                    Text& ValueText);
void ChangeAreaStatus(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                      Text& ValueText);
void SetAreaToggle(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber,
                   Text& ValueText, int Kind);
// The Show writers of their change steps: a flag as "ON", "OFF", "NULL" or
// "?" (both bits set; all three sets joined by "/" for kind 4), the type or
// status by name, a toggle as "YES"/"NO" or the naming mode.
void ShowAccessFlag(const AreaRecord& R, const ChangeStep& S, std::string& Out);
void ShowAreaByte(const AreaRecord& R, const ChangeStep& S, std::string& Out);
void ShowToggle(const AreaRecord& R, const ChangeStep& S, std::string& Out);

// The browser's help texts: what each field does in Remote Access, what it
// takes, and the command line that does the same; and the list of keys.
#include "areas/browse.h"

namespace {

// One row of help for one list column. The texts point at string literals, so a row owns nothing
// and stays valid for the whole run; ColumnHelp sets the wording around them, which fixes how each
// must be phrased.
struct FieldHelp {
  // A record field's column is its field index plus 1. EditColumn spells the name's column
  // ColumnArea + 1 + FieldName, so the name's row is found only while ColumnArea is 0.
  int Column;
  // Whole sentences with their own full stop: ColumnHelp puts the column's name and a colon before
  // them and adds nothing after.
  const char* Does;
  // No full stop at the end, as ColumnHelp adds one.
  const char* Takes;
  // A single SET word as typed in a shell, quotes included, since it lands between "karvelox SET "
  // and " --areas N".
  const char* Example;
};

// Looked up by Column, so the order of the rows is free. The ranges are plain text, tied to no
// check: a field whose limits change needs its row changed too. The board number's row holds
// dashes because EditColumn turns that column away before it asks for help.
const FieldHelp Helps[] = {
    {1 + FieldName, "The area's name as users see it in the area lists (empty: an unused area).",
     "at most 40 characters of code page 437", "name=\"Fido chatter\""},
    {1 + FieldAge, "The youngest age a user must be to enter the area (0: any age).",
     "0 to 255; +=N, -=N, >=N (at least N), <=N (at most N)", "age=18"},
    {1 + FieldReadSecurity, "The security level a user needs to read the area's messages.",
     "0 to 65535, or $hex; +=N, -=N, >=N, <=N", "read_security=20"},
    {1 + FieldWriteSecurity, "The security level a user needs to write messages in the area.",
     "0 to 65535, or $hex; +=N, -=N, >=N, <=N", "write_security=20"},
    {1 + FieldSysopSecurity,
     "The security level that makes a user the area's sysop (delete, move, read private mail).",
     "0 to 65535, or $hex; +=N, -=N, >=N, <=N", "sysop_security=100"},
    {1 + FieldDaysKill, "Messages older than this many days are purged by the message packer (0: kept).",
     "0 to 255; +=N, -=N, >=N, <=N", "days_kill=30"},
    {1 + FieldRecvKill,
     "Received messages older than this many days are purged by the packer (0: kept).",
     "0 to 255; +=N, -=N, >=N, <=N", "recv_kill=14"},
    {1 + FieldCountKill, "The packer keeps at most this many messages in the area (0: no limit).",
     "0 to 65535; +=N, -=N, >=N, <=N", "message_limit=500"},
    {1 + FieldReadFlags, "The flags a user must have (X) or must not have (O) to read the area.",
     "35 letters as shown (banks A to D of eight, X on, O null, - off), or one flag: A7=X",
     "read_flags.A7=X"},
    {1 + FieldWriteFlags, "The flags a user must have (X) or must not have (O) to write in the area.",
     "35 letters as shown, or one flag: A7=X", "write_flags.B1=-"},
    {1 + FieldSysopFlags, "The flags a user must have (X) or must not have (O) to be the area's sysop.",
     "35 letters as shown, or one flag: A7=X", "sysop_flags.D8=O"},
    {1 + FieldType, "Where the area's mail goes: kept on this board, NetMail, or EchoMail.",
     "Local, Net, Echo (or #N: the stored byte N)", "type=Echo"},
    {1 + FieldStatus, "Which messages users may write: private, public, both, none, or no replies.",
     "Pvt/Pub, Private, Public, ReadOnly, NoReply (or #N)", "status=Public"},
    {1 + FieldToggles,
     "E EchoInfo appended, C combined listing, F file attaches, A aliases, H handles, "
     "D message deletes allowed.",
     "letters ECFAHD (all set), - for none, +X adds, -X takes away", "toggles=+D-A"},
    {1 + FieldGroup, "The message group the area belongs to; users choose areas by group.",
     "0 to 65535; +=N, -=N, >=N, <=N", "group=3"},
    {ColumnAltGroups, "Three more groups the area is also found in.",
     "three numbers 0 to 65535, blanks between", "alt_groups=\"3 7 0\""},
    {ColumnAllGroups, "Whether the area is shown in every group.", "yes or no", "all_groups=yes"},
    {ColumnBoardNumber, "The board's own number of the area (listed only, never set).", "-", "-"},
};

}  // namespace

// Gives three lines for a column with a row. For the group field the second is "Takes: 0 to 65535;
// +=N, -=N, >=N, <=N." and the third ends "karvelox SET group=3 --areas N", the N left for the
// user to fill in. EditColumn builds them each time it opens the editor line, whether or not F1 is
// pressed.
std::vector<std::string> ColumnHelp(int Column) {
  // The first row with the column wins; a second one for it would never be shown.
  for (const FieldHelp& H : Helps)
    if (H.Column == Column)
      return {std::string(ListColumnName(Column)) + ": " + H.Does,
              std::string("Takes: ") + H.Takes + ".",
              std::string("The same from the command line: karvelox SET ") + H.Example +
                  " --areas N"};
  // A column without a row still gets its name: EditLine ignores F1 when the help is empty.
  return {std::string(ListColumnName(Column))};
}

// The lines are written by hand, so a key added or changed in MoveKey, CommandKey or BrowseAreas
// needs its line here as well.
const std::vector<std::string>& BrowseKeysHelp() {
  // Built on the first call and kept until the program ends, which is why a reference can be
  // returned; MoveKey copies the list into the overlay and clears only that copy. Descriptions
  // start after 28 characters, the longest key text (26) and two blanks.
  static const std::vector<std::string> Keys = {
      "Up Down PgUp PgDn Home End  move the bar",
      "Left Right                  move between the name and the columns shown",
      "Tab Shift-Tab               the next or previous set of columns",
      "Space                       tag or untag the area under the bar",
      "+  -  *                     tag every area shown, untag all, invert the tags",
      "Enter                       edit the column under the cursor (tagged areas, else the bar's)",
      "c                           copy the bar's settings to the tagged areas (SET --from)",
      "/  n                        find a name (any case, * and ? as in a glob), the next one",
      "g                           go to an area number",
      "f                           filter: --group 3 --where 'read_security<20' --name '*fido*'",
      "a                           show or hide the unused areas",
      "d                           discard the pending edits",
      "w                           write the pending edits (one SET pass)",
      "u                           undo the last change (UNDO)",
      "h                           the history; Enter on a line restores that version (UNDO N)",
      "F1                          this list; in an editor, what the field does",
      "ESC  q                      leave (asks when edits are pending)",
  };
  return Keys;
}

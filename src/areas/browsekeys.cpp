// The browser's keys: the loop over the model and the screen, the editor
// line and the questions on the status row, and the writes, each handed to
// the operation the command line runs (SET's plan and pass, UNDO, UNDO N).
#include <algorithm>

#include "areas/browse.h"
#include "console/console.h"
#include "platform/places.h"

namespace {

struct Browser {
  RunSettings& Run;
  SelectionReader ReadSelection;
  BrowseModel M;
  BrowseLayout L;
  BrowseLook Look;
  std::string LastFind;  // the name pattern of the last /, for n (code page 437)
};

struct Key {
  int Ch = 0;    // the character, 0 for an extended key
  int Scan = 0;  // an extended key's scan code
};

Key ReadBrowseKey() {
  Key K;
  K.Ch = platform::ReadKey();
  if (K.Ch == platform::KeyExtended) K.Scan = platform::ReadKey();
  return K;
}

bool IsScan(const Key& K, int Scan) { return K.Ch == platform::KeyExtended && K.Scan == Scan; }

std::string Cp437(std::string_view Utf8) { return platform::Utf8ToCp437(Utf8); }

// The screen laid out for the terminal's size (waiting, as menu mode does,
// while it is smaller than 80 x 24).
void TakeSize(Browser& B) {
  platform::WaitForTerminalSize();
  int Rows = 0, Cols = 0;
  platform::TerminalSize(Rows, Cols);
  Rows = std::clamp(Rows <= 0 ? 25 : Rows, 24, platform::ScreenRowsMax);
  Cols = std::clamp(Cols <= 0 ? 80 : Cols, 80, platform::ScreenColsMax);
  B.L = LayoutFor(Rows, Cols);
  platform::SizeScreen(B.L.Rows, B.L.Cols);
  KeepBarShown(B.M, size_t(B.L.ListRows));
}

void Draw(Browser& B) {
  KeepBarShown(B.M, size_t(B.L.ListRows));
  DrawBrowse(B.M, B.L, B.Look);
}

// A key, the screen drawn first; a resize lays the screen out again and
// is handed on, so a caller may redraw what it shows.
Key NextKey(Browser& B) {
  Draw(B);
  Key K = ReadBrowseKey();
  if (IsScan(K, platform::KeyResize)) TakeSize(B);
  return K;
}

// The warnings and reasons an operation gave, as the message row shows
// them: each without the program's name, the last first (the reason of a
// refusal comes after the warnings of its way there).
std::string HeldMessage() {
  const std::vector<std::string> Lines = platform::TakeHeldWarnings();
  std::string Said;
  for (size_t I = Lines.size(); I-- > 0;) {
    std::string Line = Lines[I];
    if (Line.starts_with("karvelox: ")) Line.erase(0, 10);
    Said += (Said.empty() ? "" : "; ") + Line;
  }
  return Said;
}

void Reload(Browser& B) {
  std::string Why;
  if (!ReadBrowseBoard(B.Run, B.M, B.Look, Why)) B.Look.Message = Why;
}

// The line editor on the status row: Prompt, then the text typed. RETURN
// takes it (true), ESC cancels (false); F1 shows Help over the list.
bool EditLine(Browser& B, const std::string& Prompt, std::string& Text,
              const std::vector<std::string>& Help = {}) {
  for (;;) {
    B.Look.Status = Prompt + Text;
    B.Look.StatusCursor = int(B.Look.Status.size()) + 1;
    const Key K = NextKey(B);
    B.Look.Overlay.clear();
    B.Look.OverlayTitle.clear();
    if (K.Ch == platform::KeyReturn || K.Ch == platform::KeyEscape) {
      B.Look.Status.clear();
      B.Look.StatusCursor = 0;
      return K.Ch == platform::KeyReturn;
    }
    if (IsScan(K, platform::KeyF1) && !Help.empty()) {
      B.Look.OverlayTitle = "Help (any key goes on editing)";
      B.Look.Overlay = Help;
      continue;
    }
    if ((K.Ch == platform::KeyBackspace || K.Ch == platform::KeyDelete) && !Text.empty())
      Text.pop_back();
    else if (K.Ch >= 32 && K.Ch != platform::KeyDelete && K.Ch <= 255 &&
             int(Prompt.size() + Text.size()) < B.L.Cols - 2)
      Text += char(K.Ch);
  }
}

// A question on the status row; the answer's letter in upper case, 0 for
// ESC. Only the letters of Answers are taken.
char Ask(Browser& B, const std::string& Question, std::string_view Answers) {
  for (;;) {
    B.Look.Status = Cp437(Question);
    B.Look.StatusCursor = int(B.Look.Status.size()) + 1;
    const Key K = NextKey(B);
    const char C = K.Ch > 0 && K.Ch < 128 ? Upper(char(K.Ch)) : 0;
    if (K.Ch == platform::KeyEscape || (C && Answers.find(C) != std::string_view::npos)) {
      B.Look.Status.clear();
      B.Look.StatusCursor = 0;
      return K.Ch == platform::KeyEscape ? 0 : C;
    }
  }
}

// An operation of the command line run under the browser, between these
// two: its lines go to the message row as they come, its reasons to the
// message afterwards.
void StartOperation(Browser& B) {
  platform::TakeHeldWarnings();
  platform::SetWindow(1, B.L.MessageRow, B.L.Cols, B.L.MessageRow);
  platform::SetTextColour(14);
  platform::SetBackground(0);
  platform::ClearWindow();
  B.Run.Refused = false;
}

std::string EndOperation(Browser& B) {
  platform::SetWindow(1, 1, B.L.Cols, B.L.Rows);
  return HeldMessage();
}

void WriteEdits(Browser& B, bool Confirmed) {
  BrowseModel& M = B.M;
  if (M.Edits.empty()) {
    B.Look.Message = "no pending edit to write";
    return;
  }
  if (!B.Look.Writable) {
    B.Look.Message = "the board cannot be written: " + B.Look.ReadOnlyWhy;
    return;
  }
  if (!Confirmed && Ask(B, "Write " + AreaCount(M.WouldChange) + "? Y/N", "YN") != 'Y') {
    B.Look.Message.clear();
    return;
  }
  SetPlan Plan;
  AreaFilter Filter;
  MakeBrowsePlan(M, Plan, Filter);
  uint16_t Changed = 0;
  StartOperation(B);
  const bool Ran = RunSetPlan(B.Run, Plan, Changed);
  const std::string Said = EndOperation(B);
  if (!Ran) {
    // Refused: another program's edit of the board, or a reason of the run.
    Reload(B);
    B.Look.Message = Said.starts_with("another program changed")
                         ? "another program changed MESSAGES.RA: read again; the edits are kept, "
                           "shown over its values: look, then w"
                         : (Said.empty() ? std::string("nothing was written") : Said);
    return;
  }
  const uint32_t Held = M.Touched - M.WouldChange;
  DiscardEdits(M);
  Reload(B);
  B.Look.Message = AreaCount(Changed) + " changed, " + std::to_string(Held) +
                   " already held the values" + (Said.empty() ? "" : "; " + Said);
}

void EditColumn(Browser& B) {
  const std::vector<int>& Set = BrowseColumnSets(B.M.BoardNumbers)[B.M.Set].Columns;
  const int Column = B.M.OnName ? ColumnArea + 1 + FieldName : Set[std::min(B.M.Cursor, Set.size() - 1)];
  if (Column == ColumnBoardNumber) {
    B.Look.Message = "board_number is listed only, never set";
    return;
  }
  const std::vector<int> Targets = EditTargets(B.M);
  if (Targets.empty()) {
    B.Look.Message = "no area is shown";
    return;
  }
  const std::string Over = Targets.size() == 1 ? "area " + std::to_string(Targets[0])
                                               : AreaCount(Targets.size());
  const std::string Prompt = Cp437(std::string(ListColumnName(Column)) + " of " + Over + " [" +
                                   ValuesHeld(B.M, Targets, Column) + "]: ");
  std::string Text;
  B.Look.Message = "F1 explains the field; ESC cancels";
  while (EditLine(B, Prompt, Text, ColumnHelp(Column))) {
    std::string Why;
    if (AddEdit(B.M, EditWord(Column, Text), Targets, Why)) {
      B.Look.Message = "pending: " + EditWord(Column, Text) + " over " + Over + "; w writes";
      return;
    }
    B.Look.Message = Why;
  }
  B.Look.Message.clear();
}

void CopySettingsToTagged(Browser& B) {
  const int From = BarArea(B.M);
  std::vector<int> Targets;
  for (int N : EditTargets(B.M))
    if (N != From && B.M.TagCount > 0) Targets.push_back(N);
  if (Targets.empty()) {
    B.Look.Message = "tag the areas to copy the settings of the bar's area to";
    return;
  }
  std::string Why;
  B.Look.Message = AddCopyEdit(B.M, From, Targets, Why)
                       ? "pending: --from " + std::to_string(From) + " over " +
                             AreaCount(Targets.size()) + "; w writes"
                       : Why;
}

void Filter(Browser& B) {
  std::string Text = Cp437(B.M.FilterText);
  while (EditLine(B, "Filter (selection flags, empty for none): ", Text)) {
    std::vector<std::string> Words;
    std::vector<SelectionWord> Selection;
    bool AltGroups = false;
    std::string Why;
    if (!SplitTypedWords(Text, Words)) {
      B.Look.Message = "a quote is left open";
      continue;
    }
    if (B.ReadSelection(Words, Selection, AltGroups, Why) &&
        SetBrowseFilter(B.M, Selection, AltGroups, platform::Cp437ToUtf8Text(Text), Why)) {
      B.Look.Message.clear();
      return;
    }
    B.Look.Message = Why;
  }
}

// /: a name to find from the bar on; n: the same name again.
void Find(Browser& B, bool Again) {
  std::string Text = Again ? B.LastFind : std::string();
  if (!Again && (!EditLine(B, "Find name: ", Text) || Text.empty())) return;
  if (Text.empty()) {
    B.Look.Message = "/ first: no name to find again";
    return;
  }
  B.LastFind = Text;
  B.Look.Message = FindName(B.M, Text) ? "" : "no name shown matches " + platform::Cp437ToUtf8Text(Text);
}

void GoTo(Browser& B) {
  std::string Text;
  if (!EditLine(B, "Go to area: ", Text) || Text.empty()) return;
  int ErrorPos = 0;
  const int32_t N = TextToNumber(MakeText(Text), ErrorPos);
  if (ErrorPos != 0 || N < 1) {
    B.Look.Message = "an area number, not " + platform::Cp437ToUtf8Text(Text);
    return;
  }
  const bool Exact = MoveBarTo(B.M, N) && BarArea(B.M) == N;
  B.Look.Message = Exact ? "" : "area " + std::to_string(N) + " is not shown";
}

void Undo(Browser& B) {
  std::string Last;
  platform::BoardFiles F;
  if (platform::OpenBoard(B.Run.RaPath, false, false, F) == platform::OpenResult::Opened) {
    Last = LastLoggedChange(F, B.Run.Env.Log);
    platform::CloseBoard(F);
  }
  const std::string What = Last.empty() ? "the last change (messages.old)" : Last;
  if (Ask(B, "Take back " + What + "? Y/N", "YN") != 'Y') return;
  StartOperation(B);
  UndoLastChange(B.Run);
  const std::string Said = EndOperation(B);
  const bool Refused = B.Run.Refused;
  Reload(B);
  B.Look.Message = Refused ? (Said.empty() ? "UNDO was refused" : Said)
                           : "taken back: " + What + (Said.empty() ? "" : "; " + Said);
}

void History(Browser& B) {
  std::vector<std::string> Lines;
  std::string Why;
  if (ReadHistoryLines(B.Run, Lines, Why) != HistoryRead::Read) {
    B.Look.Message = Why;
    return;
  }
  if (Lines.empty()) {
    B.Look.Message = "no versions kept in karvelox.history";
    return;
  }
  for (std::string& L : Lines) L = platform::Cp437ToUtf8Text(L);
  size_t Bar = 0;
  Key K;
  do {
    B.Look.OverlayTitle = "History: Enter restores the board as it was before that change; ESC back";
    B.Look.Overlay = Lines;
    B.Look.OverlayBar = Bar;
    K = NextKey(B);
    if (IsScan(K, platform::KeyUp) && Bar > 0) --Bar;
    if (IsScan(K, platform::KeyDown) && Bar + 1 < Lines.size()) ++Bar;
  } while (K.Ch != platform::KeyEscape && K.Ch != platform::KeyReturn);
  const std::string Number = std::to_string(Bar + 1);
  const bool Restore = K.Ch == platform::KeyReturn &&
                       Ask(B, "Put back version " + Number + ", the board before that change? Y/N",
                           "YN") == 'Y';
  B.Look.Overlay.clear();
  B.Look.OverlayTitle.clear();
  B.Look.OverlayBar = size_t(-1);
  if (!Restore) return;
  StartOperation(B);
  UndoVersion(B.Run, MakeText(Number));
  const std::string Said = EndOperation(B);
  const bool Refused = B.Run.Refused;
  Reload(B);
  B.Look.Message = Refused ? (Said.empty() ? "UNDO " + Number + " was refused" : Said)
                           : "version " + Number + " put back" + (Said.empty() ? "" : "; " + Said);
}

// ESC or q: true to leave; with pending edits, after writing or
// discarding them.
bool Leave(Browser& B) {
  if (B.M.Edits.empty()) return true;
  const size_t N = B.M.Edits.size();
  const char A = Ask(B, std::to_string(N) + (N == 1 ? " edit" : " edits") +
                            " pending. W write, D discard, S stay", "WDS");
  if (A == 'W') WriteEdits(B, true);
  if (A == 'D') DiscardEdits(B.M);
  return B.M.Edits.empty();
}

void SwitchColumnSet(BrowseModel& M, size_t By) {
  const size_t Sets = BrowseColumnSets(M.BoardNumbers).size();
  M.Set = (M.Set + By) % Sets;
  M.Cursor = 0;
  M.OnName = false;
}

// An extended key: the bar, the cursor, the column sets, the keys' help.
void MoveKey(Browser& B, int Scan) {
  BrowseModel& M = B.M;
  const size_t Height = size_t(B.L.ListRows), Page = size_t(std::max(1, B.L.ListRows - 1));
  const size_t InSet = BrowseColumnSets(M.BoardNumbers)[M.Set].Columns.size();
  switch (Scan) {
    case platform::KeyUp: MoveBar(M, -1, Height); break;
    case platform::KeyDown: MoveBar(M, 1, Height); break;
    case platform::KeyPageUp: MoveBar(M, -long(Page), Height); break;
    case platform::KeyPageDown: MoveBar(M, long(Page), Height); break;
    case platform::KeyHome: MoveBar(M, -long(M.Shown.size()), Height); break;
    case platform::KeyEnd: MoveBar(M, long(M.Shown.size()), Height); break;
    case platform::KeyLeft:
      if (M.Cursor > 0) --M.Cursor;
      else M.OnName = true;
      break;
    case platform::KeyRight:
      if (M.OnName) M.OnName = false;
      else if (M.Cursor + 1 < InSet) ++M.Cursor;
      break;
    case platform::KeyShiftTab: SwitchColumnSet(M, BrowseColumnSets(M.BoardNumbers).size() - 1); break;
    case platform::KeyF1:
      B.Look.OverlayTitle = "Keys (any key goes back)";
      B.Look.Overlay = BrowseKeysHelp();
      NextKey(B);
      B.Look.Overlay.clear();
      B.Look.OverlayTitle.clear();
      break;
    default: break;
  }
}

// A key of a character: tags, the editors, the prompts and the writes.
void CommandKey(Browser& B, int Ch) {
  BrowseModel& M = B.M;
  switch (Ch) {
    case '\t': SwitchColumnSet(M, 1); break;
    case ' ': ToggleTag(M); MoveBar(M, 1, size_t(B.L.ListRows)); break;
    case '+': TagAllShown(M); break;
    case '-': UntagAll(M); break;
    case '*': InvertTags(M); break;
    case platform::KeyReturn: EditColumn(B); break;
    case 'c': case 'C': CopySettingsToTagged(B); break;
    case '/': Find(B, false); break;
    case 'n': case 'N': Find(B, true); break;
    case 'g': case 'G': GoTo(B); break;
    case 'f': case 'F': Filter(B); break;
    case 'a': case 'A': M.ShowUnused = !M.ShowUnused; RefreshShown(M); break;
    case 'd': case 'D':
      if (!M.Edits.empty() && Ask(B, "Discard " + PendingLine(M) + "? Y/N", "YN") == 'Y') {
        DiscardEdits(M);
        B.Look.Message = "the pending edits were discarded";
      }
      break;
    case 'w': case 'W': WriteEdits(B, false); break;
    case 'u': case 'U': Undo(B); break;
    case 'h': case 'H': History(B); break;
    default: break;
  }
}

}  // namespace

bool ReadBrowseBoard(const RunSettings& Run, BrowseModel& M, BrowseLook& Look, std::string& Why) {
  platform::BoardFiles F;
  Look.Writable = true;
  Look.ReadOnlyWhy.clear();
  if (platform::OpenBoard(Run.RaPath, true, false, F) != platform::OpenResult::Opened) {
    const std::string WriteWhy = F.Why;
    F = platform::BoardFiles{};
    if (platform::OpenBoard(Run.RaPath, false, false, F) != platform::OpenResult::Opened) {
      Why = BoardReason(F, Run);
      return false;
    }
    Look.Writable = false;
    Look.ReadOnlyWhy = WriteWhy;
  } else if (platform::CheckReplaceable(F) != platform::ErrNone) {
    Look.Writable = false;
    Look.ReadOnlyWhy = F.Why;
  }
  Look.Dir = F.Dir;
  std::vector<AreaRecord> Board;
  RecordStream S;
  OpenStream(S, F, TornRecord::Stop);
  int E = platform::ErrNone;
  while (NextBlock(S, E)) Board.insert(Board.end(), S.Block.begin(), S.Block.begin() + std::ptrdiff_t(S.Count));
  if (E == platform::ErrShortRead) platform::RunErrorStop(E, platform::PlaceShortRecord);
  if (E != platform::ErrNone) platform::RunErrorStop(E, platform::PlaceReadRecord);
  const platform::ContentDigest Digest = F.AreaDigest;
  platform::CloseBoard(F);
  LoadBrowseBoard(M, std::move(Board), Digest);
  return true;
}

void BrowseAreas(RunSettings& Run, SelectionReader ReadSelection) {
  Browser B{Run, ReadSelection, {}, {}, {}, {}};
  std::string Why;
  if (!MakeAreaFilter(Run.Selections, Run.AltGroups, B.M.Filter, Why)) {
    platform::Reason(Why);
    Run.Refused = true;
    return;
  }
  for (const SelectionWord& W : Run.Selections)
    B.M.FilterText += (B.M.FilterText.empty() ? "" : " ") + W.Flag +
                      (W.Value.empty() ? "" : " " + platform::Cp437ToUtf8Text(W.Value));
  if (!ReadBrowseBoard(Run, B.M, B.Look, Why)) {
    WriteFailureLine(Run, Why);
    return;
  }
  if (!B.Look.Writable) B.Look.Message = "read only: " + B.Look.ReadOnlyWhy;
  platform::SetBrowseKeys(true);
  TakeSize(B);
  for (;;) {
    const Key K = NextKey(B);
    if (K.Ch == platform::KeyExtended) {
      MoveKey(B, K.Scan);
      continue;
    }
    B.Look.Message.clear();
    if ((K.Ch == 'q' || K.Ch == 'Q' || K.Ch == platform::KeyEscape) && Leave(B)) break;
    CommandKey(B, K.Ch);
  }
  // The browser ends in order, whatever a write said on its screen; the
  // terminal is left cleared for the shell.
  Run.Refused = false;
  platform::SetBrowseKeys(false);
  platform::ResetScreen();
}

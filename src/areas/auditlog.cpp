// The audit log: one block per completed change, appended to karvelox.log
// beside MESSAGES.RA (or the run's KARVELOX_LOG) in bounded chunks. A log that cannot
// be written is one warning; it never fails or blocks the edit.
#include <charconv>
#include <cstring>

#include "areas/areas.h"
#include "platform/platform.h"

namespace {

constexpr size_t ChunkMax = 16 * 1024;

void Flush(AuditLog& L) {
  if (L.Fd < 0 || L.Used == 0) return;
  if (!L.Failed &&
      platform::AppendFileText(L.Fd, std::string_view(L.Chunk.data(), L.Used)) != platform::ErrNone) {
    L.Failed = true;
    platform::Warn("karvelox: warning: cannot write the audit log " + L.Path + ": " +
                   platform::LastStreamError());
  }
  L.Used = 0;
}

// Room for Bytes more at the end of the chunk (written out first when it
// would not fit); where they go.
char* Room(AuditLog& L, size_t Bytes) {
  if (L.Chunk.empty()) L.Chunk.resize(ChunkMax);
  if (L.Used + Bytes > ChunkMax) Flush(L);
  return L.Chunk.data() + L.Used;
}


// The value texts as the operation settled them, without a keyword's backslash.
std::string ValueWords(const ChangeStep& Change) {
  std::string Words;
  for (const Text* T : {&Change.LogValue, &Change.LogSecondValue}) {
    std::string_view V = View(*T);
    if (!V.empty() && V.back() == '\\') V.remove_suffix(1);
    if (!V.empty()) Words += " " + platform::Cp437ToUtf8Text(V);
  }
  return Words;
}

}  // namespace

bool OpenAuditLog(AuditLog& L, const platform::BoardFiles& B, const std::string& Setting) {
  L = AuditLog{};
  if (Setting == "off") return false;
  std::string Why;
  if (platform::OpenBoardLog(B, Setting, L.Fd, L.Path, Why) != platform::ErrNone) {
    platform::Warn("karvelox: warning: cannot write the audit log " + L.Path + ": " + Why);
    L.Fd = -1;
    return false;
  }
  return true;
}

void AuditLine(AuditLog& L, std::string_view Line) {
  if (L.Fd < 0) return;
  // Written out before it would grow past its size: memory stays flat.
  if (Line.size() + 1 > ChunkMax) {
    Flush(L);
    if (!L.Failed && platform::AppendFileText(L.Fd, Line) != platform::ErrNone) L.Failed = true;
    Line = {};
  }
  char* P = Room(L, Line.size() + 1);
  std::memcpy(P, Line.data(), Line.size());
  P[Line.size()] = '\n';
  L.Used += Line.size() + 1;
}

void CloseAuditLog(AuditLog& L) {
  if (L.Fd < 0) return;
  Flush(L);
  if (platform::CloseAppendFile(L.Fd) != platform::ErrNone && !L.Failed)
    platform::Warn("karvelox: warning: cannot write the audit log " + L.Path + ": " +
                   platform::LastStreamError());
}

std::string AuditHeader(std::string_view Keyword, std::string_view Parameters, unsigned Count,
                        std::string_view Time) {
  // Outside text stays on the header's line: a newline in a file name
  // cannot start a block of its own.
  return (Time.empty() ? platform::UtcTimestamp() : std::string(Time)) + " UTC user=" +
         platform::EscapeControls(platform::UserName()) + " " + std::string(Keyword) +
         (Parameters.empty() ? "" : " ") + platform::EscapeControls(Parameters) +
         " count=" + std::to_string(Count);
}

bool StartAuditDraft(AuditDraft& D, const platform::BoardFiles& B, const std::string& LogSetting) {
  D = AuditDraft{};
  if (LogSetting == "off") return false;
  D.LogSetting = LogSetting;
  D.Lines.Path = "(a scratch file in " + B.Dir + ")";
  D.Board = &B;
  D.On = true;
  return true;
}

namespace {

// Room for Bytes more in the draft's chunk. A draft that outgrows it goes
// on in a scratch file, made then: a small board's block never leaves
// memory. nullptr when no scratch file can be made (one warning; the log
// is given up, the edit stands).
char* DraftRoom(AuditDraft& D, size_t Bytes) {
  if (D.Lines.Fd < 0 && D.Lines.Used + Bytes > ChunkMax) {
    if (platform::OpenScratchFile(*D.Board, D.Lines.Fd) != platform::ErrNone) {
      platform::Warn("karvelox: warning: cannot write the audit log: no scratch file in " +
                     D.Board->Dir + ": " + platform::LastStreamError());
      D.Lines.Fd = -1;
      D.On = false;
      return nullptr;
    }
  }
  return Room(D.Lines, Bytes);
}

}  // namespace

void DraftAreaLine(AuditDraft& D, int Area, const AreaRecord& Old, const AreaRecord& New,
                   const ChangeStep& Change) {
  if (!D.On || !Change.Show) return;
  const bool Number = Change.NumberOffset >= 0;  // shown here, without a call
  if (!Number) {
    Change.Show(Old, Change, D.Before);
    Change.Show(New, Change, D.After);
  }
  // Built in place at the end of the chunk: a pass drafts a line for every
  // area it lists. A name is at most 40 characters of at most 3 bytes in
  // UTF-8.
  constexpr size_t LineMax = 2 + 10 + 1 + 3 * NameMax + 2 + sizeof D.Before.Chars + 4 +
                             sizeof D.After.Chars + 1;
  char* const Start = DraftRoom(D, LineMax);
  if (!Start) return;
  char* P = Start;
  *P++ = ' ';
  *P++ = ' ';
  P = PutDecimal(P, unsigned(Area));
  *P++ = ' ';
  P = platform::PutCp437AsUtf8(P, ShownAreaName(New));
  *P++ = ':';
  *P++ = ' ';
  auto Value = [&](const AreaRecord& R, const ShownValue& Shown) {
    if (!Number) {
      std::memcpy(P, Shown.Chars, Shown.Len);
      P += Shown.Len;
    } else {
      const int O = Change.NumberOffset;
      P = PutDecimal(P, Change.NumberWide ? GetU16(R, O) : R.Bytes[O]);
    }
  };
  Value(Old, D.Before);
  std::memcpy(P, " -> ", 4);
  P += 4;
  Value(New, D.After);
  *P++ = '\n';
  D.Lines.Used += size_t(P - Start);
}

void DraftLine(AuditDraft& D, std::string_view Cp437) {
  if (!D.On) return;
  // Converted in place at the end of the chunk, at most 3 bytes a
  // character. A line is far shorter than the chunk (every field of a SET
  // line changed is under 2000 characters); a longer one goes in parts.
  constexpr size_t Part = (ChunkMax - 1) / 3;
  while (Cp437.size() > Part) {
    char* const P = DraftRoom(D, 3 * Part);
    if (!P) return;
    D.Lines.Used += size_t(platform::PutCp437AsUtf8(P, Cp437.substr(0, Part)) - P);
    Cp437.remove_prefix(Part);
  }
  char* const Start = DraftRoom(D, 3 * Cp437.size() + 1);
  if (!Start) return;
  char* P = platform::PutCp437AsUtf8(Start, Cp437);
  *P++ = '\n';
  D.Lines.Used += size_t(P - Start);
}

void WriteAuditDraft(AuditDraft& D, const platform::BoardFiles& B, const Selection& Sel,
                     const ChangeStep& Change, unsigned Count, bool Written, AuditLog& L) {
  L = AuditLog{};
  if (!D.On) return;
  if (!Written) DraftLine(D, "  nothing written: every selected area already held the value");
  if (D.NoVersion) DraftLine(D, NoVersionLine);
  if (D.ChangedMeanwhile) DraftLine(D, "  " + std::string(ChangedMeanwhileText));
  if (D.On && D.Lines.Fd >= 0) Flush(D.Lines);  // the rest of an overflowed draft
  if (D.On && !D.Lines.Failed && OpenAuditLog(L, B, D.LogSetting)) {
    const std::string Parameters =
        Change.Plan ? (Change.Plan->SelectionWords + Change.Plan->LogWords).substr(1)
                    : std::to_string(Sel.FirstArea) + " " + std::to_string(Sel.LastArea) + " " +
                          std::to_string(Sel.GroupNumber) + ValueWords(Change);
    AuditLine(L, AuditHeader(Change.Keyword ? Change.Keyword : "", Parameters, Count, D.Time));
    Flush(L);
    const int E = D.Lines.Fd >= 0
                      ? platform::AppendWholeFile(D.Lines.Fd, L.Fd)
                      : platform::AppendFileText(L.Fd, std::string_view(D.Lines.Chunk.data(),
                                                                         D.Lines.Used));
    if (!L.Failed && E != platform::ErrNone) {
      L.Failed = true;
      platform::Warn("karvelox: warning: cannot write the audit log " + L.Path + ": " +
                     platform::LastStreamError());
    }
    platform::StartAppendWriteOut(L.Fd);  // the disk writes while the scratch file goes
  }
  platform::CloseReadFile(D.Lines.Fd);  // the scratch file goes with its descriptor
  D.On = false;
}

// The audit log: one block per completed change, appended to karvelox.log
// beside MESSAGES.RA (or KARVELOX_LOG) in bounded chunks. A log that cannot
// be written is one warning; it never fails or blocks the edit.
#include "areas/areas.h"
#include "platform/platform.h"

namespace {

constexpr size_t ChunkMax = 16 * 1024;

void Flush(AuditLog& L) {
  if (L.Fd < 0 || L.Chunk.empty()) return;
  if (!L.Failed && platform::AppendFileText(L.Fd, L.Chunk) != platform::ErrNone) {
    L.Failed = true;
    platform::Warn("karvelox: warning: cannot write the audit log " + L.Path + ": " +
                   platform::LastStreamError());
  }
  L.Chunk.clear();
}

// The value texts as the operation settled them, without a keyword's backslash.
std::string ValueWords() {
  std::string Words;
  for (const Text* T : {&Params.ValueText, &Params.SecondValueText}) {
    std::string_view V = View(*T);
    if (!V.empty() && V.back() == '\\') V.remove_suffix(1);
    if (!V.empty()) Words += " " + platform::Cp437ToUtf8Text(V);
  }
  return Words;
}

}  // namespace

bool OpenAuditLog(AuditLog& L, const platform::BoardFiles& B) {
  L = AuditLog{};
  std::string Setting = platform::GetEnv("KARVELOX_LOG");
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
  if (L.Chunk.size() + Line.size() + 1 > ChunkMax) Flush(L);
  if (L.Chunk.capacity() < ChunkMax) L.Chunk.reserve(ChunkMax);
  L.Chunk.append(Line);
  L.Chunk += '\n';
}

void CloseAuditLog(AuditLog& L) {
  if (L.Fd < 0) return;
  Flush(L);
  if (platform::CloseAppendFile(L.Fd) != platform::ErrNone && !L.Failed)
    platform::Warn("karvelox: warning: cannot write the audit log " + L.Path + ": " +
                   platform::LastStreamError());
}

std::string AuditHeader(std::string_view Keyword, std::string_view Parameters, unsigned Count) {
  return platform::UtcTimestamp() + " UTC user=" + platform::UserName() + " " +
         std::string(Keyword) + (Parameters.empty() ? "" : " ") + std::string(Parameters) +
         " count=" + std::to_string(Count);
}

void LogCompletedChange(const platform::BoardFiles& B, int16_t FirstArea, int16_t LastArea,
                        int16_t GroupNumber, bool AltGroups, const ChangeStep& Change,
                        uint16_t ChangedCount, bool Written) {
  AuditLog L;
  if (!OpenAuditLog(L, B)) return;
  const std::string Parameters = std::to_string(FirstArea) + " " + std::to_string(LastArea) +
                                 " " + std::to_string(GroupNumber) + ValueWords();
  AuditLine(L, AuditHeader(KeywordOf(Params.OptionCode), Parameters, ChangedCount));
  // The old values come from messages.old (MESSAGES.RA when nothing was
  // written), read again in blocks, so the log needs no memory that grows
  // with the board; the new ones are the change applied to them, as the
  // pass did under the same lock.
  int OldFd = -1;
  const platform::BoardFile Source = Written ? platform::BoardFile::Backup : platform::BoardFile::Area;
  if (Change.Show && platform::OpenBoardFile(B, Source, OldFd) == platform::ErrNone) {
    size_t Records = 0;
    AreaRecord* const Old = PassBlock(Records);  // the pass is over: its block is free
    const size_t BlockBytes = Records * sizeof(AreaRecord);
    int Number = 1;
    std::string Line, Before, After;
    for (;;) {
      size_t Got = 0;
      if (platform::ReadFileBlock(OldFd, reinterpret_cast<uint8_t*>(Old), BlockBytes, Got)) break;
      const size_t Whole = Got / sizeof(AreaRecord);
      for (size_t I = 0; I < Whole; ++I, ++Number) {
        if (!AreaSelected(Number, Old[I], FirstArea, LastArea, GroupNumber, AltGroups)) continue;
        AreaRecord New = Old[I];
        Change.Apply(New, Change);
        Change.Show(Old[I], Change, Before);
        Change.Show(New, Change, After);
        std::string_view Name = AreaNameView(New);
        Line.assign("  ").append(std::to_string(Number)).append(" ");
        platform::AppendCp437AsUtf8(Line, Name.empty() ? "[Unused]" : Name);
        Line.append(": ").append(Before).append(" -> ").append(After);
        AuditLine(L, Line);
      }
      if (Got < BlockBytes) break;
    }
  }
  platform::CloseReadFile(OldFd);
  if (!Written) AuditLine(L, "  nothing written: every selected area already held the value");
  CloseAuditLog(L);
}

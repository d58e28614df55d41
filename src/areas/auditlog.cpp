// The audit log: one block per completed change, appended to karvelox.log
// beside MESSAGES.RA (or KARVELOX_LOG) in bounded chunks. A log that cannot
// be written is one warning; it never fails or blocks the edit.
#include "areas/areas.h"
#include "platform/platform.h"

namespace {

constexpr size_t ChunkMax = 64 * 1024;
constexpr int BlockRecords = 256;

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

bool OpenAuditLog(AuditLog& L, const std::string& BoardDir) {
  L = AuditLog{};
  std::string Setting = platform::GetEnv("KARVELOX_LOG");
  if (Setting == "off") return false;
  L.Path = Setting.empty() ? BoardDir + "/karvelox.log" : Setting;
  if (platform::OpenAppendFile(L.Path, L.Fd) != platform::ErrNone) {
    platform::Warn("karvelox: warning: cannot write the audit log " + L.Path + ": " +
                   platform::LastStreamError());
    L.Fd = -1;
    return false;
  }
  return true;
}

void AuditLine(AuditLog& L, std::string_view Line) {
  if (L.Fd < 0) return;
  L.Chunk.append(Line);
  L.Chunk += '\n';
  if (L.Chunk.size() >= ChunkMax) Flush(L);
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
                        int16_t GroupNumber, const ChangeStep& Change, uint16_t ChangedCount) {
  AuditLog L;
  if (!OpenAuditLog(L, B.Dir)) return;
  const std::string Parameters = std::to_string(FirstArea) + " " + std::to_string(LastArea) +
                                 " " + std::to_string(GroupNumber) + ValueWords();
  AuditLine(L, AuditHeader(KeywordOf(Params.OptionCode), Parameters, ChangedCount));
  // The old and new values come from the two files now in place, read side
  // by side, so the log needs no memory that grows with the board.
  int OldFd = -1, NewFd = -1;
  if (Change.Show && platform::OpenForReading(B.BackupPath, OldFd) == platform::ErrNone &&
      platform::OpenForReading(B.AreaPath, NewFd) == platform::ErrNone) {
    static AreaRecord Old[BlockRecords], New[BlockRecords];
    int Number = 1;
    for (;;) {
      size_t GotOld = 0, GotNew = 0;
      if (platform::ReadFileBlock(OldFd, Old[0].Bytes, sizeof Old, GotOld) ||
          platform::ReadFileBlock(NewFd, New[0].Bytes, sizeof New, GotNew))
        break;
      const size_t Whole = std::min(GotOld, GotNew) / sizeof(AreaRecord);
      std::string Before, After;
      for (size_t I = 0; I < Whole; ++I, ++Number) {
        if (!AreaSelected(Number, Old[I], FirstArea, LastArea, GroupNumber)) continue;
        Change.Show(Old[I], Change, Before);
        Change.Show(New[I], Change, After);
        std::string Name = AreaName(New[I]);
        AuditLine(L, "  " + std::to_string(Number) + " " +
                         platform::Cp437ToUtf8Text(Name.empty() ? "[Unused]" : Name) + ": " +
                         Before + " -> " + After);
      }
      if (GotOld < sizeof Old || GotNew < sizeof New) break;
    }
  }
  platform::CloseReadFile(OldFd);
  platform::CloseReadFile(NewFd);
  CloseAuditLog(L);
}

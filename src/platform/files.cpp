// Board file services: to be written.
#include "platform/platform.h"

namespace platform {

int FailCountdown = 0;
int FailErrno = 0;

OpenResult OpenBoard(const std::string&, bool, bool, BoardFiles&) { return OpenResult::NotFound; }
int CreateTempFile(BoardFiles&) { return ErrGeneralFailure; }
int ReadAreaBlock(BoardFiles&, uint8_t*, size_t, size_t& Got) { Got = 0; return ErrGeneralFailure; }
int WriteTempBlock(BoardFiles&, const uint8_t*, size_t) { return ErrGeneralFailure; }
int ReplaceBoardFiles(BoardFiles&, int& Step) { Step = 1; return ErrGeneralFailure; }
void CloseBoard(BoardFiles&) {}
std::string GetEnv(const char* Name);
std::string UserName() { return GetEnv("USER"); }

}  // namespace platform

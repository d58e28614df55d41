// The board's look carried onto the file that replaces it, as the POSIX
// build keeps mode and owner: the hidden and system attributes the sysop
// gave it, and the permissions set on the file itself (its explicit DACL).
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/windows/windows.h"

namespace platform {

namespace {

// Whether the DACL says more than the folder passes down: it is protected
// from inheritance or holds an entry of its own. A DACL of inherited
// entries only is what the new file in the same folder gets anyway.
bool HasOwnEntries(PSECURITY_DESCRIPTOR Sd, PACL Dacl) {
  SECURITY_DESCRIPTOR_CONTROL Control = 0;
  DWORD Revision = 0;
  if (GetSecurityDescriptorControl(Sd, &Control, &Revision) && (Control & SE_DACL_PROTECTED))
    return true;
  for (DWORD I = 0; I < Dacl->AceCount; ++I) {
    void* Ace = nullptr;
    if (GetAce(Dacl, I, &Ace) && !(static_cast<ACE_HEADER*>(Ace)->AceFlags & INHERITED_ACE))
      return true;
  }
  return false;
}

// A file system that keeps no permissions (FAT, some shares).
bool NoSecurity(DWORD E) {
  return E == ERROR_NOT_SUPPORTED || E == ERROR_INVALID_FUNCTION || E == ERROR_CALL_NOT_IMPLEMENTED;
}

// The DACL of From set on To (protected as it was); ErrNone when there is
// nothing of its own to carry.
int CarryDacl(HANDLE From, HANDLE To) {
  PACL Dacl = nullptr;
  PSECURITY_DESCRIPTOR Sd = nullptr;
  DWORD E = GetSecurityInfo(From, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &Dacl, nullptr, &Sd);
  if (E != ERROR_SUCCESS) return NoSecurity(E) ? ErrNone : ErrorFromWin32(E);
  // No DACL at all grants everyone everything: the new file keeps what its
  // folder gives rather than open itself that wide.
  if (!Dacl || !HasOwnEntries(Sd, Dacl)) {
    LocalFree(Sd);
    return ErrNone;
  }
  SECURITY_DESCRIPTOR_CONTROL Control = 0;
  DWORD Revision = 0;
  GetSecurityDescriptorControl(Sd, &Control, &Revision);
  const SECURITY_INFORMATION What =
      DACL_SECURITY_INFORMATION | ((Control & SE_DACL_PROTECTED)
                                       ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
  E = SetSecurityInfo(To, SE_FILE_OBJECT, What, nullptr, nullptr, Dacl, nullptr);
  if (E == ERROR_ACCESS_DENIED) {
    // A handle opened without WRITE_DAC: one for it to the same file.
    const HANDLE Dac = ReOpenFile(To, WRITE_DAC | READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (Dac != INVALID_HANDLE_VALUE) {
      E = SetSecurityInfo(Dac, SE_FILE_OBJECT, What, nullptr, nullptr, Dacl, nullptr);
      CloseHandle(Dac);
    }
  }
  LocalFree(Sd);
  if (E != ERROR_SUCCESS) return NoSecurity(E) ? ErrNone : ErrorFromWin32(E);
  return ErrNone;
}

// The owner SIDs met so far, as text; an owner's number is its place here.
std::vector<std::string> OwnerSids;

int64_t NumberOfSid(PSID Sid) {
  LPWSTR Text = nullptr;
  if (!Sid || !ConvertSidToStringSidW(Sid, &Text)) return -1;
  const std::string S = Narrow(Text);
  LocalFree(Text);
  for (size_t I = 0; I < OwnerSids.size(); ++I)
    if (OwnerSids[I] == S) return int64_t(I);
  OwnerSids.push_back(S);
  return int64_t(OwnerSids.size() - 1);
}

}  // namespace

int64_t OwnerOfHandle(HANDLE H) {
  PSID Owner = nullptr;
  PSECURITY_DESCRIPTOR Sd = nullptr;
  if (GetSecurityInfo(H, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &Owner, nullptr, nullptr,
                      nullptr, &Sd) != ERROR_SUCCESS)
    return -1;
  const int64_t N = NumberOfSid(Owner);
  LocalFree(Sd);
  return N;
}

int64_t RunnerOwner() {
  static int64_t Runner = -2;
  if (Runner != -2) return Runner;
  Runner = -1;
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Token)) return Runner;
  alignas(TOKEN_USER) unsigned char Buf[256];
  DWORD Len = 0;
  if (GetTokenInformation(Token, TokenUser, Buf, sizeof Buf, &Len))
    Runner = NumberOfSid(reinterpret_cast<TOKEN_USER*>(Buf)->User.Sid);
  CloseHandle(Token);
  return Runner;
}

std::string OwnerAccount(int64_t Owner) {
  if (Owner < 0 || size_t(Owner) >= OwnerSids.size()) return "another user";
  const std::string& Text = OwnerSids[size_t(Owner)];
  PSID Sid = nullptr;
  if (!ConvertStringSidToSidW(Widen(Text).c_str(), &Sid)) return Text;
  wchar_t Name[256], Domain[256];
  DWORD NameLen = 256, DomainLen = 256;
  SID_NAME_USE Use;
  const bool Named = LookupAccountSidW(nullptr, Sid, Name, &NameLen, Domain, &DomainLen, &Use);
  LocalFree(Sid);
  if (!Named) return Text;
  return DomainLen ? Narrow(Domain) + "\\" + Narrow(Name) : Narrow(Name);
}

int CarryFileLook(const std::string& FromPath, HANDLE To) {
  const HANDLE From = OpenPath(FromPath, READ_CONTROL | FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, FILE_SHARE_DELETE);
  if (From == INVALID_HANDLE_VALUE) return ErrorFromWin32(GetLastError());
  FILE_BASIC_INFO Was{}, Now{};
  int E = ErrNone;
  if (!GetFileInformationByHandleEx(From, FileBasicInfo, &Was, sizeof Was) ||
      !GetFileInformationByHandleEx(To, FileBasicInfo, &Now, sizeof Now))
    E = ErrorFromWin32(GetLastError());
  if (!E) {
    // Hidden and system as the board has them; archive set, as Windows sets
    // it on every change, so a backup program takes the new board; never
    // read-only (the run must still rename it, and the board was writable).
    constexpr DWORD Carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD Kept = Now.FileAttributes & ~(Carried | FILE_ATTRIBUTE_READONLY |
                                              FILE_ATTRIBUTE_NORMAL);
    FILE_BASIC_INFO Set{};  // times left as they are (zero)
    Set.FileAttributes = Kept | (Was.FileAttributes & Carried) | FILE_ATTRIBUTE_ARCHIVE;
    if (FaultNow() || !SetFileInformationByHandle(To, FileBasicInfo, &Set, sizeof Set))
      E = ErrorFromWin32(GetLastError());
  }
  if (!E) E = CarryDacl(From, To);
  CloseHandle(From);
  return E;
}

}  // namespace platform

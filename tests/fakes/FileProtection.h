#pragma once
// Who may read a file, as the system keeps it: on Windows the file's DACL (under Wine, which
// keeps no security descriptor of its own, the DACL maps to the owner's and the others'
// permission bits and back), natively the permission bits. Restricted means: the file's owner
// (and on Windows SYSTEM and the administrators) and nobody else.
#include <filesystem>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#endif

namespace tamok_test {

#ifdef _WIN32

inline std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) throw std::runtime_error("OpenProcessToken");
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buf(size, '\0');
  const BOOL ok = GetTokenInformation(token, TokenUser, buf.data(), size, &size);
  CloseHandle(token);
  if (!ok) throw std::runtime_error("GetTokenInformation");
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text))
    throw std::runtime_error("ConvertSidToStringSidW");
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

inline void SetDacl(const std::filesystem::path& file, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
    throw std::runtime_error("bad SDDL");
  const BOOL ok = SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, sd);
  LocalFree(sd);
  if (!ok) throw std::runtime_error("SetFileSecurityW");
}

inline void RestrictToOwner(const std::filesystem::path& file) {
  SetDacl(file, L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + CurrentUserSid() + L")");
}

inline void OpenToEveryone(const std::filesystem::path& file) {
  SetDacl(file, L"D:P(A;;FA;;;SY)(A;;FA;;;" + CurrentUserSid() + L")(A;;FR;;;WD)");
}

// An access-allowed ACE for anybody but the owner, SYSTEM and the administrators.
inline bool OthersMayRead(const std::filesystem::path& file) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &sd) != ERROR_SUCCESS)
    throw std::runtime_error("GetNamedSecurityInfoW");
  if (!dacl) {
    LocalFree(sd);
    return true;  // no DACL: everybody
  }
  const std::wstring user = CurrentUserSid();
  bool others = false;
  for (DWORD i = 0; i < dacl->AceCount && !others; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) continue;
    const std::wstring s(text);
    LocalFree(text);
    others = s != user && s != L"S-1-5-18" && s != L"S-1-5-32-544";
  }
  LocalFree(sd);
  return others;
}

#else

inline void RestrictToOwner(const std::filesystem::path& file) { ::chmod(file.c_str(), 0600); }
inline void OpenToEveryone(const std::filesystem::path& file) { ::chmod(file.c_str(), 0644); }
inline bool OthersMayRead(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) throw std::runtime_error("stat");
  return (st.st_mode & 044) != 0;
}

#endif

}  // namespace tamok_test

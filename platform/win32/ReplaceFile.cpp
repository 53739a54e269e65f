// Replacing a file whole on Windows, keeping the target's protection.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {
namespace {

// The target's DACL as a self-relative security descriptor; false when it cannot be read.
bool ReadDacl(const std::wstring& path, std::vector<unsigned char>& sd) {
  DWORD need = 0;
  if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  sd.resize(need);
  return need != 0 && GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, sd.data(), need, &need);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return FlushFileBuffers(file) != 0;
}

}  // namespace

std::optional<FileReplaceFailure> ReplaceFileWith(const std::filesystem::path& target,
                                                  const std::filesystem::path& temporary,
                                                  std::string_view bytes,
                                                  const std::filesystem::path& like) {
  const std::wstring to = target.wstring();
  const std::wstring from = temporary.wstring();
  const std::wstring model = like.wstring();
  const DWORD old = GetFileAttributesW(model.c_str());
  const bool protectedLike = old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY);

  // The new file has the model's DACL and attributes from its creation, so the rename leaves
  // nothing to carry over. (ReplaceFileW would carry them over afterwards on Windows, but Wine's
  // keeps none of them and leaves a file of its own behind when it fails.)
  std::vector<unsigned char> sd;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (protectedLike) {
    // A protection that cannot be read cannot be kept: the file is not replaced.
    if (!ReadDacl(model, sd)) return FileReplaceFailure{FileReplaceFailure::Step::Create, GetLastError()};
    const DWORD kept = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept) attributes = kept;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd.data(), FALSE};
  HANDLE file = CreateFileW(from.c_str(), GENERIC_WRITE, 0, protectedLike ? &sa : nullptr, CREATE_NEW, attributes,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileReplaceFailure{FileReplaceFailure::Step::Create, GetLastError()};
  const bool written = WriteAll(file, bytes);
  const DWORD writeError = GetLastError();
  CloseHandle(file);
  if (!written) {
    DeleteFileW(from.c_str());
    return FileReplaceFailure{FileReplaceFailure::Step::Write, writeError};
  }
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(from.c_str());
    return FileReplaceFailure{FileReplaceFailure::Step::Replace, error};
  }
  return std::nullopt;
}

}  // namespace platform

// System names, module path, version and error texts of the Windows build.
#include <windows.h>

#include <iterator>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "platform/common/PlatformDetail.h"

namespace platform {
namespace {

// Its address tells which module this code lives in: the DLL under COM, the .exe in tests.
const char g_moduleAnchor = 0;

}  // namespace

namespace detail {

// Asks for the module that contains g_moduleAnchor, without raising its reference count, so
// nothing has to be freed. If that lookup fails, the null handle makes GetModuleFileNameW return
// the path of the .exe.
std::filesystem::path DefaultModuleFileName() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&g_moduleAnchor), &module))
    module = nullptr;
  // Starts at 262 characters and doubles until the path fits: 262, 524, and so on up to 33536, the
  // first size past the 32768 limit, where the loop ends whatever the result.
  std::vector<wchar_t> buf(MAX_PATH + 2);
  while (true) {
    DWORD n = GetModuleFileNameW(module, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A full buffer means the path was cut.
    if (n < buf.size() || buf.size() >= 32768) return std::filesystem::path(std::wstring(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace detail

std::string LocalComputerName() {
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
  // On input the buffer size with the terminating null, on output the length without it.
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(buf, &n)) return {};
  return cp::WideToCp1251(std::wstring_view(buf, n));
}

std::string ActiveWindowTitle() {
  // Sees only windows attached to the calling thread's message queue.
  HWND w = GetActiveWindow();
  if (!w) {
    // Called off the window's thread: the foreground window, when it is one of ours.
    HWND f = GetForegroundWindow();
    DWORD pid = 0;
    // The process check keeps another program's title from being returned.
    if (f && GetWindowThreadProcessId(f, &pid) && pid == GetCurrentProcessId()) w = f;
  }
  if (!w) return {};
  // Climbs through parents and owners to the outermost window, at most 256 steps, so the title is
  // that of the main window rather than of a dialog or control.
  for (int i = 0; i < 256; ++i) {
    HWND parent = GetParent(w);
    if (!parent) break;
    w = parent;
  }
  wchar_t buf[261];
  int n = GetWindowTextW(w, buf, 261);
  return n > 0 ? cp::WideToCp1251(std::wstring_view(buf, n)) : std::string();
}

std::array<uint16_t, 4> FileVersionOf(const std::filesystem::path& file) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return {0, 0, 0, 0};
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return {0, 0, 0, 0};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  // info points into data, so it is usable only while that vector lives.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info ||
      len < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD)
    return {0, 0, 0, 0};
  // Each 32-bit half holds two numbers, the high word first: 0x0004000D in dwFileVersionMS gives 4
  // and 13.
  return {HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
          LOWORD(info->dwFileVersionLS)};
}

std::array<uint16_t, 4> ModuleFileVersion() { return FileVersionOf(ModuleFileName()); }

std::string SystemErrorMessage(uint32_t code) {
  wchar_t buf[1024];
  // No insert arguments are passed, so IGNORE_INSERTS is needed to leave marks such as %1 in the
  // text. On failure n is 0, which leads to the "Unknown error" text below.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           static_cast<DWORD>(std::size(buf)), nullptr);
  std::wstring text(buf, n);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  if (text.empty()) return "Unknown error " + std::to_string(code);
  return cp::WideToCp1251(text);
}

std::string UserDecimalSeparator() {
  wchar_t buf[8] = {};
  const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, static_cast<int>(std::size(buf)));
  // The returned count includes the terminating null: a comma gives 2, while 0 is a failure and 1
  // an empty separator.
  if (n <= 1) return ".";
  return cp::WideToCp1251(std::wstring_view(buf, static_cast<size_t>(n - 1)));
}

// The value belongs to the calling thread and the next system call may overwrite it, so read it
// straight after the failure.
uint32_t LastSystemError() { return GetLastError(); }

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace platform

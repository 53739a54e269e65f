// System names, module path, version and error texts of the native build.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "platform/common/PlatformDetail.h"

namespace platform {

namespace detail {

// Reads the kernel's link to the running program; an empty path means the link could not be read.
std::filesystem::path DefaultModuleFileName() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace detail

std::string LocalComputerName() {
  // The zeroed array and the one byte held back keep the name terminated even if gethostname cuts
  // it short.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  // Host names are ASCII; anything else the system hands out is taken as UTF-8.
  return cp::Utf8ToCp1251(buf);
}

// No windows natively.
std::string ActiveWindowTitle() { return {}; }

std::array<uint16_t, 4> ModuleFileVersion() {
#if defined(TAMOK_VERSION_MAJOR) && defined(TAMOK_VERSION_MINOR) && defined(TAMOK_VERSION_RELEASE) && \
    defined(TAMOK_VERSION_BUILD)
  return {TAMOK_VERSION_MAJOR, TAMOK_VERSION_MINOR, TAMOK_VERSION_RELEASE, TAMOK_VERSION_BUILD};
#else
  return {0, 0, 0, 0};
#endif
}

std::array<uint16_t, 4> FileVersionOf(const std::filesystem::path&) { return {0, 0, 0, 0}; }

// Trailing blanks, control characters and full stops are cut so the text can sit inside a longer
// message. The unsigned char cast keeps UTF-8 bytes above 0x7F from comparing as negative and
// being cut too.
std::string SystemErrorMessage(uint32_t code) {
  std::string text = std::system_category().message(static_cast<int>(code));
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
  return cp::Utf8ToCp1251(text);
}

// Meaningful only straight after the failing call and on the same thread, since later calls may
// change errno.
uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

// Follows the C locale in force, which gives "." until the program calls setlocale.
std::string UserDecimalSeparator() {
  const std::lconv* conv = std::localeconv();
  return conv && conv->decimal_point && *conv->decimal_point ? std::string(conv->decimal_point) : ".";
}

}  // namespace platform

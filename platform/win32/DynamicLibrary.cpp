#include "platform/DynamicLibrary.h"

#include <windows.h>

#include "platform/Platform.h"

namespace platform {

namespace {

class WinLibrary : public DynamicLibrary {
 public:
  explicit WinLibrary(HMODULE module) : module_(module) {}
  // Never freed: FreeLibrary at the host's unloading of this module would run under the
  // loader lock, and the library may still have threads of its own.
  ~WinLibrary() override = default;
  void* Symbol(const std::string& name) override {
    return reinterpret_cast<void*>(::GetProcAddress(module_, name.c_str()));
  }

 private:
  HMODULE module_;
};

}  // namespace

std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::filesystem::path& path, std::string& error) {
  error.clear();
  if (!path.is_absolute()) {
    error = "not an absolute path";
    return nullptr;
  }
  // The altered search path finds the library's own dependencies in its folder, not in the
  // current one.
  const HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    error = SystemErrorMessage(::GetLastError());
    return nullptr;
  }
  return std::make_unique<WinLibrary>(module);
}

}  // namespace platform

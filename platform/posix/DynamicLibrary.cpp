#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

class PosixLibrary : public DynamicLibrary {
 public:
  explicit PosixLibrary(void* handle) : handle_(handle) {}
  // Left loaded: code of the library may still be running in other threads of the process
  // when the owner goes away, and unloading buys nothing.
  ~PosixLibrary() override = default;
  void* Symbol(const std::string& name) override { return ::dlsym(handle_, name.c_str()); }

 private:
  void* handle_;
};

}  // namespace

std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::filesystem::path& path, std::string& error) {
  error.clear();
  if (!path.is_absolute()) {
    error = "not an absolute path";
    return nullptr;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = ::dlerror();
    error = text ? text : "dlopen failed";
    return nullptr;
  }
  return std::make_unique<PosixLibrary>(handle);
}

}  // namespace platform

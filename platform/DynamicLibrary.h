#pragma once
// Loading a library at run time, always by its full path (never by bare name through the
// search path, so no planted copy in the current folder or on PATH is picked up).
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class DynamicLibrary {
 public:
  virtual ~DynamicLibrary() = default;
  // The address of an export, or nullptr when the library has none of that name.
  virtual void* Symbol(const std::string& name) = 0;
};

// nullptr when the file is missing or cannot be loaded; error then holds the system's text.
// The path must be absolute.
std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::filesystem::path& path,
                                                   std::string& error);

}  // namespace platform

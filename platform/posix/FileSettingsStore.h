#pragma once
// The native stand-in for the registry: a settings tree kept in one text file (the form of
// platform/common/SettingsFile.h). Processes share it safely: every change is a read, change
// and rewrite under an exclusive lock on "<file>.lock", and the new text replaces the file
// by a rename, so a reader always sees one whole version. A damaged file is never
// overwritten: every operation on it throws std::runtime_error until someone mends it.
#include <filesystem>
#include <memory>

#include "platform/Platform.h"

namespace platform::detail {

std::unique_ptr<SettingsStore> CreateFileSettingsStore(const std::filesystem::path& file, bool readOnly);

}  // namespace platform::detail

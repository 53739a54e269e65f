#pragma once
// The thin layer under the portable core. Each function or interface has a Win32
// implementation (platform/win32) and a native one (platform/posix). Texts are Windows-1251,
// paths are std::filesystem::path.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// ---- Settings store: the current user's registry (natively a file-backed store) ----------

enum class ValueKind { None, Integer, String, Binary };

// An opened key. Reads give nullopt for a missing value or one of another kind.
class SettingsKey {
 public:
  virtual ~SettingsKey() = default;
  virtual ValueKind GetValueKind(const std::string& name) = 0;
  bool ValueExists(const std::string& name) { return GetValueKind(name) != ValueKind::None; }
  virtual std::optional<int32_t> ReadInteger(const std::string& name) = 0;
  virtual std::optional<std::string> ReadString(const std::string& name) = 0;
  virtual std::optional<std::string> ReadBinary(const std::string& name) = 0;
  // Writes throw std::runtime_error when the store refuses them.
  virtual void WriteInteger(const std::string& name, int32_t value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual void WriteBinary(const std::string& name, const std::string& value) = 0;
  virtual bool DeleteValue(const std::string& name) = 0;
  // Names of the direct subkeys and of the values, in the store's order.
  virtual std::vector<std::string> GetKeyNames() = 0;
  virtual std::vector<std::string> GetValueNames() = 0;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Key paths use backslashes; a leading backslash is allowed. nullptr when the key cannot be
  // opened (or created, with create true).
  virtual std::unique_ptr<SettingsKey> OpenKey(const std::string& path, bool create) = 0;
  virtual bool KeyExists(const std::string& path) = 0;
  // Deletes the key with every subkey below it; false when it did not exist or failed.
  virtual bool DeleteKeyTree(const std::string& path) = 0;
};

// The current user's settings (HKEY_CURRENT_USER on Windows). Natively a file whose place is
// $TAMOK_SETTINGS_FILE, or "tamok-settings.txt" in the user's configuration folder.
SettingsStore& CurrentUserSettings();
// The local machine's settings, read only (HKEY_LOCAL_MACHINE; natively an empty store unless
// $TAMOK_MACHINE_SETTINGS_FILE names a file of the same form).
SettingsStore& LocalMachineSettings();
// A store in memory, for tests and for the parts that keep settings in memory only.
std::unique_ptr<SettingsStore> CreateMemorySettingsStore();
// Replaces the store CurrentUserSettings() hands out (tests); nullptr restores the default.
void SetCurrentUserSettingsForTesting(SettingsStore* store);

// ---- Named mutex ----------------------------------------------------------------------

enum class WaitResult { Signaled, Timeout, Abandoned, Failed };

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  virtual bool Valid() const = 0;
  virtual WaitResult Wait(uint32_t timeoutMs) = 0;
  virtual void Release() = 0;
  // System error code of the last failure (GetLastError / errno).
  virtual uint32_t LastError() const = 0;
};

// Creates or opens a system-wide mutex of that name, not owned. Natively an advisory lock
// file in the temporary folder.
std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name);

// ---- System names, module and version ---------------------------------------------------

// Full path of the module that holds this code (the DLL under COM, else the executable).
std::filesystem::path ModuleFileName();
// Tests and tools may place the module elsewhere (native builds especially).
void SetModuleFileNameForTesting(const std::filesystem::path& path);
std::string LocalComputerName();
std::string ActiveWindowTitle();
// major, minor, release, build of the module's version resource; zeros when missing.
std::array<uint16_t, 4> ModuleFileVersion();
// Human-readable text of a system error code.
std::string SystemErrorMessage(uint32_t code);
uint32_t LastSystemError();
uint32_t CurrentProcessId();

}  // namespace platform

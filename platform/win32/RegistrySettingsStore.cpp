// The settings stores of the Windows build: the registry of the current user and, read only,
// of the local machine. Names and texts cross as UTF-16 through the driver's own 1251 table,
// so what an ANSI program left on a Russian Windows reads back byte for byte.
#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "platform/common/PlatformDetail.h"
#include "platform/common/SettingsTree.h"

namespace platform {
namespace {

class KeyHandle {
 public:
  KeyHandle() = default;
  explicit KeyHandle(HKEY h) : h_(h) {}
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  ~KeyHandle() {
    if (h_) RegCloseKey(h_);
  }
  HKEY get() const { return h_; }
  HKEY* out() { return &h_; }

 private:
  HKEY h_ = nullptr;
};

std::wstring Wide(const std::string& s) { return cp::Cp1251ToWide(s); }

std::wstring WidePath(const std::vector<std::string>& parts) {
  std::wstring w;
  for (const auto& p : parts) {
    if (!w.empty()) w += L'\\';
    w += Wide(p);
  }
  return w;
}

[[noreturn]] void ThrowWrite(const std::string& name, LONG err) {
  throw std::runtime_error("cannot write the registry value \"" + name + "\": " +
                           SystemErrorMessage(static_cast<uint32_t>(err)));
}

class RegistryKey : public SettingsKey {
 public:
  explicit RegistryKey(HKEY h) : key_(h) {}

  ValueKind GetValueKind(const std::string& name) override {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key_.get(), Wide(name).c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return ValueKind::None;
    switch (type) {
      case REG_DWORD: return size == sizeof(DWORD) ? ValueKind::Integer : ValueKind::Other;
      case REG_SZ:
      case REG_EXPAND_SZ: return ValueKind::String;
      case REG_BINARY: return ValueKind::Binary;
      default: return ValueKind::Other;
    }
  }

  std::optional<int32_t> ReadInteger(const std::string& name) override {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Query(name, type, data) || type != REG_DWORD || data.size() != sizeof(DWORD)) return std::nullopt;
    DWORD v;
    memcpy(&v, data.data(), sizeof v);
    return static_cast<int32_t>(v);
  }

  std::optional<std::string> ReadString(const std::string& name) override {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Query(name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    std::wstring w(data.size() / sizeof(wchar_t), L'\0');
    if (!w.empty()) memcpy(w.data(), data.data(), w.size() * sizeof(wchar_t));
    // The text ends at its first zero, stored or not.
    if (auto z = w.find(L'\0'); z != std::wstring::npos) w.resize(z);
    return cp::WideToCp1251(w);
  }

  std::optional<std::string> ReadBinary(const std::string& name) override {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Query(name, type, data) || type != REG_BINARY) return std::nullopt;
    return std::string(data.begin(), data.end());
  }

  void WriteInteger(const std::string& name, int32_t value) override {
    DWORD v = static_cast<DWORD>(value);
    Set(name, REG_DWORD, &v, sizeof v);
  }

  void WriteString(const std::string& name, const std::string& value) override {
    std::wstring w = Wide(value);
    Set(name, REG_SZ, w.c_str(), static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  }

  void WriteBinary(const std::string& name, const std::string& value) override {
    Set(name, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
  }

  bool DeleteValue(const std::string& name) override {
    return RegDeleteValueW(key_.get(), Wide(name).c_str()) == ERROR_SUCCESS;
  }

  std::vector<std::string> GetKeyNames() override {
    return Enumerate([this](DWORD i, wchar_t* buf, DWORD* len) {
      return RegEnumKeyExW(key_.get(), i, buf, len, nullptr, nullptr, nullptr, nullptr);
    });
  }

  std::vector<std::string> GetValueNames() override {
    return Enumerate([this](DWORD i, wchar_t* buf, DWORD* len) {
      return RegEnumValueW(key_.get(), i, buf, len, nullptr, nullptr, nullptr, nullptr);
    });
  }

 private:
  bool Query(const std::string& name, DWORD& type, std::vector<BYTE>& data) {
    const std::wstring w = Wide(name);
    // The value may grow between the two calls; a few rounds settle it.
    for (int attempt = 0; attempt < 8; ++attempt) {
      DWORD size = 0;
      if (RegQueryValueExW(key_.get(), w.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
      data.resize(size);
      LONG r = RegQueryValueExW(key_.get(), w.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
      if (r == ERROR_SUCCESS) {
        data.resize(size);
        return true;
      }
      if (r != ERROR_MORE_DATA) return false;
    }
    return false;
  }

  void Set(const std::string& name, DWORD type, const void* data, DWORD size) {
    LONG r = RegSetValueExW(key_.get(), Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    if (r != ERROR_SUCCESS) ThrowWrite(name, r);
  }

  template <class F>
  std::vector<std::string> Enumerate(F next) {
    std::vector<std::string> names;
    std::vector<wchar_t> buf(256);
    for (DWORD i = 0;;) {
      DWORD len = static_cast<DWORD>(buf.size());
      LONG r = next(i, buf.data(), &len);
      if (r == ERROR_MORE_DATA && buf.size() < 65536) {
        buf.resize(buf.size() * 2);
        continue;
      }
      if (r != ERROR_SUCCESS) break;
      names.push_back(cp::WideToCp1251(std::wstring_view(buf.data(), len)));
      ++i;
    }
    return names;
  }

  KeyHandle key_;
};

class RegistryStore : public SettingsStore {
 public:
  RegistryStore(HKEY root, bool readOnly) : root_(root), readOnly_(readOnly) {}

  std::unique_ptr<SettingsKey> OpenKey(const std::string& path, bool create) override {
    auto parts = detail::SplitKeyPath(path);
    if (!parts) return nullptr;
    const std::wstring w = WidePath(*parts);
    HKEY h = nullptr;
    LONG r;
    if (create && !readOnly_) {
      r = RegCreateKeyExW(root_, w.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &h,
                          nullptr);
    } else {
      r = RegOpenKeyExW(root_, w.c_str(), 0, readOnly_ ? KEY_READ : KEY_READ | KEY_WRITE, &h);
      // A key the user may read but not change still opens; its writes then throw.
      if (r == ERROR_ACCESS_DENIED && !readOnly_) r = RegOpenKeyExW(root_, w.c_str(), 0, KEY_READ, &h);
    }
    if (r != ERROR_SUCCESS) return nullptr;
    return std::make_unique<RegistryKey>(h);
  }

  bool KeyExists(const std::string& path) override {
    auto parts = detail::SplitKeyPath(path);
    if (!parts) return false;
    KeyHandle h;
    return RegOpenKeyExW(root_, WidePath(*parts).c_str(), 0, KEY_QUERY_VALUE, h.out()) == ERROR_SUCCESS;
  }

  bool DeleteKeyTree(const std::string& path) override {
    auto parts = detail::SplitKeyPath(path);
    if (!parts || parts->empty() || readOnly_) return false;
    return DeleteTree(WidePath(*parts), 0);
  }

 private:
  // Depth first, children in the order the registry lists them, then the key itself.
  bool DeleteTree(const std::wstring& path, int depth) {
    std::vector<std::wstring> children;
    {
      KeyHandle h;
      if (RegOpenKeyExW(root_, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, h.out()) != ERROR_SUCCESS)
        return false;
      std::vector<wchar_t> buf(256);
      for (DWORD i = 0;;) {
        DWORD len = static_cast<DWORD>(buf.size());
        LONG r = RegEnumKeyExW(h.get(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_MORE_DATA && buf.size() < 65536) {
          buf.resize(buf.size() * 2);
          continue;
        }
        if (r != ERROR_SUCCESS) break;
        children.emplace_back(buf.data(), len);
        ++i;
      }
    }
    // The registry nests at most 512 levels; deeper means something is wrong.
    if (depth < 512)
      for (const auto& c : children) DeleteTree(path + L"\\" + c, depth + 1);
    return RegDeleteKeyW(root_, path.c_str()) == ERROR_SUCCESS;
  }

  HKEY root_;
  bool readOnly_;
};

}  // namespace

namespace detail {

SettingsStore& DefaultCurrentUserSettings() {
  static RegistryStore store(HKEY_CURRENT_USER, false);
  return store;
}

SettingsStore& DefaultLocalMachineSettings() {
  static RegistryStore store(HKEY_LOCAL_MACHINE, true);
  return store;
}

}  // namespace detail
}  // namespace platform

#pragma once
// The tree of keys and values behind the in-memory store and the native settings file. It
// behaves like the registry where the driver can tell: names compare without regard to case
// (Latin and Cyrillic), subkeys are listed sorted that way, values in the order they were made.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform::detail {

struct SettingsValue {
  ValueKind kind = ValueKind::None;
  int32_t integer = 0;
  std::string bytes;     // String, Binary and Other
  uint32_t rawType = 0;  // Other: the registry type number it came with
};

class SettingsNode {
 public:
  explicit SettingsNode(std::string name = {}) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  SettingsNode* FindChild(const std::string& name) const;
  // The existing child of that name, or a new one in its sorted place.
  SettingsNode& ChildOrCreate(const std::string& name);
  bool RemoveChild(const std::string& name);
  const std::vector<std::unique_ptr<SettingsNode>>& Children() const { return children_; }

  const SettingsValue* FindValue(const std::string& name) const;
  // Replaces a value of that name in its place (keeping the name's first spelling), or adds it
  // at the end.
  void SetValue(const std::string& name, SettingsValue value);
  bool RemoveValue(const std::string& name);
  const std::vector<std::pair<std::string, SettingsValue>>& Values() const { return values_; }

 private:
  std::string name_;
  std::vector<std::unique_ptr<SettingsNode>> children_;
  std::vector<std::pair<std::string, SettingsValue>> values_;
};

// Case-insensitive comparison of 1251 names, in the order the registry lists keys.
int CompareNames(const std::string& a, const std::string& b);
inline bool SameName(const std::string& a, const std::string& b) { return CompareNames(a, b) == 0; }

// "\A\\B\" -> {"A", "B"}. nullopt for a part the stores cannot hold (a control character).
std::optional<std::vector<std::string>> SplitKeyPath(const std::string& path);

// The key at parts below root; nullptr when a part is missing.
SettingsNode* FindNode(SettingsNode& root, const std::vector<std::string>& parts);
const SettingsNode* FindNode(const SettingsNode& root, const std::vector<std::string>& parts);
SettingsNode& CreateNode(SettingsNode& root, const std::vector<std::string>& parts);

// Where a tree lives: in memory or in a file. Read hands out the current tree; Modify hands
// out a tree to change and keeps the change when the function returns true. Both run the
// function under whatever lock the place needs; its exceptions pass through.
class SettingsBackend {
 public:
  virtual ~SettingsBackend() = default;
  virtual void Read(const std::function<void(const SettingsNode&)>& f) = 0;
  virtual void Modify(const std::function<bool(SettingsNode&)>& f) = 0;
  virtual bool ReadOnly() const { return false; }
};

// A SettingsStore over a backend: every key operation is one Read or Modify of the tree.
std::unique_ptr<SettingsStore> CreateTreeSettingsStore(std::shared_ptr<SettingsBackend> backend);

}  // namespace platform::detail

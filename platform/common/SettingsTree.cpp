#include "platform/common/SettingsTree.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>

#include "platform/CodePage.h"

namespace platform::detail {
namespace {

// The registry orders names by their upper-case UTF-16 code units; 1251 bytes are mapped so.
const std::array<char16_t, 256>& UpperKeys() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    std::u16string up = cp::Cp1251ToUtf16(cp::UpperCase1251(all));
    for (int i = 0; i < 256; ++i) t[i] = up[i];
    return t;
  }();
  return table;
}

}  // namespace

int CompareNames(const std::string& a, const std::string& b) {
  const auto& up = UpperKeys();
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = up[static_cast<unsigned char>(a[i])];
    char16_t y = up[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

SettingsNode* SettingsNode::FindChild(const std::string& name) const {
  auto it = std::lower_bound(children_.begin(), children_.end(), name,
                             [](const auto& c, const std::string& n) { return CompareNames(c->name_, n) < 0; });
  if (it != children_.end() && SameName((*it)->name_, name)) return it->get();
  return nullptr;
}

SettingsNode& SettingsNode::ChildOrCreate(const std::string& name) {
  auto it = std::lower_bound(children_.begin(), children_.end(), name,
                             [](const auto& c, const std::string& n) { return CompareNames(c->name_, n) < 0; });
  if (it != children_.end() && SameName((*it)->name_, name)) return **it;
  return **children_.insert(it, std::make_unique<SettingsNode>(name));
}

bool SettingsNode::RemoveChild(const std::string& name) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (SameName((*it)->name_, name)) {
      children_.erase(it);
      return true;
    }
  }
  return false;
}

const SettingsValue* SettingsNode::FindValue(const std::string& name) const {
  for (const auto& [n, v] : values_)
    if (SameName(n, name)) return &v;
  return nullptr;
}

void SettingsNode::SetValue(const std::string& name, SettingsValue value) {
  for (auto& [n, v] : values_) {
    if (SameName(n, name)) {
      v = std::move(value);
      return;
    }
  }
  values_.emplace_back(name, std::move(value));
}

bool SettingsNode::RemoveValue(const std::string& name) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (SameName(it->first, name)) {
      values_.erase(it);
      return true;
    }
  }
  return false;
}

std::optional<std::vector<std::string>> SplitKeyPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (!part.empty()) parts.push_back(std::move(part));
    part.clear();
  };
  for (char c : path) {
    if (c == '\\') {
      flush();
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return std::nullopt;
    } else {
      part.push_back(c);
    }
  }
  flush();
  return parts;
}

const SettingsNode* FindNode(const SettingsNode& root, const std::vector<std::string>& parts) {
  const SettingsNode* node = &root;
  for (const auto& p : parts) {
    node = node->FindChild(p);
    if (!node) return nullptr;
  }
  return node;
}

SettingsNode* FindNode(SettingsNode& root, const std::vector<std::string>& parts) {
  return const_cast<SettingsNode*>(FindNode(static_cast<const SettingsNode&>(root), parts));
}

SettingsNode& CreateNode(SettingsNode& root, const std::vector<std::string>& parts) {
  SettingsNode* node = &root;
  for (const auto& p : parts) node = &node->ChildOrCreate(p);
  return *node;
}

namespace {

class TreeKey : public SettingsKey {
 public:
  TreeKey(std::shared_ptr<SettingsBackend> backend, std::vector<std::string> parts)
      : backend_(std::move(backend)), parts_(std::move(parts)) {}

  ValueKind GetValueKind(const std::string& name) override {
    ValueKind kind = ValueKind::None;
    ReadValue(name, [&](const SettingsValue& v) { kind = v.kind; });
    return kind;
  }

  std::optional<int32_t> ReadInteger(const std::string& name) override {
    std::optional<int32_t> r;
    ReadValue(name, [&](const SettingsValue& v) {
      if (v.kind == ValueKind::Integer) r = v.integer;
    });
    return r;
  }

  std::optional<std::string> ReadString(const std::string& name) override { return ReadBytes(name, ValueKind::String); }
  std::optional<std::string> ReadBinary(const std::string& name) override { return ReadBytes(name, ValueKind::Binary); }

  void WriteInteger(const std::string& name, int32_t value) override {
    SettingsValue v;
    v.kind = ValueKind::Integer;
    v.integer = value;
    Write(name, std::move(v));
  }
  void WriteString(const std::string& name, const std::string& value) override {
    SettingsValue v;
    v.kind = ValueKind::String;
    v.bytes = value;
    Write(name, std::move(v));
  }
  void WriteBinary(const std::string& name, const std::string& value) override {
    SettingsValue v;
    v.kind = ValueKind::Binary;
    v.bytes = value;
    Write(name, std::move(v));
  }

  bool DeleteValue(const std::string& name) override {
    if (backend_->ReadOnly()) return false;
    bool removed = false;
    backend_->Modify([&](SettingsNode& root) {
      SettingsNode* node = FindNode(root, parts_);
      removed = node && node->RemoveValue(name);
      return removed;
    });
    return removed;
  }

  std::vector<std::string> GetKeyNames() override {
    std::vector<std::string> names;
    backend_->Read([&](const SettingsNode& root) {
      if (const SettingsNode* node = FindNode(root, parts_))
        for (const auto& c : node->Children()) names.push_back(c->Name());
    });
    return names;
  }

  std::vector<std::string> GetValueNames() override {
    std::vector<std::string> names;
    backend_->Read([&](const SettingsNode& root) {
      if (const SettingsNode* node = FindNode(root, parts_))
        for (const auto& v : node->Values()) names.push_back(v.first);
    });
    return names;
  }

 private:
  template <class F>
  void ReadValue(const std::string& name, F f) {
    backend_->Read([&](const SettingsNode& root) {
      if (const SettingsNode* node = FindNode(root, parts_))
        if (const SettingsValue* v = node->FindValue(name)) f(*v);
    });
  }

  std::optional<std::string> ReadBytes(const std::string& name, ValueKind kind) {
    std::optional<std::string> r;
    ReadValue(name, [&](const SettingsValue& v) {
      if (v.kind == kind) r = v.bytes;
    });
    return r;
  }

  void Write(const std::string& name, SettingsValue value) {
    if (backend_->ReadOnly()) throw std::runtime_error("the settings store is read only");
    backend_->Modify([&](SettingsNode& root) {
      SettingsNode* node = FindNode(root, parts_);
      // A deleted key takes no values, as a registry handle of a deleted key takes none.
      if (!node) throw std::runtime_error("the settings key has been deleted");
      node->SetValue(name, std::move(value));
      return true;
    });
  }

  std::shared_ptr<SettingsBackend> backend_;
  std::vector<std::string> parts_;
};

class TreeStore : public SettingsStore {
 public:
  explicit TreeStore(std::shared_ptr<SettingsBackend> backend) : backend_(std::move(backend)) {}

  std::unique_ptr<SettingsKey> OpenKey(const std::string& path, bool create) override {
    auto parts = SplitKeyPath(path);
    if (!parts) return nullptr;
    bool found = false;
    if (create && !backend_->ReadOnly()) {
      backend_->Modify([&](SettingsNode& root) {
        bool existed = FindNode(root, *parts) != nullptr;
        CreateNode(root, *parts);
        found = true;
        return !existed;
      });
    } else {
      backend_->Read([&](const SettingsNode& root) { found = FindNode(root, *parts) != nullptr; });
    }
    if (!found) return nullptr;
    return std::make_unique<TreeKey>(backend_, std::move(*parts));
  }

  bool KeyExists(const std::string& path) override {
    auto parts = SplitKeyPath(path);
    if (!parts) return false;
    bool found = false;
    backend_->Read([&](const SettingsNode& root) { found = FindNode(root, *parts) != nullptr; });
    return found;
  }

  bool DeleteKeyTree(const std::string& path) override {
    auto parts = SplitKeyPath(path);
    // The root itself is never deleted.
    if (!parts || parts->empty() || backend_->ReadOnly()) return false;
    std::string last = parts->back();
    parts->pop_back();
    bool removed = false;
    backend_->Modify([&](SettingsNode& root) {
      SettingsNode* parent = FindNode(root, *parts);
      removed = parent && parent->RemoveChild(last);
      return removed;
    });
    return removed;
  }

 private:
  std::shared_ptr<SettingsBackend> backend_;
};

}  // namespace

std::unique_ptr<SettingsStore> CreateTreeSettingsStore(std::shared_ptr<SettingsBackend> backend) {
  return std::make_unique<TreeStore>(std::move(backend));
}

}  // namespace platform::detail

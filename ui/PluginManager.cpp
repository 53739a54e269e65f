#include "ui/PluginManager.h"

#include <algorithm>
#include <mutex>

#include "link/untLogger.h"
#include "platform/win32/MachineFault.h"
#include "ui/UiUtil.h"

namespace ui {

namespace {

// One lock for the shared manager, its count and every notice to the plug-ins (not their
// configure dialogs, which may stay open for long). Recursive: a plug-in may run commands of a
// driver object from inside a notice, whose notices come back here on the same thread.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

// Never destroyed at exit: unloading libraries while the process goes would run under the
// loader lock.
TPluginManager* gManager = nullptr;
int gUsers = 0;
thread_local bool tInBroadcast = false;

TLogger& Log() {
  static TLogger logger("TPluginManager");
  return logger;
}

std::string PathText(const std::filesystem::path& path) { return Narrow(path.wstring()); }

template <class T>
T Export(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// One call into a plug-in, in a structured-exception frame of its own (a machine fault, a
// RaiseException, an exception of another compiler's run time) and a catch of the C++
// exceptions that reach this program. A C++ exception is logged; a structured one is logged
// and the plug-in gets no further calls (its state is unknown), and it is never unloaded, since
// unloading runs its code too. False when the call did not return normally.
enum class TCallEnd { Returned, Threw, Faulted };

template <class F>
TCallEnd RunPluginCall(const std::filesystem::path& path, F&& call) {
  bool threw = false;
  auto body = [&]() noexcept {
    try {
      call();
    } catch (...) {
      threw = true;
    }
  };
  platform::TMachineFault fault;
  if (!platform::RunInFaultFrame(body, fault)) {
    Log().Error("Сбой модуля: " + PathText(path) + ": " + fault.Text() + "; модуль больше не вызывается");
    return TCallEnd::Faulted;
  }
  if (threw) Log().Error("Сбой модуля: " + PathText(path));
  return threw ? TCallEnd::Threw : TCallEnd::Returned;
}

template <class F>
bool CallPlugin(TPluginManager::TPlugin& p, F&& call) {
  if (p.Faulted) return false;
  const TCallEnd end = RunPluginCall(p.Path, std::forward<F>(call));
  if (end == TCallEnd::Faulted) p.Faulted = true;
  return end == TCallEnd::Returned;
}

}  // namespace

TPluginManager::TPluginManager(std::filesystem::path folder) : folder_(std::move(folder)) {}

TPluginManager::~TPluginManager() {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it) {
    if (it->Done) CallPlugin(*it, [&] { it->Done(); });
    if (!it->Faulted) FreeLibrary(it->Module);
  }
  plugins_.clear();
}

void TPluginManager::LoadPlugins() {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (_wcsicmp(p.extension().c_str(), L".dll") == 0 && it->is_regular_file(ec)) files.push_back(p);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return _wcsicmp(a.filename().c_str(), b.filename().c_str()) < 0;
  });
  for (const auto& f : files) LoadOne(f);
}

bool TPluginManager::LoadOne(const std::filesystem::path& path) {
  // By its full path; its own dependencies come from its folder, not from the current one.
  const std::filesystem::path full = std::filesystem::absolute(path);
  HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    const DWORD error = GetLastError();
    Log().Error("Модуль не загружен: " + PathText(full) + ": " + Narrow(Format(L"ошибка %lu", error)));
    return false;
  }
  auto refuse = [&](const std::string& why) {
    Log().Error("Модуль отклонён: " + PathText(full) + ": " + why);
    FreeLibrary(module);
    return false;
  };
  auto init = Export<TamokPluginInitProc>(module, TAMOK_PLUGIN_INIT);
  TPlugin p;
  p.Path = full;
  p.Module = module;
  p.Message = Export<TamokPluginMessageProc>(module, TAMOK_PLUGIN_MESSAGE);
  p.Configure = Export<TamokPluginConfigureProc>(module, TAMOK_PLUGIN_CONFIGURE);
  p.Done = Export<TamokPluginDoneProc>(module, TAMOK_PLUGIN_DONE);
  if (!init) return refuse("нет функции " TAMOK_PLUGIN_INIT);
  if (!p.Message) return refuse("нет функции " TAMOK_PLUGIN_MESSAGE);
  TamokPluginInfo info{};
  info.cbSize = sizeof info;
  int32_t version = 0;
  if (!CallPlugin(p, [&] { version = init(TAMOK_PLUGIN_API, &info); })) {
    Log().Error("Модуль отклонён: " + PathText(full) + ": сбой при инициализации");
    // A machine fault leaves the library loaded: unloading it would run its code again.
    if (!p.Faulted) FreeLibrary(module);
    return false;
  }
  if (version != TAMOK_PLUGIN_API)
    return refuse(Narrow(Format(L"версия интерфейса %d, нужна %d", int(version), TAMOK_PLUGIN_API)));
  p.Name = info.name ? info.name : full.stem().wstring();
  p.Author = info.author ? info.author : L"";
  p.Description = info.description ? info.description : L"";
  plugins_.push_back(std::move(p));
  Log().Info("Модуль загружен: " + PathText(full));
  return true;
}

int TPluginManager::Count() const {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  return int(plugins_.size());
}

TPluginManager::TPlugin TPluginManager::Plugin(int index) const {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  if (index < 0 || index >= int(plugins_.size())) return {};
  TPlugin p = plugins_[size_t(index)];
  p.Module = nullptr;
  p.Message = nullptr;
  p.Configure = nullptr;
  p.Done = nullptr;
  return p;
}

std::vector<std::wstring> TPluginManager::Names() const {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  std::vector<std::wstring> names;
  for (const TPlugin& p : plugins_) names.push_back(p.Name);
  return names;
}

bool TPluginManager::Configure(int index, HWND parent) {
  TamokPluginConfigureProc configure = nullptr;
  std::filesystem::path path;
  {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (index < 0 || index >= int(plugins_.size()) || !plugins_[size_t(index)].Configure) return false;
    const TPlugin& p = plugins_[size_t(index)];
    if (p.Faulted) return false;
    configure = p.Configure;
    path = p.Path;
  }
  // The plug-in's dialog runs without the lock: a command that ends on another thread meanwhile
  // delivers its notice instead of waiting for the dialog. The caller's use keeps the plug-in
  // loaded, and with it this entry.
  if (RunPluginCall(path, [&] { configure(parent); }) == TCallEnd::Faulted) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    plugins_[size_t(index)].Faulted = true;
  }
  return true;
}

void TPluginManager::Broadcast(int32_t message, const std::string& data) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  if (tInBroadcast) return;
  tInBroadcast = true;
  for (TPlugin& p : plugins_)
    CallPlugin(p, [&] { p.Message(message, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size())); });
  tInBroadcast = false;
}

std::filesystem::path PluginFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&PluginFolder)), &self);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(self, path.data(), DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path() / L"Plugins";
}

TPluginManager& GetPluginManager() {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  if (!gManager) {
    auto manager = std::make_unique<TPluginManager>(PluginFolder());
    manager->LoadPlugins();
    gManager = manager.release();
  }
  ++gUsers;
  return *gManager;
}

void ReleasePluginManager() {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  if (gUsers <= 0) return;
  if (--gUsers == 0) {
    delete gManager;
    gManager = nullptr;
  }
}

int PluginManagerUsers() {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  return gUsers;
}

TPluginUse::~TPluginUse() {
  if (taken_) ReleasePluginManager();
}

void TPluginUse::Broadcast(int32_t message, const std::string& data) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  if (!taken_) {
    GetPluginManager();
    taken_ = true;
  }
  gManager->Broadcast(message, data);
}

std::function<void(const std::string& record)> MakePluginBroadcast() {
  auto use = std::make_shared<TPluginUse>();
  return [use](const std::string& record) { use->Broadcast(TAMOK_PLUGIN_MSG_COMMAND, record); };
}

}  // namespace ui

#pragma once
// TPluginManager: the plug-ins of the folder "Plugins" beside the driver's module (the
// interface a plug-in implements is ui/TamokPlugin.h). One manager is shared by the whole
// process, with a count of its users: the engines of the driver objects (each takes a use at
// its first notice and keeps it for its lifetime) and the open lists of plug-ins. The last
// release unloads every plug-in; a later use loads them afresh.
//
// The device search's worker thread sends notices too, so taking and releasing a use and
// every notice to the plug-ins are serialised by one lock; notices sent from inside a notice
// (a plug-in driving another driver object) are not delivered again. A plug-in's configure
// dialog runs without that lock, so that notices of other threads go on while it is open.
//
// Every call into a plug-in runs in a structured-exception frame (platform/win32/
// MachineFault.h): an access violation or any other structured exception inside a plug-in is
// logged, that plug-in gets no further calls, and the command whose notice it was keeps its
// result.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/TamokPlugin.h"

namespace ui {

class TPluginManager {
 public:
  struct TPlugin {
    std::filesystem::path Path;
    std::wstring Name, Author, Description;
    HMODULE Module = nullptr;
    TamokPluginMessageProc Message = nullptr;
    TamokPluginConfigureProc Configure = nullptr;
    TamokPluginDoneProc Done = nullptr;
    // A machine fault ended a call into it: it gets no further calls and stays loaded.
    bool Faulted = false;
  };

  explicit TPluginManager(std::filesystem::path folder);
  ~TPluginManager();  // unloads every plug-in
  TPluginManager(const TPluginManager&) = delete;
  TPluginManager& operator=(const TPluginManager&) = delete;

  // Loads every "*.dll" of the folder in file-name order; a missing folder loads nothing.
  void LoadPlugins();
  const std::filesystem::path& Folder() const { return folder_; }
  int Count() const;
  // A copy of the plug-in's description (no entry points are handed out).
  TPlugin Plugin(int index) const;
  std::vector<std::wstring> Names() const;
  // Calls the plug-in's configure operation (without holding the manager's lock; the caller
  // holds a use, which keeps the plug-in loaded); false when it has none, the index is wrong
  // or a fault ended an earlier call into it.
  bool Configure(int index, HWND parent);
  // Hands the message to every loaded plug-in, in load order.
  void Broadcast(int32_t message, const std::string& data);

 private:
  bool LoadOne(const std::filesystem::path& path);
  std::filesystem::path folder_;
  std::vector<TPlugin> plugins_;
};

// The folder of the module that holds this code, then "Plugins".
std::filesystem::path PluginFolder();

// The shared manager: created and loaded on the first use, then one more user.
TPluginManager& GetPluginManager();
// One user less; at zero the manager is destroyed.
void ReleasePluginManager();
// Users of the shared manager now (0 while none exists).
int PluginManagerUsers();

// A use of the shared manager, taken at the first notice and given back with this object.
// What an engine holds: its broadcast of message 0 after every command.
class TPluginUse {
 public:
  TPluginUse() = default;
  ~TPluginUse();
  TPluginUse(const TPluginUse&) = delete;
  TPluginUse& operator=(const TPluginUse&) = delete;
  void Broadcast(int32_t message, const std::string& data);

 private:
  bool taken_ = false;
};

// The engine's plug-in notice (TFiscalPrinter::SetPluginBroadcast): message 0 with the record.
std::function<void(const std::string& record)> MakePluginBroadcast();

}  // namespace ui

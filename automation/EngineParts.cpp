#include "automation/EngineParts.h"

#include <windows.h>

#include "cashlink/CashControl.h"
#include "ui/PluginManager.h"
#include "ui/UiUtil.h"
#include "ui/fmuProgress.h"

namespace tamok {

TEngineParts EngineParts() {
  TEngineParts parts;
  parts.CashLink = EngineCashLinkFactory();
  // Each engine takes its use of the shared plug-ins at its first notice.
  parts.Plugins = ui::MakePluginBroadcast();
  parts.Payment = &CreatePlatformPaymentComponent;
  parts.Progress = ui::CreateProgressView;
  parts.YesNo = ui::AskYesNo;
  // A message box owned by the active window.
  parts.AboutBox = [](const std::string& title, const std::string& text) {
    MessageBoxW(GetActiveWindow(), ui::Wide(text).c_str(), ui::Wide(title).c_str(), MB_OK | MB_ICONINFORMATION);
  };
  return parts;
}

}  // namespace tamok

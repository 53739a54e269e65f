#pragma once
// The one place that puts an engine together with everything it talks to besides its
// register. Whoever makes an engine gives the parts of its process: the automation object and
// the 1C standard object of the COM server both make theirs here with the server's parts
// (tamok::EngineParts), so that every engine reports to the cash-monitoring link and notifies
// the plug-ins, whoever owns it; tests give theirs. An empty part leaves its feature out.
#include <memory>

#include "engine/CashLinkHook.h"
#include "engine/FiscalPrinter.h"
#include "engine/PaymentComponent.h"

struct TEngineParts {
  // The cash-monitoring link, made by the engine on first use.
  TCashLinkFactory CashLink;
  // The notice to the loaded plug-ins after every command.
  TPluginBroadcast Plugins;
  // The payment component of the mobile payment. It drives the register through the owner it
  // is handed, the automation object: an engine without an owner (the 1C standard object's)
  // gets none, and a Sale in the payment department gives -12 there.
  TPaymentFactory Payment;
  // The progress window of long loads and the question asked when one is cancelled.
  TProgressFactory Progress;
  TYesNoPrompt YesNo;
  // The about box of the member AboutBox.
  TAboutBoxHandler AboutBox;
};

// A new engine of the owner (the automation object's interface, uncounted; nullptr for the
// 1C standard object) with the parts. Its parameters are not loaded yet: that is the owner's.
std::unique_ptr<TFiscalPrinter> AssembleEngine(void* owner, const TEngineParts& parts);

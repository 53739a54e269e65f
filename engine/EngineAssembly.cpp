/*
 * Builds an engine, installs the given parts and passes its ownership to the caller.
 */
#include "engine/EngineAssembly.h"

std::unique_ptr<TFiscalPrinter> AssembleEngine(void* owner, const TEngineParts& parts) {
  auto engine = std::make_unique<TFiscalPrinter>(owner);
  engine->SetCashLinkFactory(parts.CashLink);
  engine->SetPluginBroadcast(parts.Plugins);
  // SetPaymentFactory also installs Sale's hand-over, so an empty factory is kept from it.
  if (owner && parts.Payment) engine->SetPaymentFactory(parts.Payment);
  engine->FProgressFactory = parts.Progress;
  engine->FYesNoPrompt = parts.YesNo;
  engine->SetAboutBoxHandler(parts.AboutBox);
  return engine;
}

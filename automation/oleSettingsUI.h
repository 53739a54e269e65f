#pragma once
// What the COM server adds for the settings interface: the property page class, the engine's
// progress window and questions, and the about box.
class TFiscalPrinter;

namespace tamok {
// The engine's picture load shows the progress window and asks before it stops.
void InstallSettingsUI(TFiscalPrinter& engine);
}  // namespace tamok

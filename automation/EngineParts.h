#pragma once
// What the engines of the COM server talk to besides their register (engine/EngineAssembly.h):
// the cash-monitoring link, the loaded plug-ins, the payment component of this platform, the
// progress window with its question, and the about box. The automation object and the 1C
// standard object make their engines with these.
#include "engine/EngineAssembly.h"

namespace tamok {
TEngineParts EngineParts();
}  // namespace tamok

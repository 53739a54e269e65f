#pragma once
// The code-page tables live in the platform layer, which converts every text it hands over;
// this name stays for the settings interface's sources that still include it.
#include "platform/CodePage.h"

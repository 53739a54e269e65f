#pragma once
// Tole1C: the class that the registered coclass Tamok creates. It is the automation object
// seen by every client; the 1C external-component interfaces are added on top of it.
#include "automation/oleMain.h"

class Tole1C : public TTamok {
 protected:
  const char* ClassName() const override { return "Tole1C"; }
};

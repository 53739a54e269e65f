#pragma once
// Tole1Cst: the class that the registered coclass Tamok1C creates, the 1C standard
// fiscal-register object with the 1C external-component interfaces: the language extender of
// ToleAddin and IInitDone.
#include "onec/oleAddin.h"

class Tole1Cst : public onec::TInitDoneOf<ToleAddin> {
 protected:
  const char* ClassName() const override { return "Tole1Cst"; }
};

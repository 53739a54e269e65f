#pragma once
// Tole1C: the class that the registered coclass Tamok creates. It is the automation object
// seen by every client, with the 1C external-component interfaces on top of it: the language
// extender (TLanguageExtenderImpl) and IInitDone.
#include "onec/LanguageExtenderImpl.h"

class Tole1C : public onec::TInitDoneOf<TLanguageExtenderImpl> {
 protected:
  const char* ClassName() const override { return "Tole1C"; }
};

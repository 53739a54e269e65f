// Arbitrary bytes as a settings file in the component resource form: reading either refuses
// the file with its own error or gives objects that the writer turns into a file which reads
// back to the same file again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Units/ComponentResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  compres::TObject root;
  try {
    root = compres::ReadComponentResource(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const compres::EComponentResourceError&) {
    return 0;
  }
  std::string written;
  try {
    written = compres::WriteComponentResource(root);
  } catch (const compres::EComponentResourceError&) {
    // Names longer than a short string holds cannot have come from a file.
    std::abort();
  }
  const std::string again = compres::WriteComponentResource(compres::ReadComponentResource(written));
  if (again != written) std::abort();
  return 0;
}

// Input scripts are written by hand or by tools: any bytes give steps or a named bad line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/RenderInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto steps = dax::app::ParseInputScript(text, &error);
  if (!steps && error.rfind("line ", 0) != 0) std::abort();
  if (steps)
    for (size_t i = 1; i < steps->size(); ++i)
      if ((*steps)[i].timeMs < (*steps)[i - 1].timeMs) std::abort();
  return 0;
}

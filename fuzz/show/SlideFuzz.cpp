// Builds every section of arbitrary document bytes as a slide, evaluates it at several times,
// hit-tests it, rebuilds it and dumps it: nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "container/FileAccessor.h"
#include "ini/IniFile.h"
#include "show/DaxSlide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dax;
  using namespace dax::show;
  auto doc = MakeRef<ini::TIniFile>();
  doc->LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  auto host = MakeRef<TDaxSlideHost>(container::DefaultAccessor(), nullptr);
  host->SetDesignSize(640, 480);
  const ini::TIniSection* main = doc->FindSection("Main");
  const ini::TIniSection* times = doc->FindSection("Times");
  for (int i = 0; i < doc->Count() && i < 8; ++i) {
    auto* section = dynamic_cast<const ini::TIniSection*>(doc->Item(i));
    if (!section) continue;
    auto slide = MakeRef<TDaxSlide>(host);
    BuildSlide(*slide, main, section, size % 3 == 0, 300, 700, i - 1, size % 2 == 0, times);
    for (double t : {-1e12, -1.0, 0.0, 250.0, 1000.0, 5000.0, 1e12}) {
      slide->Evaluate(t, true);
      for (double x : {0.0, 320.0, 600.0}) HitTest(*slide, x, x * 0.75);
    }
    BuildSlide(*slide, main, section, false, 0, 0, i, false, times);
    slide->Evaluate(100, true);
    DumpTree(*slide);
  }
  return 0;
}

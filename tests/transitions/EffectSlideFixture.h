// Slides for the slide-based transition built from section text, as the slide producer makes
// them: the transition's slide with blank placeholder pictures, and plain slides whose
// backgrounds it may borrow.
#pragma once

#include <string>

#include "container/FileAccessor.h"
#include "image/ImageCache.h"
#include "ini/IniFile.h"
#include "show/CustomTransition.h"
#include "show/DaxObjects.h"
#include "show/DaxSlide.h"

namespace dax::transitions::test {

// Builds `slide` from the section named `name` of `text`.
inline void BuildFromText(show::TDaxSlide& slide, const std::string& text,
                          const std::string& name) {
  auto doc = MakeRef<ini::TIniFile>();
  doc->LoadFromText(text);
  show::BuildSlide(slide, nullptr, doc->FindSection(name), true, 0, 0, -1, true, nullptr);
}

inline void GivePlaceholders(show::TDaxObject& object, int width, int height) {
  static const uint64_t owner = image::NewImageCacheOwner();
  static int made = 0;
  if (auto* picture = dynamic_cast<show::TDaxImage*>(&object)) {
    if (picture->ReplaceIndex() == 1 || picture->ReplaceIndex() == 2) {
      const std::string name = "placeholder " + std::to_string(++made);
      picture->SetPicture(image::OpenCachedImage(owner, name, [&] {
        return image::TDecodedPicture{
            MakeRef<image::TWrapperBitmapStore>(name, TBitmap(width, height)), false};
      }));
    }
  }
  for (int i = 0; i < object.ChildCount(); ++i) GivePlaceholders(*object.Child(i), width, height);
}

// The transition's slide of section "Eff" in `text`, at its design size, with placeholder
// pictures of width x height.
inline TRef<show::TDaxSlide> MakeEffectSlide(const std::string& text, int width, int height) {
  auto doc = MakeRef<ini::TIniFile>();
  doc->LoadFromText(text);
  const show::TCustomSlideTransition t = show::ReadCustomSlideTransition(*doc->FindSection("Eff"));
  auto host = MakeRef<show::TDaxSlideHost>(container::DefaultAccessor(), nullptr);
  host->SetDesignSize(t.designWidth, t.designHeight);
  auto slide = MakeRef<show::TDaxSlide>(host);
  slide->SetTimes(0, t.length, 0, 0);
  show::BuildSlide(*slide, nullptr, doc->FindSection("Eff"), true, 0, 0, -1, true, nullptr);
  GivePlaceholders(*slide, width, height);
  return slide;
}

}  // namespace dax::transitions::test

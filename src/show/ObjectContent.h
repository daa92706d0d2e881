// What a built slide's objects get made for them: the macro values of its texts, and the step
// that hands texts and buttons the bitmaps their host's producers make.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "show/SlideHost.h"
#include "text/TextKey.h"

namespace dax::show {

class TDaxSlide;
class TDaxText;

// The slide's main image: its first "Image" object in document order, else its background
// picture.
struct TMainImage {
  std::string path;  // the show name
  int width = 0;
  int height = 0;
};
TMainImage MainImageOf(const TDaxSlide& slide);

// The value of one owner macro (text::kOwnerMacros, text::kDateTimeMacro) for `slide`; the
// picture's EXIF and IPTC are read once, on the first macro that needs them.
class TSlideMacros {
 public:
  explicit TSlideMacros(const TDaxSlide& slide);
  std::string operator()(std::string_view macro);

 private:
  const TDaxSlide& slide_;
  TMainImage main_;
  bool metadataRead_ = false;
  std::string comment_, description_, dateTime_;
  std::vector<std::pair<int, std::string>> iptc_;  // dataset, first value
};

// The parameters of a text's bitmap key: its lines with the macros expanded.
text::TTextParams TextParamsOf(const TDaxText& text, TSlideMacros& macros);

// After the slide's tree is built (macros need the main image, which may come later in the
// document than the text): texts get their bitmaps (or the show's rasterized picture), then
// buttons their themes, whose size depends on their captions.
void ProduceObjectContent(TDaxSlide& slide);

}  // namespace dax::show

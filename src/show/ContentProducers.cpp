/*
 * Turns slide objects into bitmaps through the host's resource lookup, and SetContentProducers
 * installs both producers on a host. Each producer builds a key and passes Resource a lambda that
 * creates the bitmap for that key. Text keys come from the text's parameters with the slide's
 * macros applied, and button keys come from the theme name.
 */
#include "show/ContentProducers.h"

#include <exception>
#include <memory>

#include "foundation/Stream.h"
#include "image/ImageLoader.h"
#include "show/DaxObjects.h"
#include "show/ObjectContent.h"
#include "text/TextProducer.h"

namespace dax::show {
namespace {

class TTextContentProducer : public TObjectContentProducer {
 public:
  TRef<image::TSysBitmapStore> Produce(const TDaxObject& object) override {
    const auto* text = dynamic_cast<const TDaxText*>(&object);
    TDaxSlideHost* host = object.Host();
    const TDaxSlide* slide = object.Slide();
    // Returns null for objects of the wrong type, or for objects without a host or slide.
    if (!text || !host || !slide) return nullptr;
    TSlideMacros macros(*slide);
    const std::string key = text::MakeTextKey(TextParamsOf(*text, macros));
    return host->Resource(key, [&]() -> TRef<image::TSysBitmapStore> {
      return text::TTextBitmapStore::Create(key, &host->Accessor(), host->FontCacheKey());
    });
  }
};

// A button's content is its theme picture: from the show when it holds the name, else from
// disk, where "%styles%" and the other path macros resolve.
class TButtonContentProducer : public TObjectContentProducer {
 public:
  TRef<image::TSysBitmapStore> Produce(const TDaxObject& object) override {
    const auto* button = dynamic_cast<const TDaxButton*>(&object);
    TDaxSlideHost* host = object.Host();
    if (!button || !host || button->Theme().empty()) return nullptr;
    const std::string& theme = button->Theme();
    return host->Resource("Button: " + theme, [&]() -> TRef<image::TSysBitmapStore> {
      container::TFileAccessor& accessor = host->Accessor();
      // The show's own stream is tried first, then a file on disk.
      std::unique_ptr<TStream> stream = accessor.OpenStream(theme);
      if (!stream) stream = accessor.OpenFile(theme);
      if (!stream) return nullptr;
      // A decoding exception yields a null bitmap instead of propagating.
      try {
        if (image::TImage picture = image::OpenImage(std::move(stream), theme))
          return picture.StoreRef();
      } catch (const std::exception&) {
      }
      return nullptr;
    });
  }
};

}  // namespace

void SetContentProducers(TDaxSlideHost& host) {
  host.SetTextProducer(MakeRef<TTextContentProducer>());
  host.SetButtonProducer(MakeRef<TButtonContentProducer>());
}

}  // namespace dax::show

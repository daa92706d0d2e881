/*
 * Finds a slide's main image, answers the slide's text macros from it, and makes the pictures of
 * the slide's text and button objects. MainImageOf takes the first image object found depth-first
 * among the slide's objects; failing that, it takes the background image when the background style
 * is Image. TSlideMacros answers slide and image macros, and reads the main image's metadata at
 * most once, on the first macro that needs it. TextParamsOf runs each text line through the macro
 * parser with these answers. ProduceObjectContent walks the object tree and hands texts and
 * buttons to the host's producers.
 */
#include "show/ObjectContent.h"

#include <exception>
#include <memory>

#include "container/FileSource.h"
#include "foundation/Stream.h"
#include "image/Exif.h"
#include "image/ImageCache.h"
#include "show/DaxObjects.h"
#include "show/DaxSlide.h"
#include "text/Macros.h"

namespace dax::show {
namespace {

// Image objects: kind 4, 5 when animated.
bool IsImageObject(const TDaxObject& object) {
  // Both the kind and the dynamic type must match, so the static_cast in FirstImage is sound.
  const int kind = object.Props().Kind();
  return (kind == 4 || kind == 5) && dynamic_cast<const TDaxImage*>(&object);
}

const TDaxImage* FirstImage(const TDaxObject& object) {
  // Pre-order: a child is checked, then its whole subtree, before its next sibling.
  for (int i = 0; i < object.ChildCount(); ++i) {
    const TDaxObject& child = *object.Child(i);
    if (IsImageObject(child)) return static_cast<const TDaxImage*>(&child);
    if (const TDaxImage* found = FirstImage(child)) return found;
  }
  return nullptr;
}

// IPTC application record datasets of the macros, in the macros' order.
struct TIptcMacro {
  std::string_view macro;
  int dataset;
};
constexpr TIptcMacro kIptcMacros[] = {
    {"<%MainImg.IPTC.DocumentTitle%>", 5},   {"<%MainImg.IPTC.SpecialInstructions%>", 40},
    {"<%MainImg.IPTC.AuthorByline%>", 80},   {"<%MainImg.IPTC.AuthorTitle%>", 85},
    {"<%MainImg.IPTC.City%>", 90},           {"<%MainImg.IPTC.Sublocation%>", 92},
    {"<%MainImg.IPTC.ProvinceState%>", 95},  {"<%MainImg.IPTC.Country%>", 101},
    {"<%MainImg.IPTC.OTR%>", 103},           {"<%MainImg.IPTC.Headline%>", 105},
    {"<%MainImg.IPTC.Credits%>", 110},       {"<%MainImg.IPTC.Source%>", 115},
    {"<%MainImg.IPTC.Copyright%>", 116},     {"<%MainImg.IPTC.CaptionDescription%>", 120},
    {"<%MainImg.IPTC.CaptionWriter%>", 122},
};

// A made bitmap as a picture the object keeps. Each gets a cache owner of its own: the cache
// compares names without regard to case, and texts differing only in case are different.
image::TDaxImage AsPicture(TRef<image::TSysBitmapStore> store) {
  if (!store) return {};
  const std::string name = store->Name();
  // A fresh owner per call keeps two names that differ only in case from sharing one cache entry.
  return image::OpenCachedImage(image::NewImageCacheOwner(), name, [&] {
    return image::TDecodedPicture{store, false};
  });
}

}  // namespace

TMainImage MainImageOf(const TDaxSlide& slide) {
  TMainImage main;
  if (const TDaxImage* image = FirstImage(slide)) {
    main.path = image->ImageName();
    // Without a loaded picture, width and height keep TMainImage's initial values while the path
    // is still set.
    if (image->Picture()) {
      main.width = image->Picture().Store()->Width();
      main.height = image->Picture().Store()->Height();
    }
  } else if (slide.Background().style == TBackgroundStyle::Image) {
    main.path = slide.Background().imageFile;
    if (slide.BackgroundPicture()) {
      main.width = slide.BackgroundPicture().Store()->Width();
      main.height = slide.BackgroundPicture().Store()->Height();
    }
  }
  return main;
}

TSlideMacros::TSlideMacros(const TDaxSlide& slide) : slide_(slide), main_(MainImageOf(slide)) {}

std::string TSlideMacros::operator()(std::string_view macro) {
  // SlideIndex counts from 0, so the first slide reads "1".
  if (macro == "<%SlideIndex%>") return std::to_string(slide_.SlideIndex() + 1);
  if (macro == "<%SlidesCount%>") {
    const ini::TIniSection* times = slide_.TimesSection();
    // A missing "Times" section or key gives "0".
    return std::to_string(times ? times->ReadInteger("opt_slidescount", 0) : 0);
  }
  if (macro == "<%MainImg.Width%>") return std::to_string(main_.width);
  if (macro == "<%MainImg.Height%>") return std::to_string(main_.height);
  if (macro == "<%MainImg.PathNameExt%>") return main_.path;

  // Only macros not answered above reach this point. The flag is set before reading, so a missing
  // stream or a thrown error is not retried: the metadata fields then stay empty for every later
  // call.
  if (!metadataRead_) {
    metadataRead_ = true;
    TDaxSlideHost* host = slide_.Host();
    std::unique_ptr<TStream> stream;
    if (host && !main_.path.empty()) stream = host->Accessor().OpenStream(main_.path);
    if (stream) {
      try {
        image::TExifInfo info = image::ReadPictureMetadata(*stream);
        comment_ = std::move(info.comment);
        description_ = std::move(info.description);
        dateTime_ = std::move(info.dateTime);
        // Only the first value of each IPTC dataset is kept.
        for (const auto& [dataset, values] : info.iptc)
          if (!values.empty()) iptc_.emplace_back(dataset, values.front());
      } catch (const std::exception&) {
      }
    }
  }
  if (macro == "<%MainImg.Exif.Comment%>") return comment_;
  if (macro == "<%MainImg.Exif.Description%>") return description_;
  if (macro == text::kDateTimeMacro) return dateTime_;
  // A listed macro ends the search at its own row. If its dataset was not read, it yields an empty
  // text, and so does any unknown macro.
  for (const TIptcMacro& m : kIptcMacros) {
    if (m.macro != macro) continue;
    // The first stored value with a matching dataset wins.
    for (const auto& [dataset, value] : iptc_)
      if (dataset == m.dataset) return value;
    return {};
  }
  return {};
}

text::TTextParams TextParamsOf(const TDaxText& text, TSlideMacros& macros) {
  text::TTextParams params;
  params.fontName = text.FontName();
  params.style = text.FontStyle();
  params.align = static_cast<int>(text.Align());
  params.lineSpacing = text.LineSpacing();
  const text::TMacroValue value = [&macros](std::string_view macro) { return macros(macro); };
  for (const std::string& line : text.Lines())
    params.lines.push_back(text::Dax_MacrosToTextParser(line, value));
  return params;
}

namespace {

void ProduceTexts(TDaxObject& object, TDaxSlideHost& host) {
  for (int i = 0; i < object.ChildCount(); ++i) {
    TDaxObject& child = *object.Child(i);
    if (auto* text = dynamic_cast<TDaxText*>(&child)) {
      bool rasterized = false;
      // The stored rasterized picture is loaded only when the text asks for one, names a guid, the
      // host has a picture store and the raw stream opens. If any of these fails, or
      // ShowsRasterized is false, the text producer draws the text instead.
      if (text->Rasterize() && !text->RasterizedGuid().empty() && host.Pictures() &&
          host.Accessor().Source().OpenRawStream(text->RasterizedGuid())) {
        text->SetRasterizedPicture(host.Pictures()->OpenImage(text->RasterizedGuid()));
        rasterized = text->ShowsRasterized();
      }
      if (!rasterized && host.TextProducer())
        text->SetTextPicture(AsPicture(host.TextProducer()->Produce(*text)));
    }
    // Every child is descended into, texts included, so texts nested inside other objects are
    // produced too.
    ProduceTexts(child, host);
  }
}

void ProduceButtons(TDaxObject& object, TDaxSlideHost& host) {
  for (int i = 0; i < object.ChildCount(); ++i) {
    TDaxObject& child = *object.Child(i);
    if (auto* button = dynamic_cast<TDaxButton*>(&child); button && host.ButtonProducer())
      button->SetPicture(AsPicture(host.ButtonProducer()->Produce(*button)));
    ProduceButtons(child, host);
  }
}

}  // namespace

void ProduceObjectContent(TDaxSlide& slide) {
  TDaxSlideHost* host = slide.Host();
  // Without a host there are no producers, so the slide is left unchanged.
  if (!host) return;
  ProduceTexts(slide, *host);
  ProduceButtons(slide, *host);
}

}  // namespace dax::show

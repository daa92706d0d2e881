/*
 * Adapts a show opened by the container library to IOpenShow: TLocatorShow owns the locator, the
 * parsed show source and the pictures, and forwards document reads, entry access, picture decoding
 * and slide timing to them. TLocatorShowOpener turns a packed or project path into a locator, then
 * builds the source and the pictures before wrapping all three. A failure at any step returns a
 * null show and whatever error text that step gave.
 */
#include "app/LocatorShow.h"

#include <limits>

#include "app/Providers.h"
#include "container/DaxUnpack.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "image/ImageLibrary.h"
#include "image/PictureExport.h"
#include "show/ShowSourceFactory.h"

namespace dax::app {

namespace {
// Entries larger than this are not read whole (the print path reads pictures only).
constexpr int64_t kMaxEntryBytes = 512LL * 1024 * 1024;
}  // namespace

// Members are initialised in declaration order, so locator_, source_ and pictures_ already hold
// the moved-in objects when opened_ is built from them; the moved-from parameters are not used.
TLocatorShow::TLocatorShow(std::unique_ptr<container::TDaxShowLocator> locator,
                           TRef<show::TDaxSource> source, TRef<image::TShowPictures> pictures)
    : locator_(std::move(locator)),
      source_(std::move(source)),
      pictures_(std::move(pictures)),
      opened_(MakeRef<show::TOpenedShow>(locator_->AccessorRef(), locator_->DocumentRef(),
                                         pictures_, source_->Options())) {}

const ini::TIniFile* TLocatorShow::Document() const {
  return &source_->Document();
}

std::string TLocatorShow::ReadString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const {
  return source_->Document().ReadString(section, key, fallback);
}

// Existence is tested by opening a stream, which is dropped at once.
bool TLocatorShow::HasEntry(const std::string& name) const {
  return locator_->Accessor().OpenStream(name) != nullptr;
}

std::optional<std::string> TLocatorShow::ReadEntry(const std::string& name) const {
  std::unique_ptr<TStream> stream = locator_->Accessor().OpenStream(name);
  if (!stream) return std::nullopt;
  try {
    int64_t size = stream->Size();
    // A negative size or one above 512 MiB yields no entry rather than a huge allocation.
    if (size < 0 || size > kMaxEntryBytes) return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t done = 0;
    // Reads until the buffer is full or Read returns 0; a stream that ends early gives a shorter
    // string, not a failure.
    while (done < bytes.size()) {
      size_t got = stream->Read(bytes.data() + done, bytes.size() - done);
      if (got == 0) break;
      done += got;
    }
    bytes.resize(done);
    return bytes;
  } catch (const std::exception& e) {
    TLogLine("Read entry failed: ").Add(name).Add(" (").Add(e.what()).Add(")");
    return std::nullopt;
  }
}

std::shared_ptr<const TBitmap> TLocatorShow::DecodePicture(const std::string& name) const {
  image::TPreparedPicture picture = image::PreparePicture(*pictures_, name, 0, 0);
  // A failed decode is logged with the picture's error text, and a null bitmap is returned.
  if (!picture.bitmap) TLogLine("Picture not decoded: ").Add(picture.error);
  return picture.bitmap;
}

int TLocatorShow::SlideCount() const {
  return source_->SlideCount();
}

int TLocatorShow::SlideAtTime(double timeMs) const {
  // Clamps the source's 64-bit index to [0, INT_MAX]; for example, -1 becomes 0.
  int64_t slide = source_->SlideAtTime(timeMs);
  if (slide > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return slide < 0 ? 0 : static_cast<int>(slide);
}

int TLocatorShow::FindSlideByName(const std::string& name) const {
  // Returns the index of the first slide whose slideId matches by SameText, or -1 when none does.
  const auto& slides = source_->SlideList().Items();
  for (size_t i = 0; i < slides.size(); ++i)
    if (SameText(slides[i].slideId, name)) return static_cast<int>(i);
  return -1;
}

double TLocatorShow::SlideStartTime(int slide) const {
  return static_cast<double>(source_->SlideStartTime(slide));
}

double TLocatorShow::NextSlideTime(double timeMs, bool paused) const {
  return static_cast<double>(source_->NextSlideTime(timeMs, paused));
}

double TLocatorShow::PrevSlideTime(double timeMs) const {
  return static_cast<double>(source_->PrevSlideTime(timeMs));
}

// The parsed show and the pictures are made as the show opens: a document whose timeline is
// inconsistent ("Incorrect time") fails the open with that error.
TOpenResult TLocatorShowOpener::Opened(std::unique_ptr<container::TDaxShowLocator> locator) {
  std::string error;
  TRef<show::TDaxSource> source = show::CreateShowSource(*locator, programPath_, error);
  if (!source) {
    TLogLine("Show source failed: ").Add(error);
    return {nullptr, error};
  }
  // The colour-library check runs only when the locator's colour-management setting asks for it,
  // and it runs before the pictures are made.
  if (image::ColorManagementAsked(locator->ColorManagement())) ColourLibraryAvailable(*locator);
  TRef<image::TShowPictures> pictures = image::MakeShowPictures(*locator);
  return {
      std::make_unique<TLocatorShow>(std::move(locator), std::move(source), std::move(pictures)),
      {}};
}

TOpenResult TLocatorShowOpener::OpenPacked(const std::string& path) {
  container::TOpenShowResult result = container::OpenPackedShow(path);
  // A packed show's failure carries the container's error text.
  if (!result.locator) return {nullptr, result.errorText};
  return Opened(std::move(result.locator));
}

TOpenResult TLocatorShowOpener::OpenProject(const std::string& path) {
  auto locator = container::OpenProjectFile(path);
  // A project that fails to open gives an empty result with no error text.
  if (!locator) return {};
  return Opened(std::move(locator));
}

std::optional<std::string> TLocatorShowOpener::ReadContainerVersion(const std::string& path) {
  std::string version;
  // No value when the container cannot report a version.
  if (!container::ReadContainerVersion(path, version)) return std::nullopt;
  return version;
}

}  // namespace dax::app

// The main window's view of a show opened by the container library: its parsed show, its
// pictures and its own colour management, and the opened show every player path shares.
#pragma once

#include <memory>
#include <string>

#include "app/ShowInterfaces.h"
#include "container/ShowLocator.h"
#include "image/ShowPictures.h"
#include "show/DaxSource.h"
#include "show/OpenedShow.h"

namespace dax::app {

// Owns the locator, the source and the pictures. Opened() hands out a shared reference to the
// TOpenedShow built from them in the constructor.
class TLocatorShow : public IOpenShow {
 public:
  TLocatorShow(std::unique_ptr<container::TDaxShowLocator> locator, TRef<show::TDaxSource> source,
               TRef<image::TShowPictures> pictures);

  // These accessors dereference without checks; the constructor already relies on locator_,
  // source_ and pictures_ being non-null.
  container::TDaxShowLocator& Locator() const { return *locator_; }
  show::TDaxSource& Source() const { return *source_; }
  image::TShowPictures& Pictures() const { return *pictures_; }

  bool IsPacked() const override { return locator_->Packed(); }
  std::string Version() const override { return locator_->Version(); }
  bool IsScreenSaver() const override { return source_->ScreenSaverMode(); }
  const show::TShowOptions& Options() const override { return source_->Options(); }
  const ini::TIniFile* Document() const override;
  TRef<const show::TOpenedShow> Opened() const override { return opened_; }
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const override;
  bool HasEntry(const std::string& name) const override;
  std::optional<std::string> ReadEntry(const std::string& name) const override;
  std::shared_ptr<const TBitmap> DecodePicture(const std::string& name) const override;
  int SlideCount() const override;
  int SlideAtTime(double timeMs) const override;
  int FindSlideByName(const std::string& name) const override;
  double SlideStartTime(int slide) const override;
  double NextSlideTime(double timeMs, bool paused) const override;
  double PrevSlideTime(double timeMs) const override;

 private:
  // Declaration order matters: the constructor builds opened_ from locator_, source_ and
  // pictures_, so opened_ must stay declared after them.
  std::unique_ptr<container::TDaxShowLocator> locator_;
  TRef<show::TDaxSource> source_;
  TRef<image::TShowPictures> pictures_;
  TRef<const show::TOpenedShow> opened_;
};

class TLocatorShowOpener : public IShowOpener {
 public:
  // programPath: the player's own file (a ".scr" program plays screen-saver shows).
  explicit TLocatorShowOpener(std::string programPath) : programPath_(std::move(programPath)) {}

  TOpenResult OpenPacked(const std::string& path) override;
  TOpenResult OpenProject(const std::string& path) override;
  std::optional<std::string> ReadContainerVersion(const std::string& path) override;

 private:
  // Shared tail of OpenPacked and OpenProject: builds the source and the pictures, then wraps
  // them.
  TOpenResult Opened(std::unique_ptr<container::TDaxShowLocator> locator);

  // Passed to CreateShowSource on each open.
  std::string programPath_;
};

}  // namespace dax::app

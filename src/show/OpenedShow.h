// One opened show as every path plays it (the window's engine, the headless driver, the
// inspectors): its files, its document frozen after parsing, its pictures and its options.
// Built once when the show opens and shared read-only; nothing copies it again.
#pragma once

#include <utility>

#include "container/FileAccessor.h"
#include "foundation/RefObject.h"
#include "image/ShowPictures.h"
#include "ini/IniFile.h"
#include "show/ShowOptions.h"

namespace dax::show {

class TOpenedShow : public TRefObject {
 public:
  // `pictures` may be none (pictures are not loaded); `options` as the show plays them (with
  // the program's screen-saver values forced).
  TOpenedShow(TRef<container::TFileAccessor> accessor, TRef<const ini::TIniFile> document,
              TRef<image::TShowPictures> pictures, TShowOptions options)
      : accessor_(std::move(accessor)),
        document_(std::move(document)),
        pictures_(std::move(pictures)),
        options_(std::move(options)) {}

  // Opening files through it changes nothing of it: threads share it.
  const TRef<container::TFileAccessor>& Accessor() const { return accessor_; }
  const TRef<const ini::TIniFile>& Document() const { return document_; }
  const TRef<image::TShowPictures>& Pictures() const { return pictures_; }
  const TShowOptions& Options() const { return options_; }

 private:
  TRef<container::TFileAccessor> accessor_;
  TRef<const ini::TIniFile> document_;
  TRef<image::TShowPictures> pictures_;
  TShowOptions options_;
};

}  // namespace dax::show

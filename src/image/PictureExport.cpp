/*
 * Turns one show picture into a bitmap at the level chosen for a slide size, and reports failures
 * as text.
 */
#include "image/PictureExport.h"

#include <exception>

#include "container/UserTexts.h"

namespace dax::image {

TPreparedPicture PreparePicture(TShowPictures& pictures, const std::string& name, int slideWidth,
                                int slideHeight) {
  TPreparedPicture result;
  TDaxImage picture = pictures.OpenImage(name);
  if (!picture || picture.IsPlaceholder()) {
    // A placeholder does not say why it was made; opening the file again tells a missing file from
    // one that would not decode.
    const bool found = pictures.Accessor().OpenStream(name) != nullptr;
    result.error =
        std::string(found ? container::kImageLoadError : container::kImageNotFound) + " " + name;
    return result;
  }
  TSysBitmapStore* store = picture.Store();
  result.width = store->Width();
  result.height = store->Height();
  // A zero or negative slide side means full size, level 0.
  result.level = slideWidth > 0 && slideHeight > 0
                     ? LevelFromSize(result.width, result.height, slideWidth, slideHeight)
                     : 0;
  try {
    // Producing the level may throw; the exception's message is then added to the load error.
    result.bitmap = store->GetMipLevel(result.level, TPixelFormat::A8R8G8B8);
  } catch (const std::exception& e) {
    result.error = std::string(container::kImageLoadError) + " " + name + ": " + e.what();
  }
  return result;
}

}  // namespace dax::image

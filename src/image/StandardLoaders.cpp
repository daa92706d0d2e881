/*
 * Fills the process-wide loader and profile-reader registries once, under a lock, and empties them
 * on demand so that a later call registers again. The packed-picture loader goes in ahead of the
 * BMP, PNG and GIF-atlas loaders that share its extensions.
 */
#include "image/StandardLoaders.h"

#include <mutex>

#include "image/BmpReader.h"
#include "image/ColorProfile.h"
#include "image/GifReader.h"
#include "image/ImageLoader.h"
#include "image/JpegLoader.h"
#include "image/PackedPicture.h"
#include "image/PngLoader.h"

namespace dax::image {

namespace {
std::mutex gStandardLock;
bool gStandardRegistered = false;
}  // namespace

void RegisterStandardImageLoaders() {
  std::lock_guard guard(gStandardLock);
  if (gStandardRegistered) return;
  gStandardRegistered = true;
  RegisterImageLoader(LoadPackedPicture, {".kvgfx", ".bmp", ".dib", ".png", ".gif|framesatlas"});
  RegisterImageLoader(LoadBmp, {".bmp", ".dib"});
  RegisterImageLoader(LoadJpeg, {".jpg", ".jpeg", ".jpe", ".jfif"});
  RegisterImageLoader(LoadGifFirstFrame, {".gif"});
  RegisterImageLoader(LoadGifFirstFrame, {".gif_first_frame"});
  RegisterImageLoader(LoadGifAtlas, {".gif|framesatlas"});
  RegisterImageLoader(LoadPng, {".png"});
  RegisterProfileReader(
      [](TStream& stream, const std::string& name) -> TRef<TColorProfile> {
        // A stream longer than kMaxProfileStream from its current position yields no profile
        // without being read. A JPEG with no embedded ICC block yields none either.
        if (stream.Size() - stream.Position() > kMaxProfileStream) return nullptr;
        auto info = ReadJpegInfo(stream, true);
        if (!info || info->iccProfile.empty()) return nullptr;
        return ProfileFromEmbedded(std::move(info->iccProfile), name);
      },
      {".jpg", ".jpeg", ".jpe", ".jfif"});
}

void ClearImageLoaders() {
  std::lock_guard guard(gStandardLock);
  ImageLoaders().Clear();
  ClearProfileReaders();
  // The flag is reset under the same lock, so the next RegisterStandardImageLoaders call fills the
  // registries again.
  gStandardRegistered = false;
}

}  // namespace dax::image

/*
 * Shares one show's resources among its slides through a name-keyed cache of bitmap stores behind
 * one mutex. An entry is kept only while some holder besides the cache references it. Shadow
 * bitmaps are made either at once or through lent background tasks, whose finished results join
 * the cache at the next sweep. Resource, Shadow and Sweep each sweep under the lock first.
 */
#include "show/SlideHost.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "foundation/Stream.h"

namespace dax::show {
namespace {

// The font cache only needs a short key; a large entry is not believed.
constexpr int64_t kMaxFontKeyBytes = 4096;

// Only the first kMaxFontKeyBytes bytes are read. A missing stream or a read that throws gives an
// empty key, and trailing bytes up to space, NULs and line ends included, are cut.
std::string ReadFontCacheKey(container::TFileAccessor& accessor) {
  std::unique_ptr<TStream> stream = accessor.OpenStream("ExeGUID");
  if (!stream) return {};
  std::string text(static_cast<size_t>(kMaxFontKeyBytes), '\0');
  size_t got = 0;
  try {
    got = stream->ReadUpTo(text.data(), text.size());
  } catch (const std::exception&) {
    return {};
  }
  text.resize(got);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

}  // namespace

bool IsResourceName(std::string_view name) {
  for (const char* prefix : kResourcePrefixes)
    if (name.starts_with(prefix)) return true;
  for (const char* fixed : kResourceNames)
    if (name == fixed) return true;
  return false;
}

TDaxSlideHost::TDaxSlideHost(TRef<container::TFileAccessor> accessor,
                             TRef<image::TShowPictures> pictures)
    : accessor_(std::move(accessor)), pictures_(std::move(pictures)) {
  fontCacheKey_ = ReadFontCacheKey(*accessor_);
}

uint32_t TDaxSlideHost::ConvertColor(uint32_t argb) const {
  return pictures_ ? pictures_->ConvertColor(argb) : argb;
}

TRef<image::TSysBitmapStore> TDaxSlideHost::Resource(const std::string& name,
                                                     const TResourceMaker& maker) {
  if (!IsResourceName(name)) return nullptr;
  std::lock_guard lock(lock_);
  // Sweeping first drops entries nobody holds, so an unheld name is made again by `maker`.
  SweepLocked();
  auto it = resources_.find(name);
  if (it != resources_.end()) return it->second;
  // A null maker or result is not cached, so the next request tries its maker again.
  TRef<image::TSysBitmapStore> made = maker ? maker() : nullptr;
  if (made) resources_.emplace(name, made);
  return made;
}

void TDaxSlideHost::SweepLocked() {
  // Finished shadows join the cache; work only the host still waits for is given up.
  for (auto it = pendingShadows_.begin(); it != pendingShadows_.end();) {
    const TShadowJob& job = *it->second;
    if (job.Done()) {
      // emplace keeps any entry already cached under that name.
      if (TRef<image::TSysBitmapStore> made = job.Result()) resources_.emplace(it->first, made);
    } else if (job.RefCount() == 1) {
      if (shadowTasks_) shadowTasks_->Cancel(it->first);
    } else {
      ++it;
      continue;
    }
    it = pendingShadows_.erase(it);
  }
  // Only the cache's own reference left: no slide holds the entry.
  std::erase_if(resources_, [](const auto& entry) { return entry.second->RefCount() == 1; });
}

size_t TDaxSlideHost::Sweep() {
  std::lock_guard lock(lock_);
  SweepLocked();
  return resources_.size();
}

void TDaxSlideHost::SetShadowTasks(TRef<TShadowTasks> tasks) {
  std::lock_guard lock(lock_);
  shadowTasks_ = std::move(tasks);
}

namespace {

// Empty work, work that throws, no bitmap, or a bitmap with no area all give null.
TRef<image::TSysBitmapStore> RunShadowWork(const std::string& name, const TShadowWork& work,
                                           const std::function<bool()>& keepGoing) {
  std::optional<TBitmap> made;
  try {
    if (work) made = work(keepGoing);
  } catch (const std::exception&) {
    // A shadow that cannot be made leaves its object without one.
  }
  if (!made || made->Width() <= 0 || made->Height() <= 0) return nullptr;
  return MakeRef<image::TWrapperBitmapStore>(name, std::move(*made));
}

}  // namespace

TRef<TShadowJob> TDaxSlideHost::Shadow(const std::string& name, const TShadowWork& work) {
  if (!name.starts_with("Shadow: ")) return nullptr;
  TRef<TShadowTasks> tasks;
  auto job = MakeRef<TShadowJob>(name);
  {
    std::lock_guard lock(lock_);
    SweepLocked();
    // A cached shadow gives a fresh job that is finished at once, with nothing submitted.
    if (auto it = resources_.find(name); it != resources_.end()) {
      job->Slot()->Finish(it->second);
      return job;
    }
    // A pending shadow returns the same job, so its work is submitted only once.
    if (auto it = pendingShadows_.find(name); it != pendingShadows_.end()) return it->second;
    // The tasks are copied under the lock, so the path chosen below follows the tasks seen here
    // even if SetShadowTasks runs meanwhile.
    tasks = shadowTasks_;
    if (tasks) pendingShadows_.emplace(name, job);
  }
  if (!tasks) {
    // Without tasks the work runs here, outside the lock, and cannot be stopped.
    TRef<image::TSysBitmapStore> made = RunShadowWork(name, work, [] { return true; });
    job->Slot()->Finish(made);
    if (made) {
      std::lock_guard lock(lock_);
      resources_.emplace(name, made);
    }
    return job;
  }
  // The work holds the slot and a copy of what it reads, never the job or an object.
  const bool queued =
      tasks->Submit(name, [slot = job->Slot(), name, work](const std::function<bool()>& keepGoing) {
        // Only the slot is finished, so the job's references stay with the host's map and its
        // callers, which SweepLocked's count of one relies on.
        slot->Finish(RunShadowWork(name, work, keepGoing));
      });
  // A refused submission finishes the job empty and forgets it, so a later request submits afresh.
  if (!queued) {
    job->Slot()->Finish(nullptr);
    std::lock_guard lock(lock_);
    pendingShadows_.erase(name);
  }
  return job;
}

size_t TDaxSlideHost::PendingShadows() const {
  std::lock_guard lock(lock_);
  return pendingShadows_.size();
}

size_t TDaxSlideHost::ResourceCount() const {
  std::lock_guard lock(lock_);
  return resources_.size();
}

// Only a pointer is kept, so the piece must outlive every ReadRows.
void TCompoundBitmap::AddPiece(const TBitmap& piece, int left, int top) {
  pieces_.push_back({&piece, left, top});
}

void TCompoundBitmap::ReadRows(int first, int count, TBitmap& out) const {
  out = TBitmap(width_, std::max(count, 0));
  for (int row = 0; row < count; ++row) {
    int y = first + row;
    if (y < 0 || y >= height_) continue;
    // Pieces are copied in the order they were added, so a later one overwrites an earlier one
    // where they overlap.
    for (const TPiece& p : pieces_) {
      const TBitmap& b = *p.bitmap;
      int sy = y - p.top;
      if (sy < 0 || sy >= b.Height() || b.Format() != TPixelFormat::A8R8G8B8) continue;
      // Columns are clipped: a piece 100 wide at left -30 in a bitmap 50 wide gives x0 0 and x1
      // 50, copying 50 pixels from its column 30.
      int x0 = std::max(0, p.left), x1 = std::min(width_, p.left + b.Width());
      if (x0 >= x1) continue;
      std::memcpy(out.Scanline(row) + static_cast<size_t>(x0) * 4,
                  b.Scanline(sy) + static_cast<size_t>(x0 - p.left) * 4,
                  static_cast<size_t>(x1 - x0) * 4);
    }
  }
}

}  // namespace dax::show

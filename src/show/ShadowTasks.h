// Shadows made in the background: the small interface a player lends the slide host to run
// shadow work on its own threads, and the job objects wait for.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/RefObject.h"
#include "image/BitmapStore.h"

namespace dax::show {

// Shadow work: makes the shadow bitmap, asking `keepGoing` between rows; nullopt when it gave
// up or there is no shadow.
using TShadowWork = std::function<std::optional<TBitmap>(const std::function<bool()>& keepGoing)>;

// Runs keyed work in the background. Work with a key already queued replaces it; cancelling
// drops queued work and tells running work to give up. Work holds what it writes to by
// reference: it may end after everyone who asked for it is gone.
class TShadowTasks : public TRefObject {
 public:
  // False when the work was refused (the tasks are stopping): it never runs.
  virtual bool Submit(const std::string& key,
                      std::function<void(const std::function<bool()>&)> work) = 0;
  virtual void Cancel(const std::string& key) = 0;

 protected:
  ~TShadowTasks() override = default;
};

// Where shadow work puts what it made: done once the work ended, with the bitmap (or none).
class TShadowSlot : public TRefObject {
 public:
  bool Done() const {
    std::lock_guard lock(lock_);
    return done_;
  }
  // Null until done, and for a shadow that could not be made.
  TRef<image::TSysBitmapStore> Result() const {
    std::lock_guard lock(lock_);
    return result_;
  }
  void Finish(TRef<image::TSysBitmapStore> result) {
    std::lock_guard lock(lock_);
    result_ = std::move(result);
    done_ = true;
  }

 private:
  mutable std::mutex lock_;
  bool done_ = false;
  TRef<image::TSysBitmapStore> result_;
};

// One named shadow as objects wait for it, shared by every object that asks for the name.
// The work holds only the slot: when nobody but the host holds the job, its work is cancelled.
class TShadowJob : public TRefObject {
 public:
  explicit TShadowJob(std::string name) : name_(std::move(name)), slot_(MakeRef<TShadowSlot>()) {}
  const std::string& Name() const { return name_; }
  bool Done() const { return slot_->Done(); }
  TRef<image::TSysBitmapStore> Result() const { return slot_->Result(); }
  const TRef<TShadowSlot>& Slot() const { return slot_; }

 private:
  std::string name_;
  TRef<TShadowSlot> slot_;
};

}  // namespace dax::show

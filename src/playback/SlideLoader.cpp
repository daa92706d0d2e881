/*
 * Runs as a thread that brings the slide cache toward the time in timing_ once per step and then
 * sleeps kStepMs. Each cache change becomes a TSlideData snapshot that is sent, or posted when
 * asked, to the target event list. Snapshots share the containers with the cache.
 */
#include "playback/SlideLoader.h"

#include <exception>
#include <string>

#include "foundation/Log.h"

namespace dax::playback {

TDaxSlideLoader::TDaxSlideLoader(TRef<show::TDaxSource> source, int depth, IClock& clock,
                                 TRef<show::TDaxSlideHost> host)
    : clock_(clock), producer_(std::move(source), std::move(host)), cache_(producer_, depth) {
  cache_.SetOnChange([this](const TSlideCache::TContainers& containers, int count) {
    SendSnapshot(containers, count);
  });
}

TDaxSlideLoader::~TDaxSlideLoader() {
  // The thread is stopped before the cache and producer it uses are destroyed.
  Stop();
}

void TDaxSlideLoader::SetScreen(int width, int height, bool cover) {
  producer_.SetGeometry(width, height, cover);
}

void TDaxSlideLoader::SendSnapshot(const TSlideCache::TContainers& containers, int count) {
  // With no target set, changes are dropped.
  if (!target_) return;
  auto data = std::make_unique<TSlideData>();
  data->containers = containers;
  data->count = count;
  // A send waits until the target has handled the snapshot; a post does not.
  if (post_)
    target_->Post(TSlideData::kEvent, std::move(data));
  else
    target_->Send(TSlideData::kEvent, std::move(data));
}

void TDaxSlideLoader::LoadStep() {
  // Exceptions are logged and swallowed, so the thread keeps running; the next step tries the same
  // missing slide again.
  try {
    cache_.Update(timing_.Time());
  } catch (const std::exception& e) {
    Log().Write(std::string("TDaxSlideLoader: slide failed to load: ") + e.what());
  }
}

void TDaxSlideLoader::Step() {
  LoadStep();
  clock_.SleepMs(kStepMs);
}

}  // namespace dax::playback

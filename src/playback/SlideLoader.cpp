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
  const ini::TIniFile& doc = producer_.Source().Document();
  caption_ = doc.ReadString("main", "projectname", "DaxShow");
  full_ = doc.ReadInteger("main", "opt_scr_full", 1);
  if (full_ == 0 && !doc.ReadBool("main", "opt_withoutborder", true))
    caption_ = doc.ReadString("main", "opt_scr_caption", caption_);
  if (full_ == 0 || full_ == 3) {
    windowWidth_ = doc.ReadInteger("main", "opt_scr_width", 640);
    windowHeight_ = doc.ReadInteger("main", "opt_scr_height", 480);
  }
}

TDaxSlideLoader::~TDaxSlideLoader() {
  Stop();
}

void TDaxSlideLoader::SetSnapshotTarget(TThreadEventList* target, int32_t message) {
  target_ = target;
  message_ = message;
}

void TDaxSlideLoader::SetScreen(int width, int height, bool cover) {
  producer_.SetGeometry(width, height, cover);
}

TWindowStyle TDaxSlideLoader::WindowStyle() const {
  const ini::TIniFile& doc = producer_.Source().Document();
  int style = full_ == 1 ? 0 : (doc.ReadBool("main", "opt_withoutborder", true) ? 2 : 1);
  return {style, full_ - 1};
}

void TDaxSlideLoader::SendSnapshot(const TSlideCache::TContainers& containers, int count) {
  if (!target_) return;
  auto data = std::make_unique<TSlideData>();
  data->containers = containers;
  data->count = count;
  if (post_)
    target_->Post(message_, std::move(data));
  else
    target_->Send(message_, std::move(data));
}

void TDaxSlideLoader::LoadStep() {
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

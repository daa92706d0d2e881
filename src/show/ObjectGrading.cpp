#include "show/ObjectGrading.h"

#include <algorithm>
#include <cmath>

namespace dax::show {
namespace {

const std::shared_ptr<const TBitmap>& Identity(bool volume) {
  static const std::shared_ptr<const TBitmap> kVolume =
      std::make_shared<const TBitmap>(IdentityVolume());
  static const std::shared_ptr<const TBitmap> kStrip =
      std::make_shared<const TBitmap>(IdentityStrip());
  return volume ? kVolume : kStrip;
}

}  // namespace

gfx::TGrading TObjectGrading::At(const TDaxObjectProps& props) {
  const TDaxKeyFrameList& keyframes = props.KeyFrames();
  if (keyframes.Version() != version_) Prune(keyframes);
  int left = -1, right = -1;
  double fraction = 0;
  if (keyframes.Count() == 1) {
    // A lone keyframe moves no cursor.
    if (keyframes[0]->HasGroup(kColorGroup)) left = right = 0;
  } else if (keyframes.Count() > 1) {
    const TGroupCursor& c = props.Cursor(kColorGroup);
    left = c.left;
    right = c.right < 0 ? c.left : c.right;
    // Past the last keyframe the cursor runs on towards the slide's end: one table then.
    if (right != left) fraction = c.fraction;
  }
  if (left < 0 || left >= keyframes.Count() || right >= keyframes.Count()) return {};
  TDaxKeyFrame* sides[2] = {keyframes[left], keyframes[right]};
  const TObjectFilter* chains[2] = {sides[0]->Filters().Get(), sides[1]->Filters().Get()};
  if (!chains[0] && !chains[1]) return {};
  // One side needing a volume makes both volumes.
  const bool volume = std::any_of(std::begin(chains), std::end(chains), [](const auto* chain) {
    return chain && ChainKind(chain) == TFilterKind::CrossChannel;
  });
  const TFilterKind kind = volume ? TFilterKind::CrossChannel : TFilterKind::PerChannel;
  gfx::TGrading grading;
  grading.mode = volume ? 1 : 2;
  grading.first = chains[0] ? Table(*sides[0], kind) : Identity(volume);
  grading.second = chains[1] ? Table(*sides[1], kind) : Identity(volume);
  grading.blend =
      std::isfinite(fraction) ? static_cast<float>(std::clamp(fraction, 0.0, 1.0)) : 0.0f;
  if (!grading.first || !grading.second) return {};
  return grading;
}

// Tables are rebuilt only when the keyframe's chain, its signature or the shape changed: an
// unchanged table keeps its identity, and with it the drawer's texture.
std::shared_ptr<const TBitmap> TObjectGrading::Table(TDaxKeyFrame& keyframe, TFilterKind kind) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const TEntry& e) { return e.keyframe.Get() == &keyframe; });
  if (it == entries_.end()) {
    entries_.push_back({TRef<TDaxKeyFrame>::Share(&keyframe), TColorGradeWrapper()});
    it = entries_.end() - 1;
  }
  if (it->wrapper.Chain().Get() != keyframe.Filters().Get())
    it->wrapper.SetChain(keyframe.Filters());
  return BuildLookup(it->wrapper, kind).bitmap;
}

// Keyframes gone from the record take their tables with them.
void TObjectGrading::Prune(const TDaxKeyFrameList& keyframes) {
  version_ = keyframes.Version();
  std::erase_if(entries_, [&](const TEntry& e) {
    for (int i = 0; i < keyframes.Count(); ++i)
      if (keyframes[i] == e.keyframe.Get()) return false;
    return true;
  });
}

}  // namespace dax::show

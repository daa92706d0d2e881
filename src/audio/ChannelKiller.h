// Frees voices once their last sound has been heard: a drained voice goes one device period
// plus 20 ms after the killer first saw it drained. Stepped on the caller's thread, or by the
// music player's housekeeping thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/Clock.h"

namespace dax::audio {

class TChannelMusic;
class TMusicChannel;

class TChannelKiller {
 public:
  TChannelKiller(IClock& clock, double periodMs) : clock_(clock), periodMs_(periodMs) {}

  // Watches a playing voice; nothing when it is watched already.
  void Add(TChannelMusic* channel, TMusicChannel* voice);
  // Stops watching every voice of the channel.
  void Forget(TChannelMusic* channel);
  // Frees the voices whose time has come.
  void Step();
  size_t Count();

  static constexpr int64_t kExtraMs = 20;

 private:
  struct TEntry {
    TChannelMusic* channel;
    TMusicChannel* voice;
    int64_t drainedAt;
  };

  IClock& clock_;
  double periodMs_;
  std::mutex lock_;
  std::vector<TEntry> entries_;
};

}  // namespace dax::audio

/*
 * Keeps a mutex-guarded list of started voices. On each Step it stamps the first time a voice is
 * seen drained, and once one period plus kExtraMs has passed since then, it hands the voice back
 * to its channel.
 */
#include "audio/ChannelKiller.h"

#include <algorithm>

#include "audio/ChannelMusic.h"
#include "audio/MusicChannel.h"

namespace dax::audio {

void TChannelKiller::Add(TChannelMusic* channel, TMusicChannel* voice) {
  std::lock_guard<std::mutex> lock(lock_);
  for (const TEntry& e : entries_)
    if (e.voice == voice) return;
  // A drainedAt of -1 means the voice has not yet been seen drained.
  entries_.push_back({channel, voice, -1});
}

void TChannelKiller::Forget(TChannelMusic* channel) {
  std::lock_guard<std::mutex> lock(lock_);
  std::erase_if(entries_, [&](const TEntry& e) { return e.channel == channel; });
}

size_t TChannelKiller::Count() {
  std::lock_guard<std::mutex> lock(lock_);
  return entries_.size();
}

void TChannelKiller::Step() {
  int64_t now = clock_.NowMs();
  std::vector<TEntry> due;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->drainedAt < 0 && it->voice->Drained()) it->drainedAt = now;
      // Example: with a period of 23.2 ms, a voice first seen drained at 1000 ms goes at the first
      // Step from 1044 ms on.
      if (it->drainedAt >= 0 && static_cast<double>(now - it->drainedAt) >= periodMs_ + kExtraMs) {
        due.push_back(*it);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Freed outside the killer's lock: a channel holds its own lock when it hands voices over.
  for (const TEntry& e : due) e.channel->FreeVoice(e.voice);
}

}  // namespace dax::audio

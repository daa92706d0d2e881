// One output channel for one sound: reads its media information and plays, stops, seeks and
// reports its position through voices. A restart or seek while playing fades the old voice out
// and starts a new one, so a channel may own several voices for a moment; the last is current.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/MediaInfo.h"
#include "audio/MusicChannel.h"
#include "audio/StreamWrapper.h"

namespace dax::audio {

class TMusicPlayerClass;

class TChannelMusic {
 public:
  // Sounds are opened and closed through open and close (the player's callbacks when empty).
  TChannelMusic(TMusicPlayerClass& player, const std::string& name, TSoundOpenFn open = {},
                TSoundCloseFn close = {});
  // Fades out the playing voices (10 ms) and waits until the killer has freed them.
  ~TChannelMusic();
  TChannelMusic(const TChannelMusic&) = delete;
  TChannelMusic& operator=(const TChannelMusic&) = delete;

  // Exactly one voice could be made at construction.
  bool Ok() const { return ok_; }
  const std::string& Name() const { return name_; }
  const TMediaInfo& Info() const { return info_; }
  int64_t Length() const { return info_.durationMs; }

  // False when the current voice plays already. startFrame >= 0: heard from that device frame
  // on (see TMusicChannel::Play).
  bool Play(int fadeInMs, int64_t startFrame = -1);
  void Stop(int fadeOutMs);
  void Seek(double ms);
  double Position();
  bool Playing();

  float Volume();
  void SetVolume(float volume);
  void SetMasterVolume(float volume);

  // Called on the killer's thread when a voice that played to the end of the sound is freed.
  void SetEndNotification(std::function<void()> notify);

  // The killer hands back a drained voice; the channel keeps its position and frees it.
  void FreeVoice(TMusicChannel* voice);
  size_t VoiceCount();
  // The current voice, for inspection (null without one).
  TMusicChannel* CurrentVoice();

 private:
  TMusicChannel* NewVoice();
  TMusicChannel* Current() { return voices_.empty() ? nullptr : voices_.back().get(); }
  void ApplyVolume(TMusicChannel& voice);
  void StartVoice(TMusicChannel& voice, int fadeInMs, int64_t startFrame = -1);

  TMusicPlayerClass& player_;
  std::string name_;
  TSoundOpenFn open_;
  TSoundCloseFn close_;
  TMediaInfo info_;
  bool special_ = false;
  bool ok_ = false;

  std::mutex lock_;
  std::vector<std::unique_ptr<TMusicChannel>> voices_;
  double savedPosition_ = 0;
  float volume_ = 1;
  float master_ = 1;
  std::function<void()> endNotification_;
};

}  // namespace dax::audio

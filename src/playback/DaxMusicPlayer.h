// The music player: plays the soundtrack model in step with the show and keeps the music clock
// the engine follows. Its thread schedules channels a few seconds before they are due and
// starts and stops them at their times; the loader thread opens them. Without threads
// (stepped) one caller drives both, so the same calls give the same sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/ChannelMusic.h"
#include "audio/MusicPlayer.h"
#include "audio/StreamWrapper.h"
#include "foundation/Clock.h"
#include "foundation/RefObject.h"
#include "foundation/ThreadEventList.h"
#include "playback/DaxThread.h"
#include "playback/MusicSource.h"
#include "playback/ShowMusic.h"

namespace dax::playback {

class TDaxMusicPlayer;

// One scheduled piece of sound. The loader writes output and endTime before it hands the
// channel back; from then on the player's thread owns it until it posts it for release.
class TDaxChannel : public TRefObject {
 public:
  TDaxChannel(std::string name, int64_t ownerId) : name(std::move(name)), ownerId(ownerId) {}

  std::string name;              // a file name or a composite description
  std::atomic<int64_t> ownerId;  // -1: cancelled
  int32_t startOffset = 0;       // ms into the sound
  double startTime = 0;          // list time of the sequence (music time for a comment)
  double endTime = 0;
  std::unique_ptr<audio::TChannelMusic> output;  // none until loaded, or when it cannot open
  bool loaded = false;
  bool playing = false;
  bool stopped = false;
  bool queued = false;
  bool everStarted = false;
  // The device clock time (ms) at which the channel is due, set when it is queued.
  double dueClockMs = -1;

 protected:
  ~TDaxChannel() override;
};

// Carries a channel (and one reference on it) between threads.
class TChannelContainer : public TEventData {
 public:
  explicit TChannelContainer(TRef<TDaxChannel> channel) : channel(std::move(channel)) {}
  TRef<TDaxChannel> channel;
};

// Carried by the set-time event.
class TTimeData : public TEventData {
 public:
  TTimeData(double time, double endTime) : time(time), endTime(endTime) {}
  double time;
  double endTime;
};

// Channels waiting to be started by the player's thread.
class TChannelOperator {
 public:
  void Queue(TDaxChannel& channel);
  // Takes a queued channel off the queue; false when it was not queued.
  bool Remove(TDaxChannel& channel);
  std::vector<TRef<TDaxChannel>> TakeAll();
  bool Empty() const { return queue_.empty(); }

 private:
  std::vector<TRef<TDaxChannel>> queue_;
};

class TPlayItem {
 public:
  TPlayItem(TDaxMusicPlayer& player, int64_t id) : player_(player), id_(id) {}
  virtual ~TPlayItem() = default;
  int64_t Id() const { return id_; }
  bool Loaded() const { return loaded_; }
  bool Finished() const { return finished_; }
  virtual void Update(bool running, double t) = 0;
  // soft: a set-time (free-running music ignores it).
  virtual void Finish(bool soft) = 0;
  virtual void ChannelLoaded(TDaxChannel& channel) = 0;
  // Whether everything of the item due before music time `before` is loaded and started.
  virtual bool DueStarted(double before) const = 0;

 protected:
  TDaxMusicPlayer& player_;
  int64_t id_;
  bool loaded_ = false;
  bool finished_ = false;
};

// A run of the main music from a start time and an offset into the playlist.
class TPlaySequence : public TPlayItem {
 public:
  TPlaySequence(TDaxMusicPlayer& player, int64_t id, const TPlayList& list, double startTime,
                double offset, bool freeRunning);
  ~TPlaySequence() override;
  void Update(bool running, double t) override;
  void Finish(bool soft) override;
  void ChannelLoaded(TDaxChannel& channel) override;
  bool DueStarted(double before) const override;
  double StartTime() const { return startTime_; }
  double Offset() const { return offset_; }
  bool Started() const { return started_; }
  bool FreeRunning() const { return freeRunning_; }
  const std::vector<TRef<TDaxChannel>>& Channels() const { return channels_; }

 private:
  void PlayAt(double x);
  // The device clock ms at which list time `x` sounds.
  double ClockAt(double x) const;

  std::vector<TRef<TDaxChannel>> channels_;
  const TPlayList& list_;
  int64_t next_ = 0;
  bool started_ = false;
  bool freeRunning_;
  double clockAtStart_ = 0;
  double startTime_;
  double offset_;
  int64_t startedTick_ = 0;
};

// One slide occurrence's own sound.
class TPlayComment : public TPlayItem {
 public:
  TPlayComment(TDaxMusicPlayer& player, int64_t id, TRef<TDaxChannel> channel);
  ~TPlayComment() override;
  void Update(bool running, double t) override;
  void Finish(bool soft) override;
  void ChannelLoaded(TDaxChannel& channel) override;
  bool DueStarted(double before) const override;
  const TDaxChannel& Channel() const { return *channel_; }

 private:
  TRef<TDaxChannel> channel_;
  bool stopWhilePaused_ = true;
};

// Opens and frees output channels off the player's thread.
class TMusicLoader {
 public:
  TMusicLoader(TRef<container::TFileAccessor> accessor, audio::TMusicPlayerClass* device,
               IClock& ticks);
  ~TMusicLoader();

  // Starts the loader thread; without it the owner calls Step().
  void Start(TDaxMusicPlayer& player);
  void Stop();
  // One pass over the queued events.
  void Step(TDaxMusicPlayer& player);
  // Posts: 1 create, 3 release.
  void Post(int32_t event, TRef<TDaxChannel> channel);
  TThreadEventList& Events() { return events_; }

 private:
  class TThread;
  void Handle(TDaxMusicPlayer& player, int32_t event, std::unique_ptr<TEventData> data);

  TRef<container::TFileAccessor> accessor_;
  audio::TMusicPlayerClass* device_;
  IClock& ticks_;
  audio::TSoundOpenFn open_;
  audio::TSoundCloseFn close_;
  TThreadEventList events_;
  std::unique_ptr<TThread> thread_;
};

struct TMusicPlayerSetup {
  // The run's output device manager (borrowed); none: the tick-clock path, no channels.
  audio::TMusicPlayerClass* device = nullptr;
  IClock* ticks = nullptr;  // the program clock when null
  // No threads: the owner calls Step() and LoaderStep(); sends are handled in place.
  bool stepped = false;
};

class TDaxMusicPlayer : public IShowMusic {
 public:
  // Event numbers.
  static constexpr int32_t kEventLoaded = 2;
  static constexpr int32_t kEventStart = 10;
  static constexpr int32_t kEventStop = 11;
  static constexpr int32_t kEventSetTime = 12;
  static constexpr double kInitialEndTime = 2147483647.0;
  static constexpr double kPreloadMs = 5000;

  // source must not be null.
  TDaxMusicPlayer(TRef<show::TDaxSource> source, TMusicPlayerSetup setup);
  ~TDaxMusicPlayer() override;

  // IShowMusic.
  void Start() override;
  void Stop() override;
  double Position() override { return CurrentTime(); }
  double Limit() override { return limit_; }
  void SetPosition(double ms, double limit) override { SetTime(limit, ms); }
  void SetLimit(double limit) override { SetEndTime(limit); }
  void Play() override { SetRunning(true); }
  void Pause() override { SetRunning(false); }
  bool Ready() override { return ready_.load(); }
  float Volume() override;
  void SetVolume(float volume) override;

  // Post: start (event 10) or stop (event 11), unless it was the last request.
  void SetRunning(bool running);
  // Send: event 12. time >= 0 resets to it (stopped); endTime >= 0 becomes the end time.
  void SetTime(double endTime, double time);
  void SetEndTime(double endTime) { SetTime(endTime, -kInitialEndTime); }
  // Running: device clock - time base; stopped: the time base; never above the end time.
  double CurrentTime();

  // One pass of the player's thread (without its sleep).
  void Step();
  // One pass of the loader (stepped only).
  void LoaderStep();
  // Channels due within `ms` of music time are started ahead, timed to their frame: one
  // mixing period of the device.
  void SetStartLead(double ms) { lead_ = ms; }
  // Whether everything due before music time `before` is loaded and its start queued.
  bool DueStarted(double before) const;
  const TDaxMusicSource& Source() const { return *music_; }
  bool Running() const;
  size_t ItemCount() const { return items_.size(); }
  const std::vector<std::unique_ptr<TPlayItem>>& Items() const { return items_; }

  // For play items, on the player's thread.
  double DeviceClock();
  // The device frame at device clock ms; -1 without a device.
  int64_t FrameAt(double clockMs);
  double TimeBase() const { return timeBase_; }
  double Lead() const { return lead_; }
  TMusicLoader& Loader() { return *loader_; }
  TChannelOperator& Operator() { return operator_; }
  void StartChannel(TDaxChannel& channel, double dueClockMs);
  void StopChannel(TDaxChannel& channel);
  // Cancels or stops the channel and posts it for release.
  void ReleaseChannel(TRef<TDaxChannel> channel);
  void SetCurrentSequence(TPlaySequence* sequence);
  void SetCurrentComment(TPlayComment* comment);
  bool IsCurrent(const TPlayItem* item) const;
  TThreadEventList& Events() { return events_; }

 private:
  class TThread;
  friend class TThread;
  int64_t NextId();
  void HandleEvent(int32_t event, std::unique_ptr<TEventData> data);
  void Reset(double t);
  void Schedule(double from, double to, bool firstScan);
  // The slide occurrence that holds music time t (0 before the show).
  int64_t OccurrenceAt(double t) const;
  double OccurrenceStart(int64_t occurrence) const;
  void FreeFinished();
  void FreeAll();
  void PlayQueued();

  TRef<show::TDaxSource> source_;
  TRef<TDaxMusicSource> music_;
  bool syncMode_;
  TMusicPlayerSetup setup_;
  IClock& ticks_;
  std::unique_ptr<TMusicLoader> loader_;
  TChannelOperator operator_;
  std::vector<std::unique_ptr<TPlayItem>> items_;
  TPlayItem* currentSequence_ = nullptr;
  TPlayItem* currentComment_ = nullptr;
  int64_t slideIndex_ = 0;
  double horizon_ = 0;
  std::atomic<bool> ready_{false};
  std::atomic<double> endTime_{kInitialEndTime};
  int64_t nextId_ = 0;
  double lead_ = 0;
  TThreadEventList events_;
  std::unique_ptr<TThread> thread_;
  bool stopped_ = false;

  // Guards running_ and timeBase_, which the engine's thread reads.
  mutable std::mutex lock_;
  bool running_ = false;
  double timeBase_ = 0;

  // The engine's side.
  bool runningRequest_ = false;
  double limit_ = kInitialEndTime;
};

}  // namespace dax::playback

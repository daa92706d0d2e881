/*
 * Plays the show's music as a list of play items: sequences of the main playlist, and slide
 * comments that each own one channel. Each pass of the player's thread handles queued events,
 * schedules new items up to kPreloadMs ahead of music time, updates every unfinished item, plays
 * the channel starts they queued, and frees finished items. Items post new channels to the loader,
 * which opens their output on its own thread and posts them back as loaded. Music time is the
 * device clock minus timeBase_ while running and timeBase_ itself while stopped; lock_ guards both
 * because the engine's thread reads them. In stepped mode one caller drives both passes.
 */
#include "playback/DaxMusicPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/SoundOpener.h"
#include "foundation/Assert.h"
#include "foundation/Log.h"

namespace dax::playback {

namespace {

// Event numbers on the loader's list. They must match the 1 and 3 named in TMusicLoader::Post.
constexpr int32_t kEventCreate = 1;
constexpr int32_t kEventRelease = 3;
// Fade used when stopping a channel, and when playing one that is not frame-timed from its start.
constexpr int kFadeMs = 10;
constexpr int64_t kPlayerPassMs = 5;
constexpr int64_t kLoaderPassMs = 10;
// A comment this close to its end is finished rather than played.
constexpr double kCommentTailMs = 10;

// Formats a millisecond value with three decimals for the log.
std::string Ms(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// Logs a phase that took more than 1 ms.
void LogSlow(const char* text, int64_t from, int64_t to) {
  if (to - from > 1) TLogLine(text).Int(to - from);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Channels

TDaxChannel::~TDaxChannel() {
  // A channel that never got output has nothing to stop. The try block keeps a failing stop or log
  // from escaping the destructor.
  if (!output) return;
  try {
    if (playing && !stopped) output->Stop(kFadeMs);
    output.reset();
    TLogLine("+++++++++++++++++++ Destroy Channel ").Add(name).Add(" Time ");
  } catch (...) {
  }
}

// Queueing twice is a no-op. The queue holds its own reference, so the channel lives until it is
// taken.
void TChannelOperator::Queue(TDaxChannel& channel) {
  if (channel.queued) return;
  channel.queued = true;
  queue_.push_back(TRef<TDaxChannel>::Share(&channel));
}

bool TChannelOperator::Remove(TDaxChannel& channel) {
  if (!channel.queued) return false;
  channel.queued = false;
  std::erase_if(queue_, [&](const TRef<TDaxChannel>& c) { return c.Get() == &channel; });
  return true;
}

// Swapping the queue out lets a started channel be queued again later, once it is stopped and
// resumed.
std::vector<TRef<TDaxChannel>> TChannelOperator::TakeAll() {
  std::vector<TRef<TDaxChannel>> taken;
  taken.swap(queue_);
  for (auto& channel : taken) channel->queued = false;
  return taken;
}

// ---------------------------------------------------------------------------------------------
// Sequence

TPlaySequence::TPlaySequence(TDaxMusicPlayer& player, int64_t id, const TPlayList& list,
                             double startTime, double offset, bool freeRunning)
    : TPlayItem(player, id),
      list_(list),
      freeRunning_(freeRunning),
      startTime_(startTime),
      offset_(offset) {}

TPlaySequence::~TPlaySequence() {
  if (player_.IsCurrent(this)) Log().Write("Clear CurSequence");
  Log().Write("TPlaySequence.Disposed");
}

// Maps list time to device clock. When synced, list time x is music time startTime_ + x - offset_,
// and device clock is music time + timeBase_; for example, startTime_ 60000, offset_ 0, timeBase_
// 2000 and x 1500 give 63500. A started free-running sequence is anchored to clockAtStart_
// instead.
double TPlaySequence::ClockAt(double x) const {
  if (freeRunning_ && started_) return clockAtStart_ + (x - offset_);
  return startTime_ + (x - offset_) + player_.TimeBase();
}

void TPlaySequence::Update(bool running, double t) {
  if (finished_) return;
  if (started_) {
    // Pausing a synced sequence stops its channels and clears started_. Resuming then goes back
    // through the start path and restarts them. A free-running sequence plays on through a pause.
    if (!running && !freeRunning_) {
      for (auto& channel : channels_)
        if (channel->playing) player_.StopChannel(*channel);
      started_ = false;
    }
    if (started_) {
      // List time: a free-running sequence measures it from the device clock; a synced one
      // measures it from music time.
      const double p =
          freeRunning_ ? player_.DeviceClock() - clockAtStart_ + offset_ : t - startTime_ + offset_;
      PlayAt(p);
      return;
    }
  }
  // A start within the lead is taken ahead, so its channels are timed to their frame.
  if (t + player_.Lead() >= startTime_) {
    if (running) {
      started_ = true;
      // Kept only to log how long the sequence ran.
      startedTick_ = static_cast<int64_t>(player_.DeviceClock());
      if (freeRunning_)
        clockAtStart_ = player_.DeviceClock() + (startTime_ - std::min(t, startTime_));
      TLogLine("Sequence started at abs Time ").Add(Ms(t));
    }
    // Becoming current finishes the sequence that was current before, so two passes of the music
    // never overlap.
    if (running || !freeRunning_) player_.SetCurrentSequence(this);
    // While not running, started_ stays false, so PlayAt only preloads.
    PlayAt(freeRunning_ ? offset_ : t - startTime_ + offset_);
    return;
  }
  // Before its start, only the entries near the list offset are preloaded.
  PlayAt(offset_);
}

void TPlaySequence::PlayAt(double x) {
  const bool repeat = list_.Repeat();
  // A repeating list with nothing in it, or of no length, would be scheduled for ever.
  if (repeat && (list_.Count() == 0 || !(list_.EndTime() > 0))) {
    Finish(false);
    return;
  }
  if (!repeat && x > list_.EndTime()) {
    Finish(false);
    return;
  }
  // Entries are taken in order from next_ and never revisited. The loop stops at the first entry
  // more than kPreloadMs ahead of x, which is the only way a repeating list leaves it.
  while (repeat || next_ < list_.Count()) {
    const TMusicItemInfo entry = list_.Entry(next_);
    if (x + TDaxMusicPlayer::kPreloadMs <= entry.start) break;
    ++next_;
    // An entry already over is passed without a channel.
    if (x >= entry.start + entry.duration) continue;
    TLogLine("Preload ").Add(entry.fileName);
    TLogLine("Preload to time start ").Add(Ms(entry.start));
    // Joining mid-entry starts the sound that far in. With x 12000, start 10000 and duration 8000,
    // the offset is 2000, startTime 12000 and endTime 18000.
    const double offset = std::max(x - entry.start, 0.0);
    if (offset > entry.duration) continue;
    auto channel = MakeRef<TDaxChannel>(entry.fileName, id_);
    // Clamped so the millisecond offset fits in int32.
    channel->startOffset = static_cast<int32_t>(std::min(offset, 2147483647.0));
    channel->startTime = entry.start + offset;
    channel->endTime = entry.start + entry.duration;
    channels_.push_back(channel);
    // The sequence keeps one reference and the create event carries another until the loader hands
    // it back.
    player_.Loader().Post(kEventCreate, channel);
  }
  // Loaded once every channel is: a sequence with nothing to play holds nothing up.
  loaded_ = std::all_of(channels_.begin(), channels_.end(),
                        [](const TRef<TDaxChannel>& c) { return c->loaded; });
  // Channels are started or released only once the sequence has started; before that they are only
  // loaded.
  if (!started_) return;
  const int64_t from = static_cast<int64_t>(player_.DeviceClock());
  for (auto it = channels_.begin(); it != channels_.end();) {
    TDaxChannel& channel = **it;
    // A channel is started when it is loaded, not yet playing, and its start lies within one lead
    // of x.
    if (x < channel.endTime) {
      if (channel.loaded && !channel.playing && x + player_.Lead() >= channel.startTime) {
        // Timed from its own start: started late, it skips what is already due.
        player_.StartChannel(channel, ClockAt(channel.startTime));
        TLogLine("Start Channel: ").Add(channel.name).Add("   IntTime: ").Add(Ms(x));
      }
      ++it;
      continue;
    }
    const int64_t at = static_cast<int64_t>(player_.DeviceClock());
    if (channel.playing)
      TLogLine("Stop Channel: ").Add(channel.name).Add("   IntTime: ").Add(Ms(x));
    // A channel past its end is stopped if it is playing, then posted for release and dropped from
    // the sequence.
    player_.ReleaseChannel(*it);
    it = channels_.erase(it);
    TLogLine("Release Channel Time ").Int(static_cast<int64_t>(player_.DeviceClock()) - at);
  }
  LogSlow("|||||||||||||||||||||||||| Watch Synch Time ", from,
          static_cast<int64_t>(player_.DeviceClock()));
}

// A soft finish comes from a set-time. Free-running music ignores it so the main music is not cut.
void TPlaySequence::Finish(bool soft) {
  if (finished_ || (soft && freeRunning_)) return;
  finished_ = true;
  TLogLine("Finally sequence stop ")
      .Int(static_cast<int64_t>(player_.DeviceClock()) - startedTick_);
  for (auto& channel : channels_) {
    if (channel->playing) TLogLine("Stop Channel: ").Add(channel->name);
    player_.ReleaseChannel(channel);
  }
  channels_.clear();
}

// Marks the channel loaded and recomputes loaded_ over all channels. A channel that is not the
// sequence's own is reported and leaves the state as it was.
void TPlaySequence::ChannelLoaded(TDaxChannel& channel) {
  bool own = false;
  bool all = true;
  for (auto& c : channels_) {
    if (c.Get() == &channel) {
      c->loaded = true;
      own = true;
    }
    all = all && c->loaded;
  }
  if (!own) {
    ReportAssertion("Loaded channel is not in the sequence", __FILE__, __LINE__);
    return;
  }
  loaded_ = all;
}

bool TPlaySequence::DueStarted(double before) const {
  if (finished_) return true;
  // A synced sequence that should have started before `before` but has not yet started counts as
  // not started.
  if (!freeRunning_ && !started_ && startTime_ < before) return false;
  if (!started_) return true;
  for (const auto& c : channels_) {
    // The channel's due time in music time. With startTime_ 60000, offset_ 0 and a channel
    // startTime of 3000, dueAt is 63000.
    const double dueAt = startTime_ + (c->startTime - offset_);
    if (freeRunning_ || dueAt < before)
      if (!c->loaded || (!c->playing && c->endTime > c->startTime)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Comment

TPlayComment::TPlayComment(TDaxMusicPlayer& player, int64_t id, TRef<TDaxChannel> channel)
    : TPlayItem(player, id), channel_(std::move(channel)) {}

TPlayComment::~TPlayComment() {
  if (player_.IsCurrent(this))
    Log().Write("Clear CurComment !!!!!!!!!!!");
  else
    Log().Write("Dispose noncurrent channel !!!!!!!!!!!");
}

// Nothing happens until the channel is loaded. The comment ends kCommentTailMs before its end
// instead of starting a last sliver.
void TPlayComment::Update(bool running, double t) {
  if (finished_ || !loaded_) return;
  if (t >= channel_->endTime - kCommentTailMs) {
    Finish(false);
    return;
  }
  // On resume the stopped channel goes back through StartChannel. Since everStarted is set,
  // PlayQueued plays it at once rather than at a frame.
  if (channel_->playing && !running && stopWhilePaused_) {
    player_.StopChannel(*channel_);
    return;
  }
  if (!channel_->playing && running && t + player_.Lead() >= channel_->startTime) {
    // startTime is music time, so adding the time base gives the device clock at which it is due.
    player_.StartChannel(*channel_, channel_->startTime + player_.TimeBase());
    player_.SetCurrentComment(this);
  }
}

// Comments finish on a soft finish too, so a set-time drops them and Schedule makes new ones.
void TPlayComment::Finish(bool) {
  if (finished_) return;
  finished_ = true;
  player_.ReleaseChannel(channel_);
}

void TPlayComment::ChannelLoaded(TDaxChannel& channel) {
  if (&channel != channel_.Get()) {
    ReportAssertion("Loaded channel is not the comment's", __FILE__, __LINE__);
    return;
  }
  channel.loaded = true;
  loaded_ = true;
}

// True when the comment is not due before `before`, or is too short to play past its tail.
// Otherwise it must be loaded and playing.
bool TPlayComment::DueStarted(double before) const {
  if (finished_ || channel_->startTime >= before) return true;
  if (channel_->endTime - kCommentTailMs <= channel_->startTime) return true;
  return loaded_ && channel_->playing;
}

// ---------------------------------------------------------------------------------------------
// Loader

class TMusicLoader::TThread : public TDaxThread {
 public:
  TThread(TMusicLoader& loader, TDaxMusicPlayer& player) : loader_(loader), player_(player) {}
  ~TThread() override { TDaxThread::Stop(); }

 protected:
  // One loader pass, then a sleep of kLoaderPassMs on the shared clock.
  void Step() override {
    loader_.Step(player_);
    loader_.ticks_.SleepMs(kLoaderPassMs);
  }

 private:
  TMusicLoader& loader_;
  TDaxMusicPlayer& player_;
};

TMusicLoader::TMusicLoader(TRef<container::TFileAccessor> accessor,
                           audio::TMusicPlayerClass* device, IClock& ticks)
    : accessor_(std::move(accessor)), device_(device), ticks_(ticks) {
  // Sounds are opened through the accessor only when there is one. Closing is a no-op.
  if (accessor_) open_ = audio::ShowSoundOpener(*accessor_);
  close_ = [](std::unique_ptr<TStream>) {};
}

TMusicLoader::~TMusicLoader() {
  Stop();
}

void TMusicLoader::Start(TDaxMusicPlayer& player) {
  // Starting twice is a no-op.
  if (thread_) return;
  thread_ = std::make_unique<TThread>(*this, player);
  thread_->Start();
}

void TMusicLoader::Stop() {
  // The thread stops before the event list closes, so no pass runs on a closed list.
  if (thread_) thread_->Stop();
  thread_.reset();
  events_.Close();
}

void TMusicLoader::Post(int32_t event, TRef<TDaxChannel> channel) {
  events_.Post(event, std::make_unique<TChannelContainer>(std::move(channel)));
}

// Each queued event goes to Handle on the calling thread.
void TMusicLoader::Step(TDaxMusicPlayer& player) {
  events_.Process([&](int32_t event, std::unique_ptr<TEventData> data) {
    Handle(player, event, std::move(data));
  });
}

void TMusicLoader::Handle(TDaxMusicPlayer& player, int32_t event,
                          std::unique_ptr<TEventData> data) {
  auto* container = dynamic_cast<TChannelContainer*>(data.get());
  if (!container || !container->channel) return;
  // A release needs nothing more: the container's reference goes with the data.
  if (event != kEventCreate) return;
  TDaxChannel& channel = *container->channel;
  // A cancelled channel, or any channel when there is no device, is not opened. It is still posted
  // back, and HandleEvent drops a cancelled one.
  if (channel.ownerId.load() != -1 && device_) {
    try {
      // A throwing open counts the same as an open that gives no output.
      channel.output = device_->CreateChannel(channel.name, channel.startOffset, open_, close_);
    } catch (const std::exception&) {
      channel.output.reset();
    }
    if (!channel.output) {
      Log().Write("+++++++++++++++++++ Channel Create ERROR");
    } else {
      // The end is cut to where the sound runs out, reading Length as ms. With Length 30000,
      // startOffset 2000 and startTime 12000, the sound ends at 40000, so an endTime of 18000
      // stays.
      channel.endTime = std::min(channel.endTime, static_cast<double>(channel.output->Length()) -
                                                      channel.startOffset + channel.startTime);
    }
  }
  // The container goes back with its reference, so the channel outlives the hand-over.
  player.Events().Post(TDaxMusicPlayer::kEventLoaded, std::move(data));
}

// ---------------------------------------------------------------------------------------------
// Player

class TDaxMusicPlayer::TThread : public TDaxThread {
 public:
  explicit TThread(TDaxMusicPlayer& player) : player_(player) {}
  ~TThread() override { TDaxThread::Stop(); }

 protected:
  void Step() override {
    // One player pass, then a sleep of kPlayerPassMs.
    player_.Step();
    player_.ticks_.SleepMs(kPlayerPassMs);
  }

 private:
  TDaxMusicPlayer& player_;
};

TDaxMusicPlayer::TDaxMusicPlayer(TRef<show::TDaxSource> source, TMusicPlayerSetup setup)
    : source_(std::move(source)),
      setup_(setup),
      ticks_(setup.ticks ? *setup.ticks : ProgramClock()) {
  if (!source_) AssertFailed("No DaxSource for DaxMusicPlayer", __FILE__, __LINE__);
  music_ = MakeRef<TDaxMusicSource>(source_);
  syncMode_ = music_->SyncMode();
  // A device that is not ready is treated as none: tick clock, no output.
  if (setup_.device && !setup_.device->Ready()) setup_.device = nullptr;
  // One mixing period in ms. For example, a 1024-frame period at 44100 frames per second gives
  // about 23.2 ms.
  if (setup_.device) lead_ = setup_.device->Device().PeriodFrames() * 1000.0 / audio::kMixRate;
  loader_ = std::make_unique<TMusicLoader>(source_->AccessorRef(), setup_.device, ticks_);
  // Without sync the main music runs on by itself from the start; with it, the scheduling
  // makes one sequence per pass of the show.
  if (music_->Enabled() && !syncMode_)
    items_.push_back(
        std::make_unique<TPlaySequence>(*this, NextId(), music_->PlayList(), 0, 0, true));
  // Builds the first schedule at music time 0, stopped.
  Reset(0);
}

TDaxMusicPlayer::~TDaxMusicPlayer() {
  Stop();
}

void TDaxMusicPlayer::Start() {
  // Does nothing when stepped, already running, or stopped for good. The loader starts first so it
  // can serve the creates of the first pass.
  if (setup_.stepped || thread_ || stopped_) return;
  loader_->Start(*this);
  thread_ = std::make_unique<TThread>(*this);
  thread_->Start();
}

void TDaxMusicPlayer::Stop() {
  // Runs once. Both threads end before FreeAll, so items and channels are touched by no other
  // thread.
  if (stopped_) return;
  stopped_ = true;
  try {
    loader_->Stop();
    if (thread_) thread_->Stop();
    thread_.reset();
    events_.Close();
    FreeAll();
  } catch (...) {
  }
}

void TDaxMusicPlayer::FreeAll() {
  // The loader is gone: channels are stopped and freed here.
  for (auto& item : items_) item->Finish(false);
  // Channels still queued never played; they are only marked as not playing.
  for (auto& channel : operator_.TakeAll()) channel->playing = false;
  loader_->Events().Close();
  items_.clear();
  currentSequence_ = nullptr;
  currentComment_ = nullptr;
}

int64_t TDaxMusicPlayer::NextId() {
  // Ids wrap to 0 before overflow, so they stay non-negative and never equal the -1 that marks a
  // cancelled channel.
  if (nextId_ == std::numeric_limits<int64_t>::max()) nextId_ = 0;
  return nextId_++;
}

float TDaxMusicPlayer::Volume() {
  return setup_.device ? setup_.device->MasterVolume() : 0.0f;
}

void TDaxMusicPlayer::SetVolume(float volume) {
  if (setup_.device) setup_.device->SetMasterVolume(volume);
}

double TDaxMusicPlayer::DeviceClock() {
  // Without a device, music time follows the tick clock in whole ms.
  return setup_.device ? setup_.device->ClockExact() : static_cast<double>(ticks_.NowMs());
}

int64_t TDaxMusicPlayer::FrameAt(double clockMs) {
  return setup_.device ? setup_.device->FrameAt(clockMs) : -1;
}

bool TDaxMusicPlayer::Running() const {
  std::lock_guard<std::mutex> lock(lock_);
  return running_;
}

void TDaxMusicPlayer::SetRunning(bool running) {
  // Only a change from the last request is posted, so repeated Play or Pause calls post nothing.
  if (running == runningRequest_) return;
  runningRequest_ = running;
  events_.Post(running ? kEventStart : kEventStop);
}

void TDaxMusicPlayer::SetTime(double endTime, double time) {
  // A new time pauses the request side and clears ready_ until a pass finds everything loaded
  // again.
  if (time >= 0) {
    runningRequest_ = false;
    ready_.store(false);
  }
  // The limit is updated here at once so Limit() reflects it before the event is handled.
  if (endTime >= 0) limit_ = endTime;
  auto data = std::make_unique<TTimeData>(time, endTime);
  if (setup_.stepped) {
    // One thread does everything: the event is handled here, after what was posted before.
    events_.Post(kEventSetTime, std::move(data));
    events_.Process(
        [this](int32_t event, std::unique_ptr<TEventData> d) { HandleEvent(event, std::move(d)); });
    return;
  }
  events_.Send(kEventSetTime, std::move(data));
}

double TDaxMusicPlayer::CurrentTime() {
  double t;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // The lock keeps running_ and timeBase_ consistent with each other while the engine reads
    // them.
    t = running_ ? DeviceClock() - timeBase_ : timeBase_;
  }
  return std::min(t, endTime_.load());
}

void TDaxMusicPlayer::HandleEvent(int32_t event, std::unique_ptr<TEventData> data) {
  switch (event) {
    case kEventLoaded: {
      auto* container = dynamic_cast<TChannelContainer*>(data.get());
      if (!container || !container->channel) return;
      TDaxChannel& channel = *container->channel;
      TLogLine("Receive Channel: ").Add(channel.name);
      const int64_t owner = channel.ownerId.load();
      // A channel cancelled while it was loading is dropped here, which releases the last
      // reference once data goes.
      if (owner == -1) return;
      for (auto& item : items_)
        if (item->Id() == owner) {
          item->ChannelLoaded(channel);
          break;
        }
      return;
    }
    case kEventStart:
    case kEventStop: {
      const bool run = event == kEventStart;
      std::lock_guard<std::mutex> lock(lock_);
      if (run == running_) return;
      // Re-based so that music time goes on without a jump.
      running_ = run;
      // timeBase_ switches between holding the time and holding clock minus time. Paused at 5000
      // with the clock at 20000, a start sets it to 15000; a stop at clock 22000 sets it to 7000.
      timeBase_ = DeviceClock() - timeBase_;
      return;
    }
    case kEventSetTime: {
      auto* time = dynamic_cast<TTimeData*>(data.get());
      if (!time) return;
      if (time->time >= 0) TLogLine("Set Time ").Add(Ms(time->time));
      if (time->endTime >= 0) endTime_.store(time->endTime);
      if (time->time >= 0) Reset(time->time);
      return;
    }
    default:
      ReportAssertion("Unknown EventID", __FILE__, __LINE__);
  }
}

// Stops at music time t and soft-finishes the items, so only the free-running music survives. It
// then schedules a fresh window from t.
void TDaxMusicPlayer::Reset(double t) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    running_ = false;
    timeBase_ = t;
  }
  for (auto& item : items_) item->Finish(true);
  horizon_ = t + kPreloadMs;
  Schedule(t, t + kPreloadMs, true);
}

// Occurrence o is repetition o / n of slide o % n. With n 4 and a show of 60000, occurrence 6 is
// slide 2's start plus 60000.
double TDaxMusicPlayer::OccurrenceStart(int64_t occurrence) const {
  const int64_t n = music_->SlideCount();
  if (n <= 0) return 0;
  const double d = music_->ShowDuration();
  const int64_t rep = occurrence / n;
  return (d > 0 ? rep * d : 0) + music_->Slide(occurrence % n).timing.start;
}

int64_t TDaxMusicPlayer::OccurrenceAt(double t) const {
  const int64_t n = music_->SlideCount();
  // Music time 0 or before maps to the first occurrence.
  if (n <= 0 || !(t > 0)) return 0;
  const double d = music_->ShowDuration();
  int64_t rep = 0;
  if (d > 0 && music_->ShowRepeats()) {
    const double r = std::floor(t / d);
    // The repetition count is capped so its product with n stays in range.
    rep = r > 1e15 ? static_cast<int64_t>(1e15) : static_cast<int64_t>(r);
  }
  // Without repetition, a time past the show stays in repetition 0 and resolves to the last slide.
  const double within = t - (d > 0 ? rep * d : 0);
  // The last slide whose start is not after t.
  int64_t lo = 0;
  int64_t hi = n - 1;
  while (lo < hi) {
    // Rounding mid up keeps the search moving when lo + 1 == hi. With slide starts 0, 10000,
    // 25000, 40000 and within 35000, it ends at slide 2.
    const int64_t mid = (lo + hi + 1) / 2;
    if (music_->Slide(mid).timing.start <= within)
      lo = mid;
    else
      hi = mid - 1;
  }
  return rep * n + lo;
}

void TDaxMusicPlayer::Schedule(double from, double to, bool firstScan) {
  if (!music_->Enabled()) return;
  const double d = music_->ShowDuration();
  if (syncMode_) {
    int64_t first = 0;
    int64_t last = 0;
    if (d > 0 && music_->ShowRepeats()) {
      // A later scan starts one repetition past `from`, which the scan before already covered.
      // With a show of 60000, from 58000 and to 63000, it makes only repetition 1.
      first = static_cast<int64_t>(std::max(0.0, std::trunc(from / d))) + (firstScan ? 0 : 1);
      last = static_cast<int64_t>(std::max(0.0, std::trunc(to / d)));
    } else if (!firstScan) {
      last = -1;  // only repetition 0, made by the first scan
    }
    for (int64_t i = first; i <= last; ++i) {
      const double repStart = (d > 0 ? i * d : 0);
      // A repetition starting inside the window plays from its own start. One already under way at
      // `from` starts at `from` with an offset into the list; for example, from 90000 gives
      // startTime 90000 and offset 30000.
      const bool before = from < repStart;
      items_.push_back(std::make_unique<TPlaySequence>(*this, NextId(), music_->PlayList(),
                                                       before ? repStart : from,
                                                       before ? 0 : from - repStart, false));
    }
  }
  const int64_t n = music_->SlideCount();
  if (n <= 0) return;
  const int64_t sFrom = OccurrenceAt(from);
  const int64_t sTo = OccurrenceAt(to);
  slideIndex_ = sFrom;
  // The first scan looks back one full cycle of slides, so a comment begun earlier but still
  // sounding is joined.
  const int64_t begin = firstScan ? std::max<int64_t>(sFrom - n, 0) : sFrom + 1;
  for (int64_t o = begin; o <= sTo; ++o) {
    const TSlideMusicInfo& slide = music_->Slide(o % n);
    if (slide.comment.empty() || !(slide.commentLength > 0)) continue;
    TLogLine("New Comment begin ").Add(slide.comment);
    const double start = OccurrenceStart(o);
    const double late = from > start ? from - start : 0;
    // A comment whose length has passed by `from` is skipped.
    if (!(late < slide.commentLength)) continue;
    // The channel's owner id doubles as the comment's item id, which is how HandleEvent routes the
    // loaded reply.
    auto channel = MakeRef<TDaxChannel>(slide.comment, NextId());
    channel->startOffset = static_cast<int32_t>(std::lround(std::min(late, 2147483647.0)));
    channel->startTime = start + late;
    channel->endTime = start + slide.commentLength;
    TLogLine("~~~~~~~~~~~~~~~~~~~~~~~New Comment params ")
        .Int(channel->startOffset)
        .Add(" ")
        .Add(Ms(channel->startTime))
        .Add(" ")
        .Add(Ms(channel->endTime));
    items_.push_back(std::make_unique<TPlayComment>(*this, channel->ownerId.load(), channel));
    loader_->Post(kEventCreate, channel);
  }
}

void TDaxMusicPlayer::Step() {
  const int64_t begin = ticks_.NowMs();
  events_.Process([this](int32_t event, std::unique_ptr<TEventData> data) {
    HandleEvent(event, std::move(data));
  });
  double t = CurrentTime();
  const double end = endTime_.load();
  // Music time is held 1 ms below the end time.
  if (t >= end - 1) t = end - 1;
  const bool running = Running();
  if (running) {
    // Scheduling advances only while running, from the last horizon to kPreloadMs ahead.
    Schedule(horizon_, t + kPreloadMs, false);
    horizon_ = t + kPreloadMs;
  }
  const int64_t synched = ticks_.NowMs();
  for (auto& item : items_)
    if (!item->Finished()) item->Update(running, t);
  const int64_t updated = ticks_.NowMs();
  // Starts queued by Update are played in the same pass. Finished items are freed after that.
  PlayQueued();
  FreeFinished();
  bool loaded = true;
  for (auto& item : items_) loaded = loaded && item->Loaded();
  // Ready once every item is loaded, or whenever the music runs.
  ready_.store(loaded || running);
  const int64_t done = ticks_.NowMs();
  LogSlow("+++++++++++++++++++ Main Synch Time ", begin, synched);
  LogSlow("+++++++++++++++++++ Total Synch Time ", begin, updated);
  LogSlow("+++++++++++++++++++ Total Free and Pack Time ", updated, done);
}

void TDaxMusicPlayer::LoaderStep() {
  loader_->Step(*this);
}

void TDaxMusicPlayer::PlayQueued() {
  for (auto& channel : operator_.TakeAll()) {
    const int64_t at = ticks_.NowMs();
    if (channel->output) {
      // A channel starting afresh is timed to its frame; one resumed after a pause starts now.
      const int64_t frame = channel->everStarted ? -1 : FrameAt(channel->dueClockMs);
      // Timed from the beginning of its sound, it needs no fade-in of its own: the sounds in
      // it fade in by themselves, and a second fade would only hide their first frames. (Our
      // choice, so that a sound is heard from its own frame on.)
      const int fade = frame >= 0 && channel->startOffset == 0 ? 0 : kFadeMs;
      channel->output->Play(fade, frame);
    }
    // Set even without output, so a later start counts as a resume.
    channel->everStarted = true;
    channel->stopped = false;
    TLogLine("+++++++++++++++++++ Play Channel ")
        .Add(channel->name)
        .Add(" Time ")
        .Int(ticks_.NowMs() - at);
  }
}

void TDaxMusicPlayer::StartChannel(TDaxChannel& channel, double dueClockMs) {
  // An unloaded channel cannot start. A playing one is not queued twice.
  if (!channel.loaded || channel.playing) return;
  channel.playing = true;
  channel.dueClockMs = dueClockMs;
  operator_.Queue(channel);
}

void TDaxMusicPlayer::StopChannel(TDaxChannel& channel) {
  if (!channel.playing) return;
  channel.playing = false;
  // A start still waiting in the queue is just withdrawn; its output never played.
  if (operator_.Remove(channel)) return;
  if (channel.output) channel.output->Stop(kFadeMs);
  TLogLine("+++++++++++++++++++ Channel ").Add(channel.name).Add(" Stop Time ");
  channel.stopped = true;
}

void TDaxMusicPlayer::ReleaseChannel(TRef<TDaxChannel> channel) {
  if (!channel) return;
  // A playing channel is stopped. Otherwise it is cancelled, so the loader skips opening it and
  // HandleEvent drops its loaded reply.
  if (channel->playing)
    StopChannel(*channel);
  else
    channel->ownerId.store(-1);
  loader_->Post(kEventRelease, std::move(channel));
}

void TDaxMusicPlayer::SetCurrentSequence(TPlaySequence* sequence) {
  if (currentSequence_ == sequence) return;
  // The old current sequence is finished before the new one takes over.
  if (currentSequence_) currentSequence_->Finish(false);
  currentSequence_ = sequence;
}

void TDaxMusicPlayer::SetCurrentComment(TPlayComment* comment) {
  currentComment_ = comment;
}

bool TDaxMusicPlayer::IsCurrent(const TPlayItem* item) const {
  return item == currentSequence_ || item == currentComment_;
}

void TDaxMusicPlayer::FreeFinished() {
  for (auto it = items_.begin(); it != items_.end();) {
    if (!(*it)->Finished()) {
      ++it;
      continue;
    }
    TPlayItem* item = it->get();
    it = items_.erase(it);  // the destructor still knows whether it was current
    // The erased pointer is compared only by address, so the current pointers do not dangle.
    if (item == currentSequence_) currentSequence_ = nullptr;
    if (item == currentComment_) currentComment_ = nullptr;
  }
}

bool TDaxMusicPlayer::DueStarted(double before) const {
  // True when no items are left.
  for (const auto& item : items_)
    if (!item->DueStarted(before)) return false;
  return true;
}

}  // namespace dax::playback

// How closely show time follows the sound device: a soundtrack plays for a while on SDL's
// audio device (the dummy driver without a sound card) and, every 5 ms, show time is compared
// with the time of the frames the device has taken (its buffer time). Prints the deviation
// from the first comparison: max, p99 and mean, in ms.
//
//   SDL_AUDIODRIVER=dummy build/release/bench/bench_sound_clock [SECONDS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Soundtrack.h"
#include "audio/AudioDevice.h"
#include "container/FileAccessor.h"
#include "foundation/Clock.h"
#include "ini/IniFile.h"
#include "platform/SdlAudioDevice.h"
#include "playback/DaxMusicPlayer.h"
#include "show/DaxSource.h"

namespace {

using namespace dax;

// A quiet stereo 440 Hz tone of `seconds`.
std::string ToneWav(int seconds) {
  const uint32_t frames = static_cast<uint32_t>(seconds) * 44100;
  std::string out = "RIFF";
  auto le = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  le(36 + frames * 4, 4);
  out += "WAVEfmt ";
  for (uint32_t v : {16u, 1u | (2u << 16), 44100u, 176400u, 4u | (16u << 16)}) le(v, 4);
  out += "data";
  le(frames * 4, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(3000 * std::sin(2 * 3.14159265358979 * 440 * i / 44100.0));
    le(static_cast<uint16_t>(v), 2);
    le(static_cast<uint16_t>(v), 2);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::string tone = "/tmp/bench_sound_clock_tone.wav";
  {
    std::FILE* f = std::fopen(tone.c_str(), "wb");
    if (!f) return 1;
    const std::string bytes = ToneWav(seconds + 10);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const std::string length = std::to_string((seconds + 10) * 1000);
  auto document = MakeRef<ini::TIniFile>();
  document->LoadFromText("object m:Music\nobject i:TMusicItem\nFileName=" + tone +
                         "\nDuration=" + length +
                         "\nend\nend\n[Main]\nopt_syncmode=1\n[Times]\n"
                         "opt_slidescount=1\nopt_synchpos1=" +
                         length + "\n[Slide1]\n");
  auto source = MakeRef<show::TDaxSource>(container::DefaultAccessor(),
                                          TRef<const ini::TIniFile>(document), "bench");

  IClock& clock = ProgramClock();
  platform::TSdlAudioDevice device(clock);
  if (!device.Ready()) {
    std::fprintf(stderr, "bench_sound_clock: no audio device\n");
    return 1;
  }
  auto manager = app::MakeMusicDevice(device, clock);
  playback::TMusicPlayerSetup setup;
  setup.device = manager.get();
  setup.ticks = &clock;
  playback::TDaxMusicPlayer player(source, setup);
  player.Start();
  player.SetTime(playback::TDaxMusicPlayer::kInitialEndTime, 0);
  for (int i = 0; i < 2000 && !player.Ready(); ++i) clock.SleepMs(1);
  player.SetRunning(true);
  clock.SleepMs(1000);  // the clock settles onto the device's first frames

  audio::TMusicClock& music = manager->MusicClock();
  const double base = player.CurrentTime() - music.BufferTimeMs();
  std::vector<double> deviations;
  const int64_t end = clock.NowMs() + seconds * 1000LL;
  size_t torn = 0;
  // Callbacks that came in a burst: two periods or more taken within one 5 ms sample.
  size_t bursts = 0;
  uint64_t lastFrames = device.FramesConsumed();
  // The longest time between two pulls seen (a period is 1024 / 44.1 = 23.2 ms).
  double lastPull = -1;
  double longestGap = 0;
  while (clock.NowMs() < end) {
    const uint64_t frames = device.FramesConsumed();
    if (frames - lastFrames >= 2 * device.PeriodFrames()) ++bursts;
    lastFrames = frames;
    const double pulled = device.LastCallbackMs();
    if (pulled != lastPull) {
      if (lastPull >= 0) longestGap = std::max(longestGap, pulled - lastPull);
      lastPull = pulled;
    }
    // Buffer time read on both sides of the show time: a sample the scheduler cut in two
    // measures the scheduler, not the clock, and is left out.
    const double before = music.BufferTimeMs();
    const double show = player.CurrentTime();
    const double after = music.BufferTimeMs();
    if (after - before > 0.5) {
      ++torn;
    } else {
      deviations.push_back(std::fabs(show - (before + after) / 2 - base));
    }
    clock.SleepMs(5);
  }
  player.Stop();
  std::sort(deviations.begin(), deviations.end());
  double sum = 0;
  for (double d : deviations) sum += d;
  const size_t n = deviations.size();
  std::printf(
      "samples %zu over %d s, %zu cut by the scheduler left out (SDL driver %s, "
      "period %u frames)\n",
      n, seconds, torn, std::getenv("SDL_AUDIODRIVER"), device.PeriodFrames());
  std::printf(
      "device bursts (two periods or more within 5 ms): %zu; longest gap between pulls "
      "%.2f ms\n",
      bursts, longestGap);
  std::printf("show time - buffer time, ms: max %.2f  p99 %.2f  mean %.2f\n", deviations.back(),
              deviations[std::min(n - 1, n * 99 / 100)], sum / static_cast<double>(n));
  std::remove(tone.c_str());
  return 0;
}

// The mixer's cost: 8 voices (four resampled, two fading, levels other than 1) rendered on the
// virtual device, refills included, as a share of one core for the audio's duration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/MusicPlayer.h"

namespace dax::audio {
namespace {

// Seconds of audio rendered per iteration; each tone file holds one second more than this.
constexpr int kSeconds = 20;

// Writes little-endian bytes, lowest first: Le(0x1234, 2) gives 0x34 then 0x12.
std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// A tone as a RIFF PCM file.
std::string Tone(uint32_t rate, uint16_t channels, uint16_t bits, double hz) {
  // At 44100 Hz this is 44100 × 21 = 926100 frames.
  size_t frames = size_t(rate) * kSeconds + rate;
  std::string data;
  data.reserve(frames * channels * bits / 8);
  for (size_t i = 0; i < frames; ++i) {
    double v = std::sin(2 * M_PI * hz * double(i) / rate) * 0.4;
    for (uint16_t c = 0; c < channels; ++c) {
      // 8-bit samples are unsigned around 128 and 16-bit ones are signed, both at 0.4 of full
      // scale.
      if (bits == 8)
        data += char(uint8_t(128 + std::lround(v * 127)));
      else
        data += Le(uint16_t(int16_t(std::lround(v * 32767))), 2);
    }
  }
  // Bytes per frame: 4 for 16-bit stereo, 1 for 8-bit mono.
  uint16_t align = uint16_t(channels * bits / 8);
  std::string fmt =
      Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(bits, 2);
  std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(uint32_t(data.size()), 4) + data;
  return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

void BM_MixEightVoices(benchmark::State& state) {
  std::map<std::string, std::string> files = {
      {"direct1.wav", Tone(44100, 2, 16, 440)}, {"direct2.wav", Tone(44100, 2, 16, 330)},
      {"direct3.wav", Tone(44100, 2, 16, 220)}, {"direct4.wav", Tone(44100, 2, 16, 550)},
      {"r22050.wav", Tone(22050, 1, 16, 300)},  {"r48000.wav", Tone(48000, 2, 16, 600)},
      {"r32000.wav", Tone(32000, 2, 16, 500)},  {"r11025.wav", Tone(11025, 1, 8, 200)},
  };
  for (auto _ : state) {
    // Building the player and channels, and tearing them down afterwards, is kept out of the
    // timing.
    state.PauseTiming();
    TVirtualAudioDevice device;
    TVirtualClock ticks;
    auto player = std::make_unique<TMusicPlayerClass>(device, ticks);
    // Channels open their files from this map by name; an unknown name makes at() throw.
    player->SetOpenCallback([&](const std::string& name) -> std::unique_ptr<TStream> {
      return std::make_unique<TMemoryStream>(files.at(name));
    });
    std::vector<std::unique_ptr<TChannelMusic>> channels;
    int index = 0;
    // The map iterates in name order, so direct1.wav and direct2.wav take index 0 and 1 and get
    // 20000 ms while the others get 10 ms; volumes step from 0.3 up to 0.65.
    for (const auto& [name, bytes] : files) {
      auto channel = player->CreateChannel(name);
      channel->SetVolume(0.3f + 0.05f * float(index));
      // Two voices fade in over the whole run.
      channel->Play(index < 2 ? kSeconds * 1000 : 10);
      channels.push_back(std::move(channel));
      ++index;
    }
    // One second of mix: kMixRate frames of kMixChannels samples each, rendered once per loop
    // step.
    std::vector<int16_t> out(size_t(kMixRate) * kMixChannels);
    state.ResumeTiming();
    for (int s = 0; s < kSeconds; ++s) device.Render(kMixRate, out.data());
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    channels.clear();
    player.reset();
    state.ResumeTiming();
  }
  state.counters["audio_s"] = kSeconds;
}
BENCHMARK(BM_MixEightVoices)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace dax::audio

BENCHMARK_MAIN();

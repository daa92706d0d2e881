// Ten minutes of a composite description mixed by TCompositeConverter against the ffmpeg
// command line mixing the same eight WAV files alike (adelay, volume, afade, amix with
// normalize=0) in a child process of the same run. Both sides are charged their CPU time: ours
// from getrusage around the mixing, ffmpeg's from wait4's rusage of the child.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/CompositeConverter.h"

extern char** environ;

namespace {

using namespace dax::audio;

constexpr int kItems = 8;
constexpr double kDurationMs = 600000;
constexpr double kItemMs = 90000;
constexpr double kStrideMs = 75000;  // items overlap by 15 s
constexpr double kCrossFadeMs = kItemMs - kStrideMs;
// Items 2 and 5 fade out while 3 and 6 fade in.
bool FadesOut(int k) {
  return k == 2 || k == 5;
}
bool FadesIn(int k) {
  return k == 3 || k == 6;
}
double Gain(int k) {
  return 0.45 + 0.05 * k;
}

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

void WriteTone(const std::string& path, double hz) {
  const uint32_t frames = uint32_t(44100 * kItemMs / 1000);
  std::string data(size_t(frames) * 4, '\0');
  for (uint32_t i = 0; i < frames; ++i) {
    double t = double(i) / 44100;
    auto l = uint16_t(int16_t(std::lround(9000 * std::sin(2 * M_PI * hz * t))));
    auto r = uint16_t(int16_t(std::lround(9000 * std::sin(2 * M_PI * hz * 1.5 * t))));
    std::memcpy(&data[4 * size_t(i)], &l, 2);
    std::memcpy(&data[4 * size_t(i) + 2], &r, 2);
  }
  std::string fmt = Le(1, 2) + Le(2, 2) + Le(44100, 4) + Le(176400, 4) + Le(4, 2) + Le(16, 2);
  std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(uint32_t(data.size()), 4) + data;
  std::ofstream(path, std::ios::binary) << "RIFF" << Le(uint32_t(body.size()), 4) << body;
}

struct TSetUp {
  std::string folder;
  std::vector<std::string> files;
  std::string description;
  std::vector<std::string> ffmpegArgs;

  TSetUp() {
    char name[] = "/tmp/dax_composite_bench_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    folder = name;
    TCompositeParams params;
    params.duration = kDurationMs;
    std::string graph;
    ffmpegArgs = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    for (int k = 0; k < kItems; ++k) {
      std::string file = folder + "/item" + std::to_string(k) + ".wav";
      WriteTone(file, 220 + 55 * k);
      files.push_back(file);
      ffmpegArgs.insert(ffmpegArgs.end(), {"-i", file});

      double timeLine = k * kStrideMs;
      TCompositeItem& item = params.Add(file, timeLine);
      item.duration = kItemMs;
      double v = Gain(k) * 1000;
      TVolumeParams& envelope = item.Volumes().Add();
      std::string filters = "volume=" + std::to_string(Gain(k));
      if (FadesIn(k)) {
        envelope.AddPoint(0, 0);
        envelope.AddPoint(kCrossFadeMs, v);
        filters += ",afade=t=in:st=0:d=" + std::to_string(kCrossFadeMs / 1000) + ":curve=tri";
      } else if (FadesOut(k)) {
        envelope.AddPoint(0, v);
        envelope.AddPoint(kItemMs - kCrossFadeMs, v);
        envelope.AddPoint(kItemMs, 0);
        filters += ",afade=t=out:st=" + std::to_string((kItemMs - kCrossFadeMs) / 1000) +
                   ":d=" + std::to_string(kCrossFadeMs / 1000) + ":curve=tri";
      } else {
        envelope.AddPoint(0, v);
      }
      filters += ",adelay=delays=" + std::to_string(int64_t(timeLine)) + ":all=1";
      graph += "[" + std::to_string(k) + ":a]" + filters + "[a" + std::to_string(k) + "];";
    }
    for (int k = 0; k < kItems; ++k) graph += "[a" + std::to_string(k) + "]";
    graph += "amix=inputs=" + std::to_string(kItems) + ":normalize=0:duration=longest[out]";
    ffmpegArgs.insert(ffmpegArgs.end(),
                      {"-filter_complex", graph, "-map", "[out]", "-t",
                       std::to_string(kDurationMs / 1000), "-f", "s16le", "-c:a", "pcm_s16le"});
    description = params.Serialize();
  }
  ~TSetUp() { std::filesystem::remove_all(folder); }
};

TSetUp& SetUp() {
  static TSetUp setUp;
  return setUp;
}

double Seconds(const timeval& t) {
  return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// User and system CPU seconds of this process so far.
std::pair<double, double> ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}

// Mixes the whole description; every byte produced goes to sink when given.
size_t MixOurs(std::string* sink) {
  TCompositeConverter converter(SetUp().description, nullptr, nullptr);
  TMediaInfo info;
  if (!converter.Open(info)) std::abort();
  size_t bytes = 0;
  for (;;) {
    bool more = converter.ReadRaw();
    converter.Convert();
    dax::audio::TLocalBuffer& out = converter.Output();
    bytes += out.Fill();
    if (sink) sink->append(reinterpret_cast<const char*>(out.Data()), out.Fill());
    bool produced = !out.Empty();
    out.Clear();
    if (!more && !produced) return bytes;
  }
}

// Runs ffmpeg writing to output; returns its CPU seconds (user + system) from wait4.
double RunFfmpeg(const std::string& output) {
  std::vector<std::string> args = SetUp().ffmpegArgs;
  args.push_back(output);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

struct TLikeness {
  double snrDb = 0;       // whole ten minutes
  int maxDifference = 0;  // away from the guard fades
};

// Near an item's start or end our 10 ms guard fades differ from ffmpeg's hard edges.
bool NearItemEdge(size_t frame) {
  const double ms = double(frame) / 44.1;
  for (int k = 0; k < kItems; ++k) {
    double start = k * kStrideMs, end = std::min(start + kItemMs, kDurationMs);
    if (std::abs(ms - start) < 15 || std::abs(ms - end) < 15) return true;
  }
  return false;
}

// How alike the two mixes are: signal-to-difference ratio in dB over the whole ten minutes,
// and the largest difference away from the item edges.
TLikeness CompareOnce() {
  std::string ours;
  MixOurs(&ours);
  std::string path = SetUp().folder + "/ffmpeg.raw";
  RunFfmpeg(path);
  std::ifstream in(path, std::ios::binary);
  std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  if (ours.size() != theirs.size()) std::abort();
  TLikeness likeness;
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ours.size() / 2; ++i) {
    int16_t a, b;
    std::memcpy(&a, &ours[2 * i], 2);
    std::memcpy(&b, &theirs[2 * i], 2);
    signal += double(b) * b;
    noise += double(a - b) * (a - b);
    if (!NearItemEdge(i / 2))
      likeness.maxDifference = std::max(likeness.maxDifference, std::abs(a - b));
  }
  likeness.snrDb = 10 * std::log10(signal / std::max(noise, 1.0));
  return likeness;
}

void BM_CompositeAgainstFfmpeg(benchmark::State& state) {
  SetUp();  // the files are written outside the measured mixing
  double ours = 0, oursSystem = 0, theirs = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    auto [user0, system0] = ProcessCpu();
    size_t bytes = MixOurs(nullptr);
    auto [user1, system1] = ProcessCpu();
    double spent = (user1 - user0) + (system1 - system0);
    state.SetIterationTime(spent);
    benchmark::DoNotOptimize(bytes);
    ours += spent;
    oursSystem += system1 - system0;
    theirs += RunFfmpeg("/dev/null");
    ++runs;
  }
  state.counters["ours_cpu_ms"] = ours / double(runs) * 1000;
  state.counters["ours_sys_ms"] = oursSystem / double(runs) * 1000;
  state.counters["ffmpeg_cpu_ms"] = theirs / double(runs) * 1000;
  state.counters["ratio"] = ours / theirs;
  TLikeness likeness = CompareOnce();
  state.counters["snr_db"] = likeness.snrDb;
  state.counters["max_diff_off_edges"] = likeness.maxDifference;
}

BENCHMARK(BM_CompositeAgainstFfmpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

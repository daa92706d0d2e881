// Playing shows of pictures on the engine as the player does (threaded loader, real clock,
// llvmpipe through surfaceless EGL): the start to the first frame against libjpeg-turbo
// decoding the first picture at the scale the loader picks, the frame intervals of a show
// whose every slide pans and zooms, and the peak memory of the headless player for a short
// and a long show. The shows are written at start into a temporary folder and removed at exit.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchPlayer.h"
#include "ShowGen.h"
#include "app/Runtime.h"
#include "foundation/Clock.h"
#include "image/BitmapStore.h"
#include "platform/EglContext.h"
#include "playback/DaxEngine.h"
#include "support/JpegPeer.h"

namespace dax::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kPhotoSlides = 100;
// Distinct 24-MP encodings behind the 100 entries (each entry is its own file name, so each
// slide's picture is opened and decoded on its own).
constexpr int kDistinctPhotos = 4;
constexpr double kPlayShowMs = 20000;
constexpr double kLateMs = 2000.0 / 60;
constexpr double kSlideMs = 2000;
// Late frames this close to a slide's start count as the slide change's.
constexpr double kNearChangeMs = 250;
constexpr int64_t kGiveUpMs = 120000;

double Ms(Steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string g_root;  // the temporary folder of this run

std::string EntryName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "p%04d.jpg", i + 1);
  return name;
}

// The 100-slide show of 24-MP pictures; its Project.dax path.
const std::string& PhotoShow() {
  static const std::string project = [] {
    const std::string folder = g_root + "/photos";
    std::filesystem::create_directory(folder);
    std::vector<std::string> names;
    for (int k = 0; k < kDistinctPhotos; ++k)
      if (!WriteJpeg(folder + "/src" + std::to_string(k) + ".jpg", kPhotoWidth, kPhotoHeight,
                     static_cast<uint32_t>(k + 1)))
        return std::string();
    for (int i = 0; i < kPhotoSlides; ++i) {
      names.push_back(EntryName(i));
      const std::string source = folder + "/src" + std::to_string(i % kDistinctPhotos) + ".jpg";
      if (::link(source.c_str(), (folder + "/" + names.back()).c_str()) != 0) return std::string();
    }
    TShowShape shape;
    shape.slideMs = static_cast<int>(kSlideMs);
    if (!WriteProject(folder, names, shape)) return std::string();
    return folder + "/Project.dax";
  }();
  return project;
}

// A show of `slides` distinct 640 × 480 pictures, one each, half a second per slide.
std::string SmallShow(int slides) {
  static std::map<int, std::string> made;
  auto found = made.find(slides);
  if (found != made.end()) return found->second;
  const std::string folder = g_root + "/small" + std::to_string(slides);
  std::filesystem::create_directory(folder);
  std::vector<std::string> names;
  for (int i = 0; i < slides; ++i) {
    names.push_back(EntryName(i));
    if (!WriteJpeg(folder + "/" + names.back(), 640, 480, static_cast<uint32_t>(i + 100)))
      return {};
  }
  TShowShape shape;
  shape.slideMs = 500;
  if (!WriteProject(folder, names, shape)) return {};
  return made[slides] = folder + "/Project.dax";
}

// The player's objects for one run: the show, a GL engine on surfaceless EGL and the engine.
struct TPlayer {
  explicit TPlayer(int screenWidth = kScreenWidth, int screenHeight = kScreenHeight)
      : width(screenWidth), height(screenHeight), host(screenWidth, screenHeight) {}
  int width, height;
  TMonotonicClock clock;
  platform::TEglHost host;
  std::unique_ptr<app::TLocatorShow> show;
  std::unique_ptr<playback::TDaxEngine> engine;

  bool Make(const std::string& project, std::string* error) {
    show = OpenBenchShow(project, error);
    playback::TEngineSetup setup;
    if (!show || !DrawOnEgl(host, clock, width, height, setup, error)) return false;
    setup.paused = false;
    setup.steppedLoader = false;
    engine = std::make_unique<playback::TDaxEngine>(std::move(setup));
    return true;
  }
  bool Open(std::string* error) { return engine->OpenShow(show->Opened(), 0, error); }
};

// Start: from OpenShow to the first frame drawn and finished (glFinish). `draw_ms`: the step
// that drew it (the slide was prepared when it began), glFinish included; `open_ms`: OpenShow.
void BM_StartToFirstFrame(benchmark::State& state) {
  const std::string& project = PhotoShow();
  if (project.empty()) return state.SkipWithError("the show could not be written");
  double drawTotal = 0, openTotal = 0;
  for (auto _ : state) {
    TPlayer player;
    std::string error;
    if (!player.Make(project, &error)) return state.SkipWithError(error.c_str());
    const Steady::time_point start = Steady::now();
    if (!player.Open(&error)) return state.SkipWithError(error.c_str());
    const Steady::time_point opened = Steady::now();
    Steady::time_point step = opened;
    const int64_t deadline = player.clock.NowMs() + kGiveUpMs;
    while (player.clock.NowMs() < deadline) {
      step = Steady::now();
      const int64_t sleep = player.engine->MainLoop();
      if (player.engine->FramesDrawn() >= 1) break;
      player.clock.SleepMs(sleep);
    }
    glFinish();
    const Steady::time_point end = Steady::now();
    if (player.engine->FramesDrawn() < 1) return state.SkipWithError("no frame in 120 s");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    drawTotal += Ms(end - step);
    openTotal += Ms(opened - start);
  }
  state.counters["draw_ms"] = benchmark::Counter(drawTotal, benchmark::Counter::kAvgIterations);
  state.counters["open_ms"] = benchmark::Counter(openTotal, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The level the loader picks for the first frame: the picture fitted into the screen at zoom
// 100, as the image object computes it.
int FirstFrameLevel() {
  const double fit = std::min(static_cast<double>(kScreenWidth) / kPhotoWidth,
                              static_cast<double>(kScreenHeight) / kPhotoHeight);
  return image::LevelFromSize(kPhotoWidth, kPhotoHeight, static_cast<int>(kPhotoWidth * fit),
                              static_cast<int>(kPhotoHeight * fit));
}

// The peer: the first picture's file read and decoded by libjpeg-turbo at that scale into one
// BGRA buffer, nothing else.
void BM_LibjpegFirstPicture(benchmark::State& state) {
  const std::string& project = PhotoShow();
  if (project.empty()) return state.SkipWithError("the show could not be written");
  const std::string path = g_root + "/photos/" + EntryName(0);
  const int level = FirstFrameLevel();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(DecodeJpegAlone(bytes, level));
  }
  state.counters["level"] = level;
}
BENCHMARK(BM_LibjpegFirstPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t k = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(k, values.size() - 1)];
}

// Plays the show from its start for 20 s of show time, stepping the engine on this thread;
// the time of each presented frame is taken after glFinish (what a swap would wait for).
// The argument is the screen's width (16:9): 960 draws a quarter of the pixels of 1920.
void BM_PlayFrameIntervals(benchmark::State& state) {
  const std::string& project = PhotoShow();
  if (project.empty()) return state.SkipWithError("the show could not be written");
  const int width = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TPlayer player(width, width * 9 / 16);
    std::string error;
    if (!player.Make(project, &error) || !player.Open(&error))
      return state.SkipWithError(error.c_str());
    struct TFrame {
      Steady::time_point at;
      double showTime;
    };
    std::vector<TFrame> frames;
    const int64_t deadline = player.clock.NowMs() + kGiveUpMs;
    int64_t drawn = 0;
    while (player.clock.NowMs() < deadline) {
      const int64_t sleep = player.engine->MainLoop();
      if (player.engine->FramesDrawn() != drawn) {
        drawn = player.engine->FramesDrawn();
        glFinish();
        frames.push_back({Steady::now(), player.engine->ShowTime()});
        if (player.engine->ShowTime() >= kPlayShowMs) break;
      }
      player.clock.SleepMs(sleep);
    }
    if (frames.size() < 2) return state.SkipWithError("fewer than two frames");
    // The first interval is the start: the first frame stands until the next slide is
    // prepared too and the show starts to run. The rest is playing.
    if (frames.size() < 3) return state.SkipWithError("the show did not run");
    std::vector<double> intervals;
    std::vector<std::pair<double, double>> worst;  // interval, show time at its end
    int lateNearChange = 0;
    for (size_t i = 2; i < frames.size(); ++i) {
      const double interval = Ms(frames[i].at - frames[i - 1].at);
      intervals.push_back(interval);
      worst.push_back({interval, frames[i].showTime});
      const double fromChange = std::fmod(frames[i].showTime + kNearChangeMs, kSlideMs);
      if (interval > kLateMs && fromChange < 2 * kNearChangeMs) ++lateNearChange;
    }
    std::sort(worst.rbegin(), worst.rend());
    for (size_t i = 0; i < std::min<size_t>(8, worst.size()); ++i)
      std::fprintf(stderr, "interval %.1f ms ending at show time %.0f ms\n", worst[i].first,
                   worst[i].second);
    state.counters["start_ms"] = Ms(frames[1].at - frames[0].at);
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["wall_s"] = Ms(frames.back().at - frames[1].at) / 1000;
    state.counters["show_s"] = (frames.back().showTime - frames[1].showTime) / 1000;
    state.counters["p50_ms"] = Percentile(intervals, 0.50);
    state.counters["p99_ms"] = Percentile(intervals, 0.99);
    state.counters["max_ms"] = worst.front().first;
    state.counters["late"] = static_cast<double>(
        std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > kLateMs; }));
    state.counters["late_at_change"] = lateNearChange;
  }
}
BENCHMARK(BM_PlayFrameIntervals)
    ->Arg(1920)
    ->Arg(960)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

std::string g_viewer;  // the daxviewer program

// A process forked at start, while this one is still small, that runs the player for us: a
// process's ru_maxrss keeps the peak of the image it had before exec, so a child forked from
// this process after the benchmarks above would report their memory, not the player's.
class TSpawner {
 public:
  struct TResult {
    int32_t exitCode = -1;
    int64_t maxRssKb = 0;
    double userSeconds = 0;
  };

  bool Start() {
    int request[2], reply[2];
    if (::pipe(request) != 0 || ::pipe(reply) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::close(request[1]);
      ::close(reply[0]);
      Serve(request[0], reply[1]);
      ::_exit(0);
    }
    ::close(request[0]);
    ::close(reply[1]);
    to_ = request[1];
    from_ = reply[0];
    pid_ = pid;
    return true;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::close(to_);  // the server ends at the end of its requests
    ::close(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // Runs the program `args[0]` with `args` and waits for it.
  std::optional<TResult> Run(const std::vector<std::string>& args) {
    if (pid_ <= 0) return std::nullopt;
    std::string message;
    Put(message, static_cast<uint32_t>(args.size()));
    for (const std::string& a : args) {
      Put(message, static_cast<uint32_t>(a.size()));
      message += a;
    }
    TResult result;
    if (!WriteAll(to_, message.data(), message.size()) || !ReadAll(from_, &result, sizeof result))
      return std::nullopt;
    return result;
  }

 private:
  static constexpr uint32_t kMaxArgs = 64, kMaxArgBytes = 4096;

  static void Put(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  static bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = ::read(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static void Serve(int in, int out) {
    for (;;) {
      uint32_t count = 0;
      if (!ReadAll(in, &count, sizeof count) || count == 0 || count > kMaxArgs) return;
      std::vector<std::string> args(count);
      for (std::string& a : args) {
        uint32_t size = 0;
        if (!ReadAll(in, &size, sizeof size) || size > kMaxArgBytes) return;
        a.resize(size);
        if (!ReadAll(in, a.data(), size)) return;
      }
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      TResult result;
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
      }
      int status = 0;
      rusage usage{};
      if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.maxRssKb = usage.ru_maxrss;
        result.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
      }
      if (!WriteAll(out, &result, sizeof result)) return;
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

TSpawner g_spawner;

// Peak resident size of the headless player rendering every slide once (2 frames a second
// over half-second slides, 1920 × 1080), in a fresh process: ru_maxrss from wait4. A second
// argument of 0 plays only the first second (two slides): what opening the show costs.
void BM_PeakRss(benchmark::State& state) {
  const int slides = static_cast<int>(state.range(0));
  const bool whole = state.range(1) != 0;
  const std::string project = SmallShow(slides);
  if (project.empty()) return state.SkipWithError("the show could not be written");
  for (auto _ : state) {
    std::vector<std::string> args = {g_viewer, project, "-headless", "-fps",
                                     "2",      "-size", "1920x1080"};
    if (!whole) args.insert(args.end(), {"-duration", "1000"});
    const std::optional<TSpawner::TResult> run = g_spawner.Run(args);
    if (!run || run->exitCode != 0) return state.SkipWithError("the player failed");
    state.counters["peak_rss_MiB"] = static_cast<double>(run->maxRssKb) / 1024;
    state.counters["user_s"] = run->userSeconds;
  }
}
BENCHMARK(BM_PeakRss)
    ->Args({10, 1})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace dax::bench

int main(int argc, char** argv) {
  ::setenv("EGL_PLATFORM", "surfaceless", 0);
  if (!dax::bench::g_spawner.Start()) {
    std::fprintf(stderr, "cannot start the process that runs the player\n");
    return 1;
  }
  dax::bench::g_viewer = DAXVIEWER_PATH;
  dax::bench::g_root = dax::bench::MakeTempFolder("dax-playback-bench");
  if (dax::bench::g_root.empty()) {
    std::fprintf(stderr, "no temporary folder\n");
    dax::bench::g_spawner.Stop();
    return 1;
  }
  dax::app::TRuntimeOptions runtime;
  runtime.randomSeed = 1;
  dax::app::SetUpRuntime(runtime);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dax::bench::g_spawner.Stop();
  // DAX_BENCH_KEEP=1 keeps the shows to look at.
  if (const char* keep = std::getenv("DAX_BENCH_KEEP"); keep && *keep == '1')
    std::fprintf(stderr, "shows kept in %s\n", dax::bench::g_root.c_str());
  else
    dax::bench::RemoveTree(dax::bench::g_root);
  return 0;
}

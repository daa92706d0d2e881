// Evaluating the animated properties of a slide's objects, frame after frame and after jumps.
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>

#include "foundation/Memory.h"
#include "ini/IniFile.h"
#include "show/ObjectProps.h"

namespace {

using namespace dax;
using namespace dax::show;

const bool kMemoryPolicy = (dax::KeepFreedMemory(), true);
const TPropsTiming kTiming{10000, 500, 500};

// n images, each with four keyframes that animate every group.
TRef<ini::TIniFile> SlideDoc(int n) {
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> v(0, 100);
  std::string text = "[Slide1]\nobject Container:Root\n";
  for (int i = 0; i < n; ++i) {
    text += "  object Pic" + std::to_string(i) + ":Image\n    GUID={" + std::to_string(i) + "}\n";
    for (int k = 0; k < 4; ++k) {
      text += "    object K:KeyPoint\n      Time=" + std::to_string(k * 3000) +
              "\n      Opacity=" + std::to_string(v(gen)) +
              "\n      Position=" + std::to_string(v(gen)) + "," + std::to_string(v(gen)) +
              "\n      ZPos=1\n      ScaleX=" + std::to_string(v(gen) + 50) +
              "\n      ScaleY=80\n      Angle=" + std::to_string(v(gen)) +
              "\n      AngleX=3\n      AngleY=4\n      CenterPos=1,2\n      Blur=" +
              std::to_string(v(gen) / 10) + "\n      Zoom=" + std::to_string(100 + v(gen)) +
              "\n      OffsX=" + std::to_string(v(gen) - 50) + "\n      OffsY=10\n    end\n";
    }
    text += "  end\n";
  }
  auto doc = MakeRef<ini::TIniFile>();
  doc->LoadFromText(text + "end\n");
  return doc;
}

const ini::TIniObject& RootOf(const ini::TIniFile& doc) {
  return *doc.FindSection("Slide1")->FindObject("Container");
}

// Every property of every object at the next frame's time (60 frames per second).
void BM_PropsNextFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = SlideDoc(n);
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(RootOf(*doc), kTiming);
  double t = 0;
  for (auto _ : state) {
    t += 1000.0 / 60;
    if (t > kTiming.full) t = 0;
    root->EvaluateAt(t, true);
    benchmark::DoNotOptimize(root->Children()[0]->Value(kOpacity));
  }
  // Seconds per object evaluated.
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_PropsNextFrame)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

// The same after a jump to a random time (a seek): cursors walk from where they stood.
void BM_PropsRandomTime(benchmark::State& state) {
  auto doc = SlideDoc(500);
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(RootOf(*doc), kTiming);
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> time(0, kTiming.full);
  for (auto _ : state) {
    root->EvaluateAt(time(gen), true);
    benchmark::DoNotOptimize(root->Children()[0]->Value(kOpacity));
  }
}
BENCHMARK(BM_PropsRandomTime)->Unit(benchmark::kMicrosecond);

// Rebuilding from the same document reuses every record; new_records counts any made.
void BM_PropsRebuild(benchmark::State& state) {
  auto doc = SlideDoc(500);
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(RootOf(*doc), kTiming);
  std::set<const TDaxObjectProps*> first;
  for (auto& c : root->Children()) first.insert(c.Get());
  for (auto _ : state) root->BuildProps(RootOf(*doc), kTiming);
  int fresh = 0;
  for (auto& c : root->Children()) fresh += first.count(c.Get()) ? 0 : 1;
  state.counters["new_records"] = fresh;
}
BENCHMARK(BM_PropsRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

// Evaluating the animated properties of a slide's objects, frame after frame and after jumps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>

#include "foundation/Memory.h"
#include "ini/IniFile.h"
#include "show/Curves.h"
#include "show/ObjectMods.h"
#include "show/ObjectProps.h"

#include "CountingAllocator.h"

namespace {

using namespace dax;
using namespace dax::show;

const bool kMemoryPolicy = (dax::KeepFreedMemory(), true);
const TPropsTiming kTiming{10000, 500, 500};

// n images, each with four keyframes that animate every group; `mods` go into every keyframe.
TRef<ini::TIniFile> SlideDoc(int n, const std::string& mods = "") {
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
              "\n      OffsX=" + std::to_string(v(gen) - 50) + "\n      OffsY=10\n" + mods +
              "    end\n";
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

// n images with two keyframes (the slide's begin and end) animating every group; `mods` go
// into the first, so they run on every frame.
TRef<ini::TIniFile> ModSlideDoc(int n, const std::string& mods) {
  std::string text = "[Slide1]\nobject Container:Root\n";
  for (int i = 0; i < n; ++i) {
    text += "  object Pic" + std::to_string(i) + ":Image\n    GUID={" + std::to_string(i) + "}\n";
    for (int k = 0; k < 2; ++k)
      text += "    object K:KeyPoint\n      Time=" + std::to_string(k * kTiming.full) +
              "\n      Opacity=" + std::to_string(50 + k * 50) +
              "\n      Position=" + std::to_string(i % 7 + k * 20) +
              ",3\n      ScaleX=" + std::to_string(100 + k * i % 50) +
              "\n      ScaleY=80\n      Angle=" + std::to_string(k * 90) +
              "\n      Zoom=120\n      OffsX=" + std::to_string(k * 10) + "\n" + (k ? "" : mods) +
              "    end\n";
    text += "  end\n";
  }
  auto doc = MakeRef<ini::TIniFile>();
  doc->LoadFromText(text + "end\n");
  return doc;
}

// The three modifiers of every object, and the same formulas as C++ lambdas.
const std::string kMods =
    "      object M1:Mod\n        dst=Pos.X\n        fn=value*0.5+Sin(T*Pi)*10\n      end\n"
    "      object M2:Mod\n        dst=Pos.T\n        fn=QSplineGraph(T, 0.42, 0, 0.58, 1)\n"
    "      end\n"
    "      object M3:Mod\n        dst=Scale.Y\n        fn=Lerp(value, Scale.X, 0.5)\n      end\n";
constexpr int kModObjects = 500;
constexpr int kFrames = 1000;

// Every property of 500 objects, each with the three modifiers, over 1 000 frames; allocs
// counts allocations inside the loop.
void BM_ModsFrames(benchmark::State& state) {
  auto doc = ModSlideDoc(kModObjects, kMods);
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(RootOf(*doc), kTiming);
  root->EvaluateAt(0, true);  // stacks reach their size
  uint64_t allocs = 0;
  for (auto _ : state) {
    uint64_t before = AllocationCount();
    for (int f = 0; f < kFrames; ++f) root->EvaluateAt(f * 10.0, true);
    allocs += AllocationCount() - before;
    benchmark::DoNotOptimize(root->Children()[0]->Value(kPosX));
  }
  state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_ModsFrames)->Unit(benchmark::kMillisecond);

// The peer: the same slide without modifiers, the three formulas applied as C++ lambdas at
// the same points (the eased position fraction before the position is interpolated, the
// values after), giving the same values.
struct TLambdaMods {
  TCubicBezier curve;
  TLambdaMods() {
    curve.SetPoints({0, 0}, {0.42, 0}, {0.58, 1}, {1, 1});
    BuildPieces(curve, kCurveTolerance);
  }
  void Apply(TDaxObjectProps& o) const {
    const TDaxKeyFrame& l = *o.KeyFrames()[0];
    const TDaxKeyFrame& r = *o.KeyFrames()[1];
    double t = o.GroupFraction(1);
    double eased = curve.YFromPieces(t).value_or(0);
    o.SetGroupFraction(1, eased);
    for (int p : {kPosX, kPosY, kPosZ}) {
      double vl = l.KeyValue(p), vr = r.KeyValue(p);
      o.SetValue(p, static_cast<float>(vl + (vr - vl) * eased));
    }
    o.SetValue(kPosX,
               static_cast<float>(o.Value(kPosX) * 0.5 + std::sin(eased * std::numbers::pi) * 10));
    double a = o.Value(kScaleY), b = o.Value(kScaleX);
    o.SetValue(kScaleY, static_cast<float>(a + (b - a) * 0.5));
  }
};

void BM_LambdaFrames(benchmark::State& state) {
  auto doc = ModSlideDoc(kModObjects, "");
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(RootOf(*doc), kTiming);
  TLambdaMods lambdas;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      root->EvaluateAt(f * 10.0, true);
      for (auto& o : root->Children()) lambdas.Apply(*o);
    }
    benchmark::DoNotOptimize(root->Children()[0]->Value(kPosX));
  }
  // Both sides must compute the same thing.
  auto modDoc = ModSlideDoc(kModObjects, kMods);
  auto modRoot = MakeRef<TDaxObjectProps>();
  modRoot->BuildProps(RootOf(*modDoc), kTiming);
  modRoot->EvaluateAt((kFrames - 1) * 10.0, true);
  for (size_t i = 0; i < root->Children().size(); ++i)
    for (int p = 0; p < kParamCount; ++p)
      if (std::fabs(root->Children()[i]->Value(p) - modRoot->Children()[i]->Value(p)) > 1e-3)
        state.SkipWithError("the lambdas and the modifiers disagree");
}
BENCHMARK(BM_LambdaFrames)->Unit(benchmark::kMillisecond);

// The modifiers alone against lambdas of the same formulas, on the same record state: each
// frame evaluates the records once (untimed work is identical on both sides), then runs the
// 1 500 expressions.
template <class Run>
void ModsOnly(benchmark::State& state, Run run) {
  auto doc = ModSlideDoc(kModObjects, kMods);
  auto root = MakeRef<TDaxObjectProps>();
  root->BuildProps(RootOf(*doc), kTiming);
  std::vector<TDaxObjectProps*> objects;
  for (auto& c : root->Children()) objects.push_back(c.Get());
  double sink = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; f += 100) {
      state.PauseTiming();
      root->EvaluateAt(f * 10.0, true);
      state.ResumeTiming();
      for (int repeat = 0; repeat < 100; ++repeat)
        for (TDaxObjectProps* o : objects) sink += run(*o);
    }
  }
  benchmark::DoNotOptimize(sink);
}

void BM_ModsExpressions(benchmark::State& state) {
  ModsOnly(state, [](TDaxObjectProps& o) {
    double sum = 0;
    for (const auto& mod : o.KeyFrames()[0]->Mods()) sum += mod->Value();
    return sum;
  });
}
BENCHMARK(BM_ModsExpressions)->Unit(benchmark::kMillisecond);

void BM_ModsLambdas(benchmark::State& state) {
  TCubicBezier curve;
  curve.SetPoints({0, 0}, {0.42, 0}, {0.58, 1}, {1, 1});
  BuildPieces(curve, kCurveTolerance);
  auto posX = [](const TDaxObjectProps& o) {
    return o.Value(kPosX) * 0.5 + std::sin(o.GroupFraction(1) * std::numbers::pi) * 10;
  };
  auto posT = [&curve](const TDaxObjectProps& o) {
    return curve.YFromPieces(o.GroupFraction(1)).value_or(0);
  };
  auto scaleY = [](const TDaxObjectProps& o) {
    double a = o.Value(kScaleY), b = o.Value(kScaleX);
    return a + (b - a) * 0.5;
  };
  ModsOnly(state, [&](TDaxObjectProps& o) { return posX(o) + posT(o) + scaleY(o); });
}
BENCHMARK(BM_ModsLambdas)->Unit(benchmark::kMillisecond);

}  // namespace

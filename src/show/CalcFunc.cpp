/*
 * Holds the calculator's function registry and two standard functions that need code of their own.
 * The registry is 16 buckets, each a lock-free singly linked list indexed by the case-insensitive
 * name hash. Insertion pushes at the head, so a newer function of the same name shadows older ones
 * in lookups. The standard set is registered lazily on the first public call, and Clear releases
 * every entry so the next call registers the set again.
 */
#include "show/CalcFunc.h"

#include <array>
#include <cmath>
#include <mutex>
#include <thread>

#include "foundation/Random.h"
#include "show/CalcSplines.h"

namespace dax::show {

TCalcFunc::TCalcFunc(std::string_view name, int32_t arity, bool pure)
    : name_(name), arity_(arity), pure_(pure) {}

// An empty replacement (no function, nothing dropped) tells the compiler to keep the call as
// written.
TCalcReplacement TCalcFunc::Optimise(std::span<const TCalcArgInfo>) const {
  return {};
}

TPowerOptFunc::TPowerOptFunc(std::string_view name)
    : TMathWrapper2Ext(
          name, [](long double base, long double exponent) { return std::pow(base, exponent); }) {}

// Only a constant exponent within 1e-6 of 2 qualifies. For example, Power(x, 2.0000005) becomes
// Sqr(x), with the pushed exponent dropped. If "Sqr" cannot be found, the call stays as it is.
TCalcReplacement TPowerOptFunc::Optimise(std::span<const TCalcArgInfo> args) const {
  constexpr double kSquareTolerance = 0.000001;
  if (args.size() == 2 && args[1].constant && std::fabs(args[1].value - 2) <= kSquareTolerance) {
    if (TRef<TCalcFunc> sqr = FindFunction("Sqr")) return {std::move(sqr), 1};
  }
  return {};
}

// Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 (floor -3 is
// odd). NaN and infinities pass through unchanged.
double RoundHalfEvenFloat(double x) {
  if (!std::isfinite(x)) return x;
  double floor = std::floor(x);
  double diff = x - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Grants the registry the bucket link of each function.
struct TFunctionRegistryAccess {
  static TCalcFunc*& Next(TCalcFunc& f) { return f.next_; }
  static std::atomic<bool>& Registered(TCalcFunc& f) { return f.registered_; }
};

namespace {

constexpr int kBucketCount = 16;

class TFunctionRegistry {
 public:
  ~TFunctionRegistry() { Clear(); }

  // Double-checked: the acquire load skips the lock once the set is in. The re-check under the
  // lock stops two first callers from both registering it.
  void EnsureStandard() {
    if (standardDone_.load(std::memory_order_acquire)) return;
    std::lock_guard guard(standardLock_);
    if (standardDone_.load(std::memory_order_relaxed)) return;
    RegisterStandard();
    standardDone_.store(true, std::memory_order_release);
  }

  bool Insert(TRef<TCalcFunc> func) {
    // The exchange rejects the very same object a second time. A different object with an equal
    // name is still accepted and shadows the older one.
    if (!func || TFunctionRegistryAccess::Registered(*func).exchange(true)) return false;
    std::atomic<TCalcFunc*>& head = heads_[ini::IniNameHash(func->Name()) % kBucketCount];
    // The registry takes over the caller's reference and holds it until Clear releases it.
    TCalcFunc* f = func.Detach();
    TCalcFunc*& next = TFunctionRegistryAccess::Next(*f);
    next = head.load(std::memory_order_acquire);
    // On failure, compare_exchange_weak reloads `next` with the current head, so the node links to
    // the newest head before each retry.
    while (!head.compare_exchange_weak(next, f, std::memory_order_release,
                                       std::memory_order_acquire)) {
      std::this_thread::yield();
    }
    return true;
  }

  TRef<TCalcFunc> Find(std::string_view name) {
    uint32_t bucket = ini::IniNameHash(name) % kBucketCount;
    for (TCalcFunc* f = heads_[bucket].load(std::memory_order_acquire); f;
         f = TFunctionRegistryAccess::Next(*f)) {
      // The first match is the most recently inserted entry. Share hands out a new reference, so
      // the entry's lifetime no longer depends on the registry.
      if (ini::SameIniName(f->Name(), name)) return TRef<TCalcFunc>::Share(f);
    }
    return nullptr;
  }

  std::vector<TRef<TCalcFunc>> Visible() {
    std::vector<TRef<TCalcFunc>> out;
    for (auto& head : heads_) {
      for (TCalcFunc* f = head.load(std::memory_order_acquire); f;
           f = TFunctionRegistryAccess::Next(*f)) {
        // Only the first (latest) entry of a name is visible.
        if (Find(f->Name()).Get() == f) out.push_back(TRef<TCalcFunc>::Share(f));
      }
    }
    return out;
  }

  // The lock keeps EnsureStandard from repopulating the buckets midway. Resetting the registered
  // flag lets the same object be registered again later.
  void Clear() {
    std::lock_guard guard(standardLock_);
    for (auto& head : heads_) {
      TCalcFunc* f = head.exchange(nullptr, std::memory_order_acq_rel);
      while (f) {
        TCalcFunc* next = std::exchange(TFunctionRegistryAccess::Next(*f), nullptr);
        TFunctionRegistryAccess::Registered(*f).store(false);
        f->Release();
        f = next;
      }
    }
    standardDone_.store(false, std::memory_order_release);
  }

 private:
  void RegisterStandard();

  std::array<std::atomic<TCalcFunc*>, kBucketCount> heads_{};
  std::mutex standardLock_;
  std::atomic<bool> standardDone_{false};
};

// A function-local static is constructed on first use, and its destructor runs Clear at program
// exit.
TFunctionRegistry& Registry() {
  static TFunctionRegistry registry;
  return registry;
}

double Rnd() {
  constexpr int32_t kRange = 2147483647;
  return Random().Uniform(kRange) / static_cast<double>(kRange);
}

// This calls Insert directly rather than RegisterFunction. Calling RegisterFunction would re-enter
// EnsureStandard while standardLock_, a non-recursive mutex, is already held.
void TFunctionRegistry::RegisterStandard() {
  using L = long double;
  constexpr double kPi = 3.141592653589793;
  Insert(MakeRef<TMathConst>("Pi", kPi));
  Insert(MakeRef<TMathWrapper1>("Sin", [](double x) { return std::sin(x); }));
  Insert(MakeRef<TMathWrapper1>("Cos", [](double x) { return std::cos(x); }));
  Insert(MakeRef<TMathWrapper1Ext>("Tan", [](L x) { return std::tan(x); }));
  Insert(MakeRef<TMathWrapper1Ext>("Cotan", [](L x) { return std::cos(x) / std::sin(x); }));
  Insert(MakeRef<TMathWrapper1Ext>("ArcSin", [](L x) { return std::asin(x); }));
  Insert(MakeRef<TMathWrapper1Ext>("ArcCos", [](L x) { return std::acos(x); }));
  Insert(MakeRef<TMathWrapper1Ext>("ArcTan", [](L x) { return std::atan(x); }));
  Insert(MakeRef<TMathWrapper2Ext>("ArcTan2", [](L y, L x) { return std::atan2(y, x); }));
  Insert(MakeRef<TMathWrapper2Ext>("Hypot", [](L x, L y) { return std::hypot(x, y); }));
  Insert(MakeRef<TMathWrapper1>("Sqrt", [](double x) { return std::sqrt(x); }));
  Insert(MakeRef<TPowerOptFunc>("Power"));
  Insert(MakeRef<TPowerOptFunc>("Pow"));
  Insert(MakeRef<TMathWrapper1>("Sqr", [](double x) { return x * x; }));
  Insert(MakeRef<TMathWrapper1>("Abs", [](double x) { return std::fabs(x); }));
  Insert(MakeRef<TMathWrapper1>("Frac", [](double x) { return x - std::trunc(x); }));
  Insert(MakeRef<TMathWrapper1>("Round", RoundHalfEvenFloat));
  Insert(MakeRef<TMathWrapper1>("Trunc", [](double x) { return std::trunc(x); }));
  Insert(MakeRef<TMathWrapper1>("Ceil", [](double x) { return std::ceil(x); }));
  Insert(
      MakeRef<TMathWrapper3>("Lerp", [](double a, double b, double t) { return a + (b - a) * t; }));
  // Rnd is registered as impure, so a call is never folded into one constant while compiling.
  Insert(MakeRef<TMathWrapper0>("Rnd", Rnd, false));
  Insert(MakeQSplineGraph());
}

}  // namespace

// Every public entry point ensures the standard set before using the registry.
TRef<TCalcFunc> FindFunction(std::string_view name) {
  TFunctionRegistry& registry = Registry();
  registry.EnsureStandard();
  return registry.Find(name);
}

bool RegisterFunction(TRef<TCalcFunc> func) {
  TFunctionRegistry& registry = Registry();
  registry.EnsureStandard();
  return registry.Insert(std::move(func));
}

std::vector<TRef<TCalcFunc>> RegisteredFunctions() {
  TFunctionRegistry& registry = Registry();
  registry.EnsureStandard();
  return registry.Visible();
}

void ShutdownFunctionRegistry() {
  Registry().Clear();
}

}  // namespace dax::show

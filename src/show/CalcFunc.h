// Calculator functions: the evaluation stack, the function classes an expression can call, and
// the process-wide registry that names them.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/RefObject.h"
#include "ini/IniItem.h"

namespace dax::show {

using ini::TByteString;

// Growable storage of stack values; its capacity starts at 8 and doubles, and is kept when the
// array is cleared so a program that ran once never allocates again.
class TCalcFloatArray {
 public:
  void Push(double value) {
    if (values_.size() == values_.capacity()) Grow();
    values_.push_back(value);
  }
  double Pop() {
    double v = values_.back();
    values_.pop_back();
    return v;
  }
  void Clear() { values_.clear(); }
  size_t Count() const { return values_.size(); }
  size_t Capacity() const { return values_.capacity(); }

 private:
  void Grow() { values_.reserve(values_.capacity() < 8 ? 8 : values_.capacity() * 2); }
  std::vector<double> values_;
};

// The evaluation stack: the top value held apart, the rest below it in the array.
class TCalcStack {
 public:
  void Clear() {
    rest_.Clear();
    count_ = 0;
  }
  void Push(double value) {
    if (count_ > 0) rest_.Push(top_);
    top_ = value;
    ++count_;
  }
  // The stack must not be empty.
  double Pop() {
    double v = top_;
    if (--count_ > 0) top_ = rest_.Pop();
    return v;
  }
  double& Top() { return top_; }
  double Top() const { return top_; }
  int32_t Count() const { return count_; }
  size_t Capacity() const { return rest_.Capacity(); }

 private:
  double top_ = 0;
  int32_t count_ = 0;
  TCalcFloatArray rest_;
};

// What the compiler knows about one argument of a call it is about to emit.
struct TCalcArgInfo {
  bool constant = false;  // the argument is a single push
  double value = 0;       // its value when constant
};

class TCalcFunc;

// A cheaper call proposed by a function: call `func` instead, after dropping the last
// `dropArgs` arguments (each of them a constant push).
struct TCalcReplacement {
  TRef<TCalcFunc> func;
  int dropArgs = 0;
};

// A named function of a fixed number of arguments. A pure function of constant arguments is
// evaluated while compiling. Evaluation signals failure by leaving a non-finite value.
class TCalcFunc : public TRefObject {
 public:
  TCalcFunc(std::string_view name, int32_t arity, bool pure);

  const TByteString& Name() const { return name_; }
  int32_t Arity() const { return arity_; }
  bool Pure() const { return pure_; }

  // Consumes Arity() values from the stack and leaves the result on top.
  virtual void Evaluate(TCalcStack& stack) const = 0;
  // A replacement for a call with these arguments; no function by default.
  virtual TCalcReplacement Optimise(std::span<const TCalcArgInfo> args) const;

 protected:
  ~TCalcFunc() override = default;

 private:
  friend struct TFunctionRegistryAccess;
  TByteString name_;
  int32_t arity_;
  bool pure_;
  std::atomic<bool> registered_{false};
  TCalcFunc* next_ = nullptr;  // next in its registry bucket
};

// A named constant (arity 0, pure, so it folds): "Pi", and a modifier's own keys.
class TMathConst : public TCalcFunc {
 public:
  TMathConst(std::string_view name, double value) : TCalcFunc(name, 0, true), value_(value) {}
  double Value() const { return value_; }
  void Evaluate(TCalcStack& stack) const override { stack.Push(value_); }

 private:
  double value_;
};

// A value read when the program runs (arity 0, impure): a modifier's parameters and time
// fractions. `source` must outlive every program that calls this function.
class TCalcVariable : public TCalcFunc {
 public:
  TCalcVariable(std::string_view name, const double* source)
      : TCalcFunc(name, 0, false), source_(source) {}
  void Evaluate(TCalcStack& stack) const override { stack.Push(*source_); }

 private:
  const double* source_;
};

class TMathWrapper0 : public TCalcFunc {
 public:
  using TFn = double (*)();
  TMathWrapper0(std::string_view name, TFn fn, bool pure) : TCalcFunc(name, 0, pure), fn_(fn) {}
  void Evaluate(TCalcStack& stack) const override { stack.Push(fn_()); }

 private:
  TFn fn_;
};

class TMathWrapper1 : public TCalcFunc {
 public:
  using TFn = double (*)(double);
  TMathWrapper1(std::string_view name, TFn fn) : TCalcFunc(name, 1, true), fn_(fn) {}
  void Evaluate(TCalcStack& stack) const override { stack.Top() = fn_(stack.Top()); }

 private:
  TFn fn_;
};

// One argument, computed in extended precision and rounded once.
class TMathWrapper1Ext : public TCalcFunc {
 public:
  using TFn = long double (*)(long double);
  TMathWrapper1Ext(std::string_view name, TFn fn) : TCalcFunc(name, 1, true), fn_(fn) {}
  void Evaluate(TCalcStack& stack) const override {
    stack.Top() = static_cast<double>(fn_(stack.Top()));
  }

 private:
  TFn fn_;
};

// Two arguments in extended precision: fn(first, second).
class TMathWrapper2Ext : public TCalcFunc {
 public:
  using TFn = long double (*)(long double, long double);
  TMathWrapper2Ext(std::string_view name, TFn fn) : TCalcFunc(name, 2, true), fn_(fn) {}
  void Evaluate(TCalcStack& stack) const override {
    double second = stack.Pop();
    stack.Top() = static_cast<double>(fn_(stack.Top(), second));
  }

 private:
  TFn fn_;
};

class TMathWrapper3 : public TCalcFunc {
 public:
  using TFn = double (*)(double, double, double);
  TMathWrapper3(std::string_view name, TFn fn) : TCalcFunc(name, 3, true), fn_(fn) {}
  void Evaluate(TCalcStack& stack) const override {
    double third = stack.Pop();
    double second = stack.Pop();
    stack.Top() = fn_(stack.Top(), second, third);
  }

 private:
  TFn fn_;
};

// Power(base, exponent); a constant exponent of 2 becomes a call of "Sqr".
class TPowerOptFunc : public TMathWrapper2Ext {
 public:
  explicit TPowerOptFunc(std::string_view name);
  TCalcReplacement Optimise(std::span<const TCalcArgInfo> args) const override;
};

// The registry. Look-ups fill it with the standard functions on first use. Names compare
// without regard to case; a later registration of a name shadows the earlier ones.
TRef<TCalcFunc> FindFunction(std::string_view name);
// Takes a reference. False when the function is already registered.
bool RegisterFunction(TRef<TCalcFunc> func);
// Every visible (unshadowed) function, in no particular order.
std::vector<TRef<TCalcFunc>> RegisteredFunctions();
// Frees every entry once; the next use registers the standard functions again. Must not run
// while other threads use the registry.
void ShutdownFunctionRegistry();

// Floating-point roundings of the standard table (no integer range limit).
double RoundHalfEvenFloat(double x);

}  // namespace dax::show

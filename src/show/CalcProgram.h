// A compiled expression: a flat list of stack commands, and the loop that runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "show/CalcFunc.h"

namespace dax::show {

// Command types; a call of a function with n arguments is kCalcCall + n.
enum : int32_t {
  kCalcPush = 0,
  kCalcNegate = 1,
  kCalcAdd = 2,
  kCalcSubtract = 3,
  kCalcMultiply = 4,
  kCalcDivide = 5,
  kCalcAddConst = 6,
  kCalcMulConst = 7,
  kCalcConstMinusTop = 8,
  kCalcConstDivTop = 9,
  kCalcCall = 10,
};

// One command. A call holds a reference on its function (kept by the list); every other
// command uses the operand.
struct TCalcCmd {
  int32_t type = kCalcPush;
  union {
    double operand;
    TCalcFunc* func;
  };
  TCalcCmd() : operand(0) {}
  bool IsCall() const { return type >= kCalcCall; }
};
static_assert(sizeof(TCalcCmd) == 16);

// Storage of commands: capacity 16, doubling.
class TCalcCmdArray {
 public:
  TCalcCmd* Data() { return data_.get(); }
  const TCalcCmd* Data() const { return data_.get(); }
  int32_t Capacity() const { return capacity_; }
  // Makes room for at least `count` commands, keeping the first `keep`.
  void Reserve(int32_t count, int32_t keep);

 private:
  std::unique_ptr<TCalcCmd[]> data_;
  int32_t capacity_ = 0;
};

// The program: commands with their count. Owns a reference on each called function.
class TCalcCmdList {
 public:
  TCalcCmdList() = default;
  TCalcCmdList(const TCalcCmdList&) = delete;
  TCalcCmdList& operator=(const TCalcCmdList&) = delete;
  TCalcCmdList(TCalcCmdList&& other) noexcept;
  TCalcCmdList& operator=(TCalcCmdList&& other) noexcept;
  ~TCalcCmdList() { Clear(); }

  int32_t Count() const { return count_; }
  const TCalcCmd& operator[](int32_t i) const { return cmds_.Data()[i]; }
  TCalcCmd& operator[](int32_t i) { return cmds_.Data()[i]; }
  const TCalcCmd* begin() const { return cmds_.Data(); }
  const TCalcCmd* end() const { return cmds_.Data() + count_; }

  void Append(int32_t type, double operand);
  void AppendCall(TRef<TCalcFunc> func, int32_t argCount);
  void RemoveAt(int32_t index);
  void Truncate(int32_t count);
  void Clear() { Truncate(0); }

 private:
  TCalcCmd& AppendSlot();
  TCalcCmdArray cmds_;
  int32_t count_ = 0;
};

// Clears the stack and runs the commands in order. Fails (false) when a value becomes infinite
// or NaN, or a command finds too few values; the result is then meaningless. On success the
// values left are on the stack. Allocates only while the stack grows past its largest size.
bool Run(const TCalcCmdList& program, TCalcStack& stack);

// Runs the program and gives its single value; 0 when the run fails or does not leave exactly
// one value.
double RunValue(const TCalcCmdList& program, TCalcStack& stack);

// "0 push 6", "7 multiply-by-constant 0.5", "11 call Sqr": numbers in shortest round-trip form.
std::string FormatCommand(const TCalcCmd& cmd);
std::string FormatShortest(double value);

}  // namespace dax::show

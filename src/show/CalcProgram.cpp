/*
 * Stores compiled programs and runs them. TCalcCmdArray holds raw command slots, and TCalcCmdList
 * tracks the count and releases the function reference a call command holds whenever that command
 * is removed, truncated or cleared. Run executes the commands in order against a TCalcStack, and
 * FormatCommand renders one command as text.
 */
#include "show/CalcProgram.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace dax::show {

// Only grows. Capacity starts at 16 and doubles, so a request for 40 slots from empty gives 64.
// Only the first keep slots are copied across.
void TCalcCmdArray::Reserve(int32_t count, int32_t keep) {
  if (count <= capacity_) return;
  int32_t capacity = capacity_ < 16 ? 16 : capacity_;
  while (capacity < count) capacity *= 2;
  auto data = std::make_unique<TCalcCmd[]>(capacity);
  for (int32_t i = 0; i < keep; ++i) data[i] = data_[i];
  data_ = std::move(data);
  capacity_ = capacity;
}

// The source is left with count 0, so its destructor releases no references.
TCalcCmdList::TCalcCmdList(TCalcCmdList&& other) noexcept
    : cmds_(std::move(other.cmds_)), count_(std::exchange(other.count_, 0)) {}

TCalcCmdList& TCalcCmdList::operator=(TCalcCmdList&& other) noexcept {
  if (this != &other) {
    // Releases this list's own references before taking over the other list's array.
    Clear();
    cmds_ = std::move(other.cmds_);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

TCalcCmd& TCalcCmdList::AppendSlot() {
  cmds_.Reserve(count_ + 1, count_);
  TCalcCmd& cmd = cmds_.Data()[count_++];
  // Resets the reused slot to push 0, so it carries no leftover function pointer.
  cmd = TCalcCmd();
  return cmd;
}

void TCalcCmdList::Append(int32_t type, double operand) {
  TCalcCmd& cmd = AppendSlot();
  cmd.type = type;
  cmd.operand = operand;
}

void TCalcCmdList::AppendCall(TRef<TCalcFunc> func, int32_t argCount) {
  TCalcCmd& cmd = AppendSlot();
  cmd.type = kCalcCall + argCount;
  // The list takes ownership of the reference, and Truncate or RemoveAt releases it later.
  cmd.func = func.Detach();
}

void TCalcCmdList::RemoveAt(int32_t index) {
  TCalcCmd* data = cmds_.Data();
  // Releases the removed call's reference before later commands shift down over it.
  if (data[index].IsCall()) data[index].func->Release();
  for (int32_t i = index + 1; i < count_; ++i) data[i - 1] = data[i];
  --count_;
}

void TCalcCmdList::Truncate(int32_t count) {
  while (count_ > count) {
    TCalcCmd& cmd = cmds_.Data()[--count_];
    if (cmd.IsCall()) cmd.func->Release();
  }
}

// Each command first checks that enough values are on the stack.
bool Run(const TCalcCmdList& program, TCalcStack& stack) {
  stack.Clear();
  for (const TCalcCmd& cmd : program) {
    const int32_t have = stack.Count();
    switch (cmd.type) {
      case kCalcPush:
        stack.Push(cmd.operand);
        break;
      case kCalcNegate:
        if (have < 1) return false;
        stack.Top() = -stack.Top();
        break;
      case kCalcAdd:
      case kCalcSubtract:
      case kCalcMultiply:
      case kCalcDivide: {
        if (have < 2) return false;
        double r = stack.Pop();
        double& top = stack.Top();
        if (cmd.type == kCalcAdd)
          top += r;
        else if (cmd.type == kCalcSubtract)
          top -= r;
        else if (cmd.type == kCalcMultiply)
          top *= r;
        else
          top /= r;
        break;
      }
      case kCalcAddConst:
        if (have < 1) return false;
        stack.Top() += cmd.operand;
        break;
      case kCalcMulConst:
        if (have < 1) return false;
        stack.Top() *= cmd.operand;
        break;
      case kCalcConstMinusTop:
        if (have < 1) return false;
        stack.Top() = cmd.operand - stack.Top();
        break;
      case kCalcConstDivTop:
        if (have < 1) return false;
        stack.Top() = cmd.operand / stack.Top();
        break;
      default: {
        // A call's argument count is decoded from its type and must match the function's Arity.
        // The stack must then shrink by n - 1, so 5 arguments with 7 values present must leave 3.
        const int32_t n = cmd.type - kCalcCall;
        if (n < 0 || n != cmd.func->Arity() || have < n) return false;
        cmd.func->Evaluate(stack);
        if (stack.Count() != have - n + 1) return false;
        break;
      }
    }
    // Arithmetic faults (overflow, division by zero, invalid operations) end the run.
    if (!std::isfinite(stack.Top())) return false;
  }
  return true;
}

double RunValue(const TCalcCmdList& program, TCalcStack& stack) {
  if (!Run(program, stack) || stack.Count() != 1) return 0;
  return stack.Top();
}

// to_chars without a format argument gives the shortest form that reads back as the same double.
std::string FormatShortest(double value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string FormatCommand(const TCalcCmd& cmd) {
  static constexpr const char* kNames[] = {"push",
                                           "negate",
                                           "add",
                                           "subtract",
                                           "multiply",
                                           "divide",
                                           "add-constant",
                                           "multiply-by-constant",
                                           "operand-minus-top",
                                           "operand-divided-by-top"};
  std::string text = std::to_string(cmd.type) + " ";
  // Call types lie past kNames, so they show the function's name instead. Push and the four
  // constant commands also print their operand.
  if (cmd.IsCall()) return text + "call " + cmd.func->Name();
  if (cmd.type < 0) return text + "?";
  text += kNames[cmd.type];
  if (cmd.type == kCalcPush || cmd.type >= kCalcAddConst) text += " " + FormatShortest(cmd.operand);
  return text;
}

}  // namespace dax::show

// The expression compiler: text to a folded stack program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "show/CalcProgram.h"

namespace dax::show {

// Resolves a name before the registry does: a function with a reference added, or null.
using TCalcResolver = TRef<TCalcFunc> (*)(std::string_view name, void* user);

// Compile errors: the parser's code, with the text named here.
enum : int32_t {
  kCalcOk = 0,
  kCalcExpected = 1,        // the expected token: "Expression", "Operator", ")", ...
  kCalcBadNumber = 2,       // the number as written
  kCalcDivisionByZero = 3,  // "Division by zero"
  kCalcUnknown = 4,         // "unknown operator X" or "unknown identifier NAME"
  kCalcFoldFailed = 5,      // the source of the call or operation whose value is not finite
};

// Deepest nesting of parentheses and argument lists.
constexpr int kCalcMaxDepth = 256;

class TExpressionParser {
 public:
  // Compiles text[start, start + length) (clamped to the text). On failure the program is
  // empty and ErrorCode/ErrorText tell why.
  bool Compile(std::string_view text, int32_t start, int32_t length,
               TCalcResolver resolver = nullptr, void* user = nullptr);
  bool Compile(std::string_view text, TCalcResolver resolver = nullptr, void* user = nullptr) {
    return Compile(text, 0, static_cast<int32_t>(text.size()), resolver, user);
  }

  const TCalcCmdList& Commands() const { return commands_; }
  // Hands the program over, leaving the parser's list empty.
  TCalcCmdList TakeCommands() { return std::move(commands_); }
  int32_t ErrorCode() const { return errorCode_; }
  const std::string& ErrorText() const { return errorText_; }

 private:
  enum class TToken { End, Operator, Number, Identifier, Invalid };

  bool Next();
  bool Fail(int32_t code, std::string text);
  bool Expect(char op, const char* expected);
  bool IsOp(char op) const { return token_ == TToken::Operator && source_[tokenStart_] == op; }

  bool Expression();
  bool Term();
  bool Factor();
  bool Primary();
  bool Call(TRef<TCalcFunc> func, size_t nameStart);

  bool Binary(char op, int32_t leftStart, int32_t rightStart, size_t textStart);
  bool IsConstant(int32_t from, int32_t to) const {
    return to - from == 1 && commands_[from].type == kCalcPush;
  }
  bool EmitAddConst(double c, size_t textStart);
  bool EmitMulConst(double c, size_t textStart);
  bool CheckFinite(double v, size_t textStart);

  std::string source_;
  size_t end_ = 0;
  size_t pos_ = 0;
  TToken token_ = TToken::End;
  size_t tokenStart_ = 0;
  size_t tokenEnd_ = 0;
  size_t prevEnd_ = 0;  // end of the last consumed token
  double number_ = 0;
  int depth_ = 0;
  TCalcCmdList commands_;
  TCalcStack foldStack_;
  int32_t errorCode_ = kCalcOk;
  std::string errorText_;
  TCalcResolver resolver_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace dax::show

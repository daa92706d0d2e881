/*
 * Compiles an arithmetic expression into a TCalcCmdList by recursive descent, folding constants as
 * it goes. Compile sets up the scan range, and Next reads one token at a time into token_,
 * tokenStart_ and tokenEnd_. Expression, Term, Factor and Primary follow precedence: + and - bind
 * loosest, then * and /, then unary signs, parentheses and calls. Each rule notes the command
 * count before it parses an operand, so Binary and Call can inspect the slice of commands each
 * operand produced and rewrite it in place. Fail records only the first error, every step returns
 * false to unwind, and Compile then empties the program.
 */
#include "show/CalcParser.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace dax::show {
namespace {

// Lets EmitAddConst treat an added constant as 0, and EmitMulConst treat a factor as 1 or -1, so
// that it is dropped or turned into a negate.
constexpr double kConstTolerance = 0.00000001;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// When the decimal conversion is out of range: true when the number is too small (it reads as
// 0), false when it is too large.
bool Underflows(std::string_view text) {
  // intLen is the count of leading integer digits, so the decimal point, if present, sits at index
  // intLen.
  int64_t intLen = 0;
  while (intLen < static_cast<int64_t>(text.size()) && IsDigit(text[intLen])) ++intLen;
  int64_t magnitude = 0;
  bool found = false;
  size_t i = 0;
  // Finds the first nonzero digit and its power of ten. For example, in "0.005e-400" intLen is 1
  // and the '5' is at index 4, so magnitude is 1 - 4 = -3.
  for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.' || text[i] == '0') continue;
    int64_t idx = static_cast<int64_t>(i);
    magnitude = idx < intLen ? intLen - 1 - idx : intLen - idx;
    found = true;
    break;
  }
  // A mantissa with no nonzero digit is zero, so it counts as an underflow.
  if (!found) return true;
  while (i < text.size() && text[i] != 'e' && text[i] != 'E') ++i;
  int64_t exponent = 0;
  if (i < text.size()) {
    ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size(); ++i) {
      // Exponent digits stop accumulating once the value passes 100000, so a very long exponent
      // cannot overflow int64, and the sign still decides the result.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // Continuing the example, -3 + -400 = -403 < 0, so the value is too small and reads as 0.
  return magnitude + exponent < 0;
}

}  // namespace

// Copies the text into source_, so token positions stay valid for the whole compile. For example,
// with a 10-character text, start 8 and length 5 give the range [8, 10).
bool TExpressionParser::Compile(std::string_view text, int32_t start, int32_t length,
                                TCalcResolver resolver, void* user) {
  commands_.Clear();
  errorCode_ = kCalcOk;
  errorText_.clear();
  depth_ = 0;
  resolver_ = resolver;
  user_ = user;
  source_.assign(text.data(), text.size());
  int64_t from = start < 0 ? 0 : start;
  if (from > static_cast<int64_t>(text.size())) from = static_cast<int64_t>(text.size());
  int64_t to = from + (length < 0 ? 0 : length);
  if (to > static_cast<int64_t>(text.size())) to = static_cast<int64_t>(text.size());
  pos_ = static_cast<size_t>(from);
  end_ = static_cast<size_t>(to);
  tokenStart_ = tokenEnd_ = prevEnd_ = pos_;
  // Next primes the first token before Expression starts consuming tokens.
  bool ok = Next() && Expression();
  // Text left after a complete expression, as in "1 2", fails with "Operator" expected.
  if (ok && token_ != TToken::End) ok = Fail(kCalcExpected, "Operator");
  if (!ok) commands_.Clear();
  // The resolver and user pointer are kept only for the duration of this call.
  resolver_ = nullptr;
  user_ = nullptr;
  return ok;
}

// Keeps only the first error, so failures reported while unwinding do not overwrite it. Returns
// false so that callers can write `return Fail(...)`.
bool TExpressionParser::Fail(int32_t code, std::string text) {
  if (errorCode_ == kCalcOk) {
    errorCode_ = code;
    errorText_ = std::move(text);
  }
  return false;
}

bool TExpressionParser::Next() {
  // prevEnd_ becomes the end of the token just consumed. Fold errors use it to cut the offending
  // source text.
  prevEnd_ = tokenEnd_;
  while (pos_ < end_ && static_cast<unsigned char>(source_[pos_]) < '!') ++pos_;
  tokenStart_ = pos_;
  if (pos_ >= end_) {
    token_ = TToken::End;
    tokenEnd_ = pos_;
    return true;
  }
  const char c = source_[pos_];
  size_t p = pos_;
  switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
      token_ = TToken::Operator;
      tokenEnd_ = pos_ = p + 1;
      return true;
    default:
      break;
  }
  // A number is digits, an optional point followed by digits, and an optional exponent. "1." or
  // "2e+" is consumed whole but marked bad.
  if (IsDigit(c)) {
    bool bad = false;
    while (p < end_ && IsDigit(source_[p])) ++p;
    if (p < end_ && source_[p] == '.') {
      size_t digits = ++p;
      while (p < end_ && IsDigit(source_[p])) ++p;
      bad |= p == digits;
    }
    if (p < end_ && (source_[p] == 'e' || source_[p] == 'E')) {
      ++p;
      if (p < end_ && (source_[p] == '+' || source_[p] == '-')) ++p;
      size_t digits = p;
      while (p < end_ && IsDigit(source_[p])) ++p;
      bad |= p == digits;
    }
    token_ = TToken::Number;
    tokenEnd_ = pos_ = p;
    std::string_view text(source_.data() + tokenStart_, p - tokenStart_);
    if (bad) return Fail(kCalcBadNumber, std::string(text));
    auto res = std::from_chars(text.data(), text.data() + text.size(), number_);
    // A decimal value too small to represent becomes 0. A value too large to represent, or one
    // that is not fully parsed, fails.
    if (res.ec == std::errc::result_out_of_range && Underflows(text)) {
      number_ = 0;
    } else if (res.ec != std::errc() || res.ptr != text.data() + text.size() ||
               !std::isfinite(number_)) {
      return Fail(kCalcBadNumber, std::string(text));
    }
    return true;
  }
  // After a leading letter or underscore, an identifier may also contain digits and dots.
  if (IsLetter(c)) {
    ++p;
    while (p < end_ && (IsLetter(source_[p]) || IsDigit(source_[p]) || source_[p] == '.')) ++p;
    token_ = TToken::Identifier;
    tokenEnd_ = pos_ = p;
    return true;
  }
  // Anything else is an invalid token, named by its whole UTF-8 sequence.
  ++p;
  // A UTF-8 lead byte takes up to three continuation bytes, so the error message names the whole
  // character.
  if (static_cast<unsigned char>(c) >= 0xC0) {
    while (p < end_ && p - pos_ < 4 && (static_cast<unsigned char>(source_[p]) & 0xC0) == 0x80) ++p;
  }
  token_ = TToken::Invalid;
  tokenEnd_ = pos_ = p;
  return Fail(kCalcUnknown, "unknown operator " + source_.substr(tokenStart_, p - tokenStart_));
}

// leftStart stays fixed while each Binary merges the next term into everything emitted since
// leftStart. This makes "a-b-c" parse as (a-b)-c, and textStart spans the whole chain in error
// messages.
bool TExpressionParser::Expression() {
  const int32_t leftStart = commands_.Count();
  const size_t textStart = tokenStart_;
  if (!Term()) return false;
  while (IsOp('+') || IsOp('-')) {
    const char op = source_[tokenStart_];
    if (!Next()) return false;
    const int32_t rightStart = commands_.Count();
    if (!Term() || !Binary(op, leftStart, rightStart, textStart)) return false;
  }
  return true;
}

// Uses the same left-associative scheme as Expression, one precedence level tighter.
bool TExpressionParser::Term() {
  const int32_t leftStart = commands_.Count();
  const size_t textStart = tokenStart_;
  if (!Factor()) return false;
  while (IsOp('*') || IsOp('/')) {
    const char op = source_[tokenStart_];
    if (!Next()) return false;
    const int32_t rightStart = commands_.Count();
    if (!Factor() || !Binary(op, leftStart, rightStart, textStart)) return false;
  }
  return true;
}

// A run of unary signs collapses into a single flag. An even number of '-' signs cancels out, as
// in "--x".
bool TExpressionParser::Factor() {
  bool negate = false;
  while (IsOp('+') || IsOp('-')) {
    if (IsOp('-')) negate = !negate;
    if (!Next()) return false;
  }
  const int32_t start = commands_.Count();
  if (IsOp('(')) {
    // The depth count is shared with argument lists in Call.
    if (++depth_ > kCalcMaxDepth) return Fail(kCalcExpected, "Expression nested too deeply");
    if (!Next() || !Expression()) return false;
    if (!IsOp(')')) return Fail(kCalcExpected, "Operator or \")\"");
    if (!Next()) return false;
    --depth_;
  } else if (!Primary()) {
    return false;
  }
  if (negate) {
    // A constant operand is negated in place, so "-5" compiles to a single push -5 instead of a
    // push followed by a negate.
    if (IsConstant(start, commands_.Count())) {
      commands_[start].operand = -commands_[start].operand;
    } else {
      commands_.Append(kCalcNegate, 0);
    }
  }
  return true;
}

bool TExpressionParser::Primary() {
  if (token_ == TToken::Number) {
    commands_.Append(kCalcPush, number_);
    return Next();
  }
  if (token_ != TToken::Identifier) return Fail(kCalcExpected, "Expression");
  const size_t nameStart = tokenStart_;
  std::string_view name(source_.data() + tokenStart_, tokenEnd_ - tokenStart_);
  TRef<TCalcFunc> func;
  // A name found by the resolver takes precedence over one from FindFunction. A function whose
  // Arity is negative counts as unknown.
  if (resolver_) func = resolver_(name, user_);
  if (!func) func = FindFunction(name);
  if (!func || func->Arity() < 0)
    return Fail(kCalcUnknown, "unknown identifier " + std::string(name));
  if (!Next()) return false;
  return Call(std::move(func), nameStart);
}

// A function of arity 0 is called without parentheses. starts holds the command index where each
// argument begins, plus an end marker, so argument i spans starts[i] to starts[i+1].
bool TExpressionParser::Call(TRef<TCalcFunc> func, size_t nameStart) {
  int32_t n = func->Arity();
  std::vector<int32_t> starts;
  if (n > 0) {
    if (!IsOp('(')) return Fail(kCalcExpected, "(");
    if (++depth_ > kCalcMaxDepth) return Fail(kCalcExpected, "Expression nested too deeply");
    if (!Next()) return false;
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) {
        if (!IsOp(',')) return Fail(kCalcExpected, ",");
        if (!Next()) return false;
      }
      starts.push_back(commands_.Count());
      if (!Expression()) return false;
    }
    if (!IsOp(')')) return Fail(kCalcExpected, ")");
    if (!Next()) return false;
    --depth_;
  }
  starts.push_back(commands_.Count());
  std::vector<TCalcArgInfo> args(n);
  bool allConstant = true;
  for (int32_t i = 0; i < n; ++i) {
    args[i].constant = IsConstant(starts[i], starts[i + 1]);
    if (args[i].constant) args[i].value = commands_[starts[i]].operand;
    allConstant &= args[i].constant;
  }
  // A pure call with only constant arguments is evaluated now on foldStack_, and its argument
  // commands are replaced by a single push. With n = 0, starts[0] is the current count, so the
  // truncate removes nothing.
  if (func->Pure() && allConstant) {
    foldStack_.Clear();
    for (const TCalcArgInfo& a : args) foldStack_.Push(a.value);
    func->Evaluate(foldStack_);
    // The call must leave exactly one finite value. Otherwise the error text is the call's source,
    // from its name to the end of the last consumed token.
    if (foldStack_.Count() != 1 || !std::isfinite(foldStack_.Top()))
      return Fail(kCalcFoldFailed, source_.substr(nameStart, prevEnd_ - nameStart));
    commands_.Truncate(starts[0]);
    commands_.Append(kCalcPush, foldStack_.Top());
    return true;
  }
  // A replacement is used only if it drops trailing arguments that are all constants and its arity
  // equals the remaining argument count. For example, 5 arguments with dropArgs 4 need arity 1,
  // and the truncate removes the four trailing pushes.
  TCalcReplacement better = func->Optimise(args);
  if (better.func && better.dropArgs >= 0 && better.dropArgs <= n &&
      better.func->Arity() == n - better.dropArgs) {
    bool dropsConstants = true;
    for (int32_t i = n - better.dropArgs; i < n; ++i) dropsConstants &= args[i].constant;
    if (dropsConstants) {
      n -= better.dropArgs;
      commands_.Truncate(starts[n]);
      func = std::move(better.func);
    }
  }
  // AppendCall takes over the function reference.
  commands_.AppendCall(std::move(func), n);
  return true;
}

bool TExpressionParser::CheckFinite(double v, size_t textStart) {
  if (std::isfinite(v)) return true;
  return Fail(kCalcFoldFailed, source_.substr(textStart, prevEnd_ - textStart));
}

// The left operand spans commands leftStart to rightStart, and the right operand spans rightStart
// to count.
bool TExpressionParser::Binary(char op, int32_t leftStart, int32_t rightStart, size_t textStart) {
  const int32_t count = commands_.Count();
  const bool leftConst = IsConstant(leftStart, rightStart);
  const bool rightConst = IsConstant(rightStart, count);
  // Division by a literal zero is a compile error, even when the left side is not constant.
  if (op == '/' && rightConst && commands_[rightStart].operand == 0)
    return Fail(kCalcDivisionByZero, "Division by zero");
  // When both operands are constant the result is folded, so "2*3" becomes push 6.
  if (leftConst && rightConst) {
    const double a = commands_[leftStart].operand, b = commands_[rightStart].operand;
    const double v = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
    if (!CheckFinite(v, textStart)) return false;
    commands_.Truncate(leftStart);
    commands_.Append(kCalcPush, v);
    return true;
  }
  // With a constant right operand, subtraction becomes an add of -c and division becomes a
  // multiply by 1/c, so "x/4" emits multiply-by-constant 0.25.
  if (rightConst) {
    const double c = commands_[rightStart].operand;
    commands_.Truncate(rightStart);
    switch (op) {
      case '+':
        return EmitAddConst(c, textStart);
      case '-':
        return EmitAddConst(-c, textStart);
      case '*':
        return EmitMulConst(c, textStart);
      default:
        // 1/c can overflow for tiny c, so the result is checked before it is emitted.
        return CheckFinite(1 / c, textStart) && EmitMulConst(1 / c, textStart);
    }
  }
  // RemoveAt deletes the left push, which shifts the right operand's commands down. + and *
  // commute, while "10-x" becomes x followed by const-minus-top 10, and division uses
  // const-div-top the same way.
  if (leftConst) {
    const double c = commands_[leftStart].operand;
    commands_.RemoveAt(leftStart);
    switch (op) {
      case '+':
        return EmitAddConst(c, textStart);
      case '*':
        return EmitMulConst(c, textStart);
      case '-':
        commands_.Append(kCalcConstMinusTop, c);
        return true;
      default:
        commands_.Append(kCalcConstDivTop, c);
        return true;
    }
  }
  commands_.Append(op == '+'   ? kCalcAdd
                   : op == '-' ? kCalcSubtract
                   : op == '*' ? kCalcMultiply
                               : kCalcDivide,
                   0);
  return true;
}

// A near-zero constant is dropped. Otherwise it merges into a trailing add-const or
// const-minus-top, so "x+2+3" becomes add-const 5 and (c - top) + k becomes (c + k) - top.
bool TExpressionParser::EmitAddConst(double c, size_t textStart) {
  if (std::fabs(c) < kConstTolerance) return true;
  const int32_t count = commands_.Count();
  if (count > 0) {
    TCalcCmd& last = commands_[count - 1];
    if (last.type == kCalcAddConst || last.type == kCalcConstMinusTop) {
      const double sum = last.operand + c;
      if (!CheckFinite(sum, textStart)) return false;
      // Only an add-const summing to zero is removed, because const-minus-top still negates the
      // top even with operand 0.
      if (last.type == kCalcAddConst && std::fabs(sum) < kConstTolerance) {
        commands_.Truncate(count - 1);
      } else {
        last.operand = sum;
      }
      return true;
    }
    // A negate followed by + c becomes c - top, so "-x+3" ends in const-minus-top 3.
    if (last.type == kCalcNegate) {
      last.type = kCalcConstMinusTop;
      last.operand = c;
      return true;
    }
  }
  commands_.Append(kCalcAddConst, c);
  return true;
}

// A factor of about 1 is dropped, and a factor of about -1 becomes a negate.
bool TExpressionParser::EmitMulConst(double c, size_t textStart) {
  if (std::fabs(c - 1) <= kConstTolerance) return true;
  if (std::fabs(c + 1) <= kConstTolerance) {
    commands_.Append(kCalcNegate, 0);
    return true;
  }
  // A dropped negate flips the constant, which may then merge with what came before it.
  for (;;) {
    const int32_t count = commands_.Count();
    if (count == 0) break;
    TCalcCmd& last = commands_[count - 1];
    // Trailing negates are absorbed into c, for example x, negate, multiply by 2 becomes x,
    // multiply by -2.
    if (last.type == kCalcNegate) {
      commands_.Truncate(count - 1);
      c = -c;
      continue;
    }
    // Merges into a trailing multiply or const-div-top: (c / top) * k becomes (c * k) / top. A
    // product of about 1 removes the multiply, and a product of about -1 turns it into a negate.
    if (last.type == kCalcMulConst || last.type == kCalcConstDivTop) {
      const double product = last.operand * c;
      if (!CheckFinite(product, textStart)) return false;
      if (last.type == kCalcMulConst && std::fabs(product - 1) <= kConstTolerance) {
        commands_.Truncate(count - 1);
      } else if (last.type == kCalcMulConst && std::fabs(product + 1) <= kConstTolerance) {
        last.type = kCalcNegate;
        last.operand = 0;
      } else {
        last.operand = product;
      }
      return true;
    }
    break;
  }
  commands_.Append(kCalcMulConst, c);
  return true;
}

}  // namespace dax::show

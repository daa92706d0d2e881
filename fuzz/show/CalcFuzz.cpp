// Expressions from arbitrary bytes: compiling and running never crashes, hangs or leaks; a
// second compilation gives the same program. A second mode feeds arbitrary doubles (NaN and
// infinities among them) to the easing curve, directly and precomputed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/Strings.h"
#include "show/CalcParser.h"
#include "show/CalcSplines.h"

namespace {

using namespace dax;
using namespace dax::show;

struct TVars {
  double values[3] = {0, 0, 0};
  TRef<TCalcFunc> funcs[3] = {MakeRef<TCalcVariable>("x", &values[0]),
                              MakeRef<TCalcVariable>("y", &values[1]),
                              MakeRef<TCalcVariable>("T", &values[2])};
};

TRef<TCalcFunc> Resolve(std::string_view name, void* user) {
  auto* vars = static_cast<TVars*>(user);
  for (auto& f : vars->funcs) {
    if (SameText(f->Name(), name)) return f;
  }
  return nullptr;
}

std::string Listing(const TCalcCmdList& list) {
  std::string out;
  for (const TCalcCmd& cmd : list) out += FormatCommand(cmd) + "\n";
  return out;
}

void CompileAndRun(std::string_view text) {
  static TVars vars;
  TExpressionParser parser;
  const bool ok = parser.Compile(text, Resolve, &vars);
  if (!ok) {
    if (parser.ErrorCode() < 1 || parser.ErrorCode() > 5 || parser.Commands().Count() != 0)
      std::abort();
    return;
  }
  TExpressionParser again;
  if (!again.Compile(text, Resolve, &vars) ||
      Listing(again.Commands()) != Listing(parser.Commands()))
    std::abort();
  const double sets[3][3] = {{0, 0, 0}, {1, -2.5, 0.5}, {1e300, -1e-300, 1}};
  TCalcStack stack;
  for (const auto& set : sets) {
    for (int i = 0; i < 3; ++i) vars.values[i] = set[i];
    if (Run(parser.Commands(), stack) && stack.Count() > 0 && !std::isfinite(stack.Top()))
      std::abort();
    RunValue(parser.Commands(), stack);
  }
}

void Spline(const uint8_t* data) {
  double v[5];
  std::memcpy(v, data, sizeof v);
  // A non-finite abscissa never reads as a number.
  const bool xFinite = std::isfinite(v[0]);
  static TRef<TCalcFunc> direct = FindFunction("QSplineGraph");
  TCalcStack stack;
  for (double d : v) stack.Push(d);
  direct->Evaluate(stack);
  if (stack.Count() != 1 || (!xFinite && std::isfinite(stack.Top()))) std::abort();
  if (TRef<TQSplineGraph_opt> opt = TQSplineGraph_opt::Create({v[1], v[2]}, {v[3], v[4]})) {
    if (opt->Curve().Pieces().empty() || opt->Curve().Pieces().size() > 4096) std::abort();
    stack.Clear();
    stack.Push(v[0]);
    opt->Evaluate(stack);
    if (stack.Count() != 1 || (!xFinite && std::isfinite(stack.Top()))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A leading 0xFF with exactly five doubles after it picks the curve mode.
  if (size == 1 + 5 * sizeof(double) && data[0] == 0xFF) {
    Spline(data + 1);
    return 0;
  }
  CompileAndRun(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

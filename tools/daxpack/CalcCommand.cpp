// daxpack calc: compiles and runs an expression as a modifier would, so authors can try it
// before it goes into a show.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "foundation/Numbers.h"
#include "foundation/Random.h"
#include "foundation/Strings.h"
#include "ini/IniValue.h"
#include "show/CalcParser.h"

namespace dax::daxpack {
namespace {

using show::TCalcFunc;

// A modifier drops expressions longer than this.
constexpr size_t kModifierFnLimit = 256;
// Sweeps of 1000000 steps or more are refused before anything runs.
constexpr int64_t kMaxSweepRows = 1000000;

// The exit codes: 1 when standard output fails, which overrides any other code; 2 for bad
// arguments; 3 when compiling fails; 4 when a run fails.
constexpr int kExitWrite = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCompile = 3;
constexpr int kExitRun = 4;

// Handed to Resolve through the parser's user pointer.
struct TNames {
  // Later entries win; keys resolve before variables.
  std::vector<TRef<TCalcFunc>> keys;
  std::vector<TRef<TCalcFunc>> vars;
};

// Lookup order is registered functions, then keys, then variables, each newest first and compared
// with SameText. A key or variable named like a function is therefore never reached, and a
// repeated --var NAME uses its last value.
TRef<TCalcFunc> Resolve(std::string_view name, void* user) {
  if (TRef<TCalcFunc> f = show::FindFunction(name)) return f;
  auto* names = static_cast<TNames*>(user);
  for (auto* list : {&names->keys, &names->vars}) {
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      if (SameText((*it)->Name(), name)) return *it;
    }
  }
  return nullptr;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "daxpack calc: %s\n", message.c_str());
  return kExitUsage;
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Flushing here catches write errors that buffered fwrite calls hide, so a failed write replaces
// whatever code the run produced.
int Finish(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "daxpack calc: cannot write to standard output\n");
    return kExitWrite;
  }
  return code;
}

// "NAME=VALUE" split at the first "="; nullopt without "=" or without a name.
std::optional<std::pair<std::string, std::string>> SplitAssignment(const std::string& text) {
  size_t eq = text.find('=');
  // "=5" is refused for its empty name. "a=" gives an empty value, and "a=b=c" gives name a with
  // value "b=c".
  if (eq == std::string::npos || eq == 0) return std::nullopt;
  return std::make_pair(text.substr(0, eq), text.substr(eq + 1));
}

// Refuses NaN and infinities that ParseDouble might accept.
std::optional<double> FiniteNumber(const std::string& text) {
  std::optional<double> v = ParseDouble(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

int PrintFunctions() {
  std::vector<TRef<TCalcFunc>> funcs = show::RegisteredFunctions();
  std::sort(funcs.begin(), funcs.end(), [](const auto& a, const auto& b) {
    int c = CompareText(a->Name(), b->Name());
    // Names equal apart from case are ordered bytewise, so the listing order stays fixed.
    return c != 0 ? c < 0 : a->Name() < b->Name();
  });
  for (const auto& f : funcs) {
    Print(f->Name() + " " + std::to_string(f->Arity()) + (f->Pure() ? " pure\n" : " impure\n"));
  }
  return Finish(0);
}

int RunCalc(const std::vector<std::string>& args) {
  TNames names;
  // The variables' values, each held apart so their addresses stay put.
  std::vector<std::unique_ptr<double>> values;
  bool program = false, functions = false, optionsEnded = false;
  std::optional<std::string> expr, sweepName;
  double sweepFrom = 0, sweepTo = 0, sweepStep = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only arguments longer than two characters that start with "--" are options, so "-1+2" is an
    // expression. After a bare "--", everything is taken as the expression, even text starting
    // with "--".
    const bool option = !optionsEnded && arg.size() > 2 && arg.compare(0, 2, "--") == 0;
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (option && arg == "--program") {
      program = true;
    } else if (option && arg == "--functions") {
      functions = true;
    } else if (option &&
               (arg == "--var" || arg == "--key" || arg == "--seed" || arg == "--sweep")) {
      if (i + 1 >= args.size()) return Usage(arg + " needs a value");
      // The next argument is taken as the value even when it looks like an option.
      const std::string& value = args[++i];
      if (arg == "--seed") {
        std::optional<int64_t> seed = ParseInt64(value);
        if (!seed) return Usage("--seed takes an integer, not \"" + value + "\"");
        Random().Seed(static_cast<uint64_t>(*seed));
        continue;
      }
      auto assignment = SplitAssignment(value);
      if (!assignment) return Usage(arg + " takes NAME=VALUE, not \"" + value + "\"");
      const auto& [name, text] = *assignment;
      if (arg == "--key") {
        // Read as a modifier reads its own keys: a value that does not convert is 0.
        names.keys.push_back(MakeRef<show::TMathConst>(name, ini::ParseIniFloat(text).value_or(0)));
      } else if (arg == "--var") {
        std::optional<double> v = FiniteNumber(text);
        if (!v) return Usage("--var " + name + " needs a finite number, not \"" + text + "\"");
        values.push_back(std::make_unique<double>(*v));
        names.vars.push_back(MakeRef<show::TCalcVariable>(name, values.back().get()));
      } else {
        std::optional<double> from, to, step;
        // The second colon is searched for only after a first one. "t=0:1:0.25" gives from 0, to 1
        // and step 0.25.
        size_t c1 = text.find(':'), c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
        if (c2 != std::string::npos) {
          from = FiniteNumber(text.substr(0, c1));
          to = FiniteNumber(text.substr(c1 + 1, c2 - c1 - 1));
          step = FiniteNumber(text.substr(c2 + 1));
        }
        if (!from || !to || !step) return Usage("--sweep takes NAME=FROM:TO:STEP");
        // A repeated --sweep replaces the earlier one.
        sweepName = name;
        sweepFrom = *from;
        sweepTo = *to;
        sweepStep = *step;
      }
    } else if (option) {
      return Usage("unknown option \"" + arg + "\"");
    } else if (expr) {
      return Usage("more than one expression given");
    } else {
      expr = arg;
    }
  }
  if (functions) {
    // --seed is not checked here, so it may accompany --functions.
    if (expr || program || sweepName || !names.keys.empty() || !names.vars.empty())
      return Usage("--functions takes no other arguments");
    return PrintFunctions();
  }
  if (!expr) return Usage("no expression given");

  double* sweepValue = nullptr;
  int64_t rows = 0;
  if (sweepName) {
    // Keys resolve before variables, so a key of the same name would hide the swept variable.
    for (const auto& key : names.keys) {
      if (SameText(key->Name(), *sweepName))
        return Usage("--sweep names a --key; a key is a constant");
    }
    if (sweepStep == 0) return Usage("--sweep needs a STEP other than 0");
    // The step may be negative when TO is below FROM: 5:1:-1 gives 4 steps and 5 rows. FROM equal
    // to TO gives one row.
    const double steps = (sweepTo - sweepFrom) / sweepStep;
    if (!std::isfinite(steps) || steps < 0) return Usage("--sweep never reaches TO from FROM");
    if (steps >= static_cast<double>(kMaxSweepRows))
      return Usage("--sweep makes more than 1000000 rows");
    // A tolerance for steps like 0.1 that do not add up exactly to TO.
    rows = static_cast<int64_t>(std::floor(steps + 1e-9)) + 1;
    values.push_back(std::make_unique<double>(sweepFrom));
    sweepValue = values.back().get();
    // Pushed last, so it outranks a --var of the same name.
    names.vars.push_back(MakeRef<show::TCalcVariable>(*sweepName, sweepValue));
  }

  // Only a warning; the expression still compiles and runs.
  if (expr->size() > kModifierFnLimit) {
    std::fprintf(stderr,
                 "daxpack calc: warning: the expression is longer than 256 bytes; a modifier "
                 "drops it\n");
  }
  show::TExpressionParser parser;
  if (!parser.Compile(*expr, Resolve, &names)) {
    Print("error " + std::to_string(parser.ErrorCode()) + ": " + parser.ErrorText() + "\n");
    return Finish(kExitCompile);
  }
  if (program) {
    for (const show::TCalcCmd& cmd : parser.Commands()) Print(show::FormatCommand(cmd) + "\n");
  }
  show::TCalcStack stack;
  bool failed = false;
  auto runOnce = [&]() -> double {
    // A run counts only if it succeeds and leaves exactly one value. Otherwise the result is 0 and
    // the failure is remembered.
    if (show::Run(parser.Commands(), stack) && stack.Count() == 1) return stack.Top();
    failed = true;
    return 0;
  };
  if (sweepValue) {
    for (int64_t k = 0; k < rows; ++k) {
      *sweepValue = sweepFrom + static_cast<double>(k) * sweepStep;
      const double result = runOnce();
      Print(show::FormatShortest(*sweepValue) + "\t" + show::FormatShortest(result) + "\n");
      // Stops once output fails; Finish then reports the write error.
      if (std::ferror(stdout)) break;
    }
  } else {
    Print(show::FormatShortest(runOnce()) + "\n");
  }
  // One failing sweep row is enough to give exit code 4, though every row is still printed.
  int code = Finish(failed ? kExitRun : 0);
  if (code == kExitRun) std::fprintf(stderr, "daxpack calc: the run failed; a modifier yields 0\n");
  return code;
}

}  // namespace

// Registers the command under "calc" with its usage line.
DAXPACK_COMMAND("calc",
                "calc [--var NAME=VALUE]... [--key NAME=VALUE]... [--seed N] [--program] "
                "[--sweep NAME=FROM:TO:STEP] EXPR | calc --functions",
                RunCalc);

}  // namespace dax::daxpack

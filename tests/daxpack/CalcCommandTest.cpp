// daxpack calc, run as a program.
#include <gtest/gtest.h>

#include <string>

#include "support/RunCommand.h"

namespace {

// Holds what one run printed on stdout and its exit status.
struct TRun {
  std::string out;
  int status;
};

// Arguments go through the shell as written; stderr is dropped unless redirected.
TRun Calc(const std::string& args, const std::string& redirect = "2>/dev/null") {
  // The arguments are pasted in unquoted, so quotes such as '2*3+x' are handled by the shell. The
  // redirect comes last so that "2>&1" can bring stderr into the captured text.
  std::string command = std::string(DAXPACK_PATH) + " calc " + args + " " + redirect;
  TRun run;
  run.out = dax::test::RunCommand(command, run.status);
  return run;
}

// With --program, the listing lines come before the value. The statuses are 0 for success, 3 for
// an expression error and 4 for a run that fails and yields 0. Names ignore case and the later
// --var wins (x=1, X=3 gives 3). A --key beats a --var but not the built-in pi. A key that does
// not parse ("junk", "1e400") counts as 0, so k+1 prints 1.
TEST(CalcCommandTest, ExamplesListingsAndValues) {
  const struct {
    const char* args;
    const char* out;
    int status;
  } cases[] = {
      {"--program --var x=1 '2*3+x'", "10 call x\n6 add-constant 6\n7\n", 0},
      {"--program --key x=1 '2*3+x'", "0 push 7\n7\n", 0},
      {"'2 3'", "error 1: Operator\n", 3},
      {"'Lerp(10, 20, 0.25)'", "12.5\n", 0},
      {"'1e100*1e200'", "1e+300\n", 0},
      {"--program --var X=2 'sqrt(pow(x, 2))/2'",
       "10 call X\n11 call Sqr\n11 call Sqrt\n7 multiply-by-constant 0.5\n1\n", 0},
      {"--var x=1 --var X=3 x", "3\n", 0},
      {"--key k=2 --var k=5 k", "2\n", 0},
      {"--key pi=2 pi", "3.141592653589793\n", 0},
      {"--key k=junk k+1", "1\n", 0},
      {"--key k=1e400 k+1", "1\n", 0},
      {"'1/(2-2)'", "error 3: Division by zero\n", 3},
      {"'Sqrt(-1)'", "error 5: Sqrt(-1)\n", 3},
      {"Foo", "error 4: unknown identifier Foo\n", 3},
      {"--var x=-1 'Sqrt(x)'", "0\n", 4},
      {"-- '-2*3'", "-6\n", 0},
      {"--seed 5 'Rnd*0+1'", "1\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    TRun run = Calc(c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
  }
  // "Rnd" follows the seed.
  EXPECT_EQ(Calc("--seed 42 Rnd").out, Calc("--seed 42 Rnd").out);
  // The same seed repeats its output, and a different seed changes it.
  EXPECT_NE(Calc("--seed 42 Rnd").out, Calc("--seed 43 Rnd").out);
}

// Each row is the swept value, a tab, then the result.
TEST(CalcCommandTest, SweepPrintsATable) {
  TRun run = Calc("--sweep t=0:1:0.25 'QSplineGraph(t, 0, 0, 1, 1)'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "0\t0\n0.25\t0.25\n0.5\t0.5\n0.75\t0.75\n1\t1\n");
  run = Calc("--program --sweep x=2:-1:-1 '1/x'");
  // For 1/x at x=0 the row shows 0 and the status becomes 4.
  EXPECT_EQ(run.out, "10 call x\n9 operand-divided-by-top 1\n2\t0.5\n1\t1\n0\t0\n-1\t-1\n");
  EXPECT_EQ(run.status, 4);
  run = Calc("--sweep x=0:0.3:0.1 x", "2>&1");
  // Stderr is merged, so any warning would appear in the text. The last row, 0.30000000000000004,
  // lies past the end 0.3 yet is still printed.
  EXPECT_EQ(run.out, "0\t0\n0.1\t0.1\n0.2\t0.2\n0.30000000000000004\t0.30000000000000004\n");
}

TEST(CalcCommandTest, MessagesAndExitCodes) {
  TRun failed = Calc("--var x=0 '1/x'", "2>&1");
  EXPECT_EQ(failed.out, "0\ndaxpack calc: the run failed; a modifier yields 0\n");
  EXPECT_EQ(failed.status, 4);

  std::string longExpr = "1";
  while (longExpr.size() <= 256) longExpr += "+1";
  // The redirect order matters: stderr goes to the captured pipe first, and only then is stdout
  // sent to /dev/null, so just the warning is seen.
  TRun warned = Calc("'" + longExpr + "'", "2>&1 >/dev/null");
  EXPECT_NE(warned.out.find("a modifier drops it"), std::string::npos);
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(Calc("'" + longExpr + "'").out, "129\n");

  TRun functions = Calc("--functions");
  EXPECT_EQ(functions.status, 0);
  // Functions are listed sorted by name, each with its argument count and whether it is pure.
  EXPECT_EQ(functions.out.substr(0, 22), "Abs 1 pure\nArcCos 1 pu");
  EXPECT_NE(functions.out.find("\nPow 2 pure\nPower 2 pure\nQSplineGraph 5 pure\nRnd 0 impure\n"),
            std::string::npos);

  const char* usage[] = {
      "",
      "--frobnicate x",
      "x y",
      "--var x",
      "--var =1 x",
      "--var x=inf x",
      "--var x=abc x",
      "--seed z x",
      "--sweep t=0:1 t",
      "--sweep t=0:1:0 t",
      "--sweep t=1:0:1 t",
      "--sweep t=0:1000000:1 t",
      "--key t=1 --sweep t=0:1:1 t",
      "--functions x",
  };
  // Every usage error exits 2 with nothing on stdout; its message goes to stderr, which the
  // default redirect drops.
  for (const char* args : usage) {
    SCOPED_TRACE(args);
    TRun run = Calc(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
  }
  // A million rows is the most a sweep prints.
  EXPECT_EQ(Calc("--sweep t=1:1000000:1 t | tail -1").out, "1e+06\t1e+06\n");
  // Output that cannot be written is exit code 1.
  EXPECT_EQ(Calc("1", "2>/dev/null >/dev/full; echo $?").out, "1\n");
}

}  // namespace

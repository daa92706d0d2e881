/*
 * Tests the expression compiler and the stack machine that runs its output.
 * TExpressionParser::Compile turns text into a TCalcCmdList, or fails with an error code and text
 * and leaves no commands. Names are looked up first through an optional resolver and then in the
 * registry. Constant subexpressions are folded and neighbouring constant operations are merged,
 * which the tests check by listing. Run and RunValue execute a list on a reusable TCalcStack. A
 * failing run reports false or a value of 0, and random expression trees check that folding keeps
 * results exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/Strings.h"
#include "show/CalcParser.h"

namespace dax::show {
namespace {

// Names a test can read: variables x and y (read when the program runs) and a constant k = 1.
struct TTestNames {
  double x = 0;
  double y = 0;
  // The variables keep pointers to x and y, so a compiled call reads whatever the fields hold at
  // run time, not at compile time.
  TRef<TCalcFunc> vx = MakeRef<TCalcVariable>("x", &x);
  TRef<TCalcFunc> vy = MakeRef<TCalcVariable>("y", &y);
  TRef<TCalcFunc> k = MakeRef<TMathConst>("k", 1.0);
  // A second Pi with the value 3 lets a test shadow the registry's Pi through the resolver, but
  // only while shadowPi is set.
  TRef<TCalcFunc> pi = MakeRef<TMathConst>("Pi", 3.0);
  bool shadowPi = false;
};

// Resolver given to Compile along with a TTestNames pointer. It matches names without case and
// returns nullptr for anything else, so the compiler then looks in the registry.
TRef<TCalcFunc> ResolveTest(std::string_view name, void* user) {
  auto* n = static_cast<TTestNames*>(user);
  if (SameText(name, "x")) return n->vx;
  if (SameText(name, "y")) return n->vy;
  if (SameText(name, "k")) return n->k;
  if (n->shadowPi && SameText(name, "pi")) return n->pi;
  return nullptr;
}

// One command per line through FormatCommand, so a whole program compares as a single string.
std::string Listing(const TCalcCmdList& list) {
  std::string out;
  for (const TCalcCmd& cmd : list) out += FormatCommand(cmd) + "\n";
  return out;
}

// Every case must fail with its code and text. Code 1 covers syntax and nesting, 2 a malformed
// number, 3 a constant division by zero, 4 an unknown name or character, and 5 a constant
// subexpression whose value cannot be computed. The text is the expected token, the bad number,
// the name, or the whole failing subexpression.
TEST(Calc, CompileErrorsGiveCodeAndText) {
  const struct {
    std::string text;
    int32_t code;
    std::string message;
  } cases[] = {
      {"", 1, "Expression"},
      {"1+", 1, "Expression"},
      {"(1 2", 1, "Operator or \")\""},
      {"(1", 1, "Operator or \")\""},
      {"2 3", 1, "Operator"},
      {"Pi()", 1, "Operator"},
      {"Sin", 1, "("},
      {"Sin 1", 1, "("},
      {"Sin(1,2)", 1, ")"},
      {"Lerp(1,2)", 1, ","},
      {"1.", 2, "1."},
      {"1.e5", 2, "1.e5"},
      {"1.5e", 2, "1.5e"},
      {"2e+", 2, "2e+"},
      {"1e400", 2, "1e400"},
      {"1/(2-2)", 3, "Division by zero"},
      {"x/0", 3, "Division by zero"},
      {"Foo", 4, "unknown identifier Foo"},
      {"Pos.X+1", 4, "unknown identifier Pos.X"},
      {"1 $", 4, "unknown operator $"},
      {"1+$", 4, "unknown operator $"},
      {".5", 4, "unknown operator ."},
      {"2 \xC3\xA9", 4, "unknown operator \xC3\xA9"},
      {"x*\xE2\x82\xAC", 4, "unknown operator \xE2\x82\xAC"},
      {"Sqrt(-1)", 5, "Sqrt(-1)"},
      {"1 + Sqrt(-4 )", 5, "Sqrt(-4 )"},
      {"1e200*1e200", 5, "1e200*1e200"},
      {"x*1e200*1e200", 5, "x*1e200*1e200"},
      {"x/1e-310", 5, "x/1e-310"},
      {std::string(300, '(') + "1" + std::string(300, ')'), 1, "Expression nested too deeply"},
  };
  TTestNames names;
  TExpressionParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(parser.Compile(c.text, ResolveTest, &names));
    EXPECT_EQ(parser.ErrorCode(), c.code);
    EXPECT_EQ(parser.ErrorText(), c.message);
    // Each failed compile empties the command list, even after earlier successful compiles with
    // the same parser.
    EXPECT_EQ(parser.Commands().Count(), 0);
  }
  // The deepest nesting allowed still compiles, in parentheses and in argument lists.
  EXPECT_TRUE(
      parser.Compile(std::string(256, '(') + "x" + std::string(256, ')'), ResolveTest, &names));
  std::string calls;
  // 256 nested calls compile; the next line wraps one more Abs( around them, making 257, and that
  // fails like the 300-deep parentheses case.
  for (int i = 0; i < 256; ++i) calls += "Abs(";
  EXPECT_TRUE(parser.Compile(calls + "x" + std::string(256, ')'), ResolveTest, &names));
  EXPECT_FALSE(parser.Compile("Abs(" + calls + "x" + std::string(257, ')'), ResolveTest, &names));
  EXPECT_EQ(parser.ErrorText(), "Expression nested too deeply");
}

// Each number must compile to a single push of its value. 1e-400 underflows to 0 and is accepted,
// while 1e400 in the error table overflows and fails. Repeated signs collapse: --2 and -+-2 both
// give 2.
TEST(Calc, NumbersReadAsWritten) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"12.5", 12.5},  {"1e-400", 0}, {"0.000e999", 0}, {"2E3", 2000},
               {"1.5e+2", 150}, {"007", 7},    {"1e308", 1e308}, {" \t\n 3 ", 3},
               {"--2", 2},      {"-+-2", 2},   {"-(-(2))", 2},   {"2*-3", -6}};
  TExpressionParser parser;
  TCalcStack stack;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(parser.Compile(c.text)) << parser.ErrorText();
    EXPECT_EQ(Listing(parser.Commands()), "0 push " + FormatShortest(c.value) + "\n");
  }
  // Only the given range is compiled.
  ASSERT_TRUE(parser.Compile("junk 2*3 junk", 5, 3));
  EXPECT_EQ(RunValue(parser.Commands(), stack), 6);
  // Starting at 1 with a length past the end does not compile, and the failure gives only the
  // generic message.
  EXPECT_FALSE(parser.Compile("2*3", 1, 100));
  EXPECT_EQ(parser.ErrorText(), "Expression");
}

// Folding and merging worked through the listings. 2*3+k becomes push 7 because k is the constant
// 1. 5-x+3 merges into one operand-minus-top of 8, since 5+3-x = 8-x. 2/x*3 becomes 6 divided by
// x. (-(x*3))*2 becomes x times -6. Near-identity constants such as x*1.000000001 vanish, and
// exponents near 2 become Sqr, so constants are compared with a tolerance. Rnd*0 keeps its
// multiply because an impure call is never folded away.
TEST(Calc, FoldingAndMergingListings) {
  const struct {
    const char* text;
    const char* listing;
  } cases[] = {
      {"2*3+x", "10 call x\n6 add-constant 6\n"},
      {"2*3+k", "0 push 7\n"},
      {"x*1", "10 call x\n"},
      {"x+0", "10 call x\n"},
      {"x*-1", "10 call x\n1 negate\n"},
      {"-(-x)", "10 call x\n1 negate\n1 negate\n"},
      {"--x", "10 call x\n"},
      {"x+1-1", "10 call x\n"},
      {"x+1+2", "10 call x\n6 add-constant 3\n"},
      {"5-x+3", "10 call x\n8 operand-minus-top 8\n"},
      {"-x+3", "10 call x\n8 operand-minus-top 3\n"},
      {"3+-x", "10 call x\n8 operand-minus-top 3\n"},
      {"x-2", "10 call x\n6 add-constant -2\n"},
      {"(-x)*2", "10 call x\n7 multiply-by-constant -2\n"},
      {"(-(x*3))*2", "10 call x\n7 multiply-by-constant -6\n"},
      {"2/x*3", "10 call x\n9 operand-divided-by-top 6\n"},
      {"x*2*0.5", "10 call x\n"},
      {"x*2*-0.5", "10 call x\n1 negate\n"},
      {"x/2", "10 call x\n7 multiply-by-constant 0.5\n"},
      {"1/x", "10 call x\n9 operand-divided-by-top 1\n"},
      {"x*1.000000001", "10 call x\n"},
      {"x+0.000000001", "10 call x\n"},
      {"x+y", "10 call x\n10 call y\n2 add\n"},
      {"x-y*y/x", "10 call x\n10 call y\n10 call y\n4 multiply\n10 call x\n5 divide\n3 subtract\n"},
      {"Pow(x,2.0000005)", "10 call x\n11 call Sqr\n"},
      {"Power(x,2)", "10 call x\n11 call Sqr\n"},
      {"Power(x,3)", "10 call x\n0 push 3\n12 call Power\n"},
      {"Power(2,x)", "0 push 2\n10 call x\n12 call Power\n"},
      {"Sin(Pi/2)", "0 push 1\n"},
      {"Rnd", "10 call Rnd\n"},
      {"Rnd*0+1", "10 call Rnd\n7 multiply-by-constant 0\n6 add-constant 1\n"},
      {"Lerp(x, 2, 0.5)", "10 call x\n0 push 2\n0 push 0.5\n13 call Lerp\n"},
  };
  TTestNames names;
  TExpressionParser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(parser.Compile(c.text, ResolveTest, &names)) << parser.ErrorText();
    EXPECT_EQ(Listing(parser.Commands()), c.listing);
  }
}

TEST(Calc, ResolverComesBeforeTheRegistryAndVariablesAreReadWhenRun) {
  TTestNames names;
  TExpressionParser parser;
  TCalcStack stack;
  names.shadowPi = true;
  ASSERT_TRUE(parser.Compile("PI*2", ResolveTest, &names));
  // With the shadow on, PI resolves to the test's 3, so the whole program folds to 3*2 = 6.
  EXPECT_EQ(Listing(parser.Commands()), "0 push 6\n");
  names.shadowPi = false;
  ASSERT_TRUE(parser.Compile("PI*2", ResolveTest, &names));
  // Without the shadow, the registry's Pi is used, and the folded value is exactly 2π.
  EXPECT_EQ(RunValue(parser.Commands(), stack), 2 * 3.141592653589793);

  ASSERT_TRUE(parser.Compile("X*10+Y", ResolveTest, &names));
  // TakeCommands moves the program out and leaves the parser empty, so the program can run after
  // the parser compiles something else.
  TCalcCmdList program = parser.TakeCommands();
  EXPECT_EQ(parser.Commands().Count(), 0);
  names.x = 2;
  names.y = 1;
  // Variables are read at run time: 2*10+1 = 21.
  EXPECT_EQ(RunValue(program, stack), 21);
  names.x = -1;
  // Changing only x gives -1*10+1 = -9 from the same program.
  EXPECT_EQ(RunValue(program, stack), -9);
}

// Round goes to the even neighbour on halves: 2.5→2, -2.5→-2, 3.5→4. Frac keeps the sign of its
// input: -1.25→-0.25. The "+x" forms run with x = 0 as calls at run time, so folded and run-time
// results are checked alike. Ceil(1e20+0.5) is 1e20 because the 0.5 is already lost in the
// addition at that size.
TEST(Calc, StandardFunctionsAtTheirEdges) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"Round(2.5)", 2},
      {"Round(-2.5)", -2},
      {"Round(3.5)", 4},
      {"Round(0.5+x)", 0},
      {"Round(2.5+x)", 2},
      {"Round(-2.5+x)", -2},
      {"Round(1e300+x)", 1e300},
      {"Trunc(-1e300+x)", -1e300},
      {"Frac(-1.25)", -0.25},
      {"Frac(-1.25+x)", -0.25},
      {"Ceil(-1.5)", -1},
      {"Ceil(-1.5+x)", -1},
      {"Ceil(1e20+0.5+x)", 1e20},
      {"Trunc(-1.75)", -1},
      {"Abs(-3)", 3},
      {"Sqr(-3)", 9},
      {"Sqrt(16)", 4},
      {"Hypot(3,4)", 5},
      {"Power(2,10)", 1024},
      {"Pow(x+2,2)", 4},
      {"Lerp(10, 20, 0.25)", 12.5},
      {"ArcTan2(1, 0)", 3.141592653589793 / 2},
      {"ArcTan2(0, -1)", 3.141592653589793},
      {"Sin(Pi/2)", 1},
      {"Cos(0)", 1},
      {"Tan(0)", 0},
      {"Cotan(Pi/4)", 1},
      {"ArcSin(1)", 3.141592653589793 / 2},
      {"ArcCos(1)", 0},
      {"ArcTan(1)*4", 3.141592653589793},
  };
  TTestNames names;
  TExpressionParser parser;
  TCalcStack stack;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(parser.Compile(c.text, ResolveTest, &names)) << parser.ErrorText();
    ASSERT_TRUE(show::Run(parser.Commands(), stack));
    ASSERT_EQ(stack.Count(), 1);
    // The allowed error is relative to the expected value, so an expected 0 must come out exactly
    // 0.
    EXPECT_NEAR(stack.Top(), c.value, std::fabs(c.value) * 1e-15);
  }
}

// Rnd compiles to a single call and is never folded. Each of 100 runs must lie in [0, 1), and at
// least one must differ from the first run.
TEST(Calc, RndIsNeverFoldedAndStaysInItsRange) {
  TExpressionParser parser;
  TCalcStack stack;
  ASSERT_TRUE(parser.Compile("Rnd"));
  ASSERT_EQ(parser.Commands().Count(), 1);
  EXPECT_TRUE(parser.Commands()[0].IsCall());
  bool differs = false;
  double first = RunValue(parser.Commands(), stack);
  for (int i = 0; i < 100; ++i) {
    double v = RunValue(parser.Commands(), stack);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 1);
    differs |= v != first;
  }
  EXPECT_TRUE(differs);
}

// Each case fails only at run time, because x or y is bad when the program runs. ArcSin(2) is
// outside its domain, 1e200*1e200 and 10^1000 overflow, and x/0 with x = 0 is a division by zero.
// Run then returns false and RunValue returns 0.
TEST(Calc, FailingRunsGiveZero) {
  const struct {
    const char* text;
    double x;
  } cases[] = {
      {"Sqrt(x)", -1},  {"1/x", 0},           {"x/y", 0},
      {"ArcSin(x)", 2}, {"x*1e200*x", 1e200}, {"Power(x, 1000)", 10},
  };
  TTestNames names;
  TExpressionParser parser;
  TCalcStack stack;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(parser.Compile(c.text, ResolveTest, &names)) << parser.ErrorText();
    names.x = c.x;
    names.y = 0;
    EXPECT_FALSE(show::Run(parser.Commands(), stack));
    EXPECT_EQ(RunValue(parser.Commands(), stack), 0);
    // The same program runs again once the values are sound.
    names.x = 0.5;
    names.y = 1;
    EXPECT_TRUE(show::Run(parser.Commands(), stack));
  }
  // A program that leaves more than one value is not a value either.
  TCalcCmdList two;
  two.Append(kCalcPush, 1);
  two.Append(kCalcPush, 2);
  // Two values left on the stack still count as a successful run, but RunValue needs exactly one
  // value and so gives 0.
  EXPECT_TRUE(show::Run(two, stack));
  EXPECT_EQ(RunValue(two, stack), 0);
  // Hand-made programs short of values fail instead of reading past the stack.
  TCalcCmdList bad;
  bad.Append(kCalcPush, 1);
  // Add finds only one value on the stack, so the run fails.
  bad.Append(kCalcAdd, 0);
  EXPECT_FALSE(show::Run(bad, stack));
  TCalcCmdList wrongArity;
  wrongArity.Append(kCalcPush, 1);
  // The call is appended with arity 1 while Lerp takes 3. The run fails instead of reading values
  // the stack does not hold.
  wrongArity.AppendCall(FindFunction("Lerp"), 1);
  EXPECT_FALSE(show::Run(wrongArity, stack));
}

TEST(Calc, StackStorageIsKeptBetweenRuns) {
  TCalcStack stack;
  TCalcCmdList deep;
  for (int i = 0; i < 100; ++i) deep.Append(kCalcPush, i);
  for (int i = 0; i < 99; ++i) deep.Append(kCalcAdd, 0);
  ASSERT_TRUE(show::Run(deep, stack));
  // 100 pushes then 99 adds sum 0..99, which is 99*100/2 = 4950.
  EXPECT_EQ(stack.Top(), 4950);
  // A peak depth of 100 takes the capacity from 8 through 16, 32 and 64 to 128, and the three
  // later runs must not change it.
  const size_t capacity = stack.Capacity();
  EXPECT_EQ(capacity, 128u);  // 8, doubled
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(show::Run(deep, stack));
  EXPECT_EQ(stack.Capacity(), capacity);
}

// Random trees of small integers and variables with + - *, and division by powers of two, whose
// values stay exact in doubles: the folded, merged program equals a plain tree walk.
struct TNode {
  char op;  // 'n' number, 'x'/'y' variable, 'u' unary minus, or + - * /
  double value = 0;
  int left = -1, right = -1;
};

class TTreeMaker {
 public:
  explicit TTreeMaker(uint32_t seed) : rng_(seed) {}

  int Make(int depth) {
    // At depth 0 or below, only kinds 0..2 (a number or a variable) are drawn, so every branch
    // ends. Otherwise kinds run 0..7: 0-1 number, 2 variable, 3 unary minus, 4-6 + - *, 7
    // division.
    std::uniform_int_distribution<int> pick(0, depth <= 0 ? 2 : 7);
    int kind = pick(rng_);
    TNode node;
    if (kind <= 1) {
      node.op = 'n';
      node.value = std::uniform_int_distribution<int>(0, 9)(rng_);
    } else if (kind == 2) {
      node.op = rng_() % 2 ? 'x' : 'y';
    } else if (kind == 3) {
      node.op = 'u';
      node.left = Make(depth - 1);
    } else if (kind == 7) {
      node.op = '/';
      node.left = Make(depth - 1);
      // The divisor is 1, 2, 4 or 8 (1 << 0..3), so a quotient stays exact unless it needs more
      // than 12 fraction bits, which Exact checks.
      node.right = Add({'n', static_cast<double>(1 << (rng_() % 4))});
    } else {
      // Kinds 4, 5 and 6 index "+-*" as 0, 1 and 2.
      node.op = "+-*"[kind - 4];
      node.left = Make(depth - 1);
      node.right = Make(depth - 1);
    }
    return Add(node);
  }

  // Parenthesised where precedence needs it, and sometimes where it does not.
  std::string Text(int i) {
    const TNode& n = nodes_[i];
    switch (n.op) {
      case 'n':
        return FormatShortest(n.value);
      case 'x':
      case 'y':
        return std::string(1, n.op);
      case 'u':
        return "-" + Wrap(n.left, true);
      default: {
        // Parsing is left-associative, so a right operand of equal precedence must be
        // parenthesised: a-(b+c) and a/(b*c) differ from their bare forms. A left operand needs
        // parentheses only for + or - under * or /.
        const bool mul = n.op == '*' || n.op == '/';
        const bool leftNeeds = mul && IsAdd(n.left);
        const bool rightNeeds =
            mul ? !IsLeaf(n.right) && nodes_[n.right].op != 'u' : IsAdd(n.right);
        return Wrap(n.left, leftNeeds) + " " + n.op + " " + Wrap(n.right, rightNeeds);
      }
    }
  }

  double Eval(int i, double x, double y) const {
    const TNode& n = nodes_[i];
    switch (n.op) {
      case 'n':
        return n.value;
      case 'x':
        return x;
      case 'y':
        return y;
      case 'u':
        return -Eval(n.left, x, y);
      case '+':
        return Eval(n.left, x, y) + Eval(n.right, x, y);
      case '-':
        return Eval(n.left, x, y) - Eval(n.right, x, y);
      case '*':
        return Eval(n.left, x, y) * Eval(n.right, x, y);
      default:
        return Eval(n.left, x, y) / Eval(n.right, x, y);
    }
  }

  // Every value of the walk is a multiple of 2^-12 below 2^40, so no operation rounds.
  bool Exact(int i, double x, double y) const {
    const TNode& n = nodes_[i];
    if (n.left >= 0 && !Exact(n.left, x, y)) return false;
    if (n.right >= 0 && !Exact(n.right, x, y)) return false;
    const double v = Eval(i, x, y);
    // ldexp(v, 12) is v*4096. If that equals its truncation, v is a whole multiple of 2^-12.
    return std::fabs(v) < std::ldexp(1.0, 40) && std::ldexp(v, 12) == std::trunc(std::ldexp(v, 12));
  }

 private:
  int Add(TNode node) {
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size()) - 1;
  }
  bool IsLeaf(int i) const {
    return nodes_[i].op == 'n' || nodes_[i].op == 'x' || nodes_[i].op == 'y';
  }
  bool IsAdd(int i) const { return nodes_[i].op == '+' || nodes_[i].op == '-'; }
  std::string Wrap(int i, bool needed) {
    if (IsLeaf(i) && !needed) return Text(i);
    // Any other node gets parentheses one time in four. A unary node always gets them, so two
    // signs never stand side by side.
    if (needed || rng_() % 4 == 0 || nodes_[i].op == 'u') return "(" + Text(i) + ")";
    return Text(i);
  }

  std::mt19937 rng_;
  std::vector<TNode> nodes_;
};

// Seeds 1, 2, ... are tried until 2000 trees are exact at all five sample points. Each compiled
// program must then equal the tree walk bit for bit, and the listing is printed on a mismatch.
TEST(Calc, RandomTreesEqualATreeWalk) {
  TTestNames names;
  TExpressionParser parser;
  TCalcStack stack;
  const double samples[][2] = {{0, 0}, {1, 2}, {-3, 7}, {5, -4}, {9, 9}};
  int checked = 0;
  for (uint32_t seed = 1; checked < 2000; ++seed) {
    TTreeMaker maker(seed);
    int root = maker.Make(6);
    bool exact = true;
    for (const auto& s : samples) exact &= maker.Exact(root, s[0], s[1]);
    if (!exact) continue;
    ++checked;
    std::string text = maker.Text(root);
    SCOPED_TRACE(text);
    ASSERT_TRUE(parser.Compile(text, ResolveTest, &names)) << parser.ErrorText();
    for (const auto& s : samples) {
      names.x = s[0];
      names.y = s[1];
      ASSERT_TRUE(show::Run(parser.Commands(), stack));
      ASSERT_EQ(stack.Count(), 1);
      // The check uses exact equality, not a tolerance. Merged constants are exact for these
      // trees, so any reordering that changes a value shows up.
      ASSERT_EQ(stack.Top(), maker.Eval(root, s[0], s[1])) << Listing(parser.Commands());
    }
  }
}

}  // namespace
}  // namespace dax::show

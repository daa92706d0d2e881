/*
 * Tests for the process-wide function registry reached through FindFunction, RegisterFunction,
 * RegisteredFunctions and ShutdownFunctionRegistry. A lookup ignores case and returns a counted
 * reference to the shared entry. The standard table holds a fixed set of names, each with its
 * arity and purity. A later registration under the same name hides an earlier one. Shutdown drops
 * the registry's one reference on each entry, programs compiled earlier keep theirs, and the next
 * lookup brings the standard table back.
 */
#include <gtest/gtest.h>

#include "show/CalcParser.h"

namespace dax::show {
namespace {

TEST(CalcRegistry, LooksUpWithoutCaseAndAddsAReference) {
  TRef<TCalcFunc> sin = FindFunction("sIN");
  ASSERT_TRUE(sin);
  EXPECT_EQ(sin->Name(), "Sin");
  EXPECT_EQ(sin->Arity(), 1);
  EXPECT_TRUE(sin->Pure());
  // The count is read before the second lookup, so the check below shows that each successful
  // FindFunction adds exactly one reference.
  const int32_t refs = sin->RefCount();
  TRef<TCalcFunc> again = FindFunction("SIN");
  EXPECT_EQ(again.Get(), sin.Get());
  EXPECT_EQ(sin->RefCount(), refs + 1);
  // An unknown name and the empty name both give an empty reference rather than an error.
  EXPECT_FALSE(FindFunction("NoSuchFunction"));
  EXPECT_FALSE(FindFunction(""));

  const struct {
    const char* name;
    int32_t arity;
    bool pure;
  } table[] = {
      {"Pi", 0, true},      {"Sin", 1, true},         {"Cos", 1, true},    {"Tan", 1, true},
      {"Cotan", 1, true},   {"ArcSin", 1, true},      {"ArcCos", 1, true}, {"ArcTan", 1, true},
      {"ArcTan2", 2, true}, {"Hypot", 2, true},       {"Sqrt", 1, true},   {"Power", 2, true},
      {"Pow", 2, true},     {"Sqr", 1, true},         {"Abs", 1, true},    {"Frac", 1, true},
      {"Round", 1, true},   {"Trunc", 1, true},       {"Ceil", 1, true},   {"Lerp", 3, true},
      {"Rnd", 0, false},    {"QSplineGraph", 5, true}};
  for (const auto& f : table) {
    SCOPED_TRACE(f.name);
    TRef<TCalcFunc> found = FindFunction(f.name);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name(), f.name);
    EXPECT_EQ(found->Arity(), f.arity);
    EXPECT_EQ(found->Pure(), f.pure);
  }
  // The listed count must equal the table's 22 rows, so the standard registry holds these names
  // and no others.
  EXPECT_EQ(RegisteredFunctions().size(), std::size(table));
}

TEST(CalcRegistry, LaterNamesShadowEarlierOnesAndShutdownFreesEachOnce) {
  auto first = MakeRef<TMathConst>("RegistryTestValue", 1.0);
  auto second = MakeRef<TMathConst>("registrytestvalue", 2.0);
  ASSERT_TRUE(RegisterFunction(first));
  EXPECT_FALSE(RegisterFunction(first));  // the same entry twice would loop its bucket
  TExpressionParser parser;
  ASSERT_TRUE(parser.Compile("RegistryTestValue"));
  // A registered constant is folded at compile time into a push of its value.
  EXPECT_EQ(FormatCommand(parser.Commands()[0]), "0 push 1");
  ASSERT_TRUE(RegisterFunction(second));
  ASSERT_TRUE(parser.Compile("REGISTRYTESTVALUE"));
  // The second entry differs only in case, yet compiling now yields 2, so the newer registration
  // shadows the older one.
  EXPECT_EQ(FormatCommand(parser.Commands()[0]), "0 push 2");
  int visible = 0;
  for (const auto& f : RegisteredFunctions())
    visible += ini::SameIniName(f->Name(), "registrytestvalue");
  // Enumeration also shows only one entry for the shadowed name.
  EXPECT_EQ(visible, 1);

  // The registry held one reference on each; a compiled program keeps its own.
  EXPECT_EQ(first->RefCount(), 2);
  TExpressionParser keeper;
  // Rnd is impure and stays a call, so keeper's program holds its own reference to a registry
  // function across the shutdown below.
  ASSERT_TRUE(keeper.Compile("Rnd"));
  ShutdownFunctionRegistry();
  // Shutdown released the registry's reference on each of the two entries exactly once.
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_EQ(second->RefCount(), 1);
  EXPECT_FALSE(FindFunction("RegistryTestValue"));
  TCalcStack stack;
  // The kept program still runs after shutdown because its call owns the function it calls.
  EXPECT_TRUE(show::Run(keeper.Commands(), stack));
  // A function freed from the registry may be registered again.
  EXPECT_TRUE(RegisterFunction(first));
  EXPECT_EQ(FindFunction("registryTestValue").Get(), first.Get());
  ShutdownFunctionRegistry();
  // The standard table comes back on the next use.
  EXPECT_TRUE(FindFunction("Lerp"));
  ASSERT_TRUE(parser.Compile("Lerp(10, 20, 0.25)"));
  EXPECT_EQ(FormatCommand(parser.Commands()[0]), "0 push 12.5");
}

}  // namespace
}  // namespace dax::show

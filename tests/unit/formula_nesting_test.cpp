// The nesting bound of the formula grammar, recursion through DEFINEs, and the look-ahead for
// WITH inside a group.
#include <gtest/gtest.h>

#include <string>

#include "formula_test_env.h"

using namespace fmt_env;

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FormulaNesting, DeepFormulasAreMalformedNotACrash) {
  auto env = buildEnv(kSampleEnv);
  struct Case {
    std::string formula;
    bool ok;
  };
  const int deep = 100000;
  // The whole expression is one level, and so is every group inside it.
  const Case cases[] = {
      {.formula = repeat("(", kMaxNesting - 1) + "1" + repeat(")", kMaxNesting - 1), .ok = true},
      {.formula = repeat("(", kMaxNesting) + "1" + repeat(")", kMaxNesting), .ok = false},
      {.formula = repeat("(", deep) + "1" + repeat(")", deep), .ok = false},
      {.formula = repeat("(", deep), .ok = false},
      {.formula = repeat("NOT ", deep) + "ready", .ok = false},
      {.formula = repeat("- ", deep) + "1", .ok = false},
      {.formula = repeat("ABS(", deep) + "1" + repeat(")", deep), .ok = false},
      {.formula = "ONCE " + repeat("(", deep) + "tick" + repeat(")", deep), .ok = false},
      {.formula = repeat("COUNT(tick) IN LAST ", deep) + "1 s", .ok = false},
      {.formula = repeat("FOR ALL x IN Boolean: ", deep) + "x", .ok = false},
      {.formula = repeat("flags[", deep) + "true" + repeat("]", deep), .ok = false},
      {.formula = repeat("(IF ready THEN ", deep) + "1" + repeat(" ELSE 2)", deep), .ok = false},
      {.formula = "ONCE " + repeat("(tick WITH ", deep) + "ready" + repeat(")", deep), .ok = false},
      {.formula = repeat("(NOT ", 100) + "ready" + repeat(")", 100), .ok = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula.substr(0, 40));
    FormulaResult r = checkExpr(*env, lexFormula(c.formula), {}, false);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.failMsg, "");
  }
}

TEST(FormulaNesting, ChainsOfDefinesShareTheBound) {
  // d0 := d1 + 1, d1 := d2 + 1, ... ; the last one is a number.
  const int length = 1000;
  std::string description;
  for (int i = 0; i < length; ++i)
    description += "DEFINE d" + std::to_string(i) +
                   " := " + (i + 1 < length ? "d" + std::to_string(i + 1) + " + 1\n" : "1\n");
  {
    auto env = buildEnv(description);
    EXPECT_EQ(typeOf(*env, "d990"), "Integer");  // a short chain reads
    EXPECT_EQ(typeOf(*env, "d0"), "?");          // past the bound the chain types as Unknown
    FormulaResult r = checkExpr(*env, lexFormula("d0 > true"), {}, false);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.diags.empty());
    EXPECT_TRUE(env->defineBusy.empty());
  }
  // Nesting inside the bodies counts too: three bodies of a hundred groups each exceed it.
  std::string groups;
  for (int i = 0; i < 3; ++i)
    groups += "DEFINE g" + std::to_string(i) + " := " + repeat("(", 100) +
              (i < 2 ? "g" + std::to_string(i + 1) : "1") + repeat(")", 100) + "\n";
  auto env = buildEnv(groups);
  EXPECT_EQ(typeOf(*env, "g1"), "Integer");
  auto fresh = buildEnv(groups);
  EXPECT_EQ(typeOf(*fresh, "g0"), "?");
}

// The definition: scan from the current token at depth 1.
bool withAheadByScan(TokenSpan toks, std::size_t pos) {
  int depth = 1;
  for (std::size_t i = pos; i < toks.size(); ++i) {
    if (isS(toks[i], "(")) {
      ++depth;
    } else if (isS(toks[i], ")")) {
      if (depth == 1) return false;
      --depth;
    } else if (depth == 1 && isW(toks[i], "WITH")) {
      return true;
    }
  }
  return false;
}

TEST(FormulaNesting, WithLookAheadAgreesWithTheScanEverywhere) {
  // Every sequence of up to seven tokens over "(", ")", WITH and a name, from every position.
  const char* texts[] = {"(", ")", "WITH", "x"};
  auto env = newEnv();
  for (int length = 0; length <= 7; ++length) {
    int count = 1;
    for (int i = 0; i < length; ++i) count *= 4;
    for (int code = 0; code < count; ++code) {
      std::string text;
      for (int i = 0, c = code; i < length; ++i, c /= 4) text += std::string(texts[c % 4]) + " ";
      Parser p(*env, lexFormula(text));
      for (p.pos = 0; p.pos <= p.toks.size(); ++p.pos)
        ASSERT_EQ(hasWithAtDepth1(p), withAheadByScan(p.toks, p.pos)) << text << " @" << p.pos;
    }
  }
}

}  // namespace

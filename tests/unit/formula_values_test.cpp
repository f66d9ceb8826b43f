#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "formula_test_tokens.h"

using namespace fmt_tokens;

namespace {

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(FormulaNumbers, PartsTable) {
  struct Case {
    const char* text;
    bool negative;
    const char* intDigits;
    const char* fracDigits;
  };
  const Case cases[] = {
      {"007", false, "7", ""},     {"1.50", false, "1", "5"}, {"-0", true, "", ""},
      {"0.0", false, "", ""},      {"-12.034", true, "12", "034"},
      {"100", false, "100", ""},   {".5", false, "", "5"},    {"5.", false, "5", ""},
  };
  for (const Case& c : cases) {
    DecimalParts d = parts(c.text);
    EXPECT_EQ(d.negative, c.negative) << c.text;
    EXPECT_EQ(d.intDigits, c.intDigits) << c.text;
    EXPECT_EQ(d.fracDigits, c.fracDigits) << c.text;
  }
}

TEST(FormulaNumbers, CmpNumTable) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"007", "7", 0},
      {"1.50", "1.5", 0},
      {"-0", "0", 0},
      {"-0.00", "0", 0},
      {"10", "9", 1},
      {"-10", "-9", -1},
      {"0.5", "-3", 1},
      {"0.25", "0.3", -1},
      {"0", "0.001", -1},
      {"0", "-0.001", 1},
      {"-0.001", "0", -1},
      {"-2", "3", -1},
      {"-1.5", "-1.25", -1},
      {"2.10", "2.1", 0},
      {"99999999999999999999999999", "99999999999999999999999998", 1},
      {"12345678901234567890.000000000000000000001", "12345678901234567890", 1},
      {"0.1", "0.10000000000000000000001", -1},  // equal as binary doubles
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(cmpNum(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(cmpNum(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

TyPtr make(TyKind kind, std::string lo = "", std::string hi = "", TyPtr elem = nullptr) {
  auto t = std::make_shared<Ty>();
  t->kind = kind;
  t->lo = std::move(lo);
  t->hi = std::move(hi);
  t->elem = std::move(elem);
  return t;
}

TyPtr refNamed(const std::string& name) {
  auto t = std::make_shared<Ty>();
  t->kind = TyKind::Ref;
  t->name = name;
  return t;
}

TEST(FormulaValues, ValueOkTable) {
  auto env = newEnv();
  auto gear = std::make_shared<Ty>();
  gear->kind = TyKind::Enum;
  gear->name = "Gear";
  gear->values = {"low", "high"};
  env->types["Gear"] = gear;
  env->types["Small"] = make(TyKind::Integer, "0", "10");
  env->types["Alias"] = refNamed("Small");  // a chain ending at Small
  env->types["A"] = refNamed("B");          // a cycle
  env->types["B"] = refNamed("A");
  env->types["Loop"] = make(TyKind::Optional, "", "", refNamed("Loop"));
  TyPtr small = make(TyKind::Integer, "0", "10");
  TyPtr upTo = make(TyKind::Real, "", "1.5");
  TyPtr optInt = make(TyKind::Optional, "", "", tyInt());
  struct Case {
    TyPtr ty;
    std::vector<Token> value;
    bool ok;
    const char* what;
  };
  const Case cases[] = {
      {small, {}, true, "empty value"},
      {small, {N("0")}, true, "lower bound"},
      {small, {N("10")}, true, "upper bound"},
      {small, {N("010")}, true, "leading zero"},
      {small, {N("11")}, false, "above"},
      {small, {N("-1")}, false, "below"},
      {small, {N("5.0")}, false, "a point is not an Integer"},
      {small, {N("5"), W("s")}, false, "Integer with unit"},
      {small, {W("five")}, false, "word for Integer"},
      {upTo, {N("-1000")}, true, "no lower bound"},
      {upTo, {N("1.50")}, true, "equal to bound"},
      {upTo, {N("1.51")}, false, "over bound"},
      {upTo, {N("1"), W("ms")}, false, "Real with unit"},
      {tyDur(), {N("30"), W("s")}, true, "duration"},
      {tyDur(), {N("1.5"), W("ms")}, true, "duration ms"},
      {tyDur(), {N("30")}, false, "duration without unit"},
      {tyDur(), {N("30"), W("sec")}, false, "duration other word"},
      {tyInt(), {N("30"), W("s")}, false, "Integer 30 s"},
      {tyBool(), {W("true")}, true, "true"},
      {tyBool(), {W("TRUE")}, false, "TRUE"},
      {tyBool(), {Q("\"true\"")}, false, "string true"},
      {tyStr(), {Q("\"x\"")}, true, "string"},
      {tyStr(), {Q("\"x\""), W("s")}, true, "string with unit word"},
      {tyStr(), {W("x")}, false, "word for String"},
      {refNamed("Gear"), {W("low")}, true, "enum value"},
      {refNamed("Gear"), {W("mid")}, false, "not a value"},
      {refNamed("Gear"), {Q("\"low\"")}, false, "string for enum"},
      {optInt, {W("ABSENT")}, true, "Optional ABSENT"},
      {optInt, {N("7")}, true, "Optional Integer"},
      {optInt, {N("7.5")}, false, "Optional Integer with Real"},
      {tyInt(), {W("ABSENT")}, false, "plain Integer ABSENT"},
      {refNamed("Alias"), {N("11")}, false, "chain end bounds"},
      {refNamed("Alias"), {N("3")}, true, "chain end"},
      {refNamed("A"), {Q("\"anything\"")}, true, "cycle is Unknown"},
      {refNamed("Missing"), {N("1")}, true, "unresolved is Unknown"},
      {refNamed("Loop"), {N("1")}, true, "type that holds itself"},
      {nullptr, {N("1")}, true, "no type"},
      {tyEvt(), {N("1")}, true, "Event"},
      {tyAbsent(), {W("x")}, true, "ABSENT type"},
      {make(TyKind::Record), {W("x")}, false, "Record"},
      {make(TyKind::Sequence, "", "", tyInt()), {N("1")}, false, "Sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueOk(*env, c.ty, c.value), c.ok) << c.what;
}

}  // namespace

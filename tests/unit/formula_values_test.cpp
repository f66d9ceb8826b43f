/*
 * Checks how decimal text is split and ordered and how value tokens are matched against types,
 * each as a table of rows run through one loop. The first two tests pin down the parts of a number
 * and the order of two numbers, exactly and beyond the precision of a double. The last one fills
 * an environment with named types and asks valueOk whether a token list fits a type. Its bounds
 * expect the same numeric view as the earlier tables: 010 lies within 0 to 10, and 1.50 meets a
 * limit of 1.5.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "formula_test_tokens.h"

using namespace fmt_tokens;

namespace {

// cmpNum is held only to the sign of its result, so whatever negative or positive number it
// returns is reduced to -1 or 1 before the comparison.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Expects one canonical split: leading zeros of the whole part and trailing zeros of the fraction
// are dropped, so 1.50 gives 1 and 5. Zero leaves both digit strings empty, yet -0 still reports
// negative, so code that uses the parts must test for zero before it trusts the sign.
TEST(FormulaNumbers, PartsTable) {
  struct Case {
    const char* text;
    bool negative;
    const char* intDigits;
    const char* fracDigits;
  };
  // Zeros that carry value stay: 100 keeps its two, and the fraction 034 keeps its first.
  // Designated initializers must follow the declaration order of the members, so a new row has to
  // as well.
  const Case cases[] = {
      {.text = "007", .negative = false, .intDigits = "7", .fracDigits = ""},
      {.text = "1.50", .negative = false, .intDigits = "1", .fracDigits = "5"},
      {.text = "-0", .negative = true, .intDigits = "", .fracDigits = ""},
      {.text = "0.0", .negative = false, .intDigits = "", .fracDigits = ""},
      {.text = "-12.034", .negative = true, .intDigits = "12", .fracDigits = "034"},
      {.text = "100", .negative = false, .intDigits = "100", .fracDigits = ""},
      {.text = ".5", .negative = false, .intDigits = "", .fracDigits = "5"},
      {.text = "5.", .negative = false, .intDigits = "5", .fracDigits = ""},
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
  // Fractions are ordered by digit position, so 0.25 is below 0.3 although 25 is above 3. Between
  // two negatives the order of the magnitudes turns round: 1.5 is above 1.25, hence -1.5 is below
  // -1.25. The 26-digit rows exceed a 64-bit integer, which rules out a conversion to one.
  const Case cases[] = {
      {.a = "007", .b = "7", .sign = 0},
      {.a = "1.50", .b = "1.5", .sign = 0},
      {.a = "-0", .b = "0", .sign = 0},
      {.a = "-0.00", .b = "0", .sign = 0},
      {.a = "10", .b = "9", .sign = 1},
      {.a = "-10", .b = "-9", .sign = -1},
      {.a = "0.5", .b = "-3", .sign = 1},
      {.a = "0.25", .b = "0.3", .sign = -1},
      {.a = "0", .b = "0.001", .sign = -1},
      {.a = "0", .b = "-0.001", .sign = 1},
      {.a = "-0.001", .b = "0", .sign = -1},
      {.a = "-2", .b = "3", .sign = -1},
      {.a = "-1.5", .b = "-1.25", .sign = -1},
      {.a = "2.10", .b = "2.1", .sign = 0},
      {.a = "99999999999999999999999999", .b = "99999999999999999999999998", .sign = 1},
      {.a = "12345678901234567890.000000000000000000001", .b = "12345678901234567890", .sign = 1},
      {.a = "0.1", .b = "0.10000000000000000000001", .sign = -1},  // equal as binary doubles
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(cmpNum(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign: 10 against 9 gives 1, 9 against 10 gives -1, and
    // equal rows stay 0.
    EXPECT_EQ(sign(cmpNum(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

// An empty bound means no limit on that side: -1000 passes the Real below that has only the upper
// bound 1.5. elem is the inner type of an Optional or a Sequence and stays null otherwise.
TyPtr make(TyKind kind, std::string lo = "", std::string hi = "", TyPtr elem = nullptr) {
  auto t = std::make_shared<Ty>();
  t->kind = kind;
  t->lo = std::move(lo);
  t->hi = std::move(hi);
  t->elem = std::move(elem);
  return t;
}

// Stores the name without any look-up, so a reference can be made before its target is registered,
// or for a target that never is.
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
  // make leaves the name of this type unset, so the map key alone lets Alias find it.
  env->types["Small"] = make(TyKind::Integer, "0", "10");
  env->types["Alias"] = refNamed("Small");  // a chain ending at Small
  env->types["A"] = refNamed("B");         // a cycle
  env->types["B"] = refNamed("A");
  // The element names the Optional that holds it, so following the types never reaches an end;
  // valueOk has to stop by itself and accept.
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
  // A type that cannot be resolved accepts what it is given, so one bad declaration does not also
  // fail its values. Spelling counts where the type asks for it: 5.0 is no Integer despite its
  // value, and a duration needs the unit s or ms.
  const Case cases[] = {
      {.ty = small, .value = {}, .ok = true, .what = "empty value"},
      {.ty = small, .value = {N("0")}, .ok = true, .what = "lower bound"},
      {.ty = small, .value = {N("10")}, .ok = true, .what = "upper bound"},
      {.ty = small, .value = {N("010")}, .ok = true, .what = "leading zero"},
      {.ty = small, .value = {N("11")}, .ok = false, .what = "above"},
      {.ty = small, .value = {N("-1")}, .ok = false, .what = "below"},
      {.ty = small, .value = {N("5.0")}, .ok = false, .what = "a point is not an Integer"},
      {.ty = small, .value = {N("5"), W("s")}, .ok = false, .what = "Integer with unit"},
      {.ty = small, .value = {W("five")}, .ok = false, .what = "word for Integer"},
      {.ty = upTo, .value = {N("-1000")}, .ok = true, .what = "no lower bound"},
      {.ty = upTo, .value = {N("1.50")}, .ok = true, .what = "equal to bound"},
      {.ty = upTo, .value = {N("1.51")}, .ok = false, .what = "over bound"},
      {.ty = upTo, .value = {N("1"), W("ms")}, .ok = false, .what = "Real with unit"},
      {.ty = tyDur(), .value = {N("30"), W("s")}, .ok = true, .what = "duration"},
      {.ty = tyDur(), .value = {N("1.5"), W("ms")}, .ok = true, .what = "duration ms"},
      {.ty = tyDur(), .value = {N("30")}, .ok = false, .what = "duration without unit"},
      {.ty = tyDur(), .value = {N("30"), W("sec")}, .ok = false, .what = "duration other word"},
      {.ty = tyInt(), .value = {N("30"), W("s")}, .ok = false, .what = "Integer 30 s"},
      {.ty = tyBool(), .value = {W("true")}, .ok = true, .what = "true"},
      {.ty = tyBool(), .value = {W("TRUE")}, .ok = false, .what = "TRUE"},
      {.ty = tyBool(), .value = {Q("\"true\"")}, .ok = false, .what = "string true"},
      {.ty = tyStr(), .value = {Q("\"x\"")}, .ok = true, .what = "string"},
      {.ty = tyStr(), .value = {Q("\"x\""), W("s")}, .ok = true, .what = "string with unit word"},
      {.ty = tyStr(), .value = {W("x")}, .ok = false, .what = "word for String"},
      {.ty = refNamed("Gear"), .value = {W("low")}, .ok = true, .what = "enum value"},
      {.ty = refNamed("Gear"), .value = {W("mid")}, .ok = false, .what = "not a value"},
      {.ty = refNamed("Gear"), .value = {Q("\"low\"")}, .ok = false, .what = "string for enum"},
      {.ty = optInt, .value = {W("ABSENT")}, .ok = true, .what = "Optional ABSENT"},
      {.ty = optInt, .value = {N("7")}, .ok = true, .what = "Optional Integer"},
      {.ty = optInt, .value = {N("7.5")}, .ok = false, .what = "Optional Integer with Real"},
      {.ty = tyInt(), .value = {W("ABSENT")}, .ok = false, .what = "plain Integer ABSENT"},
      {.ty = refNamed("Alias"), .value = {N("11")}, .ok = false, .what = "chain end bounds"},
      {.ty = refNamed("Alias"), .value = {N("3")}, .ok = true, .what = "chain end"},
      {.ty = refNamed("A"), .value = {Q("\"anything\"")}, .ok = true, .what = "cycle is Unknown"},
      {.ty = refNamed("Missing"), .value = {N("1")}, .ok = true, .what = "unresolved is Unknown"},
      {.ty = refNamed("Loop"), .value = {N("1")}, .ok = true, .what = "type that holds itself"},
      {.ty = nullptr, .value = {N("1")}, .ok = true, .what = "no type"},
      {.ty = tyEvt(), .value = {N("1")}, .ok = true, .what = "Event"},
      {.ty = tyAbsent(), .value = {W("x")}, .ok = true, .what = "ABSENT type"},
      {.ty = make(TyKind::Record), .value = {W("x")}, .ok = false, .what = "Record"},
      {.ty = make(TyKind::Sequence, "", "", tyInt()),
       .value = {N("1")},
       .ok = false,
       .what = "Sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueOk(*env, c.ty, c.value), c.ok) << c.what;
}

}  // namespace

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formula/formula.h"
#include "formula_props_env.h"
#include "formula_test_env.h"
#include "testi.h"

using namespace props_env;

namespace {

// A CSC with the declarations the cases below use.
constexpr std::string_view kDoor =
    "TYPE Zone = north | south\n"
    "TYPE Mode = idle | busy | off\n"
    "TYPE Level = low | high\n"
    "STATE speed: Integer\n"
    "STATE mode: Mode\n"
    "STATE maybe: Optional Mode\n"
    "STATE count: Integer\n"
    "STATE armed: Boolean\n"
    "STATE held\n"
    "STATE ok[Zone]: Boolean\n"
    "EVENT opened\n"
    "EVENT closed\n"
    "EVENT alarm\n"
    "EVENT start(n: Integer)\n"
    "EVENT stop\n"
    "CAPABILITY Open\n"
    "ROW G1\n";

using EnvPtr = std::shared_ptr<Env>;

EnvPtr door() { return fmt_env::buildEnv(kDoor); }

struct Case {
  const char* text;
  bool ok;
  std::vector<Want> diags;
  bool inAssume = false;
};

void runCases(EnvPtr (*make)(), const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EnvPtr env = make();
    std::vector<Token> ts = lexed(c.text);
    FormulaResult r = checkProperty(*env, ts, c.inAssume);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    EXPECT_EQ(r.failMsg, "") << c.text;
    EXPECT_EQ(shown(r.diags), shown(c.diags, ts)) << c.text;
  }
}

class Properties : public ::testing::Test {};

TEST_F(Properties, BodiesAndTheirOperands) {
  runCases(door,
           {
               {"ALWAYS speed <= 120", true, {}},
               {"NEVER armed", true, {}},
               {"NEVER speed", true, {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
               {"speed <= 120", false, {}},  // a condition alone is not a property
               {"ALWAYS speed <= 120 FOR AT LEAST 5 s", false, {}},
               {"speed <= 120 FOR AT LEAST 5 s", true, {}},
               {"speed <= 120 FOR AT LEAST 5",
                true,
                {{"E25", "5", Msg::typeMismatch, {"Duration", "Integer"}}}},
               {"speed <= 120 FOR AT 5 s", false, {}},
               {"opened PRECEDES closed", true, {}},
               {"speed PRECEDES 3",
                true,
                {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}},
                 {"E25", "3", Msg::typeMismatch, {"Boolean", "Integer"}}}},
               {"EVENTUALLY armed", true, {}},
               {"EVENTUALLY armed WITHIN 3 s", true, {}},
               {"EVENTUALLY armed WITHIN 3",
                true,
                {{"E25", "3", Msg::typeMismatch, {"Duration", "Integer"}}}},
               {"WHENEVER opened THEN closed", true, {}},
               {"WHENEVER opened THEN closed WITHIN 2 s", true, {}},
               {"WHENEVER opened THEN closed AT ONCE", true, {}},
               {"WHENEVER opened THEN closed WITHIN 2 s AT ONCE",
                true,
                {{"E27", "AT", Msg::withinAndAtOnce, {}}}},
               {"WHENEVER opened THEN closed AT LAST", false, {}},
               {"WHENEVER opened closed", false, {}},
               {"ACCEPTS Open ONLY WHILE armed", true, {}},
               {"ACCEPTS Open WHILE armed", false, {}},
               {"ACCEPTS speed ONLY WHILE armed",
                true,
                {{"E24", "speed", Msg::notACapability, {"speed"}}}},
               {"ACCEPTS Ghost ONLY WHILE armed",
                true,
                {{"E24", "Ghost", Msg::nameNotDeclared, {"Ghost"}}}},
               {"ACCEPTS 3 ONLY WHILE armed", false, {}},
               {"RESOLVES Open WITHIN 5 s", true, {}},
               {"RESOLVES Open 5 s", false, {}},
               {"RESOLVES Open WITHIN 5",
                true,
                {{"E25", "5", Msg::typeMismatch, {"Duration", "Integer"}}}},
               {"Open ENSURES armed", true, {}},
               {"Open REQUIRES armed", true, {}, true},
               {"Open REQUIRES armed", true, {{"E27", "REQUIRES", Msg::requiresOutsideAssume, {}}}},
               // The capability's fault first, then the condition's, then the misplaced REQUIRES.
               {"speed REQUIRES ghost",
                true,
                {{"E24", "speed", Msg::notACapability, {"speed"}},
                 {"E24", "ghost", Msg::nameNotDeclared, {"ghost"}},
                 {"E27", "REQUIRES", Msg::requiresOutsideAssume, {}}}},
               {"ghost ENSURES armed", true, {{"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
               {"", false, {}},
               {"ALWAYS", false, {}},
           });
}

TEST_F(Properties, PrefixesAndScopes) {
  runCases(door,
           {
               {"FOR ALL z IN Zone: ALWAYS ok[z]", true, {}},
               {"FOR ALL z IN Zone: FOR ALL y IN Zone: WHILE ok[y]: NEVER ok[z]", true, {}},
               {"WHILE armed: ALWAYS speed < 3", true, {}},
               {"WHILE speed: ALWAYS armed",
                true,
                {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
               {"WHILE armed ALWAYS speed < 3", false, {}},
               {"AFTER opened: ALWAYS armed", true, {}},
               {"AFTER opened UNTIL closed: ALWAYS armed", true, {}},
               {"AFTER start WITH n > 2: ALWAYS armed", true, {}},
               {"BEFORE closed: NEVER alarm", true, {}},
               {"BETWEEN opened AND closed: ALWAYS armed", true, {}},
               {"BETWEEN opened closed: ALWAYS armed", false, {}},
               {"AFTER speed: ALWAYS armed", true, {{"E24", "speed", Msg::notAnEvent, {"speed"}}}},
               // A second scope is reported and still read, so the body is checked too.
               {"WHILE armed: AFTER opened: NEVER alarm",
                true,
                {{"E27", "AFTER", Msg::scopeRepeated, {"AFTER"}}}},
               {"WHILE armed: AFTER opened: BEFORE ghost: NEVER speed",
                true,
                {{"E27", "AFTER", Msg::scopeRepeated, {"AFTER"}},
                 {"E27", "BEFORE", Msg::scopeRepeated, {"BEFORE"}},
                 {"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
               // Prefixes come before scopes: FOR here starts an expression, and a lone expression
               // is no property.
               {"WHILE armed: FOR ALL z IN Zone: ALWAYS ok[z]", false, {}},
               {"WHILE armed:", false, {}},
           });
}

TEST_F(Properties, PatternWordInsideAnExpressionIsReportedAndRead) {
  runCases(door,
           {
               {"ALWAYS armed AND NEVER alarm",
                true,
                {{"E27", "NEVER", Msg::temporalNested, {"NEVER"}}}},
               {"ALWAYS armed AND EVENTUALLY speed",
                true,
                {{"E27", "EVENTUALLY", Msg::temporalNested, {"EVENTUALLY"}}}},  // E27 drops the E25
                                                                                // of speed
               {"ALWAYS armed AND EVENTUALLY ghost",
                true,
                {{"E27", "EVENTUALLY", Msg::temporalNested, {"EVENTUALLY"}},
                 {"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
           });
}

TEST_F(Properties, DeferredNamesEndTheCheckWithTheirText) {
  struct Deferred {
    const char* text;
    const char* deferral;
    const char* fail;
  };
  const Deferred cases[] = {
      {.text = "ACCEPTS Ghost ONLY WHILE armed",
       .deferral = "profile P VERSION 1 not found",
       .fail = "profile P VERSION 1 not found"},
      {.text = "TRANSITION ghost: idle -> busy ON start", .deferral = "missing", .fail = "missing"},
      {.text = "TRANSITION mode: idle -> parked ON start",
       .deferral = "missing",
       .fail = "missing"},
      {.text = "Ghost REQUIRES armed", .deferral = "missing", .fail = "missing"},
  };
  for (const Deferred& c : cases) {
    EnvPtr env = door();
    env->deferral = c.deferral;
    FormulaResult r = checkProperty(*env, lexed(c.text), false);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.failMsg, c.fail) << c.text;
    EXPECT_TRUE(r.diags.empty()) << c.text;
  }
}

// ---------------------------------------------------------------------------------------
// Transitions

TEST_F(Properties, Transitions) {
  runCases(
      door,
      {
          {"TRANSITION mode: idle -> busy ON start, busy -> idle ON stop WHEN armed", true, {}},
          {"TRANSITION mode: idle -> parked ON start",
           true,
           {{"E24", "parked", Msg::nameNotDeclared, {"parked"}}}},
          {"TRANSITION mode: idle -> high ON start",
           true,
           {{"E25", "high", Msg::typeMismatch, {"Mode", "Level"}}}},
          {"TRANSITION mode: low -> high ON start",
           true,
           {{"E25", "low", Msg::typeMismatch, {"Mode", "Level"}},
            {"E25", "high", Msg::typeMismatch, {"Mode", "Level"}}}},
          {"TRANSITION mode: idle -> Open ON start",
           true,
           {{"E24", "Open", Msg::notAValue, {"Open"}}}},
          {"TRANSITION mode: idle -> speed ON start",
           true,
           {{"E25", "speed", Msg::typeMismatch, {"Mode", "Integer"}}}},
          {"TRANSITION mode: idle -> held ON start", true, {}},  // a state of no known type
          // The endpoints of a state that is not a list of values are not checked; triggers and
          // guards are.
          {"TRANSITION count: idle -> nowhere ON ghost",
           true,
           {{"E25", "count", Msg::typeMismatchList, {"Integer"}},
            {"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
          {"TRANSITION opened: idle -> nowhere ON start WHEN speed",
           true,
           {{"E24", "opened", Msg::notAState, {"opened"}},
            {"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          {"TRANSITION ghost: idle -> nowhere ON start",
           true,
           {{"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
          {"TRANSITION mode: idle -> busy ON start WITH n > 1", true, {}},
          {"TRANSITION mode: idle -> busy ON start WITH n",
           true,
           {{"E25", "n", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          {"TRANSITION mode: idle -> busy ON speed",
           true,
           {{"E24", "speed", Msg::notAnEvent, {"speed"}}}},
          {"TRANSITION mode: idle busy ON start", false, {}},
          {"TRANSITION mode idle -> busy ON start", false, {}},
          {"TRANSITION mode: idle -> busy ON start,", false, {}},
          {"TRANSITION mode: idle -> busy start", false, {}},
          {"TRANSITION mode: idle -> 3 ON start", false, {}},
          {"TRANSITION 3: idle -> busy ON start", false, {}},
      });
}

TEST_F(Properties, TransitionStateTypesThroughOptionalAndInAnEntity) {
  EnvPtr env = door();
  std::vector<Token> ts = lexed("TRANSITION maybe: idle -> high ON start");
  FormulaResult r = checkProperty(*env, ts, false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(shown(r.diags), shown({{"E25", "high", Msg::typeMismatch, {"Mode", "Level"}}}, ts));

  // In an entity a name it does not declare may be a component's: not reported.
  EnvPtr entity = fmt_env::buildEnv(std::string(kDoor) + "ENTITY Door\n");
  r = checkProperty(*entity, lexed("TRANSITION mode: idle -> parked ON start"), false);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.diags.empty());
}

// ---------------------------------------------------------------------------------------
// Extension uses

void addExtensions(Env& env, std::vector<ExtensionDef> defs) {
  for (ExtensionDef& d : defs) {
    std::string name = d.name;
    env.extensions[name] = std::move(d);
  }
}

EnvPtr withExtensions() {
  EnvPtr env = door();
  addExtensions(
      *env,
      {extension("capped", "PATTERN", "CSC", "x: Expression, n: Integer", "capped x upto n"),
       extension("cappedE", "PATTERN", "ENTITY", "x: Expression, n: Integer", "cappedE x upto n"),
       extension("F", "PATTERN", "CSC", "a: Condition, b: Condition", "F a THEN b"),
       extension("during", "SCOPE", "CSC", "c: Condition", "during c", false),
       extension("within", "FUNCTION", "CSC", "e: Event, d: Duration", "within(e, d)", false,
                 tyBool()),
       extension("named", "PATTERN", "CSC", "t: Name, ty: Type", "named t of ty"),
       extension("hold", "PATTERN", "CSC", "p: Property", "hold p"),
       extension("lag", "PATTERN", "CSC", "s: Expression", "lag 5 s s"),
       extension("moded", "PATTERN", "CSC", "m: Mode", "moded m"),
       extension("decl", "DECLARATION", "CSC", "n: Name", "decl n"),
       extension("twice", "FUNCTION", "CSC", "x: Expression", "twice(x)", true, tyInt())});
  return env;
}

TEST_F(Properties, ExtensionUsesMatchTheirForm) {
  runCases(
      withExtensions,
      {
          {"capped speed + 1 upto 120", true, {}},
          {"capped speed upto 1.5", true, {}},  // a Real where an Integer is declared
          {"capped speed upto true",
           true,
           {{"E25", "true", Msg::typeMismatch, {"Integer", "Boolean"}}}},
          {"capped speed 120",
           true,
           {{"E37", "capped", Msg::extFormNotRespected, {"capped", "capped x upto n"}, true}}},
          {"capped upto 120",
           true,
           {{"E37", "capped", Msg::extFormNotRespected, {"capped", "capped x upto n"}, true}}},
          {"cappedE speed upto 120",
           true,
           {{"E37", "cappedE", Msg::extLevelMisplaced, {"cappedE", "ENTITY", "CSC"}}}},
          {"cappedE speed 120",
           true,
           {{"E37", "cappedE", Msg::extLevelMisplaced, {"cappedE", "ENTITY", "CSC"}},
            {"E37", "cappedE", Msg::extFormNotRespected, {"cappedE", "cappedE x upto n"}, true}}},
          // A bracketed argument may hold the stop word.
          {"F (IF armed THEN true ELSE false) THEN armed", true, {}},
          {"F THEN armed",
           true,
           {{"E37", "F", Msg::extFormNotRespected, {"F", "F a THEN b"}, true}}},
          {"F speed THEN armed",
           true,
           {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          {"F armed speed THEN armed",
           true,
           {{"E37", "F", Msg::extFormNotRespected, {"F", "F a THEN b"}, true}}},
          {"F armed THEN ghost", true, {{"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
          {"named speed of Integer", true, {}},
          {"named G1 of Integer", true, {{"E24", "G1", Msg::notAValue, {"G1"}}}},
          {"named Zone of Integer [0 .. 9]", true, {{"E24", "Zone", Msg::notAValue, {"Zone"}}}},
          {"named ghost of Integer", true, {{"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
          {"named speed armed of Integer",
           true,
           {{"E37", "named", Msg::extFormNotRespected, {"named", "named t of ty"}, true}}},
          {"named speed of Sequence Integer",
           true,
           {{"E37", "named", Msg::extFormNotRespected, {"named", "named t of ty"}, true}}},
          {"hold ALWAYS armed", true, {}},
          {"hold NEVER speed", true, {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          // A last slot ends at ":", so a Property argument there holds no scope.
          {"hold WHILE armed: NEVER speed",
           true,
           {{"E37", "hold", Msg::extFormNotRespected, {"hold", "hold p"}, true}}},
          {"hold armed",
           true,
           {{"E37", "hold", Msg::extFormNotRespected, {"hold", "hold p"}, true}}},
          {"lag 5 s speed", true, {}},
          {"lag 5 speed",
           true,
           {{"E37", "lag", Msg::extFormNotRespected, {"lag", "lag 5 s s"}, true}}},
          {"moded idle", true, {}},
          {"moded high", true, {{"E25", "high", Msg::typeMismatch, {"Mode", "Level"}}}},
          {"moded 3", true, {{"E25", "3", Msg::typeMismatch, {"Mode", "Integer"}}}},
          {"during armed: NEVER alarm", true, {}},
          {"during speed: NEVER alarm",
           true,
           {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          {"during armed: during armed: NEVER alarm",
           true,
           {{"E27", "during", Msg::scopeRepeated, {"during"}, false, 2}}},
          {"WHILE armed: during armed: NEVER alarm",
           true,
           {{"E27", "during", Msg::scopeRepeated, {"during"}}}},
          // A broken SCOPE use leaves no ":" for the scope: the check aborts.
          {"during armed NEVER alarm", false, {}},
          {"ALWAYS within(opened, 2 s)", true, {}},
          {"ALWAYS within(opened, 2)",
           true,
           {{"E25", "2", Msg::typeMismatch, {"Duration", "Integer"}}}},
          {"ALWAYS within(opened 2 s)",
           true,
           {{"E37", "within", Msg::extFormNotRespected, {"within", "within(e, d)"}, true}}},
          {"ALWAYS twice(twice(speed)) > 2", true, {}},
          {"ALWAYS speed > within(opened, 2 s)",
           true,
           {{"E25", "within", Msg::typeMismatch, {"a number", "Boolean"}}}},
          // Other kinds where an expression is read.
          {"ALWAYS armed OR capped(speed)",
           true,
           {{"E37", "capped", Msg::extKindMisplaced, {"capped", "PATTERN"}}}},
          {"ALWAYS decl x", false, {}},
      });
}

TEST_F(Properties, DeclaredNamesAndBoundVariablesHideExtensions) {
  EnvPtr env = withExtensions();
  env->symbols["during"] = env->symbols.at("armed");
  // A declared name is no scope extension: the scopes end and the body starts with it.
  FormulaResult r = checkProperty(*env, lexed("during PRECEDES armed"), false);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.diags.empty());
  EXPECT_TRUE(r.extUsed.empty());

  env = withExtensions();
  r = checkProperty(*env, lexed("FOR ALL hold IN Zone: hold = north PRECEDES armed"), false);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.diags.empty());
  EXPECT_TRUE(r.extUsed.empty());
}

TEST_F(Properties, ExtensionsUsedAreReportedForTheGrade) {
  struct Used {
    const char* text;
    std::vector<std::string> extUsed;
    bool unreduced;
  };
  const Used cases[] = {
      {.text = "ALWAYS armed", .extUsed = {}, .unreduced = false},
      {.text = "capped speed upto 1", .extUsed = {"capped"}, .unreduced = false},
      {.text = "during armed: capped speed upto 1",
       .extUsed = {"during", "capped"},
       .unreduced = true},
      // Uses inside arguments are found by the argument's own parser and join the caller's.
      {.text = "F within(opened, 1 s) THEN within(closed, 1 s)",
       .extUsed = {"F", "within", "within"},
       .unreduced = true},
      {.text = "hold capped within(opened, 1 s) upto 1",
       .extUsed = {"hold", "capped", "within"},
       .unreduced = true},
      // An argument that does not match is reported by the FORM alone.
      {.text = "F within(opened, 1 s) closed THEN armed", .extUsed = {"F"}, .unreduced = false},
  };
  for (const Used& c : cases) {
    EnvPtr env = withExtensions();
    FormulaResult r = checkProperty(*env, lexed(c.text), false);
    ASSERT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.extUsed, c.extUsed) << c.text;
    EXPECT_EQ(r.usesExt, !c.extUsed.empty()) << c.text;
    EXPECT_EQ(r.unreduced, c.unreduced) << c.text;
  }
}

TEST_F(Properties, ArgumentsShareNamesAndScopesWithTheFormula) {
  EnvPtr env = fmt_env::buildEnv(std::string(kDoor) + "DEFINE fast := speed > 100\n");
  addExtensions(*env,
                {extension("F", "PATTERN", "CSC", "a: Condition, b: Condition", "F a THEN b")});
  FormulaResult r =
      checkProperty(*env, lexed("FOR ALL z IN Zone: F ok[z] AND fast THEN armed"), false);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.diags.empty());  // z is bound inside the argument
  EXPECT_EQ(fmt_env::recorded(r), "names[armed,fast,ok] defines[fast]");
}

TEST_F(Properties, NameArgumentThatMustWaitIsAMismatch) {
  EnvPtr env = withExtensions();
  env->deferral = "missing";
  std::vector<Token> ts = lexed("named ghost of Integer");
  FormulaResult r = checkProperty(*env, ts, false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(
      shown(r.diags),
      shown({{"E37", "named", Msg::extFormNotRespected, {"named", "named t of ty"}, true}}, ts));
}

TEST_F(Properties, NestingBeyondTheBoundIsMalformedNotAMismatch) {
  struct Deep {
    const char* unit;
    const char* tail;
  };
  const Deep cases[] = {
      {.unit = "hold ", .tail = "ALWAYS armed"},             // Property arguments
      {.unit = "ALWAYS armed AND NEVER ", .tail = "armed"},  // nested pattern words
      {.unit = "ALWAYS twice(", .tail = "speed"},            // Expression arguments
  };
  for (const Deep& c : cases) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += c.unit;
    text += c.tail;
    EnvPtr env = withExtensions();
    FormulaResult r = checkProperty(*env, lexed(text), false);
    EXPECT_FALSE(r.ok) << c.unit;
    EXPECT_EQ(r.failMsg, "") << c.unit;
  }
}

// ---------------------------------------------------------------------------------------
// Reductions

TEST_F(Properties, Reductions) {
  ExtensionTable own;
  own["during"] = extension("during", "SCOPE", "CSC", "c: Condition", "during c");
  own["far"] = extension("far", "SCOPE", "ENTITY", "c: Condition", "far c");
  own["capped"] =
      extension("capped", "PATTERN", "CSC", "x: Expression, n: Integer", "capped x upto n");
  own["named"] = extension("named", "PATTERN", "CSC", "t: Name, ty: Type", "named t of ty");
  struct Red {
    const char* kind;
    const char* params;
    const char* text;
    bool ok;
    bool plain;
    const char* shape;
  };
  const Red cases[] = {
      {.kind = "PATTERN",
       .params = "p: Property",
       .text = "ALWAYS p",
       .ok = true,
       .plain = true,
       .shape = "ALWAYS"},
      {.kind = "PATTERN",
       .params = "p: Property",
       .text = "ALWAYS (p AND p)",
       .ok = true,
       .plain = false,
       .shape = ""},
      {.kind = "PATTERN",
       .params = "p: Property",
       .text = "p",
       .ok = true,
       .plain = false,
       .shape = ""},  // the placeholder alone records no form
      {.kind = "PATTERN",
       .params = "c: Condition, p: Property",
       .text = "WHILE armed: p",
       .ok = true,
       .plain = false,
       .shape = ""},
      {.kind = "PATTERN",
       .params = "c: Condition, p: Property",
       .text = "WHILE c: p",
       .ok = true,
       .plain = true,
       .shape = "WHILE"},
      {.kind = "PATTERN",
       .params = "c: Condition",
       .text = "ALWAYS c FOR",
       .ok = false,
       .plain = false,
       .shape = ""},
      {.kind = "PATTERN",
       .params = "a: Condition, b: Condition",
       .text = "ALWAYS (a IMPLIES b IMPLIES a)",
       .ok = false,
       .plain = false,
       .shape = ""},
      {.kind = "PATTERN",
       .params = "a: Condition",
       .text = "ALWAYS a AND NEVER a",
       .ok = false,
       .plain = false,
       .shape = ""},  // nested: E27
      {.kind = "PATTERN",
       .params = "c: Condition",
       .text = "ALWAYS speed > 0 AND c",
       .ok = true,
       .plain = false,
       .shape = ""},  // names: later
      {.kind = "PATTERN",
       .params = "c: Condition",
       .text = "Open REQUIRES c",
       .ok = true,
       .plain = false,
       .shape = ""},  // as in an ASSUME
      {.kind = "PATTERN",
       .params = "c: Condition, p: Property",
       .text = "during c: p",
       .ok = true,
       .plain = true,
       .shape = "during"},
      {.kind = "PATTERN",
       .params = "c: Condition, p: Property",
       .text = "far c: p",
       .ok = false,
       .plain = false,
       .shape = ""},  // LEVEL: E37
      {.kind = "PATTERN",
       .params = "c: Condition",
       .text = "",
       .ok = false,
       .plain = false,
       .shape = ""},
      // Arguments record their tokens for the caller, whatever reader checks them.
      {.kind = "PATTERN",
       .params = "x: Expression, n: Expression",
       .text = "capped x upto n",
       .ok = true,
       .plain = true,
       .shape = "capped"},
      {.kind = "PATTERN",
       .params = "x: Expression, n: Expression",
       .text = "capped x upto x",
       .ok = true,
       .plain = false,
       .shape = ""},
      {.kind = "PATTERN",
       .params = "a: Name, b: Type",
       .text = "named a of b",
       .ok = true,
       .plain = true,
       .shape = "named"},
      {.kind = "PATTERN",
       .params = "a: Name, b: Type",
       .text = "named a of Integer",
       .ok = true,
       .plain = false,
       .shape = ""},
      {.kind = "SCOPE",
       .params = "c: Condition",
       .text = "WHILE c",
       .ok = true,
       .plain = true,
       .shape = "WHILE"},
      {.kind = "SCOPE",
       .params = "e: Event, f: Event",
       .text = "AFTER e UNTIL f",
       .ok = true,
       .plain = true,
       .shape = "AFTER"},
      {.kind = "SCOPE",
       .params = "c: Condition",
       .text = "during c",
       .ok = true,
       .plain = true,
       .shape = "during"},
      {.kind = "SCOPE",
       .params = "c: Condition",
       .text = "WHILE c:",
       .ok = false,
       .plain = false,
       .shape = ""},
      {.kind = "SCOPE",
       .params = "c: Condition",
       .text = "NEVER c",
       .ok = false,
       .plain = false,
       .shape = ""},
      {.kind = "SCOPE",
       .params = "c: Condition",
       .text = "c",
       .ok = false,
       .plain = false,
       .shape = ""},
      {.kind = "FUNCTION",
       .params = "x: Expression",
       .text = "ABS(x)",
       .ok = true,
       .plain = true,
       .shape = "ABS"},
      {.kind = "FUNCTION",
       .params = "x: Expression",
       .text = "x + 1",
       .ok = true,
       .plain = false,
       .shape = ""},
      {.kind = "FUNCTION",
       .params = "x: Expression",
       .text = "x x",
       .ok = false,
       .plain = false,
       .shape = ""},
      {.kind = "FUNCTION",
       .params = "x: Expression, y: Expression",
       .text = "MIN(x, x)",
       .ok = true,
       .plain = false,
       .shape = ""},
  };
  for (const Red& c : cases) {
    std::string shape = "stale";
    bool plain = true;
    bool ok = readReduction(own, *extKindOf(c.kind), BlockKind::Csc, extParams(c.params),
                            lexed(c.text), shape, plain);
    EXPECT_EQ(ok, c.ok) << c.kind << " " << c.text;
    EXPECT_EQ(plain, c.plain) << c.kind << " " << c.text;
    EXPECT_EQ(shape, c.shape) << c.kind << " " << c.text;
  }
}

// ---------------------------------------------------------------------------------------
// Declaration uses

TEST_F(Properties, DeclarationUses) {
  auto blockWith = [] {
    EnvPtr env = withExtensions();
    addExtensions(*env,
                  {extension("sensor", "DECLARATION", "CSC", "n: Name, t: Type", "sensor n of t"),
                   extension("gauge", "DECLARATION", "CSC", "n: Name, t: Type", "gauge n (t)"),
                   extension("link", "DECLARATION", "CSC", "a: Name, b: Name", "link a to b"),
                   extension("far", "DECLARATION", "ENTITY", "n: Name", "far n"),
                   extension("rel", "RELATION", "CSC", "n: Name", "rel n")});
    return env;
  };
  struct Decl {
    const char* text;
    bool isExt;
    const char* declares;  // empty: no declared name
    std::vector<Want> diags;
  };
  const Decl cases[] = {
      {.text = "sensor probe of Integer", .isExt = true, .declares = "probe", .diags = {}},
      {.text = "sensor G1 of Integer",
       .isExt = true,
       .declares = "G1",
       .diags = {}},  // the declared name is not looked up
      {.text = "sensor probe x of Integer",
       .isExt = true,
       .declares = "",
       .diags = {{"E37", "sensor", Msg::extFormNotRespected, {"sensor", "sensor n of t"}, true}}},
      {.text = "sensor probe of Integer extra",
       .isExt = true,
       .declares = "",
       .diags = {{"E37", "sensor", Msg::extFormNotRespected, {"sensor", "sensor n of t"}, true}}},
      {.text = "gauge probe (Integer) extra",
       .isExt = true,
       .declares = "",
       .diags = {{"E37", "gauge", Msg::extFormNotRespected, {"gauge", "gauge n (t)"}, true}}},
      {.text = "gauge probe (Integer)", .isExt = true, .declares = "probe", .diags = {}},
      {.text = "link a to ghost",
       .isExt = true,
       .declares = "a",
       .diags = {{"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
      {.text = "link a to G1",
       .isExt = true,
       .declares = "a",
       .diags = {{"E24", "G1", Msg::notAValue, {"G1"}}}},
      {.text = "far probe",
       .isExt = true,
       .declares = "probe",
       .diags = {{"E37", "far", Msg::extLevelMisplaced, {"far", "ENTITY", "CSC"}}}},
      {.text = "capped speed upto 1",
       .isExt = true,
       .declares = "",
       .diags = {{"E37", "capped", Msg::extKindMisplaced, {"capped", "PATTERN"}}}},
      {.text = "during whatever",
       .isExt = true,
       .declares = "",
       .diags = {{"E37", "during", Msg::extKindMisplaced, {"during", "SCOPE"}}}},
      {.text = "within(x)",
       .isExt = true,
       .declares = "",
       .diags = {{"E37", "within", Msg::extKindMisplaced, {"within", "FUNCTION"}}}},
      {.text = "rel probe", .isExt = false, .declares = "", .diags = {}},
      {.text = "speed probe", .isExt = false, .declares = "", .diags = {}},
      {.text = "\"sensor\" probe of Integer", .isExt = false, .declares = "", .diags = {}},
      {.text = "", .isExt = false, .declares = "", .diags = {}},
  };
  for (const Decl& c : cases) {
    EnvPtr env = blockWith();
    std::vector<Token> ts = lexed(c.text);
    DeclUse r = declUse(*env, ts);
    EXPECT_EQ(r.isExt, c.isExt) << c.text;
    EXPECT_EQ(r.declares, *c.declares != '\0') << c.text;
    EXPECT_EQ(r.declName.text, c.declares) << c.text;
    EXPECT_EQ(shown(r.diags), shown(c.diags, ts)) << c.text;
  }

  // A declared name of the block comes before an extension of the same name.
  EnvPtr env = blockWith();
  env->symbols["sensor"] = env->symbols.at("speed");
  DeclUse r = declUse(*env, lexed("sensor probe of Integer"));
  EXPECT_FALSE(r.isExt);
  EXPECT_TRUE(r.diags.empty());
}

}  // namespace

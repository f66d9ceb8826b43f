/*
 * Runs the property checker, the reduction reader and the declaration reader on short source texts
 * and compares what they return with expected values. Property and declaration checks start from
 * an environment built from one shared block of declarations, in many cases with extension
 * definitions added; reductions get a bare table of extensions instead. Expected diagnostics name
 * a token by its text, are placed on the same lexed tokens the checker read, and are compared with
 * the real ones as ordered lines of text. Being read successfully and being free of diagnostics
 * are separate results, so a text can be ok and still carry faults. Any change to an environment,
 * such as an extra symbol or a deferral text, has to come before the call that reads it.
 */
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

// Takes no parameters because runCases expects a plain function pointer of this shape and calls it
// once per row.
EnvPtr door() { return fmt_env::buildEnv(kDoor); }

// One text and its expected outcome. Here ok means the text could be read as a property, not that
// it is faultless: "NEVER speed" is ok with an E25, while "ALWAYS" alone is not ok and lists no
// diagnostics.
struct PropCase {
  const char* text;
  bool ok;
  // Order matters, since the lists are compared as vectors. For "speed PRECEDES 3" the fault at
  // speed must come before the one at 3.
  std::vector<Want> diags;
  // Passed on as the last argument of checkProperty. "Open REQUIRES armed" has no diagnostics when
  // this is true and an E27 at REQUIRES when it is false.
  bool inAssume = false;
};

// Checks each row on its own. It takes the function that makes the environment rather than an
// environment, so make is called again for every row and rows do not have to share one.
void runCases(EnvPtr (*make)(), const std::vector<PropCase>& cases) {
  for (const PropCase& c : cases) {
    EnvPtr env = make();
    // Kept in a variable because the tokens are needed twice: once for the check and once to turn
    // each expected token text into a line and column.
    std::vector<Token> ts = lexed(c.text);
    FormulaResult r = checkProperty(*env, ts, c.inAssume);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    // Holds for rows with ok false too: a malformed text fails without a message. A message is
    // expected only where the environment has a deferral text, which is tested separately below.
    EXPECT_EQ(r.failMsg, "") << c.text;
    // Compares code, place, message and the FORM mark in one step. An expected token text that
    // does not occur in the text is placed at "?:?", which no real position can equal, so a
    // misspelled entry fails instead of passing unnoticed.
    EXPECT_EQ(shown(r.diags), shown(c.diags, ts)) << c.text;
  }
}

// Holds no state and no set-up. It exists so that the TEST_F cases share one suite name, and each
// test builds what it needs itself.
class Properties : public ::testing::Test {};

// Separates a broken structure from a wrong operand. "RESOLVES Open 5 s" lacks WITHIN and cannot
// be read at all, whereas "RESOLVES Open WITHIN 5" is read and gets an E25 because 5 is an Integer
// and a Duration is wanted. A wrong name after ACCEPTS is likewise an E24, but a number there is
// malformed.
TEST_F(Properties, BodiesAndTheirOperands) {
  runCases(door,
           {
               {.text = "ALWAYS speed <= 120", .ok = true, .diags = {}},
               {.text = "NEVER armed", .ok = true, .diags = {}},
               {.text = "NEVER speed",
                .ok = true,
                .diags = {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
               {.text = "speed <= 120",
                .ok = false,
                .diags = {}},  // a condition alone is not a property
               {.text = "ALWAYS speed <= 120 FOR AT LEAST 5 s", .ok = false, .diags = {}},
               {.text = "speed <= 120 FOR AT LEAST 5 s", .ok = true, .diags = {}},
               {.text = "speed <= 120 FOR AT LEAST 5",
                .ok = true,
                .diags = {{"E25", "5", Msg::typeMismatch, {"Duration", "Integer"}}}},
               {.text = "speed <= 120 FOR AT 5 s", .ok = false, .diags = {}},
               {.text = "opened PRECEDES closed", .ok = true, .diags = {}},
               {.text = "speed PRECEDES 3",
                .ok = true,
                .diags = {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}},
                          {"E25", "3", Msg::typeMismatch, {"Boolean", "Integer"}}}},
               {.text = "EVENTUALLY armed", .ok = true, .diags = {}},
               {.text = "EVENTUALLY armed WITHIN 3 s", .ok = true, .diags = {}},
               {.text = "EVENTUALLY armed WITHIN 3",
                .ok = true,
                .diags = {{"E25", "3", Msg::typeMismatch, {"Duration", "Integer"}}}},
               {.text = "WHENEVER opened THEN closed", .ok = true, .diags = {}},
               {.text = "WHENEVER opened THEN closed WITHIN 2 s", .ok = true, .diags = {}},
               {.text = "WHENEVER opened THEN closed AT ONCE", .ok = true, .diags = {}},
               {.text = "WHENEVER opened THEN closed WITHIN 2 s AT ONCE",
                .ok = true,
                .diags = {{"E27", "AT", Msg::withinAndAtOnce, {}}}},
               {.text = "WHENEVER opened THEN closed AT LAST", .ok = false, .diags = {}},
               {.text = "WHENEVER opened closed", .ok = false, .diags = {}},
               {.text = "ACCEPTS Open ONLY WHILE armed", .ok = true, .diags = {}},
               {.text = "ACCEPTS Open WHILE armed", .ok = false, .diags = {}},
               {.text = "ACCEPTS speed ONLY WHILE armed",
                .ok = true,
                .diags = {{"E24", "speed", Msg::notACapability, {"speed"}}}},
               {.text = "ACCEPTS Ghost ONLY WHILE armed",
                .ok = true,
                .diags = {{"E24", "Ghost", Msg::nameNotDeclared, {"Ghost"}}}},
               {.text = "ACCEPTS 3 ONLY WHILE armed", .ok = false, .diags = {}},
               {.text = "RESOLVES Open WITHIN 5 s", .ok = true, .diags = {}},
               {.text = "RESOLVES Open 5 s", .ok = false, .diags = {}},
               {.text = "RESOLVES Open WITHIN 5",
                .ok = true,
                .diags = {{"E25", "5", Msg::typeMismatch, {"Duration", "Integer"}}}},
               {.text = "Open ENSURES armed", .ok = true, .diags = {}},
               {.text = "Open REQUIRES armed", .ok = true, .diags = {}, .inAssume = true},
               {.text = "Open REQUIRES armed",
                .ok = true,
                .diags = {{"E27", "REQUIRES", Msg::requiresOutsideAssume, {}}}},
               // The capability's fault first, then the condition's, then the misplaced REQUIRES.
               {.text = "speed REQUIRES ghost",
                .ok = true,
                .diags = {{"E24", "speed", Msg::notACapability, {"speed"}},
                          {"E24", "ghost", Msg::nameNotDeclared, {"ghost"}},
                          {"E27", "REQUIRES", Msg::requiresOutsideAssume, {}}}},
               {.text = "ghost ENSURES armed",
                .ok = true,
                .diags = {{"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
               {.text = "", .ok = false, .diags = {}},
               {.text = "ALWAYS", .ok = false, .diags = {}},
           });
}

// Fixes the order FOR ALL prefixes, then one scope, then the body, with ":" after each prefix and
// scope. A bound variable such as z stays visible through later prefixes and scopes into the body.
// With repeated scopes, every extra one gets its own E27 and names are still looked up: the row
// with three scopes expects the E24 of ghost, but no E25 for the Integer speed under NEVER.
TEST_F(Properties, PrefixesAndScopes) {
  runCases(door,
           {
               {.text = "FOR ALL z IN Zone: ALWAYS ok[z]", .ok = true, .diags = {}},
               {.text = "FOR ALL z IN Zone: FOR ALL y IN Zone: WHILE ok[y]: NEVER ok[z]",
                .ok = true,
                .diags = {}},
               {.text = "WHILE armed: ALWAYS speed < 3", .ok = true, .diags = {}},
               {.text = "WHILE speed: ALWAYS armed",
                .ok = true,
                .diags = {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
               {.text = "WHILE armed ALWAYS speed < 3", .ok = false, .diags = {}},
               {.text = "AFTER opened: ALWAYS armed", .ok = true, .diags = {}},
               {.text = "AFTER opened UNTIL closed: ALWAYS armed", .ok = true, .diags = {}},
               {.text = "AFTER start WITH n > 2: ALWAYS armed", .ok = true, .diags = {}},
               {.text = "BEFORE closed: NEVER alarm", .ok = true, .diags = {}},
               {.text = "BETWEEN opened AND closed: ALWAYS armed", .ok = true, .diags = {}},
               {.text = "BETWEEN opened closed: ALWAYS armed", .ok = false, .diags = {}},
               {.text = "AFTER speed: ALWAYS armed",
                .ok = true,
                .diags = {{"E24", "speed", Msg::notAnEvent, {"speed"}}}},
               // A second scope is reported and still read, so the body is checked too.
               {.text = "WHILE armed: AFTER opened: NEVER alarm",
                .ok = true,
                .diags = {{"E27", "AFTER", Msg::scopeRepeated, {"AFTER"}}}},
               {.text = "WHILE armed: AFTER opened: BEFORE ghost: NEVER speed",
                .ok = true,
                .diags = {{"E27", "AFTER", Msg::scopeRepeated, {"AFTER"}},
                          {"E27", "BEFORE", Msg::scopeRepeated, {"BEFORE"}},
                          {"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
               // Prefixes come before scopes: FOR here starts an expression, and a lone expression
               // is no property.
               {.text = "WHILE armed: FOR ALL z IN Zone: ALWAYS ok[z]", .ok = false, .diags = {}},
               {.text = "WHILE armed:", .ok = false, .diags = {}},
           });
}

// A pattern word met in the middle of an expression does not end the reading. It gets an E27 and
// its operand is still read, so the undeclared ghost keeps its E24 while the type fault of speed
// is left out.
TEST_F(Properties, PatternWordInsideAnExpressionIsReportedAndRead) {
  runCases(
      door,
      {
          {.text = "ALWAYS armed AND NEVER alarm",
           .ok = true,
           .diags = {{"E27", "NEVER", Msg::temporalNested, {"NEVER"}}}},
          {.text = "ALWAYS armed AND EVENTUALLY speed",
           .ok = true,
           .diags = {{"E27", "EVENTUALLY", Msg::temporalNested, {"EVENTUALLY"}}}},  // E27 drops the
                                                                                    // E25 of speed
          {.text = "ALWAYS armed AND EVENTUALLY ghost",
           .ok = true,
           .diags = {{"E27", "EVENTUALLY", Msg::temporalNested, {"EVENTUALLY"}},
                     {"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
      });
}

// A deferral text in the environment changes what an unknown name does. Without it "ACCEPTS Ghost
// ONLY WHILE armed" is ok with an E24 at Ghost; with it the check stops, returns ok false and
// hands the text back in failMsg.
TEST_F(Properties, DeferredNamesEndTheCheckWithTheirText) {
  // The expected failMsg is written out beside the deferral, although the two are equal in all
  // rows, so that the table states the result and not just the input.
  struct Deferred {
    const char* text;
    const char* deferral;
    const char* fail;
  };
  // The unknown name stands in different places on purpose: a capability after ACCEPTS, the state
  // of a transition, an endpoint of a transition and the capability before REQUIRES. The deferral
  // has to work the same way in each of them.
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
    // Must be set before checkProperty runs, since the deferral is read from the environment
    // during the check. The environment is made anew for the row, so no other row's text can be
    // left in it.
    env->deferral = c.deferral;
    FormulaResult r = checkProperty(*env, lexed(c.text), false);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.failMsg, c.fail) << c.text;
    // An unknown name that is deferred must not also appear as an E24, or the same name would be
    // reported in two ways.
    EXPECT_TRUE(r.diags.empty()) << c.text;
  }
}

// ---------------------------------------------------------------------------------------
// Transitions

TEST_F(Properties, Transitions) {
  // A transition list is a state, ":", then "from -> to ON event" items separated by commas, each
  // with an optional WITH on the event's parameters and an optional WHEN guard. Endpoints are
  // names: "idle -> speed" is read and gets an E25 because speed is an Integer, but "idle -> 3"
  // cannot be read. A trailing comma calls for another item, so it makes the whole text malformed.
  // In WITH, n is the parameter declared by start(n: Integer).
  runCases(
      door,
      {
          {.text = "TRANSITION mode: idle -> busy ON start, busy -> idle ON stop WHEN armed",
           .ok = true,
           .diags = {}},
          {.text = "TRANSITION mode: idle -> parked ON start",
           .ok = true,
           .diags = {{"E24", "parked", Msg::nameNotDeclared, {"parked"}}}},
          {.text = "TRANSITION mode: idle -> high ON start",
           .ok = true,
           .diags = {{"E25", "high", Msg::typeMismatch, {"Mode", "Level"}}}},
          {.text = "TRANSITION mode: low -> high ON start",
           .ok = true,
           .diags = {{"E25", "low", Msg::typeMismatch, {"Mode", "Level"}},
                     {"E25", "high", Msg::typeMismatch, {"Mode", "Level"}}}},
          {.text = "TRANSITION mode: idle -> Open ON start",
           .ok = true,
           .diags = {{"E24", "Open", Msg::notAValue, {"Open"}}}},
          {.text = "TRANSITION mode: idle -> speed ON start",
           .ok = true,
           .diags = {{"E25", "speed", Msg::typeMismatch, {"Mode", "Integer"}}}},
          {.text = "TRANSITION mode: idle -> held ON start",
           .ok = true,
           .diags = {}},  // a state of no known type
          // The endpoints of a state that is not a list of values are not checked; triggers and
          // guards are.
          {.text = "TRANSITION count: idle -> nowhere ON ghost",
           .ok = true,
           .diags = {{"E25", "count", Msg::typeMismatchList, {"Integer"}},
                     {"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
          {.text = "TRANSITION opened: idle -> nowhere ON start WHEN speed",
           .ok = true,
           .diags = {{"E24", "opened", Msg::notAState, {"opened"}},
                     {"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          {.text = "TRANSITION ghost: idle -> nowhere ON start",
           .ok = true,
           .diags = {{"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
          {.text = "TRANSITION mode: idle -> busy ON start WITH n > 1", .ok = true, .diags = {}},
          {.text = "TRANSITION mode: idle -> busy ON start WITH n",
           .ok = true,
           .diags = {{"E25", "n", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          {.text = "TRANSITION mode: idle -> busy ON speed",
           .ok = true,
           .diags = {{"E24", "speed", Msg::notAnEvent, {"speed"}}}},
          {.text = "TRANSITION mode: idle busy ON start", .ok = false, .diags = {}},
          {.text = "TRANSITION mode idle -> busy ON start", .ok = false, .diags = {}},
          {.text = "TRANSITION mode: idle -> busy ON start,", .ok = false, .diags = {}},
          {.text = "TRANSITION mode: idle -> busy start", .ok = false, .diags = {}},
          {.text = "TRANSITION mode: idle -> 3 ON start", .ok = false, .diags = {}},
          {.text = "TRANSITION 3: idle -> busy ON start", .ok = false, .diags = {}},
      });
}

// Covers two cases where the declared type or the kind of block changes how endpoints are judged.
TEST_F(Properties, TransitionStateTypesThroughOptionalAndInAnEntity) {
  EnvPtr env = door();
  // The state maybe is declared as Optional Mode, and its endpoints are judged against the Mode
  // inside: idle passes, and high is reported as a Level where "Mode" is wanted, not "Optional
  // Mode".
  std::vector<Token> ts = lexed("TRANSITION maybe: idle -> high ON start");
  FormulaResult r = checkProperty(*env, ts, false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(
      shown(r.diags),
      shown({{.code = "E25", .at = "high", .id = Msg::typeMismatch, .args = {"Mode", "Level"}}},
            ts));

  // In an entity a name it does not declare may be a component's: not reported.
  EnvPtr entity = fmt_env::buildEnv(std::string(kDoor) + "ENTITY Door\n");
  // The same text gives an E24 at parked in the Transitions cases. The only difference here is the
  // ENTITY line added to the declarations.
  r = checkProperty(*entity, lexed("TRANSITION mode: idle -> parked ON start"), false);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.diags.empty());
}

// ---------------------------------------------------------------------------------------
// Extension uses

void addExtensions(Env& env, std::vector<ExtensionDef> defs) {
  // Iterates by non-const reference because the vector was taken by value and its definitions are
  // moved out of it.
  for (ExtensionDef& d : defs) {
    // The key is a copy taken before the definition is moved, so the table key and the name inside
    // the stored definition each own their text. Adding a name that is already in the table
    // replaces the earlier definition.
    std::string name = d.name;
    env.extensions[name] = std::move(d);
  }
}

// The door environment plus one or more extensions of the kinds PATTERN, SCOPE, FUNCTION and
// DECLARATION. Tests refer to these definitions by name and quote their forms in expected
// messages, so changing a form here means changing those rows too.
EnvPtr withExtensions() {
  EnvPtr env = door();
  // Some definitions differ in one respect on purpose. The form of cappedE is that of capped, but
  // its level is ENTITY, which is wrong in this CSC block. The definitions of during and within
  // pass false for reduced, which later shows up as unreduced. Only within and twice have a result
  // type, which lets them stand as operands. In "lag 5 s s" the first s belongs to the duration
  // and the last one is the parameter, so "lag 5 s speed" matches with speed as the argument.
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

// Matching cuts the text at the fixed words of the form and checks each piece against its
// parameter. An empty or unreadable piece is an E37 at the extension's name with the form quoted,
// as in "capped upto 120"; a readable piece of the wrong type is an ordinary diagnostic at the
// argument, as in "capped speed upto true". Level and form are judged separately, so "cappedE
// speed 120" gets both faults, level first. A Name slot holds a single name, which is why "named
// speed armed of Integer" does not match.
TEST_F(Properties, ExtensionUsesMatchTheirForm) {
  runCases(
      withExtensions,
      {
          {.text = "capped speed + 1 upto 120", .ok = true, .diags = {}},
          {.text = "capped speed upto 1.5",
           .ok = true,
           .diags = {}},  // a Real where an Integer is declared
          {.text = "capped speed upto true",
           .ok = true,
           .diags = {{"E25", "true", Msg::typeMismatch, {"Integer", "Boolean"}}}},
          {.text = "capped speed 120",
           .ok = true,
           .diags =
               {{"E37", "capped", Msg::extFormNotRespected, {"capped", "capped x upto n"}, true}}},
          {.text = "capped upto 120",
           .ok = true,
           .diags =
               {{"E37", "capped", Msg::extFormNotRespected, {"capped", "capped x upto n"}, true}}},
          {.text = "cappedE speed upto 120",
           .ok = true,
           .diags = {{"E37", "cappedE", Msg::extLevelMisplaced, {"cappedE", "ENTITY", "CSC"}}}},
          {.text = "cappedE speed 120",
           .ok = true,
           .diags = {{"E37", "cappedE", Msg::extLevelMisplaced, {"cappedE", "ENTITY", "CSC"}},
                     {"E37",
                      "cappedE",
                      Msg::extFormNotRespected,
                      {"cappedE", "cappedE x upto n"},
                      true}}},
          // A bracketed argument may hold the stop word.
          {.text = "F (IF armed THEN true ELSE false) THEN armed", .ok = true, .diags = {}},
          {.text = "F THEN armed",
           .ok = true,
           .diags = {{"E37", "F", Msg::extFormNotRespected, {"F", "F a THEN b"}, true}}},
          {.text = "F speed THEN armed",
           .ok = true,
           .diags = {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          {.text = "F armed speed THEN armed",
           .ok = true,
           .diags = {{"E37", "F", Msg::extFormNotRespected, {"F", "F a THEN b"}, true}}},
          {.text = "F armed THEN ghost",
           .ok = true,
           .diags = {{"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
          {.text = "named speed of Integer", .ok = true, .diags = {}},
          {.text = "named G1 of Integer",
           .ok = true,
           .diags = {{"E24", "G1", Msg::notAValue, {"G1"}}}},
          {.text = "named Zone of Integer [0 .. 9]",
           .ok = true,
           .diags = {{"E24", "Zone", Msg::notAValue, {"Zone"}}}},
          {.text = "named ghost of Integer",
           .ok = true,
           .diags = {{"E24", "ghost", Msg::nameNotDeclared, {"ghost"}}}},
          {.text = "named speed armed of Integer",
           .ok = true,
           .diags = {{"E37", "named", Msg::extFormNotRespected, {"named", "named t of ty"}, true}}},
          {.text = "named speed of Sequence Integer",
           .ok = true,
           .diags = {{"E37", "named", Msg::extFormNotRespected, {"named", "named t of ty"}, true}}},
          {.text = "hold ALWAYS armed", .ok = true, .diags = {}},
          {.text = "hold NEVER speed",
           .ok = true,
           .diags = {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          // A last slot ends at ":", so a Property argument there holds no scope.
          {.text = "hold WHILE armed: NEVER speed",
           .ok = true,
           .diags = {{"E37", "hold", Msg::extFormNotRespected, {"hold", "hold p"}, true}}},
          {.text = "hold armed",
           .ok = true,
           .diags = {{"E37", "hold", Msg::extFormNotRespected, {"hold", "hold p"}, true}}},
          {.text = "lag 5 s speed", .ok = true, .diags = {}},
          {.text = "lag 5 speed",
           .ok = true,
           .diags = {{"E37", "lag", Msg::extFormNotRespected, {"lag", "lag 5 s s"}, true}}},
          {.text = "moded idle", .ok = true, .diags = {}},
          {.text = "moded high",
           .ok = true,
           .diags = {{"E25", "high", Msg::typeMismatch, {"Mode", "Level"}}}},
          {.text = "moded 3",
           .ok = true,
           .diags = {{"E25", "3", Msg::typeMismatch, {"Mode", "Integer"}}}},
          {.text = "during armed: NEVER alarm", .ok = true, .diags = {}},
          {.text = "during speed: NEVER alarm",
           .ok = true,
           .diags = {{"E25", "speed", Msg::typeMismatch, {"Boolean", "Integer"}}}},
          {.text = "during armed: during armed: NEVER alarm",
           .ok = true,
           .diags = {{"E27", "during", Msg::scopeRepeated, {"during"}, false, 2}}},
          {.text = "WHILE armed: during armed: NEVER alarm",
           .ok = true,
           .diags = {{"E27", "during", Msg::scopeRepeated, {"during"}}}},
          // A broken SCOPE use leaves no ":" for the scope: the check aborts.
          {.text = "during armed NEVER alarm", .ok = false, .diags = {}},
          {.text = "ALWAYS within(opened, 2 s)", .ok = true, .diags = {}},
          {.text = "ALWAYS within(opened, 2)",
           .ok = true,
           .diags = {{"E25", "2", Msg::typeMismatch, {"Duration", "Integer"}}}},
          {.text = "ALWAYS within(opened 2 s)",
           .ok = true,
           .diags =
               {{"E37", "within", Msg::extFormNotRespected, {"within", "within(e, d)"}, true}}},
          {.text = "ALWAYS twice(twice(speed)) > 2", .ok = true, .diags = {}},
          {.text = "ALWAYS speed > within(opened, 2 s)",
           .ok = true,
           .diags = {{"E25", "within", Msg::typeMismatch, {"a number", "Boolean"}}}},
          // Other kinds where an expression is read.
          {.text = "ALWAYS armed OR capped(speed)",
           .ok = true,
           .diags = {{"E37", "capped", Msg::extKindMisplaced, {"capped", "PATTERN"}}}},
          {.text = "ALWAYS decl x", .ok = false, .diags = {}},
      });
}

// A name declared in the block or bound by FOR ALL takes precedence over an extension with the
// same name. Empty extUsed lists prove this directly, since a clean diagnostic list alone could
// also come from a use that matched.
TEST_F(Properties, DeclaredNamesAndBoundVariablesHideExtensions) {
  EnvPtr env = withExtensions();
  // Copies the entry of armed, so during now reads as a Boolean state and is a valid left operand
  // of PRECEDES.
  env->symbols["during"] = env->symbols.at("armed");
  // A declared name is no scope extension: the scopes end and the body starts with it.
  FormulaResult r = checkProperty(*env, lexed("during PRECEDES armed"), false);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.diags.empty());
  EXPECT_TRUE(r.extUsed.empty());

  // Made again so that the extra symbol for during does not reach the second case.
  env = withExtensions();
  // Here hold is a variable over Zone, so "hold = north" is a Boolean operand of PRECEDES. Outside
  // such a binding the word would start a use of the PATTERN extension hold.
  r = checkProperty(*env, lexed("FOR ALL hold IN Zone: hold = north PRECEDES armed"), false);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.diags.empty());
  EXPECT_TRUE(r.extUsed.empty());
}

// Checks what the result records about extensions, apart from diagnostics: which were used, and
// whether any of them has no reduction.
TEST_F(Properties, ExtensionsUsedAreReportedForTheGrade) {
  struct Used {
    const char* text;
    // Compared as a vector, so order and repeats count. "F within(...) THEN within(...)" must give
    // F, within, within: the outer use first, then those in its arguments from left to right.
    std::vector<std::string> extUsed;
    bool unreduced;
  };
  // The value of unreduced follows from the definitions in withExtensions. In "hold capped
  // within(opened, 1 s) upto 1", hold and capped are reduced but within is not, and one such use
  // anywhere is enough. In the last row the first argument of F does not match, so the within
  // inside it is not recorded and unreduced stays false.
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
    // Stops the whole test at the first text that cannot be read, because the recorded uses are
    // compared only for texts that could be. The diagnostics are not looked at here, and the last
    // row does have a FORM mismatch.
    ASSERT_TRUE(r.ok) << c.text;
    EXPECT_EQ(r.extUsed, c.extUsed) << c.text;
    // The expectation is derived from the list, so usesExt has to agree with extUsed: true exactly
    // when at least one use is recorded.
    EXPECT_EQ(r.usesExt, !c.extUsed.empty()) << c.text;
    EXPECT_EQ(r.unreduced, c.unreduced) << c.text;
  }
}

// An argument is read by a parser of its own, yet it must see the variables bound outside it and
// add the names it uses to the record of the whole formula.
TEST_F(Properties, ArgumentsShareNamesAndScopesWithTheFormula) {
  EnvPtr env = fmt_env::buildEnv(std::string(kDoor) + "DEFINE fast := speed > 100\n");
  // Adds F alone instead of using withExtensions, because this environment needs the extra DEFINE
  // line in its source text.
  addExtensions(*env,
                {extension("F", "PATTERN", "CSC", "a: Condition, b: Condition", "F a THEN b")});
  // The first argument of F is "ok[z] AND fast", the tokens up to THEN, and z is bound only by the
  // FOR ALL in front of F.
  FormulaResult r =
      checkProperty(*env, lexed("FOR ALL z IN Zone: F ok[z] AND fast THEN armed"), false);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.diags.empty());  // z is bound inside the argument
  // The names ok and fast come from inside an argument, so they appear only if its record is
  // joined to the caller's. The bound z is not listed, nor is speed, which is used only in the
  // definition of fast. The order is not the order of reading: armed stands last in the text and
  // first here.
  EXPECT_EQ(fmt_env::recorded(r), "names[armed,fast,ok] defines[fast]");
}

// Combines an unknown name in a Name slot with a deferral text. Unlike the deferred names outside
// extensions, it does not end the check with ok false: the use counts as not matching its form.
// Without the deferral the same text gives an E24 at ghost instead.
TEST_F(Properties, NameArgumentThatMustWaitIsAMismatch) {
  EnvPtr env = withExtensions();
  env->deferral = "missing";
  std::vector<Token> ts = lexed("named ghost of Integer");
  FormulaResult r = checkProperty(*env, ts, false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(shown(r.diags), shown({{.code = "E37",
                                    .at = "named",
                                    .id = Msg::extFormNotRespected,
                                    .args = {"named", "named t of ty"},
                                    .form = true}},
                                  ts));
}

// Too much nesting must fail the whole check. It may not be taken for an argument that does not
// match, which would return ok with an E37, as "hold armed" does.
TEST_F(Properties, NestingBeyondTheBoundIsMalformedNotAMismatch) {
  struct Deep {
    // Repeated end to end, so a unit has to finish with a space or a bracket. Without the space
    // after hold, the repeats would run together into one long word.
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
    // Each repeat adds a level of nesting, giving "hold hold ... hold ALWAYS armed" in the first
    // case. The count has to stay above the reader's bound, so raising that bound past 2000 means
    // raising this number as well.
    for (int i = 0; i < 2000; ++i) text += c.unit;
    text += c.tail;
    EnvPtr env = withExtensions();
    FormulaResult r = checkProperty(*env, lexed(text), false);
    EXPECT_FALSE(r.ok) << c.unit;
    // An empty message shows that the failure is the malformed kind and not a deferred name.
    EXPECT_EQ(r.failMsg, "") << c.unit;
  }
}

// ---------------------------------------------------------------------------------------
// Reductions

TEST_F(Properties, Reductions) {
  // The extensions that a reduction's own text may use. All rows share this table, and no other
  // declarations are given, so names such as speed and Open are not looked up here.
  ExtensionTable own;
  own["during"] = extension("during", "SCOPE", "CSC", "c: Condition", "during c");
  // Has the level ENTITY while every reduction below is read for a CSC, so the row "far c: p" must
  // fail.
  own["far"] = extension("far", "SCOPE", "ENTITY", "c: Condition", "far c");
  own["capped"] =
      extension("capped", "PATTERN", "CSC", "x: Expression, n: Integer", "capped x upto n");
  own["named"] = extension("named", "PATTERN", "CSC", "t: Name, ty: Type", "named t of ty");
  // One reduction text with the kind and parameters of the extension it belongs to. The text is
  // plain when it is a single form whose arguments are just the parameters, none repeated or
  // replaced: "WHILE c: p" is plain with the shape WHILE, but "WHILE armed: p" and "MIN(x, x)" are
  // not. A shape is expected only in plain rows, and plain only in rows that are ok.
  struct Red {
    const char* kind;
    const char* params;
    const char* text;
    bool ok;
    bool plain;
    const char* shape;
  };
  // The kind decides how the text is read: PATTERN as a property, SCOPE as a scope without its
  // ":", FUNCTION as an expression. So "WHILE c" is accepted for a SCOPE, while "WHILE c:" and
  // "NEVER c" are not. Faults count more strictly than in checkProperty, where a nested NEVER is
  // ok with an E27: here "ALWAYS a AND NEVER a" is simply not ok.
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
    // Both outputs start with values that the failing rows do not expect. A reader that returned
    // early without writing them would leave "stale" and true behind, and the comparisons below
    // would show it.
    std::string shape = "stale";
    bool plain = true;
    // The optional from extKindOf is dereferenced without a check, so each kind in the table must
    // be a word it knows. The level is fixed to CSC for all rows.
    bool ok = readReduction(own, *extKindOf(c.kind), BlockKind::Csc, extParams(c.params),
                            lexed(c.text), shape, plain);
    EXPECT_EQ(ok, c.ok) << c.kind << " " << c.text;
    // Compared even when the text could not be read, because a failed reading must also leave
    // plain false and shape empty.
    EXPECT_EQ(plain, c.plain) << c.kind << " " << c.text;
    EXPECT_EQ(shape, c.shape) << c.kind << " " << c.text;
  }
}

// ---------------------------------------------------------------------------------------
// Declaration uses

TEST_F(Properties, DeclarationUses) {
  // Builds on withExtensions, so the PATTERN, SCOPE and FUNCTION definitions are present as well
  // and can be used where a declaration is expected.
  auto blockWith = [] {
    EnvPtr env = withExtensions();
    // Forms that end in different ways: sensor ends in an open type slot and gauge in a fixed
    // bracket, so left-over text after a use is tried against both. The form of link has two Name
    // parameters, which shows that the first is the declared name and the second is looked up.
    addExtensions(*env,
                  {extension("sensor", "DECLARATION", "CSC", "n: Name, t: Type", "sensor n of t"),
                   extension("gauge", "DECLARATION", "CSC", "n: Name, t: Type", "gauge n (t)"),
                   extension("link", "DECLARATION", "CSC", "a: Name, b: Name", "link a to b"),
                   extension("far", "DECLARATION", "ENTITY", "n: Name", "far n"),
                   extension("rel", "RELATION", "CSC", "n: Name", "rel n")});
    return env;
  };
  // One declaration line and its expected reading. isExt says that the line was taken as a use of
  // an extension, and it stays true when that use is faulty.
  struct Decl {
    const char* text;
    bool isExt;
    const char* declares;  // empty: no declared name
    std::vector<Want> diags;
  };
  // A declared name survives some faults and not others. A wrong level, as in "far probe", or an
  // unknown second name, as in "link a to ghost", still leaves a name declared; a form that does
  // not match or an extension of another kind leaves none. The RELATION extension rel is not
  // treated as an extension use here at all, and neither is the quoted "sensor", since a string is
  // not the extension's name.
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
    // The expected flag comes from the string itself: an empty entry in the table means that no
    // name is declared.
    EXPECT_EQ(r.declares, *c.declares != '\0') << c.text;
    // Also compared in rows without a declared name, where the text of declName has to be empty.
    EXPECT_EQ(r.declName.text, c.declares) << c.text;
    EXPECT_EQ(shown(r.diags), shown(c.diags, ts)) << c.text;
  }

  // A declared name of the block comes before an extension of the same name.
  EnvPtr env = blockWith();
  // Gives sensor the entry of the state speed. The text below is that of the first row, so the
  // declared name is the only reason for the different result.
  env->symbols["sensor"] = env->symbols.at("speed");
  DeclUse r = declUse(*env, lexed("sensor probe of Integer"));
  EXPECT_FALSE(r.isExt);
  // The line is left alone entirely: it is neither read as a use nor reported as a misuse.
  EXPECT_TRUE(r.diags.empty());
}

}  // namespace

// Names read as values, DEFINE types and calls, connector-qualified names, and the
// aborts of names whose check must wait.
#include <gtest/gtest.h>

#include "formula_test_env.h"

using namespace fmt_env;

namespace {

// Shows what a lone name yields for each kind of declaration, and which sets record it. A DEFINE
// goes into names and defines, and alarm into names and events, while tick, also an event, is in
// names alone. Names that are no value give an E24 and the type "?". A declared one such as near
// is still recorded, but the undeclared nothing is not.
TEST(FormulaNames, ValuesBySymbolKind) {
  // Other kinds without a value get the short "is not a value"; a capability gets advice on where
  // it may be named instead. Both runs below share this text.
  const char* capability =
      "Open is a CAPABILITY: it is named with a phase (requested(X), …) or in ACCEPTS, "
      "REQUIRES, ENSURES, RESOLVES";
  // This run asks for the type of a name without demanding a condition, so the Integer speed has
  // no fault. The second run passes true as the last argument, and there the same formula expects
  // an E25 at column 0. In the FOR ALL case the recorded names hold north but not speed, because
  // speed is looked up as the bound name and the declared symbol is not touched.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "speed", .ok = true, .diags = {}, .type = "Integer", .names = "names[speed]"},
          {.formula = "tick", .ok = true, .diags = {}, .type = "an event", .names = "names[tick]"},
          {.formula = "alarm",
           .ok = true,
           .diags = {},
           .type = "an event",
           .names = "names[alarm] events[alarm]"},
          {.formula = "north", .ok = true, .diags = {}, .type = "Zone", .names = "names[north]"},
          {.formula = "big",
           .ok = true,
           .diags = {},
           .type = "Boolean",
           .names = "names[big] defines[big]"},
          {.formula = "later",
           .ok = true,
           .diags = {},
           .type = "?",
           .names = "names[later] defines[later]"},
          {.formula = "made", .ok = true, .diags = {}, .type = "?"},
          {.formula = "Open", .ok = true, .diags = {at("E24", 0, capability)}, .type = "?"},
          {.formula = "near",
           .ok = true,
           .diags = {at("E24", 0, "near is not a value")},
           .type = "?",
           .names = "names[near]"},
          {.formula = "G1", .ok = true, .diags = {at("E24", 0, "G1 is not a value")}},
          {.formula = "s1", .ok = true, .diags = {at("E24", 0, "s1 is not a value")}},
          {.formula = "p1", .ok = true, .diags = {at("E24", 0, "p1 is not a value")}},
          {.formula = "Zone", .ok = true, .diags = {at("E24", 0, "Zone is not a value")}},
          {.formula = "nothing",
           .ok = true,
           .diags = {at("E24", 0, "name not declared: nothing")},
           .type = "?",
           .names = ""},
          // A bound name hides the declared one inside the quantified body.
          {.formula = "FOR ALL speed IN Zone: speed = north",
           .ok = true,
           .diags = {at("E01", 8, "name already used at line 7: speed")},
           .type = "Boolean",
           .names = "names[north]"},
      });
  // Where a condition is needed an event is one; a capability is reported once.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "tick", .ok = true, .diags = {}},
          {.formula = "Open", .ok = true, .diags = {at("E24", 0, capability)}},
          {.formula = "speed", .ok = true, .diags = {at("E25", 0, mismatch("Boolean", "Integer"))}},
      },
      true);
}

// Typing a DEFINE types the DEFINEs its body reads, and their types are cached too: asking for c
// also stores d as Duration. A body that comes back to itself has to end. With a := b + 1 and b :=
// a * 2, the inner read of a while a is still being typed gives "?", so both become "?".
// Unreadable bodies are cached as "?" as well, but an UNDECIDED one leaves no entry.
TEST(FormulaNames, DefineTypesAreCachedAndGuarded) {
  struct Case {
    const char* env;
    const char* formula;
    const char* type;
    std::vector<std::string> cached;  // name=type of every cached DEFINE, sorted
  };
  const Case cases[] = {
      {.env = "STATE level: Integer\nDEFINE big := level > 10\n",
       .formula = "big",
       .type = "Boolean",
       .cached = {"big=Boolean"}},
      {.env = "DEFINE a := b + 1\nDEFINE b := a * 2\n",
       .formula = "a",
       .type = "?",
       .cached = {"a=?", "b=?"}},
      {.env = "DEFINE a := a\n", .formula = "a AND a", .type = "Boolean", .cached = {"a=?"}},
      {.env = "DEFINE later := UNDECIDED\n", .formula = "later", .type = "?", .cached = {}},
      {.env = "DEFINE bad := 1 +\n", .formula = "bad", .type = "?", .cached = {"bad=?"}},
      {.env = "DEFINE two := 1 2\n", .formula = "two", .type = "?", .cached = {"two=?"}},
      {.env = "DEFINE f(n: Integer) := f(n: n - 1) + 1\n",
       .formula = "f(n: 3)",
       .type = "?",
       .cached = {"f=?"}},
      {.env = "DEFINE g(n: Integer) := n * 2.5\n",
       .formula = "g(n: 1)",
       .type = "Real",
       .cached = {"g=Real"}},
      {.env = "DEFINE c := d\nDEFINE d := 3 s\n",
       .formula = "c",
       .type = "Duration",
       .cached = {"c=Duration", "d=Duration"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    auto env = buildEnv(c.env);
    // Has to come before the cache is read, because typing the formula is what fills it. a AND a
    // is Boolean although a itself is "?", since the operator fixes the result.
    EXPECT_EQ(typeOf(*env, c.formula), c.type);
    std::set<std::string> cached;
    for (const auto& [name, ty] : env->defineTypes) cached.insert(name + "=" + tyText(*env, ty));
    // Compared as sets, so the order in which the DEFINEs were typed does not matter.
    EXPECT_EQ(cached, std::set<std::string>(c.cached.begin(), c.cached.end()));
    // A name marked while its body is being typed must be unmarked on each way out, including a
    // cycle and a body that cannot be read, such as 1 +.
    EXPECT_TRUE(env->defineBusy.empty());
  }
  // The body's faults belong to the DEFINE's own line, not to the formula that reads it.
  runExprCases("DEFINE bad := u + 1 > true\n", {{.formula = "bad",
                                                 .ok = true,
                                                 .diags = {},
                                                 .type = "Boolean",
                                                 .names = "names[bad] defines[bad]"}});
}

// Arguments are matched by name, so their order is free. A duplicate or unknown argument is
// reported at its name, a missing one at the start of the call. The missing report is left out
// when an unknown argument was given: span(b: 1, c: 2) complains about c alone, while span(a: 1,
// a: 2) reports both the duplicate and the missing b.
TEST(FormulaNames, DefineCalls) {
  // p is declared after the DEFINE whose body reads it, so these cases also rely on names being
  // found whatever the order of declaration. The body of that DEFINE is a record, which lets a
  // call be followed by a field.
  const char* env =
      "EVENT tick\nSTATE level: Integer\nTYPE Point := Record {x: Integer}\n"
      "DEFINE near(d: Duration) := d < 5 s\n"
      "DEFINE when(b: Boolean) := b\n"
      "DEFINE span(a: Integer, b: Integer) := a + b\n"
      "DEFINE at(k: Integer) := (IF k > 0 THEN p ELSE p)\n"
      "STATE p: Point\nDEFINE plain := level > 1\n";
  runExprCases(env,
               {
                   {.formula = "near(d: 3 s)",
                    .ok = true,
                    .diags = {},
                    .type = "Boolean",
                    .names = "names[near] defines[near]"},
                   {.formula = "near(d: 3)",
                    .ok = true,
                    .diags = {at("E25", 8, mismatch("Duration", "Integer"))}},
                   {.formula = "near(x: 3 s)",
                    .ok = true,
                    .diags = {at("E24", 5, "name not declared as a parameter of near: x")}},
                   {.formula = "near(d: 1 s, d: 2 s)",
                    .ok = true,
                    .diags = {at("E01", 13, "name already used at line 1: d")}},
                   {.formula = "near(d: 1 s,\nd: 2)",
                    .ok = true,
                    .diags = {at("E01", 0, "name already used at line 1: d", 2),
                              at("E25", 3, mismatch("Duration", "Integer"), 2)}},
                   {.formula = "when(b: tick)", .ok = true, .diags = {}, .type = "Boolean"},
                   {.formula = "when(b: level)",
                    .ok = true,
                    .diags = {at("E25", 8, mismatch("Boolean", "Integer"))}},
                   {.formula = "span(a: 1.5, b: 2)", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "span(b: 1, a: 2)", .ok = true, .diags = {}},
                   {.formula = "span(a: 1)",
                    .ok = true,
                    .diags = {at("E24", 0, "the argument b is missing in the call to span")}},
                   {.formula = "span(b: 1, c: 2)",
                    .ok = true,
                    .diags = {at("E24", 11, "name not declared as a parameter of span: c")}},
                   {.formula = "span(a: 1, a: 2)",
                    .ok = true,
                    .diags = {at("E01", 11, "name already used at line 1: a"),
                              at("E24", 0, "the argument b is missing in the call to span")}},
                   {.formula = "at(k: 1).x + 1", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "level(a: 1)",
                    .ok = true,
                    .diags = {at("E24", 0, "level is not a DEFINE with parameters")},
                    .type = "?",
                    .names = "names[level]"},
                   {.formula = "plain(a: 1)",
                    .ok = true,
                    .diags = {at("E24", 0, "plain is not a DEFINE with parameters")},
                    .type = "Boolean",
                    .names = "names[plain]"},
                   {.formula = "nothing(a: u)",
                    .ok = true,
                    .diags = {at("E24", 0, "name not declared: nothing"),
                              at("E24", 11, "name not declared: u")}},
                   // Without "name:" after "(" there is no call.
                   {.formula = "level(1)", .ok = false, .diags = {}, .type = "Integer +"},
                   {.formula = "near(d 3 s)", .ok = false, .diags = {}},
                   {.formula = "near(d: 3 s", .ok = false, .diags = {}},
                   {.formula = "near(d: 3 s,)", .ok = false, .diags = {}},
                   {.formula = "near(IN: 3 s)", .ok = false, .diags = {}},
               });
}

// In an entity a dotted name on one line is taken as connector and name. A valid one is stored
// among the connector uses and not among the names, and its type is unknown, so out.level > 3 has
// no type fault. The kind in the record stays empty unless the context fixes it, as PREV does with
// STATE.
TEST(FormulaNames, ConnectorNamesInAnEntity) {
  const char* env =
      "ENTITY Door\nCONNECTOR out\nSTATE own: Integer\nTYPE Point := Record {x: Integer}\n"
      "STATE p: Point\n";
  // The text holds the full dotted name, the entity and the connector, so renaming any of them in
  // the environment or the formula means changing it here too.
  const char* notConnector =
      "in2.level: Door neither provides nor uses connector in2; an entity guarantee can cite "
      "only the connectors of Door";
  // An undeclared plain name passes quietly as a comparison operand (lamp > 3, lamp = true) but
  // gives an E24 when it stands alone as a condition beside AND. The connector reading beats a
  // declared state, so p.x is an E20 even though p is a record with a field x. A name bound by FOR
  // ALL beats the connector: out.x then looks for a field of Boolean and faults at column 28.
  runExprCases(
      env,
      {
          {.formula = "out.level > 3",
           .ok = true,
           .diags = {},
           .type = "Boolean",
           .names = "connectors[out.level:]"},
          {.formula = "in2.level > 3", .ok = true, .diags = {at("E20", 0, notConnector)}},
          {.formula = "PREV(out.level) > 1",
           .ok = true,
           .diags = {},
           .type = nullptr,
           .names = "connectors[out.level:STATE]"},
          {.formula = "PREV(out.)", .ok = false, .diags = {}},
          {.formula = "lamp > 3", .ok = true, .diags = {}},
          {.formula = "lamp = true", .ok = true, .diags = {}},
          {.formula = "lamp AND own > 1",
           .ok = true,
           .diags = {at(
               "E24", 0,
               "in an entity the names of the CSCs are written with the connector in front: "
               "lamp")}},
          {.formula = "own + 1 > 2",
           .ok = true,
           .diags = {},
           .type = nullptr,
           .names = "names[own]"},
          // Split over two lines at the ".", c.x is not a connector name.
          {.formula = "out\n.level > 3", .ok = false, .diags = {}},
          // A declared name followed by "." on its line is read as a connector too.
          {.formula = "p.x > 1",
           .ok = true,
           .diags = {at(
               "E20", 0,
               "p.x: Door neither provides nor uses connector p; an entity guarantee can cite only "
               "the connectors of Door")}},
          {.formula = "FOR ALL out IN Boolean: out.x",
           .ok = true,
           .diags = {at("E24", 28, "name not declared as a field of Boolean: x")}},
      });
}

// While something the formula needs has not been settled, an undeclared name is no proof of a
// mistake. The check therefore ends with ok false, no diagnostics and the reason in failMsg, which
// tells it apart from an unreadable formula in the frame tests, whose failMsg is empty.
TEST(FormulaNames, NamesThatMustWait) {
  // The deferral matters just when an undeclared name is met: s > 1 is checked as usual. An
  // operand, the argument of PREV and the name of a call lead to the same abort.
  runExprCases("DEFERRAL profile P VERSION 1 not found\nSTATE s: Integer\n",
               {
                   {.formula = "s > 1", .ok = true, .diags = {}},
                   {.formula = "s > nothing",
                    .ok = false,
                    .diags = {},
                    .type = nullptr,
                    .names = nullptr,
                    .failMsg = "profile P VERSION 1 not found"},
                   {.formula = "PREV(nothing)",
                    .ok = false,
                    .diags = {},
                    .type = nullptr,
                    .names = nullptr,
                    .failMsg = "profile P VERSION 1 not found"},
                   {.formula = "nothing(a: 1)",
                    .ok = false,
                    .diags = {},
                    .type = nullptr,
                    .names = nullptr,
                    .failMsg = "profile P VERSION 1 not found"},
               });
  // Both reasons are present here. ext has its own and reports that one; other has none and falls
  // back to the general deferral.
  runExprCases("DEFERRAL profile P VERSION 1 not found\nDEFERRED ext extension has errors\n",
               {
                   {.formula = "ext + 1",
                    .ok = false,
                    .diags = {},
                    .type = nullptr,
                    .names = nullptr,
                    .failMsg = "extension has errors"},
                   {.formula = "other + 1",
                    .ok = false,
                    .diags = {},
                    .type = nullptr,
                    .names = nullptr,
                    .failMsg = "profile P VERSION 1 not found"},
               });
  // Without a general deferral, other is an ordinary undeclared name and would give an E24 by
  // itself. The abort caused by ext discards it, so the expected diagnostics are empty.
  runExprCases("DEFERRED ext extension has errors\n", {
                                                          {.formula = "other AND ext",
                                                           .ok = false,
                                                           .diags = {},
                                                           .type = nullptr,
                                                           .names = nullptr,
                                                           .failMsg = "extension has errors"},
                                                      });
}

}  // namespace

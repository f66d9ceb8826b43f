// Names read as values, DEFINE types and calls, connector-qualified names, and the
// aborts of names whose check must wait.
#include <gtest/gtest.h>

#include "formula_test_env.h"

using namespace fmt_env;

namespace {

std::string at(const char* code, int col, const std::string& msg, int line = 1) {
  return std::string(code) + " " + std::to_string(line) + ":" + std::to_string(col) + " " + msg;
}

std::string mismatch(const std::string& needed, const std::string& found) {
  return "inconsistent type: " + needed + " needed, " + found + " found";
}

TEST(FormulaNames, ValuesBySymbolKind) {
  const char* capability =
      "Open is a CAPABILITY: it is named with a phase (requested(X), …) or in ACCEPTS, "
      "REQUIRES, ENSURES, RESOLVES";
  runExprCases(kSampleEnv,
               {
                   {"speed", true, {}, "Integer", "names[speed]"},
                   {"tick", true, {}, "an event", "names[tick]"},
                   {"alarm", true, {}, "an event", "names[alarm] events[alarm]"},
                   {"north", true, {}, "Zone", "names[north]"},
                   {"big", true, {}, "Boolean", "names[big] defines[big]"},
                   {"later", true, {}, "?", "names[later] defines[later]"},
                   {"made", true, {}, "?"},
                   {"Open", true, {at("E24", 0, capability)}, "?"},
                   {"near", true, {at("E24", 0, "near is not a value")}, "?", "names[near]"},
                   {"G1", true, {at("E24", 0, "G1 is not a value")}},
                   {"s1", true, {at("E24", 0, "s1 is not a value")}},
                   {"p1", true, {at("E24", 0, "p1 is not a value")}},
                   {"Zone", true, {at("E24", 0, "Zone is not a value")}},
                   {"nothing", true, {at("E24", 0, "name not declared: nothing")}, "?", ""},
                   // A bound name hides the declared one inside the quantified body.
                   {"FOR ALL speed IN Zone: speed = north",
                    true,
                    {at("E01", 8, "name already used at line 7: speed")},
                    "Boolean",
                    "names[north]"},
               });
  // Where a condition is needed an event is one; a capability is reported once.
  runExprCases(kSampleEnv,
               {
                   {"tick", true, {}},
                   {"Open", true, {at("E24", 0, capability)}},
                   {"speed", true, {at("E25", 0, mismatch("Boolean", "Integer"))}},
               },
               true);
}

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
    EXPECT_EQ(typeOf(*env, c.formula), c.type);
    std::set<std::string> cached;
    for (const auto& [name, ty] : env->defineTypes) cached.insert(name + "=" + tyText(*env, ty));
    EXPECT_EQ(cached, std::set<std::string>(c.cached.begin(), c.cached.end()));
    EXPECT_TRUE(env->defineBusy.empty());
  }
  // The body's faults belong to the DEFINE's own line, not to the formula that reads it.
  runExprCases("DEFINE bad := u + 1 > true\n",
               {{"bad", true, {}, "Boolean", "names[bad] defines[bad]"}});
}

TEST(FormulaNames, DefineCalls) {
  const char* env =
      "EVENT tick\nSTATE level: Integer\nTYPE Point := Record {x: Integer}\n"
      "DEFINE near(d: Duration) := d < 5 s\n"
      "DEFINE when(b: Boolean) := b\n"
      "DEFINE span(a: Integer, b: Integer) := a + b\n"
      "DEFINE at(k: Integer) := (IF k > 0 THEN p ELSE p)\n"
      "STATE p: Point\nDEFINE plain := level > 1\n";
  runExprCases(
      env,
      {
          {"near(d: 3 s)", true, {}, "Boolean", "names[near] defines[near]"},
          {"near(d: 3)", true, {at("E25", 8, mismatch("Duration", "Integer"))}},
          {"near(x: 3 s)", true, {at("E24", 5, "name not declared as a parameter of near: x")}},
          {"near(d: 1 s, d: 2 s)", true, {at("E01", 13, "name already used at line 1: d")}},
          {"near(d: 1 s,\nd: 2)",
           true,
           {at("E01", 0, "name already used at line 1: d", 2),
            at("E25", 3, mismatch("Duration", "Integer"), 2)}},
          {"when(b: tick)", true, {}, "Boolean"},
          {"when(b: level)", true, {at("E25", 8, mismatch("Boolean", "Integer"))}},
          {"span(a: 1.5, b: 2)", true, {}, "Integer"},
          {"span(b: 1, a: 2)", true, {}},
          {"span(a: 1)", true, {at("E24", 0, "the argument b is missing in the call to span")}},
          {"span(b: 1, c: 2)",
           true,
           {at("E24", 11, "name not declared as a parameter of span: c")}},
          {"span(a: 1, a: 2)",
           true,
           {at("E01", 11, "name already used at line 1: a"),
            at("E24", 0, "the argument b is missing in the call to span")}},
          {"at(k: 1).x + 1", true, {}, "Integer"},
          {"level(a: 1)",
           true,
           {at("E24", 0, "level is not a DEFINE with parameters")},
           "?",
           "names[level]"},
          {"plain(a: 1)",
           true,
           {at("E24", 0, "plain is not a DEFINE with parameters")},
           "Boolean",
           "names[plain]"},
          {"nothing(a: u)",
           true,
           {at("E24", 0, "name not declared: nothing"), at("E24", 11, "name not declared: u")}},
          // Without "name:" after "(" there is no call.
          {"level(1)", false, {}, "Integer +"},
          {"near(d 3 s)", false, {}},
          {"near(d: 3 s", false, {}},
          {"near(d: 3 s,)", false, {}},
          {"near(IN: 3 s)", false, {}},
      });
}

TEST(FormulaNames, ConnectorNamesInAnEntity) {
  const char* env =
      "ENTITY Door\nCONNECTOR out\nSTATE own: Integer\nTYPE Point := Record {x: Integer}\n"
      "STATE p: Point\n";
  const char* notConnector =
      "in2.level: Door neither provides nor uses connector in2; an entity guarantee can cite "
      "only the connectors of Door";
  runExprCases(
      env,
      {
          {"out.level > 3", true, {}, "Boolean", "connectors[out.level:]"},
          {"in2.level > 3", true, {at("E20", 0, notConnector)}},
          {"PREV(out.level) > 1", true, {}, nullptr, "connectors[out.level:STATE]"},
          {"PREV(out.)", false, {}},
          {"lamp > 3", true, {}},
          {"lamp = true", true, {}},
          {"lamp AND own > 1",
           true,
           {at("E24", 0,
               "in an entity the names of the CSCs are written with the connector in front: "
               "lamp")}},
          {"own + 1 > 2", true, {}, nullptr, "names[own]"},
          // Split over two lines at the ".", c.x is not a connector name.
          {"out\n.level > 3", false, {}},
          // A declared name followed by "." on its line is read as a connector too.
          {"p.x > 1",
           true,
           {at("E20", 0,
               "p.x: Door neither provides nor uses connector p; an entity guarantee can cite only "
               "the connectors of Door")}},
          {"FOR ALL out IN Boolean: out.x",
           true,
           {at("E24", 28, "name not declared as a field of Boolean: x")}},
      });
}

TEST(FormulaNames, NamesThatMustWait) {
  runExprCases("DEFERRAL profile P VERSION 1 not found\nSTATE s: Integer\n",
               {
                   {"s > 1", true, {}},
                   {"s > nothing", false, {}, nullptr, nullptr, "profile P VERSION 1 not found"},
                   {"PREV(nothing)", false, {}, nullptr, nullptr, "profile P VERSION 1 not found"},
                   {"nothing(a: 1)", false, {}, nullptr, nullptr, "profile P VERSION 1 not found"},
               });
  runExprCases("DEFERRAL profile P VERSION 1 not found\nDEFERRED ext extension has errors\n",
               {
                   {"ext + 1", false, {}, nullptr, nullptr, "extension has errors"},
                   {"other + 1", false, {}, nullptr, nullptr, "profile P VERSION 1 not found"},
               });
  runExprCases("DEFERRED ext extension has errors\n",
               {
                   {"other AND ext", false, {}, nullptr, nullptr, "extension has errors"},
               });
}

}  // namespace

// Events of the formula grammar: names, phases, connector events and phases, groups and
// WITH filters.
#include <gtest/gtest.h>

#include "formula_test_env.h"

using namespace fmt_env;

namespace {

std::string notEvent(const std::string& name) {
  return name + " is not an event: an EVENT, a DEFINE EVENT or a phase of a CAPABILITY is needed";
}

TEST(FormulaEvents, NamesPhasesGroupsAndFilters) {
  runExprCases(kSampleEnv,
               {
                   {"ONCE tick", true, {}, "Boolean", "names[tick]"},
                   {"ONCE alarm", true, {}, nullptr, "names[alarm] events[alarm]"},
                   {"ONCE (((tick)))", true, {}},
                   {"ONCE mode", true, {at("E24", 5, notEvent("mode"))}},
                   {"ONCE G1 OR ONCE tick", true, {at("E24", 5, notEvent("G1"))}},
                   {"ONCE Tick", true, {at("E24", 5, "name not declared: Tick")}},
                   {"LAST(requested(Open)).who", true, {}, "String", "names[Open]"},
                   {"LAST(requested(Open) WITH who = \"x\").who", true, {}, "String"},
                   {"LAST(failed(mode)).who",
                    true,
                    {at("E24", 12, "mode is not a CAPABILITY"),
                     at("E24", 19, "name not declared as a field of mode: who")}},
                   {"failed(mode) AND ready", true, {at("E24", 7, "mode is not a CAPABILITY")}},
                   {"requested(Nope)", true, {at("E24", 10, "name not declared: Nope")}},
                   {"LAST(opened WITH gap > 3).gap", true, {}, "Integer"},
                   {"ONCE (opened WITH gap > 3)", true, {}},
                   {"ONCE (opened WITH gap > 3) AND gap > 1",
                    true,
                    {at("E24", 31, "name not declared: gap")}},
                   {"ONCE opened WITH gap = true",
                    true,
                    {at("E25", 23, "inconsistent type: Integer needed, Boolean found")}},
                   {"ONCE opened WITH gap",
                    true,
                    {at("E25", 17, "inconsistent type: Boolean needed, Integer found")}},
                   {"ONCE (tick WITH ready) WITH ready", true, {}},
                   {"ONCE tick WITH ready WITH ready", false, {}},
                   // A phase in an expression takes no WITH; the caller meets it.
                   {"COUNT(requested(Open) WITH who = \"a\") > 1", true, {}},
                   {"ONCE requested Open", false, {}},
                   {"ONCE requested(Open", false, {}},
                   {"ONCE requested(3)", false, {}},
                   {"ONCE ()", false, {}},
                   {"ONCE", false, {}},
                   {"ONCE 3", false, {}},
                   {"ONCE tick WITH", false, {}},
                   // Outside an entity c.e is the name c and an unread ".", which the postfix level
                   // then reads as a field of the Boolean that ONCE gives.
                   {"ONCE door.opened",
                    true,
                    {at("E24", 5, "name not declared: door"),
                     at("E24", 10, "name not declared as a field of Boolean: opened")}},
                   {"requested(door.Open)",
                    true,
                    {at("E20", 10,
                        "door.Open: in a CSC, names are not written with the connector in front. "
                        "The order of "
                        "two connectors is written in a SCENARIO of the entity")}},
                   {"requested(door\n.Open)", false, {}},
                   {"requested(door.3)", false, {}},
               });
}

TEST(FormulaEvents, ConnectorEventsAndPhasesInAnEntity) {
  const char* env =
      "ENTITY Door\nCONNECTOR door\nCONNECTOR panel\nDEFINE EVENT ping\nCAPABILITY Lock\n";
  runExprCases(
      env,
      {
          {"ONCE door.opened", true, {}, nullptr, "connectors[door.opened:EVENT]"},
          {"requested(door.Open) AND ONCE panel.pressed",
           true,
           {},
           nullptr,
           "connectors[door.Open:CAPABILITY,panel.pressed:EVENT]"},
          {"requested(lamp.Open)",
           true,
           {at("E20", 10,
               "lamp.Open: Door neither provides nor uses connector lamp; an entity guarantee can "
               "cite only the connectors of Door")}},
          {"ONCE opened",
           true,
           {at("E24", 5,
               "in an entity the names of the CSCs are written with the connector in front: "
               "opened")}},
          {"requested(Lock)", true, {}, nullptr, "names[Lock]"},
          // A declared name is never a connector: the "." is left to the caller.
          {"ONCE ping.x", true, {at("E24", 10, "name not declared as a field of Boolean: x")}},
          {"COUNT(ping.x) > 1", false, {}},
          {"ONCE door.", false, {}},
          {"ONCE door.opened WITH x > 1", true, {}},
      });
}

}  // namespace

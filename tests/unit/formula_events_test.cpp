// Events of the formula grammar: names, phases, connector events and phases, groups and
// WITH filters.
#include <gtest/gtest.h>

#include "formula_test_env.h"

using namespace fmt_env;

namespace {

// Message for a name that is declared but is not an event, such as mode or G1. A name that is not
// declared at all, such as Tick, gets "name not declared" instead, so names also differ by upper
// and lower case.
std::string notEvent(const std::string& name) {
  return name + " is not an event: an EVENT, a DEFINE EVENT or a phase of a CAPABILITY is needed";
}

TEST(FormulaEvents, NamesPhasesGroupsAndFilters) {
  // A formula can be read in full and still give diagnostics: ok is false only when its shape is
  // wrong, as in "ONCE 3" or "ONCE ()". The number in at() is the column from 0, so the name after
  // "ONCE " is at 5. Fields of an event are visible only inside its own WITH: in "ONCE (opened
  // WITH gap > 3) AND gap > 1" the first gap is accepted and the second, at column 31, is not
  // declared. A second WITH needs parentheses around the first. A dotted name split over two lines
  // is not read as one.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "ONCE tick",
           .ok = true,
           .diags = {},
           .type = "Boolean",
           .names = "names[tick]"},
          {.formula = "ONCE alarm",
           .ok = true,
           .diags = {},
           .type = nullptr,
           .names = "names[alarm] events[alarm]"},
          {.formula = "ONCE (((tick)))", .ok = true, .diags = {}},
          {.formula = "ONCE mode", .ok = true, .diags = {at("E24", 5, notEvent("mode"))}},
          {.formula = "ONCE G1 OR ONCE tick", .ok = true, .diags = {at("E24", 5, notEvent("G1"))}},
          {.formula = "ONCE Tick", .ok = true, .diags = {at("E24", 5, "name not declared: Tick")}},
          {.formula = "LAST(requested(Open)).who",
           .ok = true,
           .diags = {},
           .type = "String",
           .names = "names[Open]"},
          {.formula = "LAST(requested(Open) WITH who = \"x\").who",
           .ok = true,
           .diags = {},
           .type = "String"},
          {.formula = "LAST(failed(mode)).who",
           .ok = true,
           .diags = {at("E24", 12, "mode is not a CAPABILITY"),
                     at("E24", 19, "name not declared as a field of mode: who")}},
          {.formula = "failed(mode) AND ready",
           .ok = true,
           .diags = {at("E24", 7, "mode is not a CAPABILITY")}},
          {.formula = "requested(Nope)",
           .ok = true,
           .diags = {at("E24", 10, "name not declared: Nope")}},
          {.formula = "LAST(opened WITH gap > 3).gap", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "ONCE (opened WITH gap > 3)", .ok = true, .diags = {}},
          {.formula = "ONCE (opened WITH gap > 3) AND gap > 1",
           .ok = true,
           .diags = {at("E24", 31, "name not declared: gap")}},
          {.formula = "ONCE opened WITH gap = true",
           .ok = true,
           .diags = {at("E25", 23, "inconsistent type: Integer needed, Boolean found")}},
          {.formula = "ONCE opened WITH gap",
           .ok = true,
           .diags = {at("E25", 17, "inconsistent type: Boolean needed, Integer found")}},
          {.formula = "ONCE (tick WITH ready) WITH ready", .ok = true, .diags = {}},
          {.formula = "ONCE tick WITH ready WITH ready", .ok = false, .diags = {}},
          // A phase in an expression takes no WITH; the caller meets it.
          {.formula = "COUNT(requested(Open) WITH who = \"a\") > 1", .ok = true, .diags = {}},
          {.formula = "ONCE requested Open", .ok = false, .diags = {}},
          {.formula = "ONCE requested(Open", .ok = false, .diags = {}},
          {.formula = "ONCE requested(3)", .ok = false, .diags = {}},
          {.formula = "ONCE ()", .ok = false, .diags = {}},
          {.formula = "ONCE", .ok = false, .diags = {}},
          {.formula = "ONCE 3", .ok = false, .diags = {}},
          {.formula = "ONCE tick WITH", .ok = false, .diags = {}},
          // Outside an entity c.e is the name c and an unread ".", which the postfix level
          // then reads as a field of the Boolean that ONCE gives.
          {.formula = "ONCE door.opened",
           .ok = true,
           .diags = {at("E24", 5, "name not declared: door"),
                     at("E24", 10, "name not declared as a field of Boolean: opened")}},
          {.formula = "requested(door.Open)",
           .ok = true,
           .diags = {at("E20", 10,
                        "door.Open: in a CSC, names are not written with the connector in front. "
                        "The order of "
                        "two connectors is written in a SCENARIO of the entity")}},
          {.formula = "requested(door\n.Open)", .ok = false, .diags = {}},
          {.formula = "requested(door.3)", .ok = false, .diags = {}},
      });
}

// Inside an entity the rule on names turns round: the events and capabilities of a CSC must have
// the connector in front, which outside an entity is an error. Names the entity declares itself,
// such as ping and Lock, are still written alone.
TEST(FormulaEvents, ConnectorEventsAndPhasesInAnEntity) {
  // The entity is called Door and the connector door, so the lamp message, which names Door, shows
  // that it speaks of the entity. No connector lamp is listed, which is what makes
  // "requested(lamp.Open)" fail with E20.
  const char* env =
      "ENTITY Door\nCONNECTOR door\nCONNECTOR panel\nDEFINE EVENT ping\nCAPABILITY Lock\n";
  // The two ping.x cases differ by what follows the event. After ONCE the leftover "." is read as
  // a field of its Boolean result, giving E24 at column 10. Inside COUNT( a closing parenthesis is
  // needed at that point, so the formula is not read. In the last case x is declared nowhere in
  // this environment, yet filtering a connector's event on it gives no diagnostic, unlike the
  // undeclared names elsewhere in these tables.
  runExprCases(
      env,
      {
          {.formula = "ONCE door.opened",
           .ok = true,
           .diags = {},
           .type = nullptr,
           .names = "connectors[door.opened:EVENT]"},
          {.formula = "requested(door.Open) AND ONCE panel.pressed",
           .ok = true,
           .diags = {},
           .type = nullptr,
           .names = "connectors[door.Open:CAPABILITY,panel.pressed:EVENT]"},
          {.formula = "requested(lamp.Open)",
           .ok = true,
           .diags = {at(
               "E20", 10,
               "lamp.Open: Door neither provides nor uses connector lamp; an entity guarantee can "
               "cite only the connectors of Door")}},
          {.formula = "ONCE opened",
           .ok = true,
           .diags = {at(
               "E24", 5,
               "in an entity the names of the CSCs are written with the connector in front: "
               "opened")}},
          {.formula = "requested(Lock)",
           .ok = true,
           .diags = {},
           .type = nullptr,
           .names = "names[Lock]"},
          // A declared name is never a connector: the "." is left to the caller.
          {.formula = "ONCE ping.x",
           .ok = true,
           .diags = {at("E24", 10, "name not declared as a field of Boolean: x")}},
          {.formula = "COUNT(ping.x) > 1", .ok = false, .diags = {}},
          {.formula = "ONCE door.", .ok = false, .diags = {}},
          {.formula = "ONCE door.opened WITH x > 1", .ok = true, .diags = {}},
      });
}

}  // namespace

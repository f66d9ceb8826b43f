// Primaries of the formula grammar: literals, groups, built-in functions, temporal forms,
// conditional terms and extension names.
#include <gtest/gtest.h>

#include "formula_test_env.h"

using namespace fmt_env;

namespace {

// The wanted side of the mismatch() text where a function takes either kind of value: the argument
// of ABS and the first argument of MIN. Functions limited to numbers, such as LOG10 and FLOOR,
// expect the shorter "a number" instead, so the two wordings are not interchangeable in the rows.
const char* const kNumOrDur = "a number or a duration";

// In this table ok tells only whether the formula is well formed. A type error leaves ok true and
// appears in diags, while the rows with ok false expect no diagnostics at all. The number given to
// at() counts characters of the formula from zero: in "(tick WITH speed)" the name speed starts at
// 11, and that is where the Boolean condition is found to be an Integer.
TEST(FormulaPrimary, LiteralsAndGroups) {
  // A group can hold a value, a condition or an event with its WITH, and the parser has to tell
  // which before reading it. For "((tick) WITH ready)" the inner group takes the depth to 2 and
  // back to 1, so WITH is met at depth 1 and belongs to the outer group. For "(ready OR (tick WITH
  // ready))" WITH is met at depth 2, so the outer group is an ordinary expression. A wrongly typed
  // group is reported at its opening parenthesis: "(speed + 1) AND ready" gives 0, not 1.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "3", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "3.5", .ok = true, .diags = {}, .type = "Real"},
          {.formula = "3 s", .ok = true, .diags = {}, .type = "Duration"},
          {.formula = "250 ms", .ok = true, .diags = {}, .type = "Duration"},
          {.formula = "\"abc\"", .ok = true, .diags = {}, .type = "String"},
          {.formula = "true", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "ABSENT", .ok = true, .diags = {}, .type = "ABSENT"},
          // A unit on the next line is not the number's.
          {.formula = "3\ns", .ok = false, .diags = {}, .type = "Integer +"},
          {.formula = "1.2.3", .ok = false, .diags = {}, .type = "abort"},
          {.formula = "(speed + 1)", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "(speed + 1) AND ready",
           .ok = true,
           .diags = {at("E25", 0, mismatch("Boolean", "Integer"))}},
          {.formula = "(FOR ALL z IN Zone: temp[z] > 0) AND ready", .ok = true, .diags = {}},
          {.formula = "(tick WITH ready)", .ok = true, .diags = {}, .type = "an event"},
          {.formula = "(tick WITH speed)",
           .ok = true,
           .diags = {at("E25", 11, mismatch("Boolean", "Integer"))}},
          {.formula = "(ready OR (tick WITH ready))", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "((tick) WITH ready) AND ready", .ok = true, .diags = {}},
          {.formula = "(speed + 1", .ok = false, .diags = {}},
          {.formula = "()", .ok = false, .diags = {}},
          {.formula = ") x", .ok = false, .diags = {}},
          {.formula = "#", .ok = false, .diags = {}},
          {.formula = "END", .ok = false, .diags = {}},
          {.formula = "top-speed", .ok = false, .diags = {}},
          {.formula = "", .ok = false, .diags = {}},
          {.formula = "speed()", .ok = false, .diags = {}, .type = "Integer +"},
      });
}

// Two kinds of result type are pinned here. ABS, MIN, MAX and PREV take theirs from the argument,
// so ABS of a String is still a String after the error. LOG10, the rounding functions, PRESENT and
// CHANGED have a fixed one that survives a bad argument: FLOOR(ready) is reported and stays
// Integer. An undeclared name types as "?", which raises no second error, so ABS(u) expects E24
// alone.
TEST(FormulaPrimary, BuiltInFunctions) {
  // In MIN and MAX the first argument decides what the later ones are held to. MAX(1 s, 2) wants a
  // Duration and reports the 2 at offset 9; MAX(2, 1 s) wants a number and reports the duration at
  // 7. If the first argument itself is wrong, as in MIN(ready, 1), only that one is reported.
  // Integer and Real mix to Real in either order, and a single argument is malformed. PREV takes a
  // reference, not an expression: PREV(3) and PREV(speed + 1) are malformed, whereas PREV(tick)
  // reads well and is reported as not being a STATE.
  runExprCases(kSampleEnv,
               {
                   {.formula = "ABS(2 s)", .ok = true, .diags = {}, .type = "Duration"},
                   {.formula = "ABS(- speed)", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "ABS(\"x\")",
                    .ok = true,
                    .diags = {at("E25", 4, mismatch(kNumOrDur, "String"))},
                    .type = "String"},
                   {.formula = "ABS(o)", .ok = true, .diags = {}, .type = "Optional Integer"},
                   {.formula = "ABS(u)",
                    .ok = true,
                    .diags = {at("E24", 4, "name not declared: u")},
                    .type = "?"},
                   {.formula = "LOG10(2)", .ok = true, .diags = {}, .type = "Real"},
                   {.formula = "LOG10(2 s)",
                    .ok = true,
                    .diags = {at("E25", 6, mismatch("a number", "Duration"))},
                    .type = "Real"},
                   {.formula = "ROUND(2.5)", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "FLOOR(ready)",
                    .ok = true,
                    .diags = {at("E25", 6, mismatch("a number", "Boolean"))},
                    .type = "Integer"},
                   {.formula = "CEIL(o)", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "PRESENT(o)", .ok = true, .diags = {}, .type = "Boolean"},
                   {.formula = "PRESENT(3)",
                    .ok = true,
                    .diags = {at("E25", 8, mismatch("Optional", "Integer"))},
                    .type = "Boolean"},
                   {.formula = "ABS 3", .ok = false, .diags = {}},
                   {.formula = "ABS(3", .ok = false, .diags = {}},
                   {.formula = "MIN(1, 2.5)", .ok = true, .diags = {}, .type = "Real"},
                   {.formula = "MAX(2.5, 1)", .ok = true, .diags = {}, .type = "Real"},
                   {.formula = "MIN(speed, 2, 3)", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "MAX(1 s, 2)",
                    .ok = true,
                    .diags = {at("E25", 9, mismatch("Duration", "Integer"))},
                    .type = "Duration"},
                   {.formula = "MAX(2, 1 s)",
                    .ok = true,
                    .diags = {at("E25", 7, mismatch("a number", "Duration"))},
                    .type = "Integer"},
                   {.formula = "MIN(ready, 1)",
                    .ok = true,
                    .diags = {at("E25", 4, mismatch(kNumOrDur, "Boolean"))},
                    .type = "Boolean"},
                   {.formula = "MAX(o, 1)", .ok = true, .diags = {}, .type = "Optional Integer"},
                   {.formula = "MIN(u, 1)",
                    .ok = true,
                    .diags = {at("E24", 4, "name not declared: u")},
                    .type = "?"},
                   {.formula = "MIN(speed)", .ok = false, .diags = {}},
                   {.formula = "MIN(speed, )", .ok = false, .diags = {}},
                   {.formula = "PREV(speed)",
                    .ok = true,
                    .diags = {},
                    .type = "Integer",
                    .names = "names[speed]"},
                   {.formula = "PREV(pos.x)", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "PREV(temp[north])", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "PREV(temp)",
                    .ok = true,
                    .diags = {at("E29", 5, "temp has an index: write temp[value of Zone]")}},
                   {.formula = "PREV(made)", .ok = true, .diags = {}, .type = "?"},
                   {.formula = "CHANGED(speed)", .ok = true, .diags = {}, .type = "Boolean"},
                   {.formula = "PREV(tick)",
                    .ok = true,
                    .diags = {at("E24", 5, "tick is not a STATE")},
                    .type = "?"},
                   {.formula = "CHANGED(nothing)",
                    .ok = true,
                    .diags = {at("E24", 8, "name not declared: nothing")},
                    .type = "Boolean"},
                   {.formula = "PREV(3)", .ok = false, .diags = {}},
                   {.formula = "PREV(speed + 1)", .ok = false, .diags = {}},
                   {.formula = "PREV(IN)", .ok = false, .diags = {}},
               });
}

// These forms turn events into values: COUNT gives an Integer, TIME SINCE a Duration, ONCE a
// Boolean, and LAST(...) followed by a field gives the type of that field. The events inside COUNT
// and after ONCE may carry a WITH condition, but requested(Open) standing alone is already a
// Boolean, so a WITH after it is left over and the formula is malformed.
TEST(FormulaPrimary, TemporalForms) {
  // IN after COUNT opens a window only when LAST follows; with a set, as in "COUNT(tick) IN {1,
  // 2}", it tests the count for membership and gives a Boolean. In the chained row the second
  // COUNT with its own window is the primary that serves as the first window. The inner "1 s" is a
  // proper Duration, but the inner count is an Integer, so the one error is at offset 20, where
  // the second COUNT starts.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "COUNT(tick) IN LAST 10 s", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "COUNT(tick) IN LAST 10",
           .ok = true,
           .diags = {at("E25", 20, mismatch("Duration", "Integer"))}},
          // The window is one primary: the product scales the count.
          {.formula = "COUNT(tick) IN LAST delay * 2", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "COUNT(tick) IN LAST (delay * 2)",
           .ok = true,
           .diags = {},
           .type = "Integer"},
          {.formula = "COUNT(tick) IN {1, 2}", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "COUNT(tick SINCE opened)", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "COUNT(tick WITH ready SINCE opened WITH gap > 1) > 2",
           .ok = true,
           .diags = {}},
          {.formula = "COUNT(tick) IN LAST COUNT(tick) IN LAST 1 s",
           .ok = true,
           .diags = {at("E25", 20, mismatch("Duration", "Integer"))}},
          {.formula = "COUNT(tick", .ok = false, .diags = {}},
          {.formula = "COUNT()", .ok = false, .diags = {}},
          {.formula = "ONCE tick", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "ONCE(tick)", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "ONCE tick WITH ready", .ok = true, .diags = {}},
          {.formula = "TIME SINCE tick", .ok = true, .diags = {}, .type = "Duration"},
          {.formula = "TIME SINCE tick > 3 s", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "TIME", .ok = false, .diags = {}},
          {.formula = "TIME tick", .ok = false, .diags = {}},
          {.formula = "LAST(opened).gap", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "LAST(opened).nope",
           .ok = true,
           .diags = {at("E24", 13, "name not declared as a field of opened: nope")}},
          {.formula = "LAST(requested(Open)).who", .ok = true, .diags = {}, .type = "String"},
          {.formula = "LAST(opened", .ok = false, .diags = {}},
          {.formula = "requested(Open)", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "completed(Open) AND NOT failed(Open)", .ok = true, .diags = {}},
          {.formula = "requested(Open) WITH ready", .ok = false, .diags = {}},
          {.formula = "requested Open", .ok = false, .diags = {}},
      });
}

// The parentheses and the ELSE are both part of the syntax: the same text without either is
// malformed, not merely mistyped. The condition accepts an event such as tick as well as a
// Boolean, but not an Integer.
TEST(FormulaPrimary, ConditionalTerms) {
  // The two branches are merged into one type. Integer with Real gives Real, and an Optional
  // Integer with an Integer gives plain Integer, unlike MAX(o, 1), which stays Optional. When they
  // do not fit, the THEN branch sets the wanted type and the error sits on the ELSE branch: offset
  // 22 for "a" against 1. An undeclared branch makes the whole term "?" without a further
  // mismatch.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "(IF ready THEN 1 ELSE 2.5)", .ok = true, .diags = {}, .type = "Real"},
          {.formula = "(IF ready THEN 1 ELSE 2)", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "(IF tick THEN label ELSE \"b\")", .ok = true, .diags = {}, .type = "String"},
          {.formula = "(IF ready THEN o ELSE 1)", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "(IF ready THEN mode ELSE north)", .ok = true, .diags = {}, .type = "Zone"},
          {.formula = "(IF ready THEN 1 ELSE \"a\")",
           .ok = true,
           .diags = {at("E25", 22, mismatch("Integer", "String"))},
           .type = "Integer"},
          {.formula = "(IF ready THEN mode ELSE low)",
           .ok = true,
           .diags = {at("E25", 25, mismatch("Zone", "Level"))}},
          {.formula = "(IF speed THEN 1 ELSE 2)",
           .ok = true,
           .diags = {at("E25", 4, mismatch("Boolean", "Integer"))}},
          {.formula = "(IF ready THEN u ELSE 1)",
           .ok = true,
           .diags = {at("E24", 15, "name not declared: u")},
           .type = "?"},
          {.formula = "(IF ready THEN 1 ELSE 2) + 1 > 2", .ok = true, .diags = {}},
          {.formula = "IF ready THEN 1 ELSE 2", .ok = false, .diags = {}},
          {.formula = "(IF ready THEN 1)", .ok = false, .diags = {}},
          {.formula = "(IF ready 1 ELSE 2)", .ok = false, .diags = {}},
          {.formula = "(IF ready THEN 1 ELSE 2", .ok = false, .diags = {}},
      });
}

// Declared and bound names are looked up before extensions, and the KIND of an extension then
// decides whether it may stand where a value is expected.
TEST(FormulaPrimary, ExtensionNames) {
  // A separate environment is needed because the names must collide: speed is both a STATE and a
  // FUNCTION extension. In contrast, scaled is only an extension, so the FOR ALL row can show a
  // bound variable hiding it.
  const char* env =
      "STATE speed: Integer\nSTATE ready: Boolean\nEXTENSION speed FUNCTION\n"
      "EXTENSION capped PATTERN\nEXTENSION during SCOPE\nEXTENSION scaled FUNCTION\n";
  // A PATTERN or SCOPE used as a value is reported once at its name, and its argument list is
  // skipped with nested parentheses matched. After "capped(1, (2))" the reader therefore goes on
  // at AND, and no Boolean mismatch is added. The skip also tolerates a missing closing
  // parenthesis: "capped(1" stays ok, while "ABS(3" does not.
  runExprCases(
      env,
      {
          // A declared name or a bound name wins over an extension of the same name.
          {.formula = "speed + 1", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "FOR ALL scaled IN Boolean: scaled", .ok = true, .diags = {}},
          {.formula = "capped(1, (2)) AND ready",
           .ok = true,
           .diags = {at("E37", 0, "capped has KIND PATTERN: it is not used in this position")}},
          {.formula = "ready AND during",
           .ok = true,
           .diags = {at("E37", 10, "during has KIND SCOPE: it is not used in this position")}},
          {.formula = "capped(1",
           .ok = true,
           .diags = {at("E37", 0, "capped has KIND PATTERN: it is not used in this position")}},
          // A FUNCTION extension is matched against its FORM; this one has none, so the
          // use ends at its name and the name after it is left over.
          {.formula = "scaled speed", .ok = false, .diags = {}},
      });
}

// The expected message is the keyword found in the formula followed by the shared tail in nest,
// placed at the offset of that keyword.
TEST(FormulaPrimary, NestedPropertyFormsAreReportedAndRead) {
  // A property form inside an expression is reported, then read as the property it starts,
  // so that the rest of the formula is still checked.
  const std::string nest =
      " inside another form: the language does not nest ALWAYS, EVENTUALLY, WHENEVER and their "
      "shorthands";
  // Even "ALWAYS ready" on its own counts as nested, because these rows are read as expressions.
  // The report does not excuse bad syntax: with nothing after EVENTUALLY the formula is malformed,
  // and no E27 is expected. The "WITHIN 3" row shows that a trailing bound is consumed as part of
  // the nested property instead of being left over.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "ALWAYS ready", .ok = true, .diags = {at("E27", 0, "ALWAYS" + nest)}},
          {.formula = "speed > 0 AND EVENTUALLY ready",
           .ok = true,
           .diags = {at("E27", 14, "EVENTUALLY" + nest)}},
          {.formula = "speed > 0 AND EVENTUALLY ready WITHIN 3",
           .ok = true,
           .diags = {at("E27", 14, "EVENTUALLY" + nest)}},
          {.formula = "speed > 0 AND EVENTUALLY", .ok = false, .diags = {}},
      });
}

}  // namespace

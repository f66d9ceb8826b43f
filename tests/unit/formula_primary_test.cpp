// Primaries of the formula grammar: literals, groups, built-in functions, temporal forms,
// conditional terms and extension names.
#include <gtest/gtest.h>

#include "formula_test_env.h"

using namespace fmt_env;

namespace {

const char* const kNumOrDur = "a number or a duration";

TEST(FormulaPrimary, LiteralsAndGroups) {
  runExprCases(kSampleEnv,
               {
                   {"3", true, {}, "Integer"},
                   {"3.5", true, {}, "Real"},
                   {"3 s", true, {}, "Duration"},
                   {"250 ms", true, {}, "Duration"},
                   {"\"abc\"", true, {}, "String"},
                   {"true", true, {}, "Boolean"},
                   {"ABSENT", true, {}, "ABSENT"},
                   // A unit on the next line is not the number's.
                   {"3\ns", false, {}, "Integer +"},
                   {"1.2.3", false, {}, "abort"},
                   {"(speed + 1)", true, {}, "Integer"},
                   {"(speed + 1) AND ready", true, {at("E25", 0, mismatch("Boolean", "Integer"))}},
                   {"(FOR ALL z IN Zone: temp[z] > 0) AND ready", true, {}},
                   {"(tick WITH ready)", true, {}, "an event"},
                   {"(tick WITH speed)", true, {at("E25", 11, mismatch("Boolean", "Integer"))}},
                   {"(ready OR (tick WITH ready))", true, {}, "Boolean"},
                   {"((tick) WITH ready) AND ready", true, {}},
                   {"(speed + 1", false, {}},
                   {"()", false, {}},
                   {") x", false, {}},
                   {"#", false, {}},
                   {"END", false, {}},
                   {"top-speed", false, {}},
                   {"", false, {}},
                   {"speed()", false, {}, "Integer +"},
               });
}

TEST(FormulaPrimary, BuiltInFunctions) {
  runExprCases(
      kSampleEnv,
      {
          {"ABS(2 s)", true, {}, "Duration"},
          {"ABS(- speed)", true, {}, "Integer"},
          {"ABS(\"x\")", true, {at("E25", 4, mismatch(kNumOrDur, "String"))}, "String"},
          {"ABS(o)", true, {}, "Optional Integer"},
          {"ABS(u)", true, {at("E24", 4, "name not declared: u")}, "?"},
          {"LOG10(2)", true, {}, "Real"},
          {"LOG10(2 s)", true, {at("E25", 6, mismatch("a number", "Duration"))}, "Real"},
          {"ROUND(2.5)", true, {}, "Integer"},
          {"FLOOR(ready)", true, {at("E25", 6, mismatch("a number", "Boolean"))}, "Integer"},
          {"CEIL(o)", true, {}, "Integer"},
          {"PRESENT(o)", true, {}, "Boolean"},
          {"PRESENT(3)", true, {at("E25", 8, mismatch("Optional", "Integer"))}, "Boolean"},
          {"ABS 3", false, {}},
          {"ABS(3", false, {}},
          {"MIN(1, 2.5)", true, {}, "Real"},
          {"MAX(2.5, 1)", true, {}, "Real"},
          {"MIN(speed, 2, 3)", true, {}, "Integer"},
          {"MAX(1 s, 2)", true, {at("E25", 9, mismatch("Duration", "Integer"))}, "Duration"},
          {"MAX(2, 1 s)", true, {at("E25", 7, mismatch("a number", "Duration"))}, "Integer"},
          {"MIN(ready, 1)", true, {at("E25", 4, mismatch(kNumOrDur, "Boolean"))}, "Boolean"},
          {"MAX(o, 1)", true, {}, "Optional Integer"},
          {"MIN(u, 1)", true, {at("E24", 4, "name not declared: u")}, "?"},
          {"MIN(speed)", false, {}},
          {"MIN(speed, )", false, {}},
          {"PREV(speed)", true, {}, "Integer", "names[speed]"},
          {"PREV(pos.x)", true, {}, "Integer"},
          {"PREV(temp[north])", true, {}, "Integer"},
          {"PREV(temp)", true, {at("E29", 5, "temp has an index: write temp[value of Zone]")}},
          {"PREV(made)", true, {}, "?"},
          {"CHANGED(speed)", true, {}, "Boolean"},
          {"PREV(tick)", true, {at("E24", 5, "tick is not a STATE")}, "?"},
          {"CHANGED(nothing)", true, {at("E24", 8, "name not declared: nothing")}, "Boolean"},
          {"PREV(3)", false, {}},
          {"PREV(speed + 1)", false, {}},
          {"PREV(IN)", false, {}},
      });
}

TEST(FormulaPrimary, TemporalForms) {
  runExprCases(
      kSampleEnv,
      {
          {"COUNT(tick) IN LAST 10 s", true, {}, "Integer"},
          {"COUNT(tick) IN LAST 10", true, {at("E25", 20, mismatch("Duration", "Integer"))}},
          // The window is one primary: the product scales the count.
          {"COUNT(tick) IN LAST delay * 2", true, {}, "Integer"},
          {"COUNT(tick) IN LAST (delay * 2)", true, {}, "Integer"},
          {"COUNT(tick) IN {1, 2}", true, {}, "Boolean"},
          {"COUNT(tick SINCE opened)", true, {}, "Integer"},
          {"COUNT(tick WITH ready SINCE opened WITH gap > 1) > 2", true, {}},
          {"COUNT(tick) IN LAST COUNT(tick) IN LAST 1 s",
           true,
           {at("E25", 20, mismatch("Duration", "Integer"))}},
          {"COUNT(tick", false, {}},
          {"COUNT()", false, {}},
          {"ONCE tick", true, {}, "Boolean"},
          {"ONCE(tick)", true, {}, "Boolean"},
          {"ONCE tick WITH ready", true, {}},
          {"TIME SINCE tick", true, {}, "Duration"},
          {"TIME SINCE tick > 3 s", true, {}, "Boolean"},
          {"TIME", false, {}},
          {"TIME tick", false, {}},
          {"LAST(opened).gap", true, {}, "Integer"},
          {"LAST(opened).nope",
           true,
           {at("E24", 13, "name not declared as a field of opened: nope")}},
          {"LAST(requested(Open)).who", true, {}, "String"},
          {"LAST(opened", false, {}},
          {"requested(Open)", true, {}, "Boolean"},
          {"completed(Open) AND NOT failed(Open)", true, {}},
          {"requested(Open) WITH ready", false, {}},
          {"requested Open", false, {}},
      });
}

TEST(FormulaPrimary, ConditionalTerms) {
  runExprCases(
      kSampleEnv,
      {
          {"(IF ready THEN 1 ELSE 2.5)", true, {}, "Real"},
          {"(IF ready THEN 1 ELSE 2)", true, {}, "Integer"},
          {"(IF tick THEN label ELSE \"b\")", true, {}, "String"},
          {"(IF ready THEN o ELSE 1)", true, {}, "Integer"},
          {"(IF ready THEN mode ELSE north)", true, {}, "Zone"},
          {"(IF ready THEN 1 ELSE \"a\")",
           true,
           {at("E25", 22, mismatch("Integer", "String"))},
           "Integer"},
          {"(IF ready THEN mode ELSE low)", true, {at("E25", 25, mismatch("Zone", "Level"))}},
          {"(IF speed THEN 1 ELSE 2)", true, {at("E25", 4, mismatch("Boolean", "Integer"))}},
          {"(IF ready THEN u ELSE 1)", true, {at("E24", 15, "name not declared: u")}, "?"},
          {"(IF ready THEN 1 ELSE 2) + 1 > 2", true, {}},
          {"IF ready THEN 1 ELSE 2", false, {}},
          {"(IF ready THEN 1)", false, {}},
          {"(IF ready 1 ELSE 2)", false, {}},
          {"(IF ready THEN 1 ELSE 2", false, {}},
      });
}

TEST(FormulaPrimary, ExtensionNames) {
  const char* env =
      "STATE speed: Integer\nSTATE ready: Boolean\nEXTENSION speed FUNCTION\n"
      "EXTENSION capped PATTERN\nEXTENSION during SCOPE\nEXTENSION scaled FUNCTION\n";
  runExprCases(env,
               {
                   // A declared name or a bound name wins over an extension of the same name.
                   {"speed + 1", true, {}, "Integer"},
                   {"FOR ALL scaled IN Boolean: scaled", true, {}},
                   {"capped(1, (2)) AND ready",
                    true,
                    {at("E37", 0, "capped has KIND PATTERN: it is not used in this position")}},
                   {"ready AND during",
                    true,
                    {at("E37", 10, "during has KIND SCOPE: it is not used in this position")}},
                   {"capped(1",
                    true,
                    {at("E37", 0, "capped has KIND PATTERN: it is not used in this position")}},
                   // A FUNCTION extension is matched against its FORM; this one has none, so the
                   // use ends at its name and the name after it is left over.
                   {"scaled speed", false, {}},
               });
}

TEST(FormulaPrimary, NestedPropertyFormsAreReportedAndRead) {
  // A property form inside an expression is reported, then read as the property it starts,
  // so that the rest of the formula is still checked.
  const std::string nest =
      " inside another form: the language does not nest ALWAYS, EVENTUALLY, WHENEVER and their "
      "shorthands";
  runExprCases(
      kSampleEnv,
      {
          {"ALWAYS ready", true, {at("E27", 0, "ALWAYS" + nest)}},
          {"speed > 0 AND EVENTUALLY ready", true, {at("E27", 14, "EVENTUALLY" + nest)}},
          {"speed > 0 AND EVENTUALLY ready WITHIN 3", true, {at("E27", 14, "EVENTUALLY" + nest)}},
          {"speed > 0 AND EVENTUALLY", false, {}},
      });
}

}  // namespace

// Operator levels, quantifiers, value lists and postfixes of the formula grammar.
#include <gtest/gtest.h>

#include "formula_test_env.h"

using namespace fmt_env;

namespace {

const char* const kMixed =
    "AND and OR together without parentheses: write (a AND b) OR c, or a AND (b OR c)";
const char* const kImplies =
    "IMPLIES after IMPLIES without parentheses: write a IMPLIES (b IMPLIES c)";
const char* const kChained = "chained comparisons: write a <= b AND b <= c";
const char* const kPower = "^ after ^ without parentheses: write (a ^ b) ^ c";

TEST(FormulaOperators, LogicImplicationAndChains) {
  runExprCases(
      kSampleEnv,
      {
          {"ready AND speed > 1 OR tick", true, {at("E26", 20, kMixed)}, "Boolean"},
          {"ready AND ready OR ready AND ready",
           true,
           {at("E26", 16, kMixed), at("E26", 25, kMixed)}},
          {"ready OR ready OR tick", true, {}, "Boolean"},
          {"(ready AND ready) OR ready", true, {}},
          {"ready IMPLIES ready IMPLIES speed IMPLIES ready",
           true,
           {at("E26", 20, kImplies), at("E26", 34, kImplies)}},
          {"ready IMPLIES speed", true, {at("E25", 14, mismatch("Boolean", "Integer"))}},
          {"1 < speed < 3", true, {at("E26", 10, kChained)}, "Boolean"},
          {"1 < speed < 3 < 4", true, {at("E26", 10, kChained)}},
          // The dropped operand is still read for its own faults.
          {"1 < speed < u", true, {at("E26", 10, kChained), at("E24", 12, "name not declared: u")}},
          {"2 ^ 3 ^ 4", true, {at("E26", 6, kPower)}, "Real"},
          {"2 ^ 3 ^ 4 ^ 5", true, {at("E26", 6, kPower)}},
          {"(2 ^ 3) ^ 4", true, {}, "Real"},
          {"true ^ 2", true, {at("E25", 0, mismatch("a number", "Boolean"))}, "Real"},
          {"NOT speed", true, {at("E25", 4, mismatch("Boolean", "Integer"))}, "Boolean"},
          {"NOT NOT tick", true, {}, "Boolean"},
          // E26 drops the type faults of the same formula.
          {"ready AND speed OR ready", true, {at("E26", 16, kMixed)}},
          {"ready AND", false, {}},
          {"ready ready", false, {}},
      });
}

TEST(FormulaOperators, Arithmetic) {
  const std::string numOrDur = "a number or a duration";
  runExprCases(
      kSampleEnv,
      {
          {"1 + 2", true, {}, "Integer"},
          {"2 * 3", true, {}, "Integer"},
          {"1 + 2.5", true, {}, "Real"},
          {"7 / 2", true, {}, "Real"},
          {"3 s * 2", true, {}, "Duration"},
          {"2 * 3 s", true, {}, "Duration"},
          {"6 s / 2", true, {}, "Duration"},
          {"6 s / 2 s", true, {}, "Real"},
          {"1 s + 250 ms - delay", true, {}, "Duration"},
          {"3 s + 2", true, {at("E25", 6, mismatch("Duration", "Integer"))}, "?"},
          {"2 + 3 s", true, {at("E25", 4, mismatch("a number", "Duration"))}, "?"},
          {"2 / 3 s", true, {at("E25", 4, mismatch("a number", "Duration"))}},
          {"2 s * 3 s", true, {at("E25", 6, mismatch("a number", "Duration"))}},
          {"true + 1", true, {at("E25", 0, mismatch(numOrDur, "Boolean"))}, "?"},
          {"1 + label", true, {at("E25", 4, mismatch(numOrDur, "String"))}},
          {"1 s - ready", true, {at("E25", 6, mismatch(numOrDur, "Boolean"))}},
          {"o + 1", true, {}, "Integer"},
          {"speed - 1 * 2", true, {}, "Integer"},
          // Unknown silences the other side unless it cannot be a number at all.
          {"u + true",
           true,
           {at("E24", 0, "name not declared: u"), at("E25", 4, mismatch(numOrDur, "Boolean"))}},
          {"u + 1", true, {at("E24", 0, "name not declared: u")}, "?"},
          {"(3 s + 2) * true",
           true,
           {at("E25", 7, mismatch("Duration", "Integer")),
            at("E25", 12, mismatch(numOrDur, "Boolean"))}},
          {"- true", true, {at("E25", 2, mismatch(numOrDur, "Boolean"))}, "Boolean"},
          {"- - 3", true, {}, "Integer"},
          {"- o", true, {}, "Optional Integer"},
          {"- 2 ^ 2", true, {}, "Real"},
          {"2 ^ - 2", false, {}},
          // The lexer makes "-1" one number when no word stands right before it.
          {"speed -1", false, {}},
          {"speed - 1", true, {}, "Integer"},
      });
}

TEST(FormulaOperators, Comparisons) {
  runExprCases(
      kSampleEnv,
      {
          {"o = ABSENT", true, {}, "Boolean"},
          {"ABSENT <> o", true, {}},
          {"ABSENT = ABSENT", true, {}},
          {"speed = ABSENT", true, {at("E25", 8, mismatch("Optional", "ABSENT"))}},
          {"ABSENT = speed", true, {at("E25", 9, mismatch("Optional", "Integer"))}},
          {"speed < ABSENT", true, {at("E25", 8, mismatch("a number", "ABSENT"))}},
          {"mode = 1", true, {at("E25", 7, mismatch("Zone", "Integer"))}},
          {"mode = low", true, {at("E25", 7, mismatch("Zone", "Level"))}},
          {"mode <> north", true, {}},
          {"ready = tick", true, {}},
          {"speed = 1.5", true, {}},
          {"o = 3", true, {}},
          {"pos = pos", true, {}},
          {"label = 3", true, {at("E25", 8, mismatch("String", "Integer"))}},
          {"ready < 1", true, {at("E25", 0, mismatch("a number or a duration", "Boolean"))}},
          {"delay < 3", true, {at("E25", 8, mismatch("Duration", "Integer"))}},
          {"delay >= 3 s", true, {}},
          {"speed <= delay", true, {at("E25", 9, mismatch("a number", "Duration"))}},
          {"u = true", true, {at("E24", 0, "name not declared: u")}},
      });
}

TEST(FormulaOperators, ValueLists) {
  runExprCases(kSampleEnv,
               {
                   {"speed IN {1, 2, 3}", true, {}, "Boolean"},
                   {"speed IN {1.5}", true, {at("E25", 10, mismatch("Integer", "Real"))}},
                   {"speed IN {3 s}", true, {at("E25", 10, mismatch("Integer", "Duration"))}},
                   {"speed IN {ABSENT}", true, {at("E25", 10, mismatch("Integer", "Optional"))}},
                   {"o IN {ABSENT, 1}", true, {}},
                   {"label IN {\"a\", 2}", true, {at("E25", 15, mismatch("String", "Integer"))}},
                   {"ready IN {true, false}", true, {}},
                   {"mode IN {north, south}", true, {}},
                   {"mode IN {low}", true, {at("E25", 9, mismatch("Zone", "Level"))}},
                   {"mode IN {red}", true, {at("E24", 9, "name not declared: red")}},
                   {"delay IN {2 s, 1}", true, {at("E25", 15, mismatch("Duration", "Integer"))}},
                   {"cells[1] IN {11}", true, {}},
                   {"speed IN {}", false, {}},
                   {"speed IN {1,}", false, {}},
                   {"speed IN {- 1}", false, {}},
                   {"speed IN {1 2}", false, {}},
                   {"speed IN {IN}", false, {}},
                   {"speed IN {top-speed}", false, {}},
                   {"speed IN {1", false, {}},
                   // A number written with its sign is one token, so a value.
                   {"speed IN {-1}", true, {}},
                   // IN without "{" is left to the caller.
                   {"speed IN 3", false, {}},
                   {"speed = 1 IN {1}", false, {}},
               });
  // Bounds of a declared range are checked; an Integer rejects a number with a point.
  runExprCases("STATE n: Integer [0 .. 10]\n", {
                                                   {"n IN {0, 10, 010}", true, {}},
                                                   {"n IN {11, -1, 5.0}",
                                                    true,
                                                    {at("E25", 6, mismatch("Integer", "Integer")),
                                                     at("E25", 10, mismatch("Integer", "Integer")),
                                                     at("E25", 14, mismatch("Integer", "Real"))}},
                                               });
  // Waiting for a profile, an unknown name is tested as a value and shown as "?".
  runExprCases("DEFERRAL profile missing\nSTATE n: Integer\n",
               {
                   {"n IN {red}", true, {at("E25", 6, mismatch("Integer", "?"))}},
               });
  // In an entity neither fault is reported.
  runExprCases("ENTITY Door\nTYPE Zone = north\nSTATE z: Zone\n", {
                                                                      {"z IN {red, 3}", true, {}},
                                                                  });
}

TEST(FormulaOperators, Quantifiers) {
  const std::string notFinite = "the type of the index of ";
  runExprCases(
      kSampleEnv,
      {
          {"FOR ALL x IN Boolean: NOT x OR x", true, {}, "Boolean"},
          {"FOR ALL z IN Zone: temp[z] > 0", true, {}, "Boolean", "names[temp]"},
          {"FOR ALL z IN Small: cells[z] > 0", true, {}},
          {"FOR ALL speed IN Zone: speed = north",
           true,
           {at("E01", 8, "name already used at line 7: speed")}},
          {"FOR ALL r IN Ratio: r = true",
           true,
           {at("E29", 13, notFinite + "r is not finite: Ratio"),
            at("E25", 24, mismatch("Real", "Boolean"))}},
          {"FOR ALL w IN Wide: w > 0", true, {at("E29", 13, notFinite + "w is not finite: Wide")}},
          {"FOR ALL q IN Nothing: q AND q",
           true,
           {at("E29", 13, notFinite + "q is not finite: Nothing")}},
          {"FOR ALL x IN Zone: FOR ALL x IN Zone: temp[x] > 0", true, {}},
          {"FOR ALL x IN Zone: FOR ALL y IN Boolean: flags[y] AND temp[x] > 0", true, {}},
          // The bound name ends with the quantified body.
          {"(FOR ALL z IN Zone: temp[z] > 0) AND z = north",
           true,
           {at("E24", 37, "name not declared: z")}},
          {"FOR ALL x, y IN Zone: x = y", false, {}},
          {"FOR ALL x Zone: x", false, {}},
          {"FOR ALL x IN Zone x", false, {}},
          {"FOR ALL IN IN Zone: ready", false, {}},
          {"FOR ALL x IN IN: ready", false, {}},
          {"FOR ALL x IN 3: ready", false, {}},
          {"FOR x IN Zone: ready", false, {}},
          {"ready AND FOR ALL x IN Zone: temp[x] > 0", false, {}},
      });
}

TEST(FormulaPostfix, IndexesAndFields) {
  const std::string hasIndex = "temp has an index: write temp[value of Zone]";
  runExprCases(kSampleEnv,
               {
                   {"temp[north] > 0", true, {}, "Boolean", "names[north,temp]"},
                   {"temp > 0", true, {at("E29", 0, hasIndex)}},
                   {"temp[3] > 0", true, {at("E29", 5, "index of temp not of type Zone: 3")}},
                   {"temp[nowhere] > 0",
                    true,
                    {at("E29", 5, "index of temp not of type Zone: nowhere")},
                    nullptr,
                    "names[temp]"},
                   {"temp[low] > 0", true, {at("E29", 5, "index of temp not of type Zone: low")}},
                   {"temp[north][south] > 0", true, {at("E29", 0, "temp[north] has no index")}},
                   {"temp[mode][south][north]", true, {at("E29", 0, "temp[mode] has no index")}},
                   {"speed[1] > 0", true, {at("E29", 0, "speed has no index")}},
                   {"speed > 0", true, {}},
                   {"big[1] AND big[2]",
                    true,
                    {at("E29", 0, "big has no index"), at("E29", 11, "big has no index")}},
                   {"made[1][2] = 3", true, {}},
                   {"flags[speed > 1]", true, {}, "Boolean"},
                   {"flags[1]", true, {at("E29", 6, "index of flags not of type Boolean: 1")}},
                   {"cells[3] + cells[1.5]",
                    true,
                    {at("E29", 17, "index of cells not of type Integer: 1.5")},
                    "Integer"},
                   {"nowhere[3]", true, {at("E24", 0, "name not declared: nowhere")}},
                   {"(speed)[1] + 1", true, {}, "Integer"},
                   {"pos.x[1] + 1", true, {}},
                   {"pos.x + 1", true, {}, "Integer"},
                   {"pos.y", true, {}, "Real"},
                   {"pos.z", true, {at("E24", 4, "name not declared as a field of Point: z")}, "?"},
                   {"pos.z + 1", true, {at("E24", 4, "name not declared as a field of Point: z")}},
                   {"speed.x", true, {at("E24", 6, "name not declared as a field of Integer: x")}},
                   {"u.x", true, {at("E24", 0, "name not declared: u")}},
                   {"temp.x", true, {at("E24", 5, "name not declared as a field of Integer: x")}},
                   {"temp[north", false, {}},
                   {"temp[north)", false, {}},
                   {"pos.IN", false, {}},
                   {"pos.top-x", false, {}},
                   {"pos.3", false, {}},
               });
  // In an entity a lone undeclared index word is not reported here.
  runExprCases("ENTITY Door\nTYPE Zone = north\nSTATE temp[Zone]: Integer\n",
               {
                   {"temp[nowhere] > 0", true, {}},
               });
}

}  // namespace

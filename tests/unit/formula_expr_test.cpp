// Operator levels, quantifiers, value lists and postfixes of the formula grammar.
#include <gtest/gtest.h>

#include "formula_test_env.h"

using namespace fmt_env;

namespace {

// Expected once for each switch between the two words at one level. In ready AND ready OR ready
// AND ready, the OR at column 16 differs from the AND before it and the AND at column 25 differs
// from that OR, so two reports are due. Repeating one word, as in ready OR ready OR tick, gives
// none.
const char* const kMixed =
    "AND and OR together without parentheses: write (a AND b) OR c, or a AND (b OR c)";
// Due at each IMPLIES after the first, so the case with four operands expects it at columns 20 and
// 34. The Integer operand speed in that formula adds no E25, because a formula carrying an E26
// loses its type faults.
const char* const kImplies =
    "IMPLIES after IMPLIES without parentheses: write a IMPLIES (b IMPLIES c)";
// Reported once per chain, at the second comparison sign: 1 < speed < 3 < 4 gives one fault at
// column 10 and no second one at column 14.
const char* const kChained = "chained comparisons: write a <= b AND b <= c";
// Also reported once per chain: 2 ^ 3 ^ 4 ^ 5 expects column 6 and nothing at column 10. The
// advice groups to the left, while the one for IMPLIES groups to the right.
const char* const kPower = "^ after ^ without parentheses: write (a ^ b) ^ c";

// Separates two kinds of outcome. A formula that reads but breaks a rule stays ok and carries
// diagnostics; one the grammar cannot read, such as ready AND with no right operand or ready ready
// with a word left over, is not ok and carries none. A faulty operand does not spoil the
// operator's own result type: NOT speed is still Boolean and true ^ 2 is still Real.
TEST(FormulaOperators, LogicImplicationAndChains) {
  // Expected columns count from zero. A grouping fault (E26) points at the operator, a type fault
  // (E25) at the offending operand: in ready IMPLIES speed the operand starts at 14, in NOT speed
  // at 4. Where both would apply, as in ready AND speed OR ready, the list holds the E26 alone,
  // while an undeclared name (E24) survives beside it.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "ready AND speed > 1 OR tick",
           .ok = true,
           .diags = {at("E26", 20, kMixed)},
           .type = "Boolean"},
          {.formula = "ready AND ready OR ready AND ready",
           .ok = true,
           .diags = {at("E26", 16, kMixed), at("E26", 25, kMixed)}},
          {.formula = "ready OR ready OR tick", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "(ready AND ready) OR ready", .ok = true, .diags = {}},
          {.formula = "ready IMPLIES ready IMPLIES speed IMPLIES ready",
           .ok = true,
           .diags = {at("E26", 20, kImplies), at("E26", 34, kImplies)}},
          {.formula = "ready IMPLIES speed",
           .ok = true,
           .diags = {at("E25", 14, mismatch("Boolean", "Integer"))}},
          {.formula = "1 < speed < 3",
           .ok = true,
           .diags = {at("E26", 10, kChained)},
           .type = "Boolean"},
          {.formula = "1 < speed < 3 < 4", .ok = true, .diags = {at("E26", 10, kChained)}},
          // The dropped operand is still read for its own faults.
          {.formula = "1 < speed < u",
           .ok = true,
           .diags = {at("E26", 10, kChained), at("E24", 12, "name not declared: u")}},
          {.formula = "2 ^ 3 ^ 4", .ok = true, .diags = {at("E26", 6, kPower)}, .type = "Real"},
          {.formula = "2 ^ 3 ^ 4 ^ 5", .ok = true, .diags = {at("E26", 6, kPower)}},
          {.formula = "(2 ^ 3) ^ 4", .ok = true, .diags = {}, .type = "Real"},
          {.formula = "true ^ 2",
           .ok = true,
           .diags = {at("E25", 0, mismatch("a number", "Boolean"))},
           .type = "Real"},
          {.formula = "NOT speed",
           .ok = true,
           .diags = {at("E25", 4, mismatch("Boolean", "Integer"))},
           .type = "Boolean"},
          {.formula = "NOT NOT tick", .ok = true, .diags = {}, .type = "Boolean"},
          // E26 drops the type faults of the same formula.
          {.formula = "ready AND speed OR ready", .ok = true, .diags = {at("E26", 16, kMixed)}},
          {.formula = "ready AND", .ok = false, .diags = {}},
          {.formula = "ready ready", .ok = false, .diags = {}},
      });
}

// Fixes the result type of each operator. Integers stay Integer under + - and *, a Real operand
// makes the sum Real, and / gives Real even for 7 / 2. A Duration can be scaled by a number from
// either side or divided by one, and a Duration divided by a Duration is a plain Real. Dividing a
// number by a Duration, or multiplying two Durations, is a fault at the right operand.
TEST(FormulaOperators, Arithmetic) {
  // The wide wording is for an operand that fits neither group, whatever stands on the other side:
  // 1 + label expects it at column 4. Once an operand has passed that test, the message names what
  // its partner requires instead, so 2 + 3 s expects "a number" at the same column and 3 s + 2
  // expects "Duration" at column 6.
  const std::string numOrDur = "a number or a duration";
  // A sum whose sides do not fit has the type "?", which keeps one mistake from causing another:
  // in (3 s + 2) * true, the two reports are the 2 at column 7 and the Boolean at column 12, and
  // none concerns the bracket as a whole. Unary minus hands back the type of its operand, even a
  // wrong one, so - true is Boolean and - o is Optional Integer, whereas o + 1 is a plain Integer.
  // A minus may stand before a power but not as its exponent.
  runExprCases(kSampleEnv,
               {
                   {.formula = "1 + 2", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "2 * 3", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "1 + 2.5", .ok = true, .diags = {}, .type = "Real"},
                   {.formula = "7 / 2", .ok = true, .diags = {}, .type = "Real"},
                   {.formula = "3 s * 2", .ok = true, .diags = {}, .type = "Duration"},
                   {.formula = "2 * 3 s", .ok = true, .diags = {}, .type = "Duration"},
                   {.formula = "6 s / 2", .ok = true, .diags = {}, .type = "Duration"},
                   {.formula = "6 s / 2 s", .ok = true, .diags = {}, .type = "Real"},
                   {.formula = "1 s + 250 ms - delay", .ok = true, .diags = {}, .type = "Duration"},
                   {.formula = "3 s + 2",
                    .ok = true,
                    .diags = {at("E25", 6, mismatch("Duration", "Integer"))},
                    .type = "?"},
                   {.formula = "2 + 3 s",
                    .ok = true,
                    .diags = {at("E25", 4, mismatch("a number", "Duration"))},
                    .type = "?"},
                   {.formula = "2 / 3 s",
                    .ok = true,
                    .diags = {at("E25", 4, mismatch("a number", "Duration"))}},
                   {.formula = "2 s * 3 s",
                    .ok = true,
                    .diags = {at("E25", 6, mismatch("a number", "Duration"))}},
                   {.formula = "true + 1",
                    .ok = true,
                    .diags = {at("E25", 0, mismatch(numOrDur, "Boolean"))},
                    .type = "?"},
                   {.formula = "1 + label",
                    .ok = true,
                    .diags = {at("E25", 4, mismatch(numOrDur, "String"))}},
                   {.formula = "1 s - ready",
                    .ok = true,
                    .diags = {at("E25", 6, mismatch(numOrDur, "Boolean"))}},
                   {.formula = "o + 1", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "speed - 1 * 2", .ok = true, .diags = {}, .type = "Integer"},
                   // Unknown silences the other side unless it cannot be a number at all.
                   {.formula = "u + true",
                    .ok = true,
                    .diags = {at("E24", 0, "name not declared: u"),
                              at("E25", 4, mismatch(numOrDur, "Boolean"))}},
                   {.formula = "u + 1",
                    .ok = true,
                    .diags = {at("E24", 0, "name not declared: u")},
                    .type = "?"},
                   {.formula = "(3 s + 2) * true",
                    .ok = true,
                    .diags = {at("E25", 7, mismatch("Duration", "Integer")),
                              at("E25", 12, mismatch(numOrDur, "Boolean"))}},
                   {.formula = "- true",
                    .ok = true,
                    .diags = {at("E25", 2, mismatch(numOrDur, "Boolean"))},
                    .type = "Boolean"},
                   {.formula = "- - 3", .ok = true, .diags = {}, .type = "Integer"},
                   {.formula = "- o", .ok = true, .diags = {}, .type = "Optional Integer"},
                   {.formula = "- 2 ^ 2", .ok = true, .diags = {}, .type = "Real"},
                   {.formula = "2 ^ - 2", .ok = false, .diags = {}},
                   // The lexer makes "-1" one number when no word stands right before it.
                   {.formula = "speed -1", .ok = false, .diags = {}},
                   {.formula = "speed - 1", .ok = true, .diags = {}, .type = "Integer"},
               });
}

// Equality and ordering follow different rules. Equality takes two sides of matching type,
// including records, an event against a Boolean, an Integer against a Real, and an optional
// against its inner type. Ordering needs numbers or durations, so ready < 1 is refused at its left
// operand although ready = tick is fine. Two enumerations do not mix: mode = low sets a Zone
// against a Level.
TEST(FormulaOperators, Comparisons) {
  // ABSENT may be compared for equality with an optional or with itself. Otherwise the fault sits
  // on the right operand whichever side ABSENT is on: column 8 in speed = ABSENT, column 9 in
  // ABSENT = speed, and the found type changes with it. Under < the word is merely something that
  // is not a number, so the expected type there is "a number" and not "Optional". An undeclared
  // side, as in u = true, yields its E24 and no type fault.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "o = ABSENT", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "ABSENT <> o", .ok = true, .diags = {}},
          {.formula = "ABSENT = ABSENT", .ok = true, .diags = {}},
          {.formula = "speed = ABSENT",
           .ok = true,
           .diags = {at("E25", 8, mismatch("Optional", "ABSENT"))}},
          {.formula = "ABSENT = speed",
           .ok = true,
           .diags = {at("E25", 9, mismatch("Optional", "Integer"))}},
          {.formula = "speed < ABSENT",
           .ok = true,
           .diags = {at("E25", 8, mismatch("a number", "ABSENT"))}},
          {.formula = "mode = 1", .ok = true, .diags = {at("E25", 7, mismatch("Zone", "Integer"))}},
          {.formula = "mode = low", .ok = true, .diags = {at("E25", 7, mismatch("Zone", "Level"))}},
          {.formula = "mode <> north", .ok = true, .diags = {}},
          {.formula = "ready = tick", .ok = true, .diags = {}},
          {.formula = "speed = 1.5", .ok = true, .diags = {}},
          {.formula = "o = 3", .ok = true, .diags = {}},
          {.formula = "pos = pos", .ok = true, .diags = {}},
          {.formula = "label = 3",
           .ok = true,
           .diags = {at("E25", 8, mismatch("String", "Integer"))}},
          {.formula = "ready < 1",
           .ok = true,
           .diags = {at("E25", 0, mismatch("a number or a duration", "Boolean"))}},
          {.formula = "delay < 3",
           .ok = true,
           .diags = {at("E25", 8, mismatch("Duration", "Integer"))}},
          {.formula = "delay >= 3 s", .ok = true, .diags = {}},
          {.formula = "speed <= delay",
           .ok = true,
           .diags = {at("E25", 9, mismatch("a number", "Duration"))}},
          {.formula = "u = true", .ok = true, .diags = {at("E24", 0, "name not declared: u")}},
      });
}

// List items are matched more strictly than the operands of "=": speed = 1.5 passes, but speed IN
// {1.5} is an E25. The later blocks change the environment. With the range 0 .. 10 both bounds and
// the spelling 010 are accepted, while 11 and -1 are refused with "Integer" on both sides of the
// message, since the type text leaves the range out. An unknown item under a deferral gives a
// fault here and does not abort the check.
TEST(FormulaOperators, ValueLists) {
  // An item is a plain value and not an expression, so a sign standing apart as in {- 1}, a
  // hyphenated word or a keyword makes the whole formula unreadable, as do an empty list and a
  // trailing comma. A duration such as 3 s still counts as one item. The fault points at the item,
  // not at the list: in label IN {"a", 2} the 2 is at column 15. IN also cannot follow a finished
  // comparison, so speed = 1 IN {1} fails.
  runExprCases(kSampleEnv,
               {
                   {.formula = "speed IN {1, 2, 3}", .ok = true, .diags = {}, .type = "Boolean"},
                   {.formula = "speed IN {1.5}",
                    .ok = true,
                    .diags = {at("E25", 10, mismatch("Integer", "Real"))}},
                   {.formula = "speed IN {3 s}",
                    .ok = true,
                    .diags = {at("E25", 10, mismatch("Integer", "Duration"))}},
                   {.formula = "speed IN {ABSENT}",
                    .ok = true,
                    .diags = {at("E25", 10, mismatch("Integer", "Optional"))}},
                   {.formula = "o IN {ABSENT, 1}", .ok = true, .diags = {}},
                   {.formula = "label IN {\"a\", 2}",
                    .ok = true,
                    .diags = {at("E25", 15, mismatch("String", "Integer"))}},
                   {.formula = "ready IN {true, false}", .ok = true, .diags = {}},
                   {.formula = "mode IN {north, south}", .ok = true, .diags = {}},
                   {.formula = "mode IN {low}",
                    .ok = true,
                    .diags = {at("E25", 9, mismatch("Zone", "Level"))}},
                   {.formula = "mode IN {red}",
                    .ok = true,
                    .diags = {at("E24", 9, "name not declared: red")}},
                   {.formula = "delay IN {2 s, 1}",
                    .ok = true,
                    .diags = {at("E25", 15, mismatch("Duration", "Integer"))}},
                   {.formula = "cells[1] IN {11}", .ok = true, .diags = {}},
                   {.formula = "speed IN {}", .ok = false, .diags = {}},
                   {.formula = "speed IN {1,}", .ok = false, .diags = {}},
                   {.formula = "speed IN {- 1}", .ok = false, .diags = {}},
                   {.formula = "speed IN {1 2}", .ok = false, .diags = {}},
                   {.formula = "speed IN {IN}", .ok = false, .diags = {}},
                   {.formula = "speed IN {top-speed}", .ok = false, .diags = {}},
                   {.formula = "speed IN {1", .ok = false, .diags = {}},
                   // A number written with its sign is one token, so a value.
                   {.formula = "speed IN {-1}", .ok = true, .diags = {}},
                   // IN without "{" is left to the caller.
                   {.formula = "speed IN 3", .ok = false, .diags = {}},
                   {.formula = "speed = 1 IN {1}", .ok = false, .diags = {}},
               });
  // Bounds of a declared range are checked; an Integer rejects a number with a point.
  runExprCases("STATE n: Integer [0 .. 10]\n",
               {
                   {.formula = "n IN {0, 10, 010}", .ok = true, .diags = {}},
                   {.formula = "n IN {11, -1, 5.0}",
                    .ok = true,
                    .diags = {at("E25", 6, mismatch("Integer", "Integer")),
                              at("E25", 10, mismatch("Integer", "Integer")),
                              at("E25", 14, mismatch("Integer", "Real"))}},
               });
  // Waiting for a profile, an unknown name is tested as a value and shown as "?".
  runExprCases(
      "DEFERRAL profile missing\nSTATE n: Integer\n",
      {
          {.formula = "n IN {red}", .ok = true, .diags = {at("E25", 6, mismatch("Integer", "?"))}},
      });
  // In an entity neither fault is reported.
  runExprCases("ENTITY Door\nTYPE Zone = north\nSTATE z: Zone\n",
               {
                   {.formula = "z IN {red, 3}", .ok = true, .diags = {}},
               });
}

// The bound name takes the quantified type inside the body, even after a fault in the header. FOR
// ALL speed IN Zone reports the clash with the declared speed, yet speed = north then passes
// because speed is a Zone there. Reusing a name bound by an outer FOR ALL is no clash. Bound names
// stay out of the recorded names: the temp[z] case lists temp alone.
TEST(FormulaOperators, Quantifiers) {
  // Shared start of the E29 text; the bound name and the type name are appended. Column 13 in
  // those cases is the type word after IN, not the bound name at column 8. An undeclared type such
  // as Nothing gets this same message and no E24.
  const std::string notFinite = "the type of the index of ";
  // A type that is not finite does not stop the check of the body: with r IN Ratio, r = true also
  // expects a Real against Boolean fault at column 24. With the unknown type Nothing, q AND q adds
  // nothing. One FOR ALL binds one name, so x, y is unreadable and two names need two nested
  // quantifiers. As an operand of AND the quantifier must stand in parentheses, as the two cases
  // with AND outside the body show.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "FOR ALL x IN Boolean: NOT x OR x",
           .ok = true,
           .diags = {},
           .type = "Boolean"},
          {.formula = "FOR ALL z IN Zone: temp[z] > 0",
           .ok = true,
           .diags = {},
           .type = "Boolean",
           .names = "names[temp]"},
          {.formula = "FOR ALL z IN Small: cells[z] > 0", .ok = true, .diags = {}},
          {.formula = "FOR ALL speed IN Zone: speed = north",
           .ok = true,
           .diags = {at("E01", 8, "name already used at line 7: speed")}},
          {.formula = "FOR ALL r IN Ratio: r = true",
           .ok = true,
           .diags = {at("E29", 13, notFinite + "r is not finite: Ratio"),
                     at("E25", 24, mismatch("Real", "Boolean"))}},
          {.formula = "FOR ALL w IN Wide: w > 0",
           .ok = true,
           .diags = {at("E29", 13, notFinite + "w is not finite: Wide")}},
          {.formula = "FOR ALL q IN Nothing: q AND q",
           .ok = true,
           .diags = {at("E29", 13, notFinite + "q is not finite: Nothing")}},
          {.formula = "FOR ALL x IN Zone: FOR ALL x IN Zone: temp[x] > 0", .ok = true, .diags = {}},
          {.formula = "FOR ALL x IN Zone: FOR ALL y IN Boolean: flags[y] AND temp[x] > 0",
           .ok = true,
           .diags = {}},
          // The bound name ends with the quantified body.
          {.formula = "(FOR ALL z IN Zone: temp[z] > 0) AND z = north",
           .ok = true,
           .diags = {at("E24", 37, "name not declared: z")}},
          {.formula = "FOR ALL x, y IN Zone: x = y", .ok = false, .diags = {}},
          {.formula = "FOR ALL x Zone: x", .ok = false, .diags = {}},
          {.formula = "FOR ALL x IN Zone x", .ok = false, .diags = {}},
          {.formula = "FOR ALL IN IN Zone: ready", .ok = false, .diags = {}},
          {.formula = "FOR ALL x IN IN: ready", .ok = false, .diags = {}},
          {.formula = "FOR ALL x IN 3: ready", .ok = false, .diags = {}},
          {.formula = "FOR x IN Zone: ready", .ok = false, .diags = {}},
          {.formula = "ready AND FOR ALL x IN Zone: temp[x] > 0", .ok = false, .diags = {}},
      });
}

// Index faults (E29) and field faults (E24) are kept apart, and one mistake yields one report.
// After nowhere[3] or u.x the undeclared base is the single fault, and pos.z + 1 does not complain
// about the sum because the missing field has the type "?". An index may be a whole condition, as
// in flags[speed > 1]. A field must be an ordinary name, so pos.IN, pos.top-x and pos.3 cannot be
// read.
TEST(FormulaPostfix, IndexesAndFields) {
  // For an indexed name read without its index, reported at the name itself. The text names the
  // index type, so a change to the declaration of temp in the sample environment must be carried
  // over here.
  const std::string hasIndex = "temp has an index: write temp[value of Zone]";
  // A wrong index is reported at the index and quoted as written, while a surplus index is
  // reported at the start of the base and quotes the part that did fit: temp[north][south] says
  // that temp[north] has no index. Further surplus brackets add nothing, as
  // temp[mode][south][north] shows. An undeclared index word gives this E29 in place of an E24 and
  // is missing from the recorded names. The element type survives a bad index, so cells[3] +
  // cells[1.5] is still Integer.
  runExprCases(
      kSampleEnv,
      {
          {.formula = "temp[north] > 0",
           .ok = true,
           .diags = {},
           .type = "Boolean",
           .names = "names[north,temp]"},
          {.formula = "temp > 0", .ok = true, .diags = {at("E29", 0, hasIndex)}},
          {.formula = "temp[3] > 0",
           .ok = true,
           .diags = {at("E29", 5, "index of temp not of type Zone: 3")}},
          {.formula = "temp[nowhere] > 0",
           .ok = true,
           .diags = {at("E29", 5, "index of temp not of type Zone: nowhere")},
           .type = nullptr,
           .names = "names[temp]"},
          {.formula = "temp[low] > 0",
           .ok = true,
           .diags = {at("E29", 5, "index of temp not of type Zone: low")}},
          {.formula = "temp[north][south] > 0",
           .ok = true,
           .diags = {at("E29", 0, "temp[north] has no index")}},
          {.formula = "temp[mode][south][north]",
           .ok = true,
           .diags = {at("E29", 0, "temp[mode] has no index")}},
          {.formula = "speed[1] > 0", .ok = true, .diags = {at("E29", 0, "speed has no index")}},
          {.formula = "speed > 0", .ok = true, .diags = {}},
          {.formula = "big[1] AND big[2]",
           .ok = true,
           .diags = {at("E29", 0, "big has no index"), at("E29", 11, "big has no index")}},
          {.formula = "made[1][2] = 3", .ok = true, .diags = {}},
          {.formula = "flags[speed > 1]", .ok = true, .diags = {}, .type = "Boolean"},
          {.formula = "flags[1]",
           .ok = true,
           .diags = {at("E29", 6, "index of flags not of type Boolean: 1")}},
          {.formula = "cells[3] + cells[1.5]",
           .ok = true,
           .diags = {at("E29", 17, "index of cells not of type Integer: 1.5")},
           .type = "Integer"},
          {.formula = "nowhere[3]",
           .ok = true,
           .diags = {at("E24", 0, "name not declared: nowhere")}},
          {.formula = "(speed)[1] + 1", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "pos.x[1] + 1", .ok = true, .diags = {}},
          {.formula = "pos.x + 1", .ok = true, .diags = {}, .type = "Integer"},
          {.formula = "pos.y", .ok = true, .diags = {}, .type = "Real"},
          {.formula = "pos.z",
           .ok = true,
           .diags = {at("E24", 4, "name not declared as a field of Point: z")},
           .type = "?"},
          {.formula = "pos.z + 1",
           .ok = true,
           .diags = {at("E24", 4, "name not declared as a field of Point: z")}},
          {.formula = "speed.x",
           .ok = true,
           .diags = {at("E24", 6, "name not declared as a field of Integer: x")}},
          {.formula = "u.x", .ok = true, .diags = {at("E24", 0, "name not declared: u")}},
          {.formula = "temp.x",
           .ok = true,
           .diags = {at("E24", 5, "name not declared as a field of Integer: x")}},
          {.formula = "temp[north", .ok = false, .diags = {}},
          {.formula = "temp[north)", .ok = false, .diags = {}},
          {.formula = "pos.IN", .ok = false, .diags = {}},
          {.formula = "pos.top-x", .ok = false, .diags = {}},
          {.formula = "pos.3", .ok = false, .diags = {}},
      });
  // In an entity a lone undeclared index word is not reported here.
  runExprCases("ENTITY Door\nTYPE Zone = north\nSTATE temp[Zone]: Integer\n",
               {
                   {.formula = "temp[nowhere] > 0", .ok = true, .diags = {}},
               });
}

}  // namespace

// The closing of entity compositions, on documents that hold the entity first and the ENTITY
// blocks of its parts after it, resolved with no other file to search.
#include "check/closure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/analyze.h"
#include "check/compose.h"
#include "check/resolve.h"
#include "test_util.h"
#include "testi.h"

namespace {

// The steps must run in this order, since the second works on the records of the first. The tests
// read the closure's rows straight from the result, with no separate call to close an entity.
FileResult checked(const std::string& text) {
  FileResult r = analyze(text);
  resolveCitations(r, "/nonexistent-vorn-folder/Doc.csc", {});
  return r;
}

// Keeps errors of other checks out of the comparisons, so a case lists just what the closure
// reports. A new closure code must be added here, or its errors would be dropped from the compared
// text unnoticed.
bool closureCode(const std::string& code) {
  return code == "E14" || code == "E16" || code == "E17" || code == "E20" || code == "E23";
}

// The closure's errors as "line code message (in: ...)", in report order.
std::string closureErrors(const FileResult& r) {
  // Columns are not part of this text. A missing "(in: ...)" stands for an empty `in`, meaning
  // that the error holds in every composition.
  std::string out;
  for (const ErrorInfo& e : r.errors) {
    if (!closureCode(e.code)) continue;
    out += std::to_string(e.line) + " " + e.code + " " + e.message;
    if (!e.in.empty()) out += " (in: " + e.in + ")";
    out += "\n";
  }
  return out;
}

// One line per use row in the form "line outcome text", in the order of the result, so the
// expected texts also fix the order of the rows.
std::string usesOf(const FileResult& r) {
  std::string out;
  for (const UseRow& u : r.uses) {
    out += std::to_string(u.line) + " " + u.outcome + " " + u.text;
    if (!u.in.empty()) out += " (in: " + u.in + ")";
    out += "\n";
  }
  return out;
}

// Names the missing parts before the message. An empty `in` here means each composition that lacks
// those parts, not each composition of the entity.
std::string absencesOf(const FileResult& r) {
  std::string out;
  for (const AbsenceRow& a : r.absences) {
    out += std::to_string(a.line) + " " + a.code + " without " + a.without + ": " + a.message;
    if (!a.in.empty()) out += " (in: " + a.in + ")";
    out += "\n";
  }
  return out;
}

// The composition row of the entity on line 1: its names joined by "; ", "many" when there
// are too many, empty when it has none.
std::string compositionsOf(const FileResult& r) {
  for (const CompositionRow& c : r.compositions) {
    if (c.line != 1) continue;
    if (c.tooMany) return "many";
    std::string out;
    for (const std::string& n : c.names) out += (out.empty() ? "" : "; ") + n;
    return out;
  }
  return "";
}

// An ENTITY block with the given name and body lines.
std::string entity(const std::string& name, const std::string& body) {
  return "ENTITY " + name + " VERSION 1\nPURPOSE \"p\"\n" + body + "END\n";
}

struct ClosureCase {
  const char* name;
  std::string text;
  // Empty when the entity has a single composition, since no row is expected then, and also when
  // it is not closed at all.
  const char* compositions;
  const char* errors;
  const char* uses;
  const char* absences;
};

// In the case on versions, a use of A VERSION 2 is not met by an offer of A without a version,
// while a use of B is met by B VERSION 2. The public connectors follow the same rule: Out accepts
// Out VERSION 3, but Out2 VERSION 3 does not accept a plain Out2.
TEST(Closure, Compositions) {
  // A part with no connectors fills a segment without adding findings of its own.
  const std::string leafs = entity("Leaf", "");
  // In the case of SideA and SideB, Water is missing with g = a, sa.h = x and with g = b, sb.h =
  // y. No single label covers those two, so both are written out in full. The unused connector of
  // sa needs just sa.h = x, because sa exists only under g = a and the shorter label already names
  // that one composition.
  const ClosureCase cases[] = {
      {.name = "parts without choices: one composition, every row in all",
       .text = entity("Plant", "COMPOSED OF\np : Pump\nv : Valve\n") +
               entity("Pump", "USES Flow\nUSES Power\n") + entity("Valve", "OFFERS Flow\n"),
       .compositions = "",
       .errors =
           "4 E14 the part p uses connector Power: no other part of Plant provides it, nor does "
           "Plant use it from outside\n",
       .uses = "4 offerta p uses Flow: it is provided by v (line 5)\n"
               "4 scoperto p uses Power: nobody provides it\n",
       .absences = ""},
      {.name = "no part: no use, no public connector left unassigned",
       .text = entity("Plant", "OFFERS Flow\nUSES Power\n"),
       .compositions = "",
       .errors = "",
       .uses = "",
       .absences = ""},
      {.name = "an optional part that alone provides: a declared absence",
       .text = entity("Plant", "q : Pump\np : Tank [0 .. 1]\n") + entity("Pump", "USES Water\n") +
               entity("Tank", "OFFERS Water\n"),
       .compositions = "with p; without p",
       .errors = "",
       .uses = "3 offerta q uses Water: it is provided by p (line 4) (in: with p)\n"
               "3 scoperto q uses Water: nobody provides it (in: without p)\n",
       .absences =
           "3 E14 without p: the part q uses connector Water: no other part of Plant provides it, "
           "nor does Plant use it from outside\n"},
      {.name = "one choice leaves a connector unprovided",
       .text = entity("Plant", "q : Pump\nVARIANT g = a\nr : Leaf\nVARIANT g = b\ns : Tank\n") +
               entity("Pump", "USES Water\n") + entity("Tank", "OFFERS Water\n") + leafs,
       .compositions = "g = a; g = b",
       .errors =
           "3 E14 the part q uses connector Water: no other part of Plant provides it, nor does "
           "Plant use it from outside (in: g = a)\n",
       .uses = "3 scoperto q uses Water: nobody provides it (in: g = a)\n"
               "3 offerta q uses Water: it is provided by s (line 7) (in: g = b)\n",
       .absences = ""},
      {.name = "a finding no single label names",
       .text = entity("Plant", "p : Pump\nVARIANT g = a\nsa : SideA\nVARIANT g = b\nsb : SideB\n") +
               entity("Pump", "USES Water\n") +
               entity("SideA", "VARIANT h = x\nOFFERS Other\nVARIANT h = y\nOFFERS Water\n") +
               entity("SideB", "VARIANT h = x\nOFFERS Water\nVARIANT h = y\nOFFERS Other\n"),
       .compositions = "g = a, sa.h = x; g = a, sa.h = y; g = b, sb.h = x; g = b, sb.h = y",
       .errors =
           "3 E14 the part p uses connector Water: no other part of Plant provides it, nor does "
           "Plant use it from outside (in: g = a, sa.h = x; g = b, sb.h = y)\n"
           "5 E17 the part sa provides connector Other: no other part of Plant uses it, nor does "
           "Plant provide it from outside (in: sa.h = x)\n"
           "7 E17 the part sb provides connector Other: no other part of Plant uses it, nor does "
           "Plant provide it from outside (in: sb.h = y)\n",
       .uses =
           "3 scoperto p uses Water: nobody provides it (in: g = a, sa.h = x; g = b, sb.h = y)\n"
           "3 offerta p uses Water: it is provided by sa (line 5) (in: sa.h = y)\n"
           "3 offerta p uses Water: it is provided by sb (line 7) (in: sb.h = x)\n",
       .absences = ""},
      {.name = "dimensions in the order of the document",
       .text = entity("Plant",
                      "m : Leaf [0 .. 1]\nVARIANT g = a\ns : Solar\nVARIANT g = b\nt : Leaf\n") +
               entity("Solar", "VARIANT h = x\nOFFERS Power\nVARIANT h = y\nOFFERS Power\n") +
               leafs,
       .compositions = "with m, g = a, s.h = x; with m, g = a, s.h = y; with m, g = b; "
                       "without m, g = a, s.h = x; without m, g = a, s.h = y; without m, g = b",
       .errors =
           "5 E17 the part s provides connector Power: no other part of Plant uses it, nor does "
           "Plant provide it from outside (in: g = a)\n",
       .uses = "",
       .absences = ""},
      {.name = "a part not found: nothing is checked but the uses",
       .text = entity("Plant", "OFFERS Flow\np : Pump\nm : Missing\nM : Missing [0 .. 1]\n") +
               entity("Pump", "USES Water\nOFFERS Spare\n"),
       .compositions = "with M; without M",
       .errors = "",
       .uses = "4 non_controllato p uses Water: no part found provides it (parts not checked: 2)\n",
       .absences = ""},
      {.name = "versions of connectors",
       .text = entity("Plant", "OFFERS Out\nOFFERS Out2 VERSION 3\np : Pump\nq : Maker\n") +
               entity("Pump", "USES A VERSION 2\nUSES B\n") +
               entity("Maker", "OFFERS A\nOFFERS B VERSION 2\nOFFERS Out VERSION 3\nOFFERS Out2\n"),
       .compositions = "",
       .errors =
           "4 E16 the public connector Out2 VERSION 3 of Plant (provided) is not assigned to any "
           "part\n"
           "5 E14 the part p uses connector A VERSION 2: no other part of Plant provides it, nor "
           "does Plant use it from outside\n"
           "6 E17 the part q provides connector A: no other part of Plant uses it, nor does Plant "
           "provide it from outside\n"
           "6 E17 the part q provides connector Out2: no other part of Plant uses it, nor does "
           "Plant provide it from outside\n",
       .uses = "5 scoperto p uses A VERSION 2: nobody provides it\n"
               "5 offerta p uses B: it is provided by q (line 6)\n",
       .absences = ""},
      {.name = "two providers, and uses from outside",
       .text = entity("Plant", "USES Power\nOFFERS Heat\np : Pump\nq : Mains\nr : Mains\n") +
               entity("Pump", "USES Power\nUSES Water\nUSES Heat\n") +
               entity("Mains", "OFFERS Water\n"),
       .compositions = "",
       .errors =
           "4 E16 the public connector Heat of Plant (provided) is not assigned to any part\n"
           "5 E14 the part p uses connector Heat: no other part of Plant provides it, nor does "
           "Plant use it from outside\n",
       .uses = "5 da_fuori p uses Power: Plant uses it from outside (line 3)\n"
               "5 offerta p uses Water: it is provided by q (line 6), r (line 7)\n"
               "5 scoperto p uses Heat: nobody provides it\n",
       .absences = ""},
      {.name = "a badly written VARIANT: the entity is not closed",
       .text =
           entity("Plant", "p : Pump\nVARIANT g a\nq : Pump\n") + entity("Pump", "USES Water\n"),
       .compositions = "",
       .errors = "",
       .uses = "",
       .absences = ""},
      {.name = "a scenario citing a connector of one choice only",
       .text = entity("Plant",
                      "p : Pump\nSCENARIO s EXPECT ADMITTED\n@ 1 s Knob.press\nVARIANT c = manual\n"
                      "OFFERS Knob\nVARIANT c = timer\nq : Leaf\n") +
               entity("Pump", "OFFERS Knob\n") + leafs,
       .compositions = "c = manual; c = timer",
       .errors =
           "3 E17 the part p provides connector Knob: no other part of Plant uses it, nor does "
           "Plant provide it from outside (in: c = timer)\n"
           "5 E20 Knob.press: Plant neither provides nor uses connector Knob; a scenario "
           "can cite only the connectors of Plant (in: c = timer)\n",
       .uses = "",
       .absences = ""},
  };
  // In the case with parts not found, Flow is not reported as unassigned nor Spare as unused,
  // because a block that was not found might account for them. Both missing parts are counted,
  // including the optional M, and the use row is the same with and without M, so it carries no
  // "(in: ...)".
  for (const ClosureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FileResult r = checked(c.text);
    EXPECT_EQ(compositionsOf(r), c.compositions);
    EXPECT_EQ(closureErrors(r), c.errors);
    EXPECT_EQ(usesOf(r), c.uses);
    EXPECT_EQ(absencesOf(r), c.absences);
  }
}

// `groups` VARIANT groups of `choices` choices each, a part in every segment, and a part that
// uses a connector no one provides.
std::string manyChoices(int groups, int choices) {
  std::string body = "p : Pump\nSCENARIO s EXPECT ADMITTED\n@ 1 s Knob.press\n@ 2 s Dial.turn\n";
  // Gives `choices` to the power `groups` compositions, since each group is chosen independently
  // and the parts add no choices.
  for (int g = 0; g < groups; ++g)
    for (int c = 0; c < choices; ++c) {
      // The x between the numbers keeps part names distinct: group 1 with choice 11 gives 1x11,
      // group 11 with choice 1 gives 11x1.
      const std::string n = std::to_string(g) + "x" + std::to_string(c);
      body +=
          "VARIANT g" + std::to_string(g) + " = c" + std::to_string(c) + "\nl" + n + " : Leaf\n";
      if (g == 0 && c == 0) body += "OFFERS Dial\n";
    }
  return entity("Plant", body) + entity("Pump", "USES Water\n") + entity("Leaf", "");
}

// Tries both sides of the limit in two ways: 2 to the power 6 is 64 and is still checked, 2 to the
// power 7 is 128 and is not; a single group passes with 64 choices and fails with 65.
TEST(Closure, ManyCompositions) {
  struct Count {
    int groups;
    int choices;
    bool checked;
  };
  const Count counts[] = {{.groups = 6, .choices = 2, .checked = true},
                          {.groups = 7, .choices = 2, .checked = false},
                          {.groups = 1, .choices = 64, .checked = true},
                          {.groups = 1, .choices = 65, .checked = false}};
  for (const Count& k : counts) {
    SCOPED_TRACE(std::to_string(k.groups) + " groups of " + std::to_string(k.choices));
    const FileResult r = checked(manyChoices(k.groups, k.choices));
    // Carries no "(in: ...)", because no part offers Water in any composition.
    const std::string water =
        "3 E14 the part p uses connector Water: no other part of Plant provides it, nor does "
        "Plant use it from outside\n";
    // Expected on both sides of the limit, since Knob is missing whatever is chosen.
    const std::string knob =
        "5 E20 Knob.press: Plant neither provides nor uses connector Knob; a scenario can cite "
        "only the connectors of Plant\n";
    if (k.checked) {
      // An ASSERT, because the next line reads element 0. The one row is Plant's: Pump and Leaf
      // have no choices and so get none.
      ASSERT_EQ(r.compositions.size(), 1u);
      EXPECT_EQ(r.compositions[0].names.size(), 64u);
      // Without Dial the scenario step cannot stand: in every composition but the first,
      // which no single label names when the group has 64 choices.
      std::string others;
      // With two choices this is "g0 = c1", one label that names 32 of the 64 compositions. With
      // 64 choices it lists c1 to c63, one item each.
      for (int c = 1; c < k.choices; ++c)
        others += (c > 1 ? "; g0 = c" : "g0 = c") + std::to_string(c);
      const std::string dial =
          "6 E20 Dial.turn: Plant neither provides nor uses connector Dial; a scenario can cite "
          "only the connectors of Plant (in: " +
          others +
          ")\n"
          "9 E16 the public connector Dial of Plant (provided) is not assigned to any part "
          "(in: g0 = c0)\n";
      // Joined by rising line, 3, 5, 6 and 9, the order in which the errors are expected.
      EXPECT_EQ(closureErrors(r), water + knob + dial);
      // The single use of Water has the same outcome in each composition, so it makes one row and
      // not 64.
      EXPECT_EQ(r.uses.size(), 1u);
    } else {
      // Above the limit nothing that depends on a composition is expected: no uses, no absences,
      // and no error for Dial, which one of the choices does offer.
      EXPECT_EQ(compositionsOf(r), "many");
      // Only the scenario connector that no composition has is reported.
      EXPECT_EQ(closureErrors(r),
                "1 E23 entity Plant has more than 64 compositions: vorn does not check them one "
                "by one. Remove a choice, or divide the entity into smaller entities\n" +
                    knob);
      EXPECT_EQ(usesOf(r), "");
      EXPECT_EQ(absencesOf(r), "");
    }
  }
}

// The header has no VERSION. The parts are still checked, but the messages put ? where the name
// would stand.
TEST(Closure, InvalidHeaderNamesTheEntityAsQuestionMark) {
  const FileResult r =
      checked("ENTITY Plant\nPURPOSE \"p\"\np : Pump\nEND\n" + entity("Pump", "USES Water\n"));
  EXPECT_EQ(closureErrors(r),
            "3 E14 the part p uses connector Water: no other part of ? provides it, nor does ? "
            "use it from outside\n");
}

TEST(Closure, ItalianLabelsAndTexts) {
  // The guard lives only inside the lambda, so the texts compared below must already have been
  // written in Italian when the check ran.
  const FileResult r = [] {
    const testutil::LangGuard italian(Lang::Italian);
    return checked(entity("Plant", "q : Pump\np : Tank [0 .. 1]\n") +
                   entity("Pump", "USES Water\n") + entity("Tank", "OFFERS Water\n"));
  }();
  EXPECT_EQ(compositionsOf(r), "con p; senza p");
  // The outcome words are the same in both languages; the sentence and the labels are what change.
  EXPECT_EQ(usesOf(r),
            "3 offerta q usa Water: la offre p (riga 4) (in: con p)\n"
            "3 scoperto q usa Water: nessuno la offre (in: senza p)\n");
}

// The listing of compositions and the rows of a part, on a hand-made context.
ChoiceDimension dimension(std::vector<std::string> labels, std::int64_t control = -1,
                          std::int64_t choice = -1, std::int64_t presence = -1) {
  ChoiceDimension d;
  d.labels = std::move(labels);
  // The group applies only where the composition has controlChoice at the position
  // controlDimension; -1 for the dimension means there is no such condition. With control 0 and
  // choice 1, a second group is open only under the second choice of the first.
  d.controlDimension = control;
  d.controlChoice = choice;
  // The group applies only where the dimension at this position reads 0, so the label for a part
  // being there must come first in that dimension.
  d.presenceDimension = presence;
  return d;
}

// Prints choices by position, as in "(0,-1) (1,0)". A composition without dimensions prints "()",
// which keeps it apart from an empty list that prints nothing.
std::string listed(const CompositionContext& ctx) {
  std::string out;
  for (const Composition& c : ctx.compositions) {
    out += out.empty() ? "(" : " (";
    for (std::size_t d = 0; d < c.size(); ++d) out += (d ? "," : "") + std::to_string(c[d]);
    out += ")";
  }
  return out;
}

TEST(Compose, Enumerate) {
  struct EnumCase {
    const char* name;
    std::vector<ChoiceDimension> dims;
    const char* compositions;
  };
  // The first dimension varies slowest, and the expected texts fix that order. In the case of an
  // empty group, choice 0 of the first dimension opens a group with nothing to choose, so no
  // composition can be completed there and only (1,-1) is left.
  const EnumCase cases[] = {
      {.name = "two groups of two and three",
       .dims = {dimension({"a", "b"}), dimension({"x", "y", "z"})},
       .compositions = "(0,0) (0,1) (0,2) (1,0) (1,1) (1,2)"},
      {.name = "a condition not met reads -1 and does not multiply",
       .dims = {dimension({"a", "b"}), dimension({"x", "y"}, 0, 1)},
       .compositions = "(0,-1) (1,0) (1,1)"},
      {.name = "presence",
       .dims = {dimension({"with", "without"}), dimension({"x", "y"}, -1, -1, 0)},
       .compositions = "(0,0) (0,1) (1,-1)"},
      {.name = "a condition on an unknown choice is never met",
       .dims = {dimension({"a"}), dimension({"x", "y"}, 0, -1)},
       .compositions = "(0,-1)"},
      {.name = "an applying group without choices ends its branch",
       .dims = {dimension({"a", "b"}), dimension({}, 0, 0)},
       .compositions = "(1,-1)"},
      {.name = "no dimension: one composition", .dims = {}, .compositions = "()"},
  };
  for (const EnumCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each case, so that no composition carries over from the one before.
    CompositionContext ctx;
    ctx.dims = c.dims;
    enumerate(ctx);
    EXPECT_EQ(listed(ctx), c.compositions);
    // The working composition must be back at -1 in each position, so no choice of the last branch
    // stays behind.
    for (std::int64_t v : ctx.current) EXPECT_EQ(v, -1);
  }
}

// Covers which rows of a part hold in a composition: those of the main segment, and those whose
// segment's choice is the one taken.
TEST(Compose, PartRows) {
  FoundBlock fb;
  fb.found = true;
  // Rows refer to these segments by 1-based number: 1 is h = x, 2 is h = y and 3 is k = z.
  fb.variants = {{1, 0, true, "h", "x", 1}, {2, 0, true, "h", "y", 1}, {3, 0, true, "k", "z", 1}};
  auto row = [](const char* name, std::int64_t variant) {
    Citation c;
    c.name = name;
    c.variant = variant;
    return c;
  };
  // Segment 3 names group k, which this part's dimensions lack.
  fb.offers = {row("Always", 0), row("OnX", 1), row("OnY", 2), row("OnZ", 3), row("Far", 9)};
  CompositionContext ctx;
  // Dimension 0 is the presence of the part and dimension 1 its group h, which applies only when
  // dimension 0 reads 0.
  ctx.dims = {dimension({"with", "without"}), dimension({"x", "y"}, -1, -1, 0)};
  // The context keeps a pointer to fb, so fb must live as long as the context is used.
  ctx.partFound = {&fb};
  ctx.partGroups = {{{"h", 1, {"x", "y"}}}};
  // Maps part 0 and group h to position 1 of a composition. It must agree with the number in
  // partGroups and with the order of dims.
  ctx.partGroupDim[{0, "h"}] = 1;
  // Captures the context by reference, so the change to partGroups further down is seen by the
  // later calls. The number after @ is the row's index in the list of offers.
  auto names = [&](const Composition& c) {
    std::string out;
    for (const PartRow& r : partRows(ctx, c, 0, true))
      out += (out.empty() ? "" : " ") + r.citation->name + "@" + std::to_string(r.position);
    return out;
  };
  // Choice 0 of h is x, so the row in segment 1 holds and the one in segment 2 does not. OnZ drops
  // out because k has no dimension, and Far because there is no segment 9.
  EXPECT_EQ(names({0, 0}), "Always@0 OnX@1");
  EXPECT_EQ(names({0, 1}), "Always@0 OnY@2");
  // The group does not apply: no segment row holds, whatever its choice.
  EXPECT_EQ(names({1, -1}), "Always@0");
  ctx.partGroups = {{{"h", 1, {"w"}}}};  // the segments' choices are not the group's
  // The segments' choices x and y are not in the group now. The -1 in the composition must not be
  // taken as a match for a choice that cannot be found.
  EXPECT_EQ(names({0, -1}), "Always@0");
  // Asks for the used connectors instead of the offered ones, and this block has none.
  EXPECT_EQ(partRows(ctx, {0, 0}, 0, false).size(), 0u);
  // There is one part, so index 5 is out of range and must give no rows.
  EXPECT_EQ(partRows(ctx, {0, 0}, 5, true).size(), 0u);
}

}  // namespace

/*
 * Checks how PROFILE extensions are examined, above all their REDUCES TO lines: which names they
 * may use, when they run in a circle, and when they merely restate an existing form. The circle
 * search is tested on its own against a slow reference over random graphs, and then through
 * analyze on whole profile texts. The helpers build those texts with a fixed number of lines per
 * extension, and the expected error positions depend on that layout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/analyze.h"
#include "check/extension.h"

namespace {

using Edges = std::unordered_map<std::string, std::vector<std::string>>;

// The search as first described: every simple path from the start, successors in list
// order, members before the start skipped. Exponential; a reference for small graphs.
std::vector<ReductionCircle> referenceCircles(const std::vector<std::string>& order,
                                              const Edges& edges) {
  // Maps each name to its place in the order. A name missing from this map is not part of the
  // graph and is passed over when met as a successor.
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < order.size(); ++i) index[order[i]] = i;
  std::vector<ReductionCircle> out;
  for (std::size_t s = 0; s < order.size(); ++s) {
    std::vector<std::string> path{order[s]};
    std::unordered_set<std::string> visited{order[s]};
    // Returns true as soon as the start is reached again and leaves path as it then stands,
    // without undoing it, so path holds the circle's members from the start on.
    std::function<bool(const std::string&)> dfs = [&](const std::string& node) {
      auto it = edges.find(node);
      if (it == edges.end()) return false;
      for (const std::string& succ : it->second) {
        auto ix = index.find(succ);
        // Circles through an earlier member were looked for from that member's own turn. Without
        // this test the circle a, b, a would be reported from a and again from b.
        if (ix == index.end() || ix->second < s) continue;
        // This must come before the visited test, because the start is in visited from the outset
        // and the closing step would otherwise be skipped. It also catches a name that leads
        // straight to itself.
        if (succ == order[s]) return true;
        if (visited.count(succ) != 0) continue;
        visited.insert(succ);
        path.push_back(succ);
        if (dfs(succ)) return true;
        // Both the path and the visited mark are undone, so the same node can be tried again along
        // another path. That makes the search complete and also exponential.
        path.pop_back();
        visited.erase(succ);
      }
      return false;
    };
    // At most one circle is kept for each start, the first one met in list order.
    if (dfs(order[s])) out.push_back({s, path});
  }
  return out;
}

// One line per circle, as the start's index and then the names, so that two results can be
// compared as text and a failure prints both.
std::string show(const std::vector<ReductionCircle>& circles) {
  std::string out;
  for (const ReductionCircle& c : circles) {
    out += std::to_string(c.start) + ":";
    for (const std::string& n : c.path) out += " " + n;
    out += "\n";
  }
  return out;
}

TEST(ReductionCircles, SameAsTheFullSearchOnSmallGraphs) {
  // A fixed seed gives the same 3000 graphs on every run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    // One to eight names with up to three successors each keep the exponential reference quick.
    // Self references and repeated successors can occur and are wanted.
    const int n = 1 + static_cast<int>(rng() % 8);
    std::vector<std::string> order;
    for (int i = 0; i < n; ++i) order.push_back("x" + std::to_string(i));
    Edges edges;
    for (int i = 0; i < n; ++i) {
      const int degree = static_cast<int>(rng() % 4);
      for (int k = 0; k < degree; ++k) {
        // Now and then a name outside the order, as a reduction may name a repeated one.
        const int j = static_cast<int>(rng() % (n + 1));
        edges[order[i]].push_back(j == n ? "outside" : order[j]);
      }
    }
    SCOPED_TRACE(round);
    ASSERT_EQ(show(reductionCircles(order, edges)), show(referenceCircles(order, edges)));
  }
}

TEST(ReductionCircles, ManyExtensionsStayFast) {
  // Every extension reduces to every later one and the last to nothing: the full search
  // would walk every path; this one answers at once.
  std::vector<std::string> order;
  Edges edges;
  const int n = 400;
  for (int i = 0; i < n; ++i) order.push_back("e" + std::to_string(i));
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) edges[order[i]].push_back(order[j]);
  // All edges lead forward, so there is no circle to find; this is the costly case, as nothing
  // ends the search early.
  EXPECT_TRUE(reductionCircles(order, edges).empty());
  edges[order[n - 1]].push_back(order[0]);
  const auto circles = reductionCircles(order, edges);
  ASSERT_EQ(circles.size(), 1u);
  // The edge from e399 back to e0 closes many circles, but taking the first successor each time
  // walks e0, e1, e2 and so on through all 400. The later starts add none, because their only way
  // back leads through e0, which comes before them.
  EXPECT_EQ(circles[0].path.size(), static_cast<std::size_t>(n));
}

// A PROFILE of extensions given as (name, REDUCES TO text), each with every field but KIND, so
// the reductions are not read as formulas and only their names are examined.
FileResult profileOf(const std::vector<std::pair<std::string, std::string>>& extensions,
                     const std::string& header = "PROFILE T VERSION 1") {
  std::string text = header + "\nPURPOSE \"p\"\n";
  for (const auto& [name, reduction] : extensions) {
    // FORM repeats the extension's own name followed by its parameter p, so name may be any word
    // that can head an extension.
    text += "EXTENSION " + name + "\nLEVEL CSC\nPARAMS (p : Property)\nFORM \"" + name +
            " p\"\nMEANING \"m\"\nVERIFY V2 JUDGEMENT \"j\"\nSOURCE \"s\"\n";
    // An empty reduction leaves the line out altogether, which makes the extension one line
    // shorter and moves the following ones up.
    if (!reduction.empty()) text += "REDUCES TO " + reduction + "\n";
    text += "END\n";
  }
  return analyze(text + "END\n");
}

// Errors other than the missing KIND, as "line:column code message".
std::string profileErrors(const FileResult& r) {
  std::string out;
  // KIND is left out on purpose by profileOf, so its error is dropped here; other errors, expected
  // or not, stay in the result.
  for (const ErrorInfo& e : r.errors)
    if (e.message.find("field KIND is missing") == std::string::npos)
      out += std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.code + " " +
             e.message + "\n";
  return out;
}

// Each extension takes 9 or 10 lines: the first header is on line 3.
TEST(ProfileChecks, NamesInReductions) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> extensions;
    std::string errors;
  };
  const std::string stray =
      ": it is not a word of the language, a parameter or an extension of PROFILE T\n";
  const std::vector<Case> cases = {
      {.name = "parameters, words and units",
       .extensions = {{"a", "ALWAYS p WITHIN 5 s"}},
       .errors = ""},
      {.name = "own name",
       .extensions = {{"a", "ALWAYS a"}},
       .errors = "10:18 E35 REDUCES TO names a" + stray},
      {.name = "two stray words",
       .extensions = {{"a", "ALWAYS zz AND yy"}},
       .errors = "10:18 E35 REDUCES TO names zz" + stray},
      {.name = "another extension", .extensions = {{"a", "b p"}, {"b", "ALWAYS p"}}, .errors = ""},
      {.name = "circle of two",
       .extensions = {{"a", "b p"}, {"b", "NEVER a"}},
       .errors = "3:10 E35 circular REDUCES TO: a -> b -> a\n"},
      {.name = "circle of three",
       .extensions = {{"x", "ALWAYS p"}, {"a", "b"}, {"b", "c"}, {"c", "a"}},
       .errors = "12:10 E35 circular REDUCES TO: a -> b -> c -> a\n"},
      {.name = "two circles from one start",
       .extensions = {{"a", "b OR c"}, {"b", "a"}, {"c", "a"}},
       .errors = "3:10 E35 circular REDUCES TO: a -> b -> a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(profileErrors(profileOf(c.extensions)), c.errors);
  }
}

TEST(ProfileChecks, ReportedExtensionsAreInvalid) {
  const FileResult r = profileOf({{"a", "ALWAYS zz"}, {"b", "ALWAYS p"}, {"c", "a p"}});
  const std::vector<ExtensionEntry>& e = r.blocks.at(0).extensions;
  ASSERT_EQ(e.size(), 3u);
  // Every extension lacks KIND here, so every one has errors: compare with its own flag.
  for (const ExtensionEntry& x : e) EXPECT_EQ(x.invalid, x.hasErrors);
  const FileResult clean = analyze(
      "PROFILE T VERSION 1\nPURPOSE \"p\"\nEXTENSION a\nKIND PATTERN\nLEVEL CSC\n"
      "PARAMS (p : Property)\nFORM \"a p\"\nMEANING \"m\"\nVERIFY V2 JUDGEMENT \"j\"\n"
      "SOURCE \"s\"\nEND\nEXTENSION b\nEND\nEND\n");
  // The first extension is complete and stays valid beside a neighbour with no fields at all, so
  // an error in one does not spread to another.
  EXPECT_FALSE(clean.blocks.at(0).extensions.at(0).invalid);
  EXPECT_TRUE(clean.blocks.at(0).extensions.at(1).invalid);
}

TEST(ProfileChecks, InvalidHeaderNamesTheProfileQuestionMark) {
  // The version x makes the header invalid, and the message then shows a question mark where the
  // profile's name would stand.
  const FileResult r = profileOf({{"a", "ALWAYS zz"}}, "PROFILE T VERSION x");
  EXPECT_NE(profileErrors(r).find("10:18 E35 REDUCES TO names zz: it is not a word of the "
                                  "language, a parameter or an extension of PROFILE ?"),
            std::string::npos);
}

TEST(ProfileChecks, RepeatedExtensionTakesNoPartInCircles) {
  // The second `a` is not kept under its name: its reduction is examined for stray names
  // only, and the circle a -> b -> a is reported once, from the kept `a`.
  const FileResult r = profileOf({{"a", "b"}, {"b", "a"}, {"a", "b OR zz"}});
  const std::string errors = profileErrors(r);
  EXPECT_NE(errors.find("3:10 E35 circular REDUCES TO: a -> b -> a\n"), std::string::npos);
  // Searches again from just past the first match, so finding nothing proves that the circle is
  // reported once.
  EXPECT_EQ(errors.find("circular REDUCES TO", errors.find("circular REDUCES TO") + 1),
            std::string::npos);
  EXPECT_NE(errors.find("21:10 E34 extension name already used at line 3: a"), std::string::npos);
  EXPECT_NE(errors.find("28:16 E35 REDUCES TO names zz"), std::string::npos);
}


// A SCENARIO-FORM extension whose reduction is read as scenario step elements.
FileResult scenarioForm(const std::string& reduction) {
  // Here KIND is given, unlike in profileOf, so the reduction is really parsed. The other fields
  // are complete, which lets the test demand that there are no errors at all.
  return analyze(
      "PROFILE T VERSION 1\nPURPOSE \"p\"\nEXTENSION steps\nKIND SCENARIO-FORM\nLEVEL CSC\n"
      "PARAMS (x : Name, v : Expression)\nFORM \"steps x v\"\nMEANING \"m\"\n"
      "VERIFY V2 JUDGEMENT \"j\"\nSOURCE \"s\"\nREDUCES TO " +
      reduction + "\nEND\nEND\n");
}

TEST(ProfileChecks, ScenarioFormReductions) {
  struct Case {
    const char* reduction;
    bool kept;
  };
  // The steps are separated by commas and must use up the whole line: a comma at either end, or a
  // second v after a finished step, drops the reduction.
  const Case cases[] = {
      {.reduction = "x = v", .kept = true},
      {.reduction = "x = v, accepted(x), VERBAL \"then\"", .kept = true},
      {.reduction = "x(x: v, x: _)", .kept = true},
      {.reduction = "x = v,", .kept = false},
      {.reduction = "x = v v", .kept = false},
      {.reduction = ", x = v", .kept = false},
      {.reduction = "x[v]", .kept = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reduction);
    const FileResult r = scenarioForm(c.reduction);
    const ExtensionEntry& e = r.blocks.at(0).extensions.at(0);
    EXPECT_EQ(e.reduced, c.kept);
    // The flag and the stored reduction must agree: a dropped reduction leaves nothing of itself
    // behind.
    EXPECT_EQ(e.reduction.empty(), !c.kept);
    // A dropped reduction is no error: its line only counts as unrecognised.
    EXPECT_TRUE(r.errors.empty());
    std::string unrecognised;
    for (const UnrecognisedLine& u : r.unrecognisedLines) unrecognised += u.text;
    EXPECT_EQ(unrecognised, c.kept ? "" : std::string("REDUCES TO ") + c.reduction);
  }
}


// One complete extension of the given kind and parameters, reducing to `reduction`.
std::string extensionText(const std::string& name, const std::string& kind,
                          const std::string& params, const std::string& reduction) {
  // The form must mention the parameter, so its name is looked up in params behind the opening
  // bracket. Only the first parameter can match: "(q : Property)" for d gives the form "d q".
  std::string form = name;
  for (const std::string& p : {std::string("p"), std::string("q"), std::string("c")})
    if (params.find("(" + p + " ") != std::string::npos) form += " " + p;
  return "EXTENSION " + name + "\nKIND " + kind + "\nLEVEL CSC\nPARAMS " + params + "\nFORM \"" +
         form + "\"\nMEANING \"m\"\nVERIFY V2 JUDGEMENT \"j\"\nSOURCE \"s\"\n" + "REDUCES TO " +
         reduction + "\nEND\n";
}

TEST(ProfileChecks, ReductionsReadAsFormulas) {
  struct Case {
    const char* name;
    std::string extensions;  // from line 3; each extension takes 11 lines
    std::string errors;
    std::string unrecognised;
  };
  const std::string a = extensionText("a", "PATTERN", "(p : Property)", "ALWAYS p");
  const std::vector<Case> cases = {
      {.name = "plain restatement",
       .extensions = a,
       .errors = "11:0 E36 EXTENSION a repeats a form that the language already has: ALWAYS\n",
       .unrecognised = ""},
      {.name = "not plain",
       .extensions = extensionText("c", "PATTERN", "(q : Property)", "ALWAYS (q AND q)"),
       .errors = "",
       .unrecognised = ""},
      {.name = "tokens left over",
       .extensions = extensionText("d", "PATTERN", "(q : Property)", "ALWAYS q q"),
       .errors = "",
       .unrecognised = "REDUCES TO ALWAYS q q"},
      {.name = "restates another extension",
       .extensions = a + extensionText("b", "PATTERN", "(q : Property)", "a q"),
       .errors = "11:0 E36 EXTENSION a repeats a form that the language already has: ALWAYS\n"
                 "21:0 E36 EXTENSION b repeats EXTENSION a\n",
       .unrecognised = ""},
      {.name = "scope",
       .extensions = extensionText("w", "SCOPE", "(c : Condition)", "WHILE c"),
       .errors = "11:0 E36 EXTENSION w repeats a form that the language already has: WHILE\n",
       .unrecognised = ""},
      {.name = "beside a rejected extension named like the form",
       .extensions = "EXTENSION ALWAYS\nEND\n" + a,
       .errors = "3:10 E34 the name of the extension is a word of the language: ALWAYS\n"
                 "13:0 E36 EXTENSION a repeats a form that the language already has: ALWAYS\n",
       .unrecognised = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileResult r = analyze("PROFILE T VERSION 1\nPURPOSE \"p\"\n" + c.extensions + "END\n");
    std::string errors;
    for (const ErrorInfo& e : r.errors)
      if (e.code != "E33")
        errors += std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.code + " " +
                  e.message + "\n";
    EXPECT_EQ(errors, c.errors);
    // The texts are joined without a separator, which is enough since each case expects at most
    // one unrecognised line.
    std::string unrecognised;
    for (const UnrecognisedLine& u : r.unrecognisedLines) unrecognised += u.text;
    EXPECT_EQ(unrecognised, c.unrecognised);
  }
}

}  // namespace

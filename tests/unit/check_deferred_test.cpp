/*
 * Checks cycleErrs on graphs of names whose edges say which name uses which. The helper cycles()
 * gives each name a token at a known position, runs cycleErrs and turns the errors into text, so a
 * test compares plain strings. A table fixes the expected circles for small graphs, and random
 * graphs are compared with a plain recursive search kept here as the reference. Two large graphs
 * then show that the search neither tries each path nor recurses once per name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/deferred.h"
#include "testi.h"

namespace {

using Edges = std::unordered_map<std::string, std::vector<std::string>>;

// Only the position matters to these tests: it comes back as the line and column of the error.
Token tokenAt(int line, int column) {
  Token t;
  t.kind = TokKind::Word;
  t.line = line;
  t.column = column;
  return t;
}

// "line:column message" of every error.
std::vector<std::string> cycles(const std::vector<std::string>& names, const Edges& edges) {
  std::unordered_map<std::string, Token> tokens;
  for (std::size_t i = 0; i < names.size(); ++i)
    tokens.emplace(names[i], tokenAt(static_cast<int>(i) + 1, 2));
  FileResult r;
  cycleErrs(r, names, edges, tokens, "TYPE");
  std::vector<std::string> out;
  for (const ErrorInfo& e : r.errors) {
    EXPECT_EQ(e.code, "E28");
    out.push_back(std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.message);
  }
  return out;
}

// A circle is reported at its first name in list order, and the search from a name passes only
// through names at its own place or later. With A -> B, B -> A and C, C -> A, the search from B
// may not step back to A, so the circle through C goes unreported. When C uses B instead, B has
// the circle B -> C -> B and gets an error of its own.
TEST(CycleErrs, EachCircleOnceFromItsFirstName) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    Edges edges;
    std::vector<std::string> errors;
  } cases[] = {
      {.what = "two names",
       .names = {"A", "B"},
       .edges = {{"A", {"B"}}, {"B", {"A"}}},
       .errors = {"1:2 circular TYPE: A -> B -> A"}},
      {.what = "three names",
       .names = {"A", "B", "C"},
       .edges = {{"A", {"B"}}, {"B", {"C"}}, {"C", {"A"}}},
       .errors = {"1:2 circular TYPE: A -> B -> C -> A"}},
      {.what = "itself",
       .names = {"A"},
       .edges = {{"A", {"A"}}},
       .errors = {"1:2 circular TYPE: A -> A"}},
      {.what = "no circle",
       .names = {"A", "B", "C"},
       .edges = {{"A", {"B", "C"}}, {"B", {"C"}}},
       .errors = {}},
      {.what = "edges to names outside the list do not count",
       .names = {"A"},
       .edges = {{"A", {"X"}}, {"X", {"A"}}},
       .errors = {}},
      {.what = "a name on an earlier circle only is not reported again",
       .names = {"A", "B", "C"},
       .edges = {{"A", {"B"}}, {"B", {"A", "C"}}, {"C", {"A"}}},
       .errors = {"1:2 circular TYPE: A -> B -> A"}},
      {.what = "a later name with a circle of its own is reported",
       .names = {"A", "B", "C"},
       .edges = {{"A", {"B"}}, {"B", {"A", "C"}}, {"C", {"B"}}},
       .errors = {"1:2 circular TYPE: A -> B -> A", "2:2 circular TYPE: B -> C -> B"}},
      {.what = "the first path in list order",
       .names = {"A", "B", "C", "D"},
       .edges = {{"A", {"B", "C"}}, {"B", {"D"}}, {"C", {"A"}}, {"D", {"A"}}},
       .errors = {"1:2 circular TYPE: A -> B -> D -> A"}},
      {.what = "a dead end walked once, then the way back",
       .names = {"A", "B", "C", "D"},
       .edges = {{"A", {"B", "C"}}, {"B", {"D"}}, {"C", {"D", "A"}}, {"D", {}}},
       .errors = {"1:2 circular TYPE: A -> C -> A"}},
      {.what = "a name listed twice is searched once",
       .names = {"A", "A"},
       .edges = {{"A", {"A"}}},
       .errors = {"1:2 circular TYPE: A -> A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cycles(c.names, c.edges), c.errors);
  }
}

// The walk over every simple path, exactly as written out, for small graphs.
std::vector<std::string> cyclesByEveryPath(const std::vector<std::string>& names,
                                           const Edges& edges) {
  std::vector<std::string> out;
  for (std::size_t s = 0; s < names.size(); ++s) {
    std::vector<std::string> path{names[s]};
    // A std::function, because the lambda has to call itself by name. On true the path is left as
    // it stands and holds the circle; on false each step has been undone and only the start
    // remains.
    std::function<bool(const std::string&)> dfs = [&](const std::string& x) {
      auto e = edges.find(x);
      if (e == edges.end()) return false;
      for (const std::string& m : e->second) {
        auto at = std::find(names.begin(), names.end(), m);
        // Skips names outside the list and names before the start, which were already searched as
        // starts themselves.
        if (at == names.end() || static_cast<std::size_t>(at - names.begin()) < s) continue;
        // Must come before the test for names on the path: the start is on the path from the
        // beginning, so the closing step would otherwise be skipped and no circle found.
        if (m == names[s]) return true;
        if (std::find(path.begin(), path.end(), m) != path.end()) continue;
        path.push_back(m);
        if (dfs(m)) return true;
        // Takes a dead end off again. With A -> B and C, B -> D, C -> D and A, the path grows to A
        // B D, shrinks to A, then closes as A C.
        path.pop_back();
      }
      return false;
    };
    if (!dfs(names[s])) continue;
    std::string joined;
    for (const std::string& p : path) joined += (joined.empty() ? "" : " -> ") + p;
    // Place plus one and column 2 repeat the positions that cycles() hands out, so both texts can
    // be compared as they are.
    out.push_back(std::to_string(s + 1) + ":2 circular TYPE: " + joined + " -> " + names[s]);
  }
  return out;
}

TEST(CycleErrs, SameAsWalkingEveryPath) {
  // The fixed seed gives the same graphs on each run, so the round number in a failure is enough
  // to find its graph again.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    const int n = 1 + static_cast<int>(rng() % 7);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(std::string(1, static_cast<char>('A' + i)));
    Edges edges;
    // Each of the n + 2 tries per name adds an edge with a chance of 10 to 50 percent. The same
    // target may be drawn twice and a name may draw itself, so double edges and self circles are
    // covered too.
    const int density = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n + 2; ++k)
        if (static_cast<int>(rng() % 10) < density) {
          int j = static_cast<int>(rng() % (n + 1));  // n stands for a name outside the list
          edges[names[i]].push_back(j < n ? names[j] : "Z");
        }
    ASSERT_EQ(cycles(names, edges), cyclesByEveryPath(names, edges)) << "round " << round;
  }
}

TEST(CycleErrs, ManyNamesAllUsingEveryLaterOneStayQuick) {
  // Every name uses every later one: no circle, and a walk over all paths would never end.
  std::vector<std::string> names;
  Edges edges;
  for (int i = 0; i < 300; ++i) names.push_back("T" + std::to_string(i));
  for (int i = 0; i < 300; ++i)
    for (int j = i + 1; j < 300; ++j) edges[names[i]].push_back(names[j]);
  EXPECT_TRUE(cycles(names, edges).empty());
  // The same with one way back from the last to the first: one circle, from the first.
  edges[names.back()].push_back(names.front());
  // The way back ends at T0, which is earlier than any other start, so the later names still have
  // no circle.
  std::vector<std::string> found = cycles(names, edges);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rfind("1:2 circular TYPE: T0 -> T1 -> T2 -> ", 0), 0u);
}

TEST(CycleErrs, LongChainNeedsNoDeepStack) {
  std::vector<std::string> names;
  Edges edges;
  const int n = 50000;
  for (int i = 0; i < n; ++i) names.push_back("D" + std::to_string(i));
  for (int i = 0; i + 1 < n; ++i) edges[names[i]] = {names[i + 1]};
  edges[names.back()] = {names.front()};
  std::vector<std::string> found = cycles(names, edges);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rfind("1:2 circular TYPE: D0 -> D1 -> ", 0), 0u);
  // Each name and the next use each other, the next one written first: a circle per pair.
  for (int i = 0; i < n; ++i) {
    // The walk from D5 goes to D6, whose first edge leads on to D7 and so to the end of the chain
    // before the edge back to D5 is tried. Repeated from each start, that would be about 50000 *
    // 50000 / 2 = 1.25 billion steps.
    edges[names[i]].clear();
    if (i + 1 < n) edges[names[i]].push_back(names[i + 1]);
    if (i > 0) edges[names[i]].push_back(names[i - 1]);
  }
  found = cycles(names, edges);
  // The last name has only its earlier neighbour to go to, so it starts no circle and n - 1
  // remain.
  ASSERT_EQ(found.size(), static_cast<std::size_t>(n - 1));
  EXPECT_EQ(found[5], "6:2 circular TYPE: D5 -> D6 -> D5");
}

}  // namespace

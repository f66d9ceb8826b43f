// Checks made when a block closes that the end-to-end cases cannot reach yet (ENTITY blocks),
// and the linear DETAILS circle search against the step-by-step walk it replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/handlers.h"
#include "check/valuechecks.h"
#include "formula/frame.h"
#include "testi.h"

namespace {

// "g7", built without `"literal" + std::string`, which a release build of GCC 12 warns about.
std::string named(char prefix, int n) {
  std::string out(1, prefix);
  out += std::to_string(n);
  return out;
}

// Builds a Word token that sits on one line. Callers pass a different column for each role, so the
// column in an expected error shows which token it was reported at.
Token word(const std::string& text, int line, int column = 2) {
  Token t;
  t.kind = TokKind::Word;
  t.text = text;
  t.line = line;
  t.endLine = line;
  t.column = column;
  return t;
}

// The two halves belong together: state.block is an index into result.blocks, so a check needs
// both from the same Block.
struct Block {
  FileResult result;
  BlockState state;
};

// Gives an open block whose state already points at the single BlockInfo, index 0. The entity flag
// goes into both info and state, which must agree. The name Plant turns up in the expected
// messages of the scenario tests.
Block makeBlock(bool entity) {
  Block b;
  BlockInfo info;
  info.kind = entity ? BlockKind::Entity : BlockKind::Csc;
  info.isEntity = entity;
  info.headerValid = true;
  info.name = "Plant";
  info.firstLine = 1;
  b.result.blocks.push_back(info);
  b.state.open = true;
  b.state.block = 0;
  b.state.isEntity = entity;
  b.state.kind = info.kind;
  b.state.env = newEnv();
  return b;
}

// An empty detailed leaves the line without a DETAILS part. The variant counts from 1 into the
// block's variants, and 0 means outside every segment.
void addIdLine(BlockState& s, const std::string& id, int line, const std::string& detailed,
               std::int64_t variant = 0) {
  IdLine l;
  l.id = id;
  l.idToken = word(id, line, 12);
  l.variant = variant;
  if (!detailed.empty()) {
    l.hasDetails = true;
    l.detailed = detailed;
    l.detailedToken = word(detailed, line, 30);
  }
  BlockTables& t = s.tables();
  // The index is taken before the push, so it equals the position the line is about to get. When
  // an id is written twice, the first line keeps the name; the second is stored in idLines but no
  // lookup by id leads to it.
  if (t.idIndex.count(id) == 0) t.idIndex[id] = static_cast<std::int64_t>(t.idLines.size());
  t.idLines.push_back(l);
}

// Renders each error as "line:column code message", in the order reported. An empty code keeps
// every error, so a test that passes none also fails on an unexpected extra one.
std::vector<std::string> closeErrors(const FileResult& r, const std::string& code = "") {
  std::vector<std::string> out;
  for (const ErrorInfo& e : r.errors)
    if (code.empty() || e.code == code)
      out.push_back(std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.code + " " +
                    e.message);
  return out;
}

// The id circle walk exactly as described, one walk per line.
std::vector<std::string> idCirclesByWalk(const BlockState& s) {
  const BlockTables& t = s.tables();
  std::vector<std::string> out;
  const auto n = static_cast<std::int64_t>(t.idLines.size());
  // The value -1 marks a line with no link: it has no DETAILS, or names an id that is not in
  // idIndex. Links lead to the first line of an id, so a later duplicate can point into a circle
  // but is never a member of one.
  std::vector<std::int64_t> parent(static_cast<std::size_t>(n), -1);
  for (std::int64_t i = 0; i < n; ++i) {
    const IdLine& l = t.idLines[static_cast<std::size_t>(i)];
    auto it = t.idIndex.find(l.detailed);
    if (l.hasDetails && it != t.idIndex.end()) parent[static_cast<std::size_t>(i)] = it->second;
  }
  for (std::int64_t p = 0; p < n; ++p) {
    std::vector<std::int64_t> visited{p};
    bool back = false;
    for (std::int64_t x = parent[static_cast<std::size_t>(p)]; x != -1;
         x = parent[static_cast<std::size_t>(x)]) {
      if (x == p) {
        back = true;
        break;
      }
      // The walk has run into a circle that p only leads to, as from 0 in 0 -> 1 -> 2 -> 1.
      // Without this stop it would go round forever, since x never equals p.
      if (std::find(visited.begin(), visited.end(), x) != visited.end()) break;
      visited.push_back(x);
    }
    // Every member of a circle finds its way back, so only the one with the lowest index reports
    // it. For 0 -> 2 -> 1 -> 0, the starts 1 and 2 are skipped and 0 gives the path through 2 and
    // 1.
    if (!back || *std::min_element(visited.begin(), visited.end()) != p) continue;
    std::string text;
    for (std::int64_t v : visited) text += t.idLines[static_cast<std::size_t>(v)].id + " -> ";
    text += t.idLines[static_cast<std::size_t>(p)].id;
    const Token& at = t.idLines[static_cast<std::size_t>(p)].idToken;
    out.push_back(std::to_string(at.line) + ":" + std::to_string(at.column) + " E05 " +
                  testo(Msg::detailsCircular, {text}));
  }
  return out;
}

// Compares checkDetails with the walk on small random blocks. The seed is fixed, so a failing
// round number can be reproduced. The error order counts too: the walk reports circles by the
// position of their lowest line.
TEST(CheckClose, IdCirclesMatchTheWalk) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    Block b = makeBlock(false);
    const int n = 1 + static_cast<int>(rng() % 8);
    std::vector<std::string> ids;
    // Names are drawn from n + 1 possibilities for n lines, so duplicate ids are common and some
    // names stay unused.
    for (int i = 0; i < n; ++i) ids.push_back(named('g', static_cast<int>(rng() % (n + 1))));
    for (int i = 0; i < n; ++i) {
      std::string detailed;
      // Out of ten picks, seven name an id of the block, possibly the line's own, one names an
      // unknown id and two leave DETAILS out.
      const unsigned pick = rng() % 10;
      if (pick < 7)
        detailed = ids[rng() % n];
      else if (pick < 8)
        detailed = "ghost";
      addIdLine(b.state, ids[static_cast<std::size_t>(i)], 10 + i, detailed);
    }
    const std::vector<std::string> expected = idCirclesByWalk(b.state);
    checkDetails(b.result, b.state);
    // Only E05 is compared, because the walk models circles and knows nothing of other errors an
    // unknown id may bring.
    EXPECT_EQ(closeErrors(b.result, "E05"), expected) << "round " << round;
  }
}

// The DEFINE circle walk exactly as described: links from own names, reported at the member
// whose name is written first.
std::vector<std::string> defineCirclesByWalk(const BlockState& s) {
  const BlockTables& t = s.tables();
  std::unordered_map<std::string, std::string> link;
  std::unordered_map<std::string, Token> token;
  std::vector<std::string> order;
  for (const DetailLine& d : t.detailLines) {
    auto it = t.declTable.find(d.detailed);
    // A name that is not declared, or is declared as something other than a DEFINE, gives no link
    // and so ends the chain.
    if (it == t.declTable.end() || it->second.kind != DeclKind::Define) continue;
    // emplace keeps the first entry, so when a name has several lines its first link and first
    // token count. link, token and order therefore hold the same names.
    link.emplace(d.name, d.detailed);
    token.emplace(d.name, d.nameToken);
    if (std::find(order.begin(), order.end(), d.name) == order.end()) order.push_back(d.name);
  }
  std::vector<std::string> out;
  for (const std::string& n : order) {
    std::vector<std::string> collected{n};
    bool back = false;
    std::string cur = n;
    // Ends without a circle when cur has no link. A name that details itself is a circle of one:
    // next equals n on the first step.
    while (link.count(cur) != 0) {
      const std::string next = link[cur];
      if (next == n) {
        back = true;
        break;
      }
      if (std::find(collected.begin(), collected.end(), next) != collected.end()) break;
      collected.push_back(next);
      cur = next;
    }
    if (!back) continue;
    // Finds the member written earliest, by line and then by column. In a closed circle every
    // collected name has a link, so token[c] finds an existing entry and adds none.
    std::string best = collected[0];
    for (const std::string& c : collected) {
      const Token& a = token[c];
      const Token& b = token[best];
      if (a.line < b.line || (a.line == b.line && a.column < b.column)) best = c;
    }
    if (best != n) continue;
    std::string text;
    // Unlike the id path, this one does not repeat its first name at the end; n is passed to the
    // message separately.
    for (std::size_t i = 0; i < collected.size(); ++i) text += (i ? " -> " : "") + collected[i];
    out.push_back(std::to_string(token[n].line) + ":" + std::to_string(token[n].column) + " E05 " +
                  testo(Msg::detailsCircularPath, {text, n}));
  }
  return out;
}

// Every name is declared as a DEFINE and has exactly one line, so a chain can only end at the
// undeclared "ghost", chosen about once in eight.
TEST(CheckClose, DefineCirclesMatchTheWalk) {
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    Block b = makeBlock(false);
    const int n = 1 + static_cast<int>(rng() % 8);
    std::vector<int> lines(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) lines[static_cast<std::size_t>(i)] = 10 + i;
    std::shuffle(lines.begin(), lines.end(), rng);  // written order differs from list order
    for (int i = 0; i < n; ++i)
      b.state.tables().declTable[named('d', i)] = {
          DeclKind::Define, lines[static_cast<std::size_t>(i)], {}};
    for (int i = 0; i < n; ++i) {
      DetailLine d;
      d.kind = LineKind::Define;
      d.name = named('d', i);
      d.nameToken = word(d.name, lines[static_cast<std::size_t>(i)], 9);
      d.detailed = rng() % 8 == 0 ? std::string("ghost") : named('d', static_cast<int>(rng() % n));
      d.detailedToken = word(d.detailed, lines[static_cast<std::size_t>(i)], 20);
      b.state.tables().detailLines.push_back(d);
    }
    const std::vector<std::string> expected = defineCirclesByWalk(b.state);
    checkDetails(b.result, b.state);
    EXPECT_EQ(closeErrors(b.result, "E05"), expected) << "round " << round;
  }
}

TEST(CheckClose, OneLongCircleIsReportedOnceFromItsFirstLine) {
  // Each line details the one before, and the first the last.
  Block b = makeBlock(false);
  const int n = 2000;
  for (int i = 0; i < n; ++i) addIdLine(b.state, named('g', i), i + 1, named('g', (i + n - 1) % n));
  checkDetails(b.result, b.state);
  // ASSERT rather than EXPECT, since the next lines index errors[0] and must not run on an empty
  // list.
  ASSERT_EQ(b.result.errors.size(), 1u);
  EXPECT_EQ(b.result.errors[0].line, 1);
  // rfind with position 0 can match only at the start, so this tests the prefix without spelling
  // out all 2000 names.
  EXPECT_EQ(b.result.errors[0].message.rfind("circular DETAILS: g0 -> g1999 -> g1998 -> ", 0), 0u);
}

// The defaults describe a valid segment with one statement, so a test states only what it wants to
// be wrong.
VariantEntry segment(const std::string& group, const std::string& choice, int line,
                     std::int64_t statements = 1, bool valid = true) {
  VariantEntry v;
  v.line = line;
  v.column = 2;
  v.valid = valid;
  v.dimension = group;
  v.choice = choice;
  v.statements = statements;
  return v;
}

// A line may detail a guarantee only if that one holds wherever the line itself does. Errors are
// expected at column 30, the detailed name, not at the line's own id.
TEST(CheckClose, EntityDetailsOfGuarantees) {
  Block b = makeBlock(true);
  BlockInfo& info = b.result.blocks[0];
  info.variants = {segment("size", "small", 5), segment("size", "large", 8),
                   segment("size", "small", 11)};
  addIdLine(b.state, "g0", 3, "");        // outside every segment
  addIdLine(b.state, "g1", 6, "", 1);     // size = small
  addIdLine(b.state, "g2", 7, "g1", 1);   // same segment: fine
  addIdLine(b.state, "g3", 9, "g1", 2);   // size = large: not in all its compositions
  addIdLine(b.state, "g4", 12, "g1", 3);  // the same key written again: fine
  addIdLine(b.state, "g5", 13, "g0", 3);  // outside every segment: fine
  addIdLine(b.state, "g6", 14, "missing", 3);
  checkDetails(b.result, b.state);
  EXPECT_EQ(closeErrors(b.result),
            (std::vector<std::string>{
                "9:30 E02 DETAILS names a GUARANTEE that does not hold in all the compositions "
                "of this line: g1 (it is in VARIANT size = small)",
                "14:30 E02 DETAILS names an id that is not a GUARANTEE of this ENTITY: missing"}));
}

TEST(CheckClose, VariantGroups) {
  Block b = makeBlock(true);
  // The second segment is both a repeat and empty, so it yields two errors. The group size still
  // has two different choices, small and large, while power has only mains.
  b.result.blocks[0].variants = {segment("size", "small", 5), segment("size", "small", 8, 0),
                                 segment("power", "mains", 11), segment("size", "large", 14)};
  checkVariantGroups(b.result, b.state);
  EXPECT_EQ(closeErrors(b.result),
            (std::vector<std::string>{
                "8:2 E22 the choice size = small is already written at line 5",
                "8:2 E22 the VARIANT segment size = small is empty: a choice without lines is "
                "written with a part [0 .. 1]",
                "11:2 E22 choice group power has a single choice (mains): at least two are "
                "needed; a part that may be missing is written with [0 .. 1]"}));

  // One badly written segment silences all three checks.
  Block bad = makeBlock(true);
  // On its own, the first segment would be reported as empty and as the single choice of its
  // group.
  bad.result.blocks[0].variants = {segment("size", "small", 5, 0), segment("", "", 8, 1, false)};
  checkVariantGroups(bad.result, bad.state);
  EXPECT_TRUE(bad.result.errors.empty());
}

Citation connector(CiteKind kind, const std::string& name, std::int64_t variant,
                   bool repeated = false) {
  Citation c;
  c.kind = kind;
  c.name = name;
  c.variant = variant;
  c.notSearched = repeated;
  return c;
}

// Makes a scenario with one qualified step. The name's column leaves room for the dot: Tank at 6
// fills 6 to 9, the dot is at 10 and the name starts at 11.
ScenarioRecord stepScenario(std::int64_t variant, const std::string& qualifier,
                            const std::string& name, int line) {
  ScenarioRecord s;
  s.name = "s";
  s.variant = variant;
  StepElement e;
  e.kind = StepKind::Occurrence;
  e.qualified = true;
  e.qualifier = word(qualifier, line, 6);
  e.name = word(name, line, 6 + static_cast<int>(qualifier.size()) + 1);
  // Two argument names but only one value list, so the check has to cope with argValues being
  // shorter than argNames.
  e.argNames = {word("level", line, 20), word("extra", line, 30)};
  e.argValues = {{word("High", line, 27)}};
  s.elements.push_back(e);
  return s;
}

TEST(CheckClose, QualifiedNamesInAnEntityWithoutVariants) {
  Block b = makeBlock(true);
  BlockInfo& info = b.result.blocks[0];
  info.citations = {connector(CiteKind::Part, "Sensor", 0),
                    connector(CiteKind::Uses, "Power", 0, true),
                    connector(CiteKind::Offers, "Tank", 0)};
  b.state.scenarios = {stepScenario(0, "Tank", "Filled", 20), stepScenario(0, "Sensor", "Seen", 21),
                       stepScenario(0, "Power", "Lost", 22)};
  checkScenarioSteps(b.result, b.state);
  // A PART and a repeated USES line are no connectors of the scenario.
  EXPECT_EQ(closeErrors(b.result),
            (std::vector<std::string>{
                "21:6 E20 Sensor.Seen: Plant neither provides nor uses connector Sensor; a "
                "scenario can cite only the connectors of Plant",
                "22:6 E20 Power.Lost: Plant neither provides nor uses connector Power; a "
                "scenario can cite only the connectors of Plant"}));
  // Only the accepted step is recorded as a use; the two rejected ones leave just their errors.
  ASSERT_EQ(info.qualifiedUses.size(), 1u);
  const QualifiedUse& use = info.qualifiedUses[0];
  EXPECT_EQ(use.kind, DeclKind::Event);
  EXPECT_EQ(use.connector, "Tank");
  EXPECT_EQ(use.member, "Filled");
  EXPECT_EQ(use.line, 20);
  EXPECT_EQ(use.column, 6);
  ASSERT_EQ(use.args.size(), 2u);
  EXPECT_EQ(use.args[0].name, "level");
  ASSERT_EQ(use.args[0].value.size(), 1u);
  EXPECT_EQ(use.args[0].value[0].text, "High");
  EXPECT_TRUE(use.args[1].value.empty());  // a name without a value list
  EXPECT_TRUE(info.connectorChecks.empty());
}

TEST(CheckClose, QualifiedNamesInAnEntityWithVariants) {
  Block b = makeBlock(true);
  BlockInfo& info = b.result.blocks[0];
  info.variants = {segment("power", "mains", 5), segment("power", "battery", 9)};
  info.citations = {connector(CiteKind::Uses, "Grid", 1), connector(CiteKind::Uses, "Cell", 2)};
  b.state.scenarios = {stepScenario(1, "Grid", "Lost", 20), stepScenario(1, "Cell", "Low", 21),
                       stepScenario(0, "Cell", "Low", 22)};
  checkScenarioSteps(b.result, b.state);
  // No error now: the compositions decide later.
  EXPECT_TRUE(b.result.errors.empty());
  // Each step leaves a record, found or not. The third is found because a scenario outside every
  // segment may cite a connector that only one segment has.
  ASSERT_EQ(info.connectorChecks.size(), 3u);
  EXPECT_TRUE(info.connectorChecks[0].found);
  EXPECT_FALSE(info.connectorChecks[1].found);  // a battery line in a mains scenario
  EXPECT_TRUE(info.connectorChecks[2].found);
  EXPECT_EQ(info.connectorChecks[1].connector, "Cell");
  EXPECT_EQ(info.connectorChecks[1].variant, 1);
  EXPECT_EQ(info.connectorChecks[1].line, 21);
  ASSERT_EQ(info.qualifiedUses.size(), 2u);
  EXPECT_EQ(info.qualifiedUses[1].line, 22);
}

}  // namespace

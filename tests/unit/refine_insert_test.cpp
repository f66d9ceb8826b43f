// Insertions and replacements on the raw text: golden bytes for each placement rule, run over
// every form a document's bytes can take (LF, CR LF, byte-order mark, no final line end, tab
// indentation, non-ASCII ids), with the check that no byte outside the touched lines moves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check/analyze.h"
#include "refine/iface.h"
#include "refine/insert.h"
#include "refine/subst.h"

namespace {

// A CSC with an interface over two lines, a detail tree broken by an ASSUME, and a scenario.
const std::string kPump =
    "-- pump\n"
    "CSC Pump VERSION 1\n"
    "  STATUS HYPOTHESIS\n"
    "  PURPOSE \"Moves water\"\n"
    "  CAPABILITY start()\n"
    "  STATE level : Integer [0 ..\n"
    "    100] INITIAL 0\n"
    "  GUARANTEE g1: VERBAL \"it starts when asked\"\n"
    "    VERIFY BY JUDGEMENT \"the operator watches\"\n"
    "  GUARANTEE g1a DETAILS g1: VERBAL \"within a second\"\n"
    "    VERIFY BY JUDGEMENT \"stopwatch\"\n"
    "  ASSUME a1: VERBAL \"power is there\"\n"
    "    VERIFY BY JUDGEMENT \"look at the lamp\"\n"
    "  GUARANTEE g1a1 DETAILS g1a: VERBAL \"within half a second\"\n"
    "    VERIFY BY JUDGEMENT \"stopwatch\"\n"
    "  SCENARIO morning EXPECT ADMITTED\n"
    "    @ 0 s VERBAL \"the tap opens\"\n"
    "END\n";

// No contractual line, no interface declaration; blank lines before the scenario.
const std::string kBare =
    "CSC Tap VERSION 1\n"
    "  PURPOSE \"Lets water out\"\n"
    "\n"
    "\n"
    "  SCENARIO open EXPECT ADMITTED\n"
    "    @ 0 s VERBAL \"the tap opens\"\n"
    "END\n";

// Nothing but a STATUS line in the body.
const std::string kEmpty =
    "CSC Tap VERSION 1\n"
    "  STATUS HYPOTHESIS\n"
    "END\n"
    "-- the tap\n";

// A verbal line written on one physical line.
const std::string kOneLine =
    "CSC Tap VERSION 1\n"
    "  PURPOSE \"Lets water out\"\n"
    "  GUARANTEE g1 STATUS HYPOTHESIS: VERBAL \"it opens\" VERIFY BY JUDGEMENT \"look\"\n"
    "END\n";

Proposal proposalOf(std::string id, std::string dettaglia, std::string tipo = "GUARANTEE") {
  return {std::move(tipo), std::move(id), std::move(dettaglia), "t", "JUDGEMENT", "v"};
}

// The verification line of a proposal under a head of `head` characters, after `ws`.
std::string verify(const std::string& ws, std::size_t head) {
  return ws + std::string(head, ' ') + "VERIFY BY JUDGEMENT \"v\"\n";
}

using Ids = std::function<std::string(const std::string&)>;
using Action =
    std::function<std::string(const std::string& text, const FileResult& analysis, const Ids& id)>;

struct Row {
  const char* name;
  const std::string* doc;
  bool clean = true;  // the document passes the check
  Action action;
  int replaced = 0;  // lines of the document the action rewrites
  std::string expected;
};

std::string withLine(std::string doc, const std::string& after, const std::string& piece) {
  const std::size_t at = doc.find(after);
  return doc.insert(at + after.size(), piece);
}

// The document with `count` lines, from the one that begins with `first`, replaced by `lines`.
std::string replaceLines(std::string doc, const std::string& first, int count,
                         const std::string& lines) {
  const std::size_t at = doc.find(first);
  std::size_t end = at;
  for (int k = 0; k < count; ++k) end = doc.find('\n', end) + 1;
  return doc.replace(at, end - at, lines);
}

const std::string kG2 =
    "  GUARANTEE g2 STATUS HYPOTHESIS: VERBAL \"t\"\n" + verify("  ", 32);

// Indentation the rules fix at two blanks, whatever the document uses: kept by every variant.
const std::string kFixed = "\x01\x01";

const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      {.name = "a base line goes after the block's last contractual line",
       .doc = &kPump,
       .action = [](const std::string& t, const FileResult& a, const Ids& id) { return insertOne(t, a, 0, proposalOf(id("g2"), "")); },
       .expected = std::string(kPump).insert(kPump.find("  SCENARIO"), kG2)},
      {.name = "a detail goes after the whole tree of its line, not right after it",
       .doc = &kPump,
       .action = [](const std::string& t, const FileResult& a, const Ids& id) { return insertOne(t, a, 0, proposalOf(id("g1b"), id("g1"))); },
       .expected = std::string(kPump).insert(
           kPump.find("  SCENARIO"),
           "  GUARANTEE g1b DETAILS g1 STATUS HYPOTHESIS: VERBAL \"t\"\n" + verify("  ", 44))},
      {.name = "an ASSUME detail of a middle line goes after that line's own tree",
       .doc = &kPump,
       .action = [](const std::string& t, const FileResult& a, const Ids& id) { return insertOne(t, a, 0, proposalOf(id("a1a"), id("a1"), "ASSUME")); },
       .expected = withLine(kPump, "\"look at the lamp\"\n",
                            "  ASSUME a1a DETAILS a1 STATUS HYPOTHESIS: VERBAL \"t\"\n" +
                                verify("  ", 41))},
      {.name = "the first base line goes after the last non-blank line before the scenario",
       .doc = &kBare,
       .action = [](const std::string& t, const FileResult& a, const Ids& id) { return insertOne(t, a, 0, proposalOf(id("g1"), "")); },
       .expected = withLine(kBare, "\"Lets water out\"\n",
                            "\n  GUARANTEE g1 STATUS HYPOTHESIS: VERBAL \"t\"\n" + verify("  ", 32))},
      {.name = "without PURPOSE the first base line is indented by two spaces before END",
       .doc = &kEmpty,
       .clean = false,
       .action = [](const std::string& t, const FileResult& a, const Ids& id) { return insertOne(t, a, 0, proposalOf(id("g1"), "")); },
       .expected = withLine(kEmpty, "HYPOTHESIS\n",
                            "\n" + kFixed + "GUARANTEE g1 STATUS HYPOTHESIS: VERBAL \"t\"\n" +
                                verify(kFixed, 32))},
      {.name = "two base lines in list order, the detail of the last line before them",
       .doc = &kOneLine,
       .action =
           [](const std::string& t, const FileResult& a, const Ids& id) {
             return insertProposals(t, a, 0, {proposalOf(id("b1"), ""), proposalOf(id("b2"), ""), proposalOf(id("g1a"), id("g1"))});
           },
       .expected = withLine(
           kOneLine, "\"look\"\n",
           "  GUARANTEE g1a DETAILS g1 STATUS HYPOTHESIS: VERBAL \"t\"\n" + verify("  ", 44) +
               "  GUARANTEE b1 STATUS HYPOTHESIS: VERBAL \"t\"\n" + verify("  ", 32) +
               "  GUARANTEE b2 STATUS HYPOTHESIS: VERBAL \"t\"\n" + verify("  ", 32))},
      {.name = "an interface line goes after the last declaration's last line",
       .doc = &kPump,
       .action = [](const std::string& t, const FileResult& a, const Ids& id) { return insertIface(t, a, 0, " \tEVENT IN stop()  "); },
       .expected = withLine(kPump, "100] INITIAL 0\n", "  EVENT IN stop()\n")},
      {.name = "interface lines without declarations follow PURPOSE after an empty line",
       .doc = &kBare,
       .action =
           [](const std::string& t, const FileResult& a, const Ids& id) {
             return insertIfaces(t, a, 0, {"EVENT IN go()", "STATE shut : Boolean INITIAL false"});
           },
       .expected = withLine(kBare, "\"Lets water out\"\n",
                            "\n  EVENT IN go()\n  STATE shut : Boolean INITIAL false\n")},
      {.name = "without PURPOSE an interface line goes just before the first statement",
       .doc = &kEmpty,
       .clean = false,
       .action = [](const std::string& t, const FileResult& a, const Ids& id) { return insertIface(t, a, 0, "CAPABILITY run()"); },
       .expected = withLine(kEmpty, "VERSION 1\n", kFixed + "CAPABILITY run()\n")},
      {.name = "a replacement keeps the prefix and aligns VERIFY under VERBAL",
       .doc = &kPump,
       .action =
           [](const std::string& t, const FileResult& a, const Ids& id) {
             return applySubst(t, a, 0, {id("g1a"), "new", "INSPECTION", "read"});
           },
       .replaced = 2,
       .expected = replaceLines(kPump, "  GUARANTEE g1a DETAILS", 2,
                                "  GUARANTEE g1a DETAILS g1: VERBAL \"new\"\n" +
                                    std::string(28, ' ') + "VERIFY BY INSPECTION \"read\"\n")},
      {.name = "a statement on one line becomes two",
       .doc = &kOneLine,
       .action =
           [](const std::string& t, const FileResult& a, const Ids& id) {
             return applySubst(t, a, 0, {id("g1"), "it closes", "JUDGEMENT", "look"});
           },
       .replaced = 1,
       .expected = replaceLines(kOneLine, "  GUARANTEE", 1,
                                "  GUARANTEE g1 STATUS HYPOTHESIS: VERBAL \"it closes\"\n" +
                                    std::string(34, ' ') + "VERIFY BY JUDGEMENT \"look\"\n")},
  };
  return all;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Every line's leading two blanks as a tab.
std::string tabs(const std::string& s) {
  std::string out;
  bool lineStart = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (lineStart && s.compare(i, 2, "  ") == 0) {
      out += '\t';
      ++i;
    } else {
      out += s[i];
    }
    lineStart = s[i] == '\n';
  }
  return out;
}

// Ids spelled with a letter of two bytes: g1 becomes ğ1.
std::string nonAscii(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 'g' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9' &&
        (i == 0 || s[i - 1] == ' '))
      out += "\xC4\x9F";
    else
      out += s[i];
  }
  return out;
}

struct Variant {
  const char* name;
  std::function<std::string(const std::string&)> apply;
  Ids ids = [](const std::string& s) { return s; };
};

const std::vector<Variant> kVariants = {
    {.name = "LF", .apply = [](const std::string& s) { return s; }},
    {.name = "CR LF", .apply = [](const std::string& s) { return replaceAll(s, "\n", "\r\n"); }},
    {.name = "byte-order mark", .apply = [](const std::string& s) { return "\xEF\xBB\xBF" + s; }},
    {.name = "mark and CR LF",
     .apply = [](const std::string& s) { return "\xEF\xBB\xBF" + replaceAll(s, "\n", "\r\n"); }},
    {.name = "no final line end",
     .apply = [](const std::string& s) { return s.substr(0, s.size() - 1); }},
    {.name = "CR LF, no final line end",
     .apply =
         [](const std::string& s) { return replaceAll(s.substr(0, s.size() - 1), "\n", "\r\n"); }},
    {.name = "tabs", .apply = tabs},
    {.name = "non-ASCII ids", .apply = nonAscii, .ids = nonAscii},
};

// A text cut into its lines, each with its line end, a byte-order mark as a line of its own.
std::vector<std::string> linesWithEnds(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    out.push_back(text.substr(0, 3));
    from = 3;
  }
  while (from < text.size()) {
    const std::size_t lf = text.find('\n', from);
    const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    out.push_back(text.substr(from, end - from));
    from = end;
  }
  return out;
}

// Every line of the input but the `replaced` ones stands in the output byte for byte, the
// same number of them before the change and after it.
void onlyTouchedLinesChange(const std::string& in, const std::string& out, int replaced) {
  const auto a = linesWithEnds(in);
  const auto b = linesWithEnds(out);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  EXPECT_GE(head + tail + static_cast<std::size_t>(replaced), a.size());
}

TEST(RefineInsert, EveryRuleOverEveryFormOfTheBytes) {
  for (const Row& row : rows()) {
    for (const Variant& v : kVariants) {
      SCOPED_TRACE(std::string(row.name) + " / " + v.name);
      const std::string in = v.apply(*row.doc);
      const FileResult analysis = analyze(in);
      ASSERT_EQ(analysis.errors.empty(), row.clean);
      const std::string out = row.action(in, analysis, v.ids);
      EXPECT_EQ(out, replaceAll(v.apply(row.expected), "\x01", " "));
      onlyTouchedLinesChange(in, out, row.replaced);
      if (row.clean) {
        EXPECT_TRUE(analyze(out).errors.empty());
      }
    }
  }
}

// A document whose last line is the place of the insertion and has no line end.
TEST(RefineInsert, AtTheEndOfATextWithoutFinalLineEnd) {
  const std::string open =
      "CSC Tap VERSION 1\r\n"
      "  PURPOSE \"Lets water out\"\n"
      "  STATE open : Boolean INITIAL false\r\n"
      "  GUARANTEE g1: VERBAL \"it opens\"\r\n"
      "    VERIFY BY JUDGEMENT \"look\"";
  const FileResult a = analyze(open);
  EXPECT_EQ(insertOne(open, a, 0, proposalOf("g2", "")),
            open + "\r\n  GUARANTEE g2 STATUS HYPOTHESIS: VERBAL \"t\"\r\n" + std::string(34, ' ') +
                "VERIFY BY JUDGEMENT \"v\"\r\n");
  EXPECT_EQ(applySubst(open, a, 0, {"g1", "it shuts", "JUDGEMENT", "look"}),
            open.substr(0, open.find("  GUARANTEE")) +
                "  GUARANTEE g1: VERBAL \"it shuts\"\r\n" + std::string(16, ' ') +
                "VERIFY BY JUDGEMENT \"look\"\r\n");
  // The first base line copies the line end of the bound line, END here, which has none.
  const std::string crlf = "CSC Tap VERSION 1\r\n  STATUS HYPOTHESIS\r\nEND";
  EXPECT_EQ(insertOne(crlf, analyze(crlf), 0, proposalOf("g1", "")),
            "CSC Tap VERSION 1\r\n  STATUS HYPOTHESIS\r\n\n  GUARANTEE g1 STATUS HYPOTHESIS: "
            "VERBAL \"t\"\n" + verify("  ", 32) + "END");
  // The interface line copies the line end of its reference line, here the STATE's.
  const std::string noEnd = "CSC Tap VERSION 1\n  STATE open : Boolean INITIAL false";
  EXPECT_EQ(insertIface(noEnd, analyze(noEnd), 0, "EVENT IN go()"),
            noEnd + "\n  EVENT IN go()\n");
}

// In a mixed document the inserted lines copy the line end of their reference line.
TEST(RefineInsert, MixedLineEndsFollowTheReferenceLine) {
  std::string mixed = kPump;
  mixed.replace(mixed.find("\n    VERIFY BY JUDGEMENT \"the operator"), 1, "\r\n");
  const std::string piece = "  GUARANTEE g1b DETAILS g1 STATUS HYPOTHESIS: VERBAL \"t\"\r\n" +
                            std::string(46, ' ') + "VERIFY BY JUDGEMENT \"v\"\r\n";
  std::string expected = mixed;
  expected.insert(expected.find("  SCENARIO"), piece);
  EXPECT_EQ(insertOne(mixed, analyze(mixed), 0, proposalOf("g1b", "g1")), expected);
}

TEST(RefineInsert, ComposedPairAlignsByCodePoints) {
  const auto [head, verification] = composedPair({"GUARANTEE", "g2a", "g2", "x", "INSPECTION", "y"});
  EXPECT_EQ(head, "GUARANTEE g2a DETAILS g2 STATUS HYPOTHESIS: VERBAL \"x\"");
  EXPECT_EQ(verification, std::string(44, ' ') + "VERIFY BY INSPECTION \"y\"");
  const auto pair = composedPair({"ASSUME", "\xC3\xA9t\xC3\xA9", "", "x", "JUDGEMENT", "y"});
  EXPECT_EQ(pair.second.find("VERIFY"), 30u);  // "ASSUME été STATUS HYPOTHESIS: " is 30 code points
}

}  // namespace

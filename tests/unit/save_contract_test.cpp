// Contract protection over analyses built by hand, so each rule is shown on the few records
// it reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "save/contract.h"

namespace {

constexpr Status kHyp = Status::Hypothesis, kRat = Status::Ratified;

// `lines` with `line` put in before entry `at`.
TextLines withLineAt(const TextLines& lines, std::size_t at, std::string_view line) {
  // Copies the text line by line, ending each line with a newline, since the text can only be
  // replaced by building a new TextLines.
  std::string text;
  // The loop runs one step past the last entry so that `at == lines.size()` appends at the end. A
  // larger `at` puts nothing in.
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    if (i == at) (text += line) += '\n';
    if (i < lines.size()) (text += lines[i]) += '\n';
  }
  return TextLines(std::move(text));
}

// A document's analysis, record by record.
struct Doc {
  FileResult r;
  explicit Doc(const std::vector<std::string>& lines) {
    std::string text;
    // A newline after each entry makes entry i of the vector line i + 1 of the document, which is
    // how the records below count their lines.
    for (const std::string& line : lines) (text += line) += '\n';
    r.lines = TextLines(std::move(text));
    r.lineCount = static_cast<std::int64_t>(r.lines.size());
  }
  // Appends a block whose header counts as valid and returns its index, which the other helpers
  // take as `b`. An index stays good when a later block makes the vector grow, where a reference
  // would not. `kind` has to be a word blockKindOf knows, because the result is dereferenced
  // unchecked.
  std::int64_t block(std::string_view kind, std::string name, std::string version, Status status,
                     std::string decision, std::int64_t first, std::int64_t last,
                     std::string asName = "") {
    BlockInfo b;
    b.kind = *blockKindOf(kind);
    b.name = std::move(name);
    b.version = std::move(version);
    b.asName = std::move(asName);
    b.headerValid = true;
    b.status = status;
    b.decision = std::move(decision);
    b.firstLine = first;
    b.lastLine = last;
    r.blocks.push_back(b);
    return static_cast<std::int64_t>(r.blocks.size()) - 1;
  }
  // Records a contract line of block `b`. `contract` is set by the caller and not worked out from
  // the statuses, so the two have to be kept in step by hand. With Status::None the line has no
  // approval of its own and goes by the block's header.
  Doc& line(std::int64_t b, std::string kind, std::string id, std::int64_t first, std::int64_t last,
            bool contract, Status status = Status::None, std::string decision = "",
            std::int64_t variant = 0) {
    ContractLine c;
    c.block = b;
    c.kind = *lineKindOf(kind);
    c.id = std::move(id);
    c.firstLine = first;
    c.lastLine = last;
    c.contract = contract;
    c.status = status;
    c.decision = std::move(decision);
    c.variant = variant;
    r.contractLines.push_back(c);
    return *this;
  }
  // Records a ratified detail. It goes to `detailPairs`, not `contractLines`, and is contract
  // whatever the status of its block's header.
  Doc& detail(std::int64_t b, std::string kind, std::string id, std::int64_t first,
              std::int64_t last) {
    ContractLine c;
    c.block = b;
    c.kind = *lineKindOf(kind);
    c.id = std::move(id);
    c.firstLine = first;
    c.lastLine = last;
    c.contract = true;
    c.status = kRat;
    r.detailPairs.push_back(c);
    return *this;
  }
  // Adds a BIND row that takes up a single line, `at`. An empty `member` stands for a row that
  // names the element alone.
  Doc& bind(std::int64_t b, std::string element, std::string member, std::int64_t at,
            Status status = Status::None, std::string decision = "") {
    BindRow row;
    row.element = std::move(element);
    row.member = std::move(member);
    row.line = at;
    row.lastLine = at;
    row.status = status;
    row.decision = std::move(decision);
    r.blocks[static_cast<std::size_t>(b)].bindingRows.push_back(row);
    return *this;
  }
  // Adds a declaration to block `b`. A positive `end` also records a statement covering lines `at`
  // to `end`, as for the STATE in pump(), whose INITIAL is on the next line. With `end` 0 no
  // statement is recorded.
  Doc& decl(std::int64_t b, std::string kindWord, std::string name, std::int64_t at,
            std::int64_t end = 0) {
    r.blocks[static_cast<std::size_t>(b)].declarations.push_back(
        {std::move(name), at, *declKindOf(kindWord), 0});
    if (end > 0) {
      // The statements stay in text order, as the analysis leaves them.
      const StatementInfo st{.line = static_cast<std::int32_t>(at),
                             .last = static_cast<std::int32_t>(end)};
      // upper_bound finds the first statement that starts after `at`, so the helper can be called
      // in any order and the list stays sorted. Statements with the same first line keep the order
      // in which they were added.
      r.statements.insert(std::upper_bound(r.statements.begin(), r.statements.end(), st,
                                           [](const StatementInfo& x, const StatementInfo& y) {
                                             return x.line < y.line;
                                           }),
                          st);
    }
    return *this;
  }
  // Adds an entry to the variants of block `b`. The order of the calls matters, as contract lines
  // point to these entries by position, counted from 1.
  Doc& variant(std::int64_t b, std::string dimension, std::string choice, bool valid = true) {
    VariantEntry v;
    v.valid = valid;
    v.dimension = std::move(dimension);
    v.choice = std::move(choice);
    r.blocks[static_cast<std::size_t>(b)].variants.push_back(v);
    return *this;
  }
};

// The line numbers are repeated by hand in pump() and in the calls to replaced(), so a line added
// here moves the numbers there.
const std::vector<std::string> kPumpLines = {
    "CSC Pump VERSION 1",                 // 1
    "  STATUS RATIFIED BY D-1",           // 2
    "  STATE level : Integer",            // 3
    "    INITIAL 0",                      // 4
    "  GUARANTEE g1: VERBAL \"dry\"",     // 5
    "    VERIFY BY JUDGEMENT \"owner\"",  // 6
    "END",                                // 7
};

// The approved CSC: a declaration over two lines and one contract line through the header.
Doc pump(std::vector<std::string> lines = kPumpLines, std::int64_t shift = 0,
         std::string guaranteeId = "g1", std::string version = "1", std::string decision = "D-1") {
  // The records do not follow from the text: `guaranteeId`, `version` and `decision` change the
  // records and leave the lines alone. A case can so vary one of them by itself. `shift` has to
  // equal the number of lines put in above the block.
  Doc d(std::move(lines));
  auto b = d.block("CSC", "Pump", version, kRat, decision, 1 + shift, 7 + shift);
  d.decl(b, "STATE", "level", 3 + shift, 4 + shift).decl(b, "ROW", guaranteeId, 5 + shift);
  d.line(b, "GUARANTEE", guaranteeId, 5 + shift, 6 + shift, true);
  return d;
}

std::vector<std::string> replaced(std::vector<std::string> lines, std::size_t n, std::string text) {
  // `n` counts from 1, like the numbers beside kPumpLines, so 4 replaces the INITIAL line.
  lines[n - 1] = std::move(text);
  return lines;
}

TEST(ContractCheck, CscAndEntityLines) {
  std::vector<std::string> shifted = kPumpLines;
  shifted.insert(shifted.begin(), {"-- moved down", ""});
  Doc withPending = pump();
  withPending.r.lines = withLineAt(withPending.r.lines, withPending.r.lines.size() - 1,
                                   "  GUARANTEE g2: VERBAL \"wet\" STATUS HYPOTHESIS");
  withPending.r.blocks[0].lastLine = 8;
  // The pending line gets a ROW declaration as well as its contract line. This ROW must not count
  // as a change to the approved declarations, while the EVENT added below must.
  withPending.decl(0, "ROW", "g2", 7).line(0, "GUARANTEE", "g2", 7, 7, false, kHyp);
  Doc withDecl = pump();
  withDecl.decl(0, "EVENT", "alarm", 2);
  Doc ownDecision = pump();
  // The text stays the same. The line had its approval from the header's D-1 and now has its own
  // from D-7, so the decision is the only difference to find.
  ownDecision.r.contractLines[0].status = kRat;
  ownDecision.r.contractLines[0].decision = "D-7";
  Doc twice = pump();
  twice.r.lines = withLineAt(twice.r.lines, twice.r.lines.size(), "GUARANTEE g1 again");
  twice.line(0, "GUARANTEE", "g1", 8, 8, true);
  Doc noBlock(kPumpLines);

  // An empty `want` means the change is accepted. Otherwise the whole message has to match, which
  // also fixes which refusal comes first when several would apply.
  struct Case {
    const char* name;
    Doc oldDoc, newDoc;
    std::string want;
  } cases[] = {
      {.name = "same text", .oldDoc = pump(), .newDoc = pump(), .want = ""},
      {.name = "lines inserted above", .oldDoc = pump(), .newDoc = pump(shifted, 2), .want = ""},
      {.name = "pending line added", .oldDoc = pump(), .newDoc = withPending, .want = ""},
      {.name = "contract text changed",
       .oldDoc = pump(),
       .newDoc = pump(replaced(kPumpLines, 6, "    VERIFY BY JUDGEMENT \"x\"")),
       .want = "the line GUARANTEE g1 of Pump is part of the contract: it cannot be changed (a new "
               "VERSION "
               "is needed)"},
      {.name = "its decision changed",
       .oldDoc = pump(),
       .newDoc = ownDecision,
       .want = "the line GUARANTEE g1 of Pump is part of the contract: it cannot be changed (a new "
               "VERSION "
               "is needed)"},
      {.name = "id changed",
       .oldDoc = pump(),
       .newDoc = pump(kPumpLines, 0, "g9"),
       .want = "the line GUARANTEE g9 of Pump would become part of the contract without approval. "
               "It is "
               "a line pending approval: write it with STATUS HYPOTHESIS, or approve it with vorn "
               "ratify"},
      {.name = "new file",
       .oldDoc = Doc({}),
       .newDoc = pump(),
       .want = "the line GUARANTEE g1 of Pump would become part of the contract without approval. "
               "It is "
               "a line pending approval: write it with STATUS HYPOTHESIS, or approve it with vorn "
               "ratify"},
      {.name = "declaration's second line changed",
       .oldDoc = pump(),
       .newDoc = pump(replaced(kPumpLines, 4, "    INITIAL 1")),
       .want = "Pump is approved: the declarations after the header cannot be changed, only lines "
               "pending "
               "approval can be added"},
      {.name = "declaration added",
       .oldDoc = pump(),
       .newDoc = withDecl,
       .want = "Pump is approved: the declarations after the header cannot be changed, only lines "
               "pending "
               "approval can be added"},
      // Lines are refused before blocks are looked at.
      {.name = "line and version changed",
       .oldDoc = pump(),
       .newDoc = pump(replaced(kPumpLines, 5, "  GUARANTEE g1: VERBAL \"damp\""), 0, "g1", "2"),
       .want = "the line GUARANTEE g1 of Pump is part of the contract: it cannot be changed (a new "
               "VERSION "
               "is needed)"},
      {.name = "only the first line of a key counts",
       .oldDoc = pump(),
       .newDoc = twice,
       .want = ""},
      {.name = "approved block removed", .oldDoc = pump(), .newDoc = noBlock, .want = ""},
  };
  // The arguments go old document first. The order matters: a block that is only in the old
  // document is accepted, while an approved one that is only in the new document is refused.
  for (const auto& c : cases) EXPECT_EQ(checkContract(c.oldDoc.r, c.newDoc.r), c.want) << c.name;
}

TEST(ContractCheck, VariantSegments) {
  // `variant` is the position of the line's VARIANT entry: 1 is Mode = fast, 2 is Mode = slow and
  // 0 is no segment. `valid` applies to the first entry only.
  auto entity = [](std::int64_t variant, bool valid = true) {
    Doc d({"ENTITY Plant VERSION 2", "  STATUS RATIFIED BY D-4", "  VARIANT Mode = fast",
           "  VARIANT Mode = slow", "  GUARANTEE e1: VERBAL \"on\"", "END"});
    auto b = d.block("ENTITY", "Plant", "2", kRat, "D-4", 1, 6);
    d.variant(b, "Mode", "fast", valid).variant(b, "Mode", "slow");
    d.line(b, "GUARANTEE", "e1", 5, 5, true, Status::None, "", variant);
    return d;
  };
  EXPECT_EQ(checkContract(entity(1).r, entity(1).r), "");
  // Text, id and line number are equal on both sides, so only the move from fast to slow can cause
  // the refusal. The D-4 in the message comes from the header, as the line has no status of its
  // own.
  EXPECT_EQ(checkContract(entity(1).r, entity(2).r),
            "the line 5, GUARANTEE e1, is part of the contract (D-4): it cannot change its VARIANT "
            "segment; to change it a new VERSION is needed");
  // Entering a segment from outside is refused too, not just moving between two of them.
  EXPECT_NE(checkContract(entity(0).r, entity(1).r), "");
  // An invalid VARIANT line reads as "?", whatever it names.
  EXPECT_NE(checkContract(entity(1, true).r, entity(1, false).r), "");
}

TEST(ContractCheck, BlockHeaders) {
  // These blocks have no contract lines, so the line checks find nothing and the result comes from
  // the header checks.
  auto csc = [](Status status, std::string decision, std::string version = "1") {
    Doc d({"CSC Valve VERSION " + version, "  STATUS X", "END"});
    d.block("CSC", "Valve", version, status, decision, 1, 3);
    return d;
  };
  const std::string becomes =
      "Valve would become part of the contract without approval. It is a line pending approval: "
      "approve it with vorn ratify";
  EXPECT_EQ(checkContract(csc(kHyp, "").r, csc(kRat, "D-1").r), becomes);
  EXPECT_EQ(checkContract(Doc({}).r, csc(kRat, "D-1").r), becomes);
  // Approval under another decision counts as a new approval, so D-1 replaced by D-2 gets the same
  // message as a pending header turned ratified.
  EXPECT_EQ(checkContract(csc(kRat, "D-1").r, csc(kRat, "D-2").r), becomes);
  // The decision is still D-1, so this is the same approval with a changed version, which has its
  // own message.
  EXPECT_EQ(checkContract(csc(kRat, "D-1").r, csc(kRat, "D-1", "1.1").r),
            "Valve is approved: the version number cannot be changed; for a new version put the "
            "header back to pending approval");
  // The accepted way to a new version: the header goes back to pending together with the new
  // number.
  EXPECT_EQ(checkContract(csc(kRat, "D-1").r, csc(kHyp, "", "2").r), "");
  // A block of another kind with the same name is another block.
  Doc entity({"ENTITY Valve VERSION 1", "  STATUS X", "END"});
  // The name, version and decision equal those of the CSC. The kind is part of the block's key, so
  // the approved entity is seen as new.
  entity.block("ENTITY", "Valve", "1", kRat, "D-1", 1, 3);
  EXPECT_EQ(checkContract(csc(kRat, "D-1").r, entity.r), becomes);
}

TEST(ContractCheck, BindingsAndProfiles) {
  // Rows named in `pending` are written STATUS HYPOTHESIS; the others are contract through
  // the approved header.
  auto binding = [](std::vector<std::string> lines, std::string header, std::vector<bool> pending) {
    lines.insert(lines.begin(), header);
    lines.push_back("END");
    Doc d(lines);
    auto b = d.block("BINDING", "Pump", "1", kRat, "D-5", 1,
                     static_cast<std::int64_t>(d.r.lines.size()), "Rest");
    for (std::size_t i = 0; i < pending.size(); ++i)
      d.bind(b, "start", "call", static_cast<std::int64_t>(i) + 2,
             pending[i] ? kHyp : Status::None);
    return d;
  };
  const std::string header = "BINDING Pump VERSION 1 AS Rest";
  Doc one = binding({"  BIND start.call TO \"POST /a\""}, header, {false});
  Doc inserted = binding(
      {"  BIND start.call TO \"POST /0\" STATUS HYPOTHESIS", "  BIND start.call TO \"POST /a\""},
      header, {true, false});
  EXPECT_EQ(checkContract(one.r, one.r), "");
  // The approved row is renumbered by the new one before it.
  EXPECT_EQ(checkContract(one.r, inserted.r),
            "the line BIND start.call of Pump AS Rest would become part of the contract without "
            "approval. It is a line pending approval: write it with STATUS HYPOTHESIS, or approve "
            "it with vorn ratify");
  Doc two = binding({"  BIND start.call TO \"POST /a\"", "  BIND start.call TO \"POST /b\""},
                    header, {false, false});
  // Both rows, the version and the decision stay equal, so the check gets as far as the header's
  // text. A trailing comment there is enough for a refusal.
  Doc otherHeader =
      binding({"  BIND start.call TO \"POST /a\"", "  BIND start.call TO \"POST /b\""},
              header + "  -- same version", {false, false});
  EXPECT_EQ(checkContract(two.r, otherHeader.r),
            "Pump is approved: the header cannot be changed; for a new version put the header back "
            "to pending approval");

  // The body has no records of its own, so a difference in it can be found only by comparing the
  // text of the block.
  auto profile = [](std::string body) {
    Doc d({"PROFILE Units VERSION 3", "  STATUS RATIFIED BY D-6", body, "END"});
    d.block("PROFILE", "Units", "3", kRat, "D-6", 1, 4);
    return d;
  };
  EXPECT_EQ(checkContract(profile("  -- metres").r, profile("  -- metres").r), "");
  // Even a comment inside an approved profile counts as a change.
  EXPECT_EQ(checkContract(profile("  -- metres").r, profile("  -- feet").r),
            "the profile Units is approved: its lines cannot be changed (a new VERSION is needed)");
}

TEST(ContractCheck, BindRowsOfAPendingBinding) {
  // Only rows with their own RATIFIED clause are contract; the others still count for numbering.
  auto doc = [](bool firstRatified) {
    Doc d({"BINDING Pump VERSION 1", "  BIND a TO \"x\"",
           "  BIND a TO \"y\" STATUS RATIFIED BY D-8", "END"});
    auto b = d.block("BINDING", "Pump", "1", kHyp, "", 1, 4);
    d.bind(b, "a", "", 2, firstRatified ? kRat : kHyp, firstRatified ? "D-8" : "");
    d.bind(b, "a", "", 3, kRat, "D-8");
    return d;
  };
  const ContractTable rows = contractRows(doc(false).r);
  ASSERT_EQ(rows.entries().size(), 1u);
  EXPECT_EQ(rows.entries()[0].first, "BINDING Pump|BIND|a#1");
  // The value is the decision, the byte \x01 and the row's text. The escape ends at the space that
  // follows; a hex digit straight after it would be read as part of the escape.
  EXPECT_EQ(rows.entries()[0].second, "D-8\x01  BIND a TO \"y\" STATUS RATIFIED BY D-8");
  EXPECT_EQ(
      checkContract(doc(false).r, doc(true).r),
      "the line BIND a of Pump would become part of the contract without approval. It is a "
      "line pending approval: write it with STATUS HYPOTHESIS, or approve it with vorn ratify");
}

TEST(ContractCheck, RatifiedDetails) {
  auto doc = [](std::string text) {
    Doc d({"CSC Pump VERSION 1", "  STATUS HYPOTHESIS", text, "END"});
    auto b = d.block("CSC", "Pump", "1", kHyp, "", 1, 4);
    // The block's header is pending, so the scenario is contract through its own record alone.
    d.detail(b, "SCENARIO", "s1", 3, 3);
    return d;
  };
  // The same pending block without the detail, so that the detail is what the new document adds.
  Doc none({"CSC Pump VERSION 1", "  STATUS HYPOTHESIS", "x", "END"});
  none.block("CSC", "Pump", "1", kHyp, "", 1, 4);
  EXPECT_EQ(checkContract(doc("a").r, doc("a").r), "");
  EXPECT_NE(checkContract(doc("a").r, doc("b").r).find("the line SCENARIO s1 of Pump is part"),
            std::string::npos);
  EXPECT_NE(checkContract(none.r, doc("a").r).find("the line SCENARIO s1 of Pump would become"),
            std::string::npos);
}

TEST(ContractTables, KeysLabelsAndText) {
  BlockInfo b;
  struct Case {
    const char* kind;
    const char* asName;
    const char* key;
  } keys[] = {
      {.kind = "CSC", .asName = "", .key = "C Pump"},
      {.kind = "", .asName = "", .key = "C Pump"},
      {.kind = "ENTITY", .asName = "", .key = "E Pump"},
      {.kind = "VIEW", .asName = "", .key = "V Pump"},
      {.kind = "PROFILE", .asName = "", .key = "PROFILE Pump"},
      {.kind = "BINDING", .asName = "Rest", .key = "BINDING Pump AS Rest"},
      {.kind = "VERIFICATION", .asName = "", .key = "VERIFICATION Pump"},
  };
  for (const auto& k : keys) {
    // An empty kind keeps the default of BlockInfo, whose key is expected to be that of a CSC. The
    // empty word is not passed to blockKindOf, since its result is dereferenced.
    b.kind = *k.kind ? *blockKindOf(k.kind) : BlockInfo{}.kind;
    b.name = "Pump";
    b.asName = k.asName;
    EXPECT_EQ(blockKey(b), k.key) << k.kind;
  }
  // The label is what follows the first space, so AS Rest stays in it. A key without a space is
  // returned whole.
  EXPECT_EQ(blockLabel("BINDING Pump AS Rest"), "Pump AS Rest");
  EXPECT_EQ(blockLabel("Bare"), "Bare");

  Doc d({"a", "b", "c"});
  EXPECT_EQ(declText(d.r, 1, 3), "a\nb\nc");
  EXPECT_EQ(declText(d.r, 0, 2), "a\nb");
  EXPECT_EQ(declText(d.r, 3, 9), "c");
  EXPECT_EQ(declText(d.r, 3, 2), "");
  b.status = kRat;
  b.decision = "D-3";
  EXPECT_EQ(statusOf(b), "R D-3");
  b.status = kHyp;
  // `decision` still holds D-3 here, so a pending block has to give "-" whatever decision is left
  // in it.
  EXPECT_EQ(statusOf(b), "-");
}

TEST(HoldsContract, LinesOrApprovedBlocks) {
  Doc pending({"CSC Pump VERSION 1", "END"});
  auto b = pending.block("CSC", "Pump", "1", kHyp, "", 1, 2);
  pending.line(b, "GUARANTEE", "g1", 1, 1, false, kHyp);
  EXPECT_FALSE(holdsContract(pending.r));
  Doc invalidHeader = pending;
  invalidHeader.r.blocks[0].status = kRat;
  // An approval in an invalid header does not count, so RATIFIED alone does not make the document
  // hold a contract.
  invalidHeader.r.blocks[0].headerValid = false;
  EXPECT_FALSE(holdsContract(invalidHeader.r));
  Doc approvedBlock = pending;
  // The guarantee copied from `pending` is still not contract, so the ratified, valid header is
  // enough by itself.
  approvedBlock.r.blocks[0].status = kRat;
  EXPECT_TRUE(holdsContract(approvedBlock.r));
  EXPECT_TRUE(holdsContract(pump().r));
}

}  // namespace

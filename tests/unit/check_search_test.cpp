/*
 * Checks how a cited block is found: first in the document itself, then in the file named after
 * the block beside the document, then in the same file in each given folder. Most tests write
 * small files into a scratch folder, call searchCite and look at the FoundBlock, including its
 * reason when nothing fits. A SearchPass holds the files already read, so a new pass is needed to
 * see a changed file. The remaining tests cover the data copied into a FoundBlock, the status
 * words, and the lookup by kind and name, which must agree with a plain scan.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "check/analyze.h"
#include "check/search.h"
#include "test_util.h"
#include "testi.h"

namespace fs = std::filesystem;

namespace {

// One block of each sort the search must tell apart: a valid one, a name used twice with different
// versions, and a header without VERSION, which is invalid.
const char* const kDoc =
    "CSC Own VERSION 1\nEND\n"
    "CSC Twice VERSION 1\nEND\n"
    "CSC Twice VERSION 2\nEND\n"
    "CSC Broken\nEND\n";

Citation cite(CiteKind kind, const std::string& name, const std::string& version = "",
              const std::string& part = "") {
  Citation c;
  c.kind = kind;
  c.name = name;
  c.citedVersion = version;
  c.part = part;
  return c;
}

class Search : public ::testing::Test {
 protected:
  // A.csc is never written: the document is analyzed from memory, and its path only tells the
  // search which folder lies beside it. The order of dirs is the order of search.
  void SetUp() override {
    root = scratch.path();
    fs::create_directories(root / "doc");
    fs::create_directories(root / "lib1");
    fs::create_directories(root / "lib2");
    file = (root / "doc" / "A.csc").string();
    dirs = {(root / "lib1").string(), (root / "lib2").string()};
    doc = analyze(kDoc);
  }
  // Binary mode keeps the bytes as given, which the row with \xff needs. The temporary stream
  // closes at the end of the statement, so the file is complete when put returns. The folder must
  // already exist.
  void put(const std::string& rel, const std::string& text) {
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  // A new pass for each call, so no file read for an earlier case can answer this one.
  FoundBlock find(const Citation& c, bool external = true) {
    SearchPass pass;
    return searchCite(doc, file, dirs, c, pass, external);
  }
  std::string lib(const std::string& rel) { return (root / rel).string(); }

  testutil::ScratchDir scratch{"search"};
  fs::path root;
  std::string file;
  std::vector<std::string> dirs;
  FileResult doc;
};

// An exact version ends the search; another version is only remembered, the first one met, and
// used if no exact one follows. With version 2 cited, M 1 beside the document and M 2 in lib2, the
// answer is lib2. With M 1 beside and M 3 in lib1 it is M 1, marked as another version. A reason
// names the first file that lacked the block, or the one that stopped the search.
TEST_F(Search, PrecedenceAndReasons) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // under the root; "DIR" makes a folder
    Citation citation;
    bool external;
    bool found;
    // Set when the block was found but its version is not the cited one; without a cited version
    // it stays false.
    bool otherVersion;
    std::string where;  // "doc:" prefix means a path under the root
    std::string version;
    std::string reason;
  };
  const std::string m1 = "CSC M VERSION 1\nEND\n", m2 = "CSC M VERSION 2\nEND\n";
  const std::vector<Case> cases = {
      {.what = "in the document, any version",
       .files = {},
       .citation = cite(CiteKind::Uses, "Own"),
       .external = true,
       .found = true,
       .otherVersion = false,
       .where = "",
       .version = "1",
       .reason = ""},
      {.what = "a second block of one name is never found",
       .files = {},
       .citation = cite(CiteKind::Uses, "Twice", "2"),
       .external = true,
       .found = true,
       .otherVersion = true,
       .where = "",
       .version = "1",
       .reason = ""},
      {.what = "an invalid header is never found",
       .files = {},
       .citation = cite(CiteKind::Uses, "Broken"),
       .external = true,
       .found = false,
       .otherVersion = false,
       .where = "",
       .version = "",
       .reason = ""},
      {.what = "beside the document",
       .files = {{"doc/M.csc", m1}},
       .citation = cite(CiteKind::Offers, "M"),
       .external = true,
       .found = true,
       .otherVersion = false,
       .where = "M.csc",
       .version = "1",
       .reason = ""},
      {.what = "exact version in a --dir wins over another version beside",
       .files = {{"doc/M.csc", m1}, {"lib2/M.csc", m2}},
       .citation = cite(CiteKind::Offers, "M", "2"),
       .external = true,
       .found = true,
       .otherVersion = false,
       .where = "root:lib2/M.csc",
       .version = "2",
       .reason = ""},
      {.what = "the first other version met is kept",
       .files = {{"doc/M.csc", m1}, {"lib1/M.csc", "CSC M VERSION 3\nEND\n"}},
       .citation = cite(CiteKind::Offers, "M", "2"),
       .external = true,
       .found = true,
       .otherVersion = true,
       .where = "M.csc",
       .version = "1",
       .reason = ""},
      {.what = "a file without the block: the first such file is named",
       .files = {{"doc/M.csc", "CSC N VERSION 1\nEND\n"}, {"lib1/M.csc", "CSC N VERSION 1\nEND\n"}},
       .citation = cite(CiteKind::Uses, "M"),
       .external = true,
       .found = false,
       .otherVersion = false,
       .where = "",
       .version = "",
       .reason = "M.csc does not contain CSC M"},
      {.what = "a later folder has it",
       .files = {{"doc/M.csc", "CSC N VERSION 1\nEND\n"}, {"lib1/M.csc", m1}},
       .citation = cite(CiteKind::Uses, "M"),
       .external = true,
       .found = true,
       .otherVersion = false,
       .where = "root:lib1/M.csc",
       .version = "1",
       .reason = ""},
      {.what = "a folder named like the file stops the search",
       .files = {{"doc/M.csc", "DIR"}, {"lib1/M.csc", m1}},
       .citation = cite(CiteKind::Uses, "M"),
       .external = true,
       .found = false,
       .otherVersion = false,
       .where = "",
       .version = "",
       .reason = "not a file: M.csc"},
      {.what = "not UTF-8 keeps the document's other version",
       .files = {{"doc/Own.csc", "CSC Own VERSION 2\n\xff\nEND\n"}},
       .citation = cite(CiteKind::Uses, "Own", "2"),
       .external = true,
       .found = true,
       .otherVersion = true,
       .where = "",
       .version = "1",
       .reason = "not UTF-8: Own.csc"},
      {.what = "inside the document only",
       .files = {{"doc/M.csc", m1}},
       .citation = cite(CiteKind::Uses, "M"),
       .external = false,
       .found = false,
       .otherVersion = false,
       .where = "",
       .version = "",
       .reason = ""},
      {.what = "a PART looks for an ENTITY",
       .files = {{"doc/M.csc", m1}},
       .citation = cite(CiteKind::Part, "M"),
       .external = true,
       .found = false,
       .otherVersion = false,
       .where = "",
       .version = "",
       .reason = "M.csc does not contain ENTITY M"},
      {.what = "an IMPORT looks for a PROFILE",
       .files = {{"lib1/P.csc", "PROFILE P VERSION 4\nEND\n"}},
       .citation = cite(CiteKind::Import, "P"),
       .external = true,
       .found = true,
       .otherVersion = false,
       .where = "root:lib1/P.csc",
       .version = "4",
       .reason = ""},
      {.what = "USING finds the BINDING with that AS name",
       .files = {{"doc/M.csc", "BINDING M VERSION 1\nEND\nBINDING M VERSION 1 AS x\nEND\n"}},
       .citation = cite(CiteKind::Using, "M", "1", "x"),
       .external = true,
       .found = true,
       .otherVersion = false,
       .where = "M.csc",
       .version = "1",
       .reason = ""},
      {.what = "USING without AS name does not find an AS binding",
       .files = {{"doc/M.csc", "BINDING M VERSION 1 AS x\nEND\n"}},
       .citation = cite(CiteKind::Using, "M", "1"),
       .external = true,
       .found = false,
       .otherVersion = false,
       .where = "",
       .version = "",
       .reason = "M.csc does not contain BINDING M"},
      {.what = "a device name is never looked at",
       .files = {{"doc/CON.csc", "CSC CON VERSION 1\nEND\n"}},
       .citation = cite(CiteKind::Uses, "CON"),
       .external = true,
       .found = false,
       .otherVersion = false,
       .where = "",
       .version = "",
       .reason = ""},
      {.what = "other letter case is absent",
       .files = {{"doc/m.csc", "CSC M VERSION 1\nEND\n"}},
       .citation = cite(CiteKind::Uses, "M"),
       .external = true,
       .found = false,
       .otherVersion = false,
       .where = "",
       .version = "",
       .reason = ""},
      {.what = "a name that is no plain name never becomes a path",
       .files = {{"M.csc", m1}},
       .citation = cite(CiteKind::Uses, "../M"),
       .external = true,
       .found = false,
       .otherVersion = false,
       .where = "",
       .version = "",
       .reason = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folders are emptied for each row, as a file left from the row before could be found
    // first.
    fs::remove_all(root);
    fs::create_directories(root / "doc");
    fs::create_directories(root / "lib1");
    fs::create_directories(root / "lib2");
    for (const auto& [rel, text] : c.files) {
      if (text == "DIR")
        fs::create_directories(root / rel);
      else
        put(rel, text);
    }
    FoundBlock fb = find(c.citation, c.external);
    EXPECT_TRUE(fb.searched);
    EXPECT_EQ(fb.found, c.found);
    EXPECT_EQ(fb.otherVersion, c.otherVersion);
    std::string where = c.where;
    // A path under the scratch folder is known only at run time, so "root:lib2/M.csc" loses its
    // first five characters and gets the real folder in front. Files beside the document are
    // reported by bare name and need no change.
    if (where.rfind("root:", 0) == 0) where = lib(where.substr(5));
    EXPECT_EQ(fb.where, where);
    EXPECT_EQ(fb.version, c.version);
    EXPECT_EQ(fb.reason, c.reason);
    if (fb.found) {
      // Stops before the next line would follow an empty pointer.
      ASSERT_TRUE(fb.block);
      EXPECT_EQ(fb.block->name, c.citation.name);
      // Both are empty for a block of the document itself, and both are filled for one from
      // another file.
      EXPECT_EQ(fb.path.empty(), fb.where.empty());
    }
  }
}

// Opening a pipe for reading waits until something opens it for writing, so a search that opened
// it would hang here. The valid file in lib1 shows that the search stops at the pipe and does not
// go on to later folders.
TEST_F(Search, FifoIsNotAFileAndIsNeverOpened) {
  ASSERT_EQ(::mkfifo((root / "doc" / "M.csc").c_str(), 0600), 0);
  put("lib1/M.csc", "CSC M VERSION 1\nEND\n");
  FoundBlock fb = find(cite(CiteKind::Uses, "M"));
  EXPECT_FALSE(fb.found);
  EXPECT_EQ(fb.reason, "not a file: M.csc");
}

TEST_F(Search, EachCandidateIsReadOncePerPass) {
  put("doc/M.csc", "CSC M VERSION 1\nEND\n");
  SearchPass pass;
  FoundBlock first = searchCite(doc, file, dirs, cite(CiteKind::Uses, "M"), pass, true);
  // Changes the file between two searches with one pass. The second still answers version 1,
  // although its citation is of another kind: both look for CSC M in the same file.
  put("doc/M.csc", "CSC M VERSION 2\nEND\n");
  FoundBlock again = searchCite(doc, file, dirs, cite(CiteKind::Offers, "M"), pass, true);
  EXPECT_EQ(first.version, "1");
  EXPECT_EQ(again.version, "1");
  EXPECT_EQ(pass.candidates.size(), 1u);
  // A new pass has nothing stored, so it reads the file again and sees version 2.
  SearchPass fresh;
  EXPECT_EQ(searchCite(doc, file, dirs, cite(CiteKind::Uses, "M"), fresh, true)->version, "2");
}

TEST_F(Search, CandidateFileCountsTextAndStatus) {
  put("doc/M.csc",
      "-- before\nCSC M VERSION 1\n  STATUS RATIFIED BY D-7\n  what is this\nEND\nEND\n");
  FoundBlock fb = find(cite(CiteKind::Uses, "M"));
  ASSERT_TRUE(fb.found);
  EXPECT_EQ(fb.line, 2);
  EXPECT_EQ(fb.statusShown, "STATUS RATIFIED BY D-7");
  EXPECT_EQ(fb.statusWord, "contratto");
  EXPECT_EQ(fb.unrecognisedCount, 2);  // the unknown line and the stray END
  EXPECT_GE(fb.errorCount, 1);         // the stray END at least
  EXPECT_EQ(fb.blockText, "CSC M VERSION 1\n  STATUS RATIFIED BY D-7\n  what is this\nEND");
  EXPECT_EQ(fb.path, (root / "doc" / "M.csc").string());
}

TEST(FoundFrom, CopiesWhatOtherChecksNeed) {
  // Shared ownership, because the FoundBlock points into this result and must keep it alive.
  auto result = std::make_shared<FileResult>();
  result->lines = {"ENTITY E VERSION 1", "x", "y"};
  BlockInfo b;
  b.kind = BlockKind::Entity;
  b.name = "E";
  b.version = "1";
  b.headerValid = true;
  b.firstLine = 1;
  b.lastLine = 9;  // beyond the text: the text stops at its last line
  // A citation names its variant counting from 1, with 0 for none. C is in variant 1, whose third
  // value is true, and is kept; D is in variant 2, where it is false, and is left out.
  b.variants = {VariantEntry{5, 2, true, "g", "a", 1}, VariantEntry{7, 2, false, "", "", 1}};
  auto c = [](CiteKind kind, const char* name, bool notSearched, std::int64_t variant) {
    Citation x;
    x.kind = kind;
    x.name = name;
    x.notSearched = notSearched;
    x.variant = variant;
    return x;
  };
  // B is left out because it is marked as not searched, and P because a part is neither an offer
  // nor a use.
  b.citations = {c(CiteKind::Offers, "A", false, 0), c(CiteKind::Offers, "B", true, 0),
                 c(CiteKind::Uses, "C", false, 1), c(CiteKind::Uses, "D", false, 2),
                 c(CiteKind::Part, "P", false, 0)};
  // The define d does not become a public name. The name s is declared twice, to see which of the
  // two remains.
  b.declarations = {{"s", 2, DeclKind::State, 0},
                    {"e", 3, DeclKind::Event, 0},
                    {"d", 4, DeclKind::Define, 0},
                    {"s", 5, DeclKind::Capability, 0}};
  b.eventParams["e"] = {"x", "y"};
  result->blocks.push_back(b);
  SearchPass pass;
  // A reference into the pass, so the pass must outlive it.
  const FoundBlock& fb = pass.foundFrom(result, *result, 0, "E.csc", "dir/E.csc");
  ASSERT_EQ(fb.offers.size(), 1u);
  EXPECT_EQ(fb.offers[0].name, "A");
  ASSERT_EQ(fb.uses.size(), 1u);
  EXPECT_EQ(fb.uses[0].name, "C");
  EXPECT_EQ(fb.blockText, "ENTITY E VERSION 1\nx\ny");
  ASSERT_EQ(fb.publicNames.size(), 2u);
  EXPECT_EQ(fb.publicNames.at("s").kind, DeclKind::Capability);  // a later one replaces
  EXPECT_EQ(fb.publicNames.at("e").paramNames, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(fb.statusShown, "without STATUS");
  EXPECT_EQ(fb.statusWord, "senza_stato");
  // The pointer aims at the element inside the vector, so blocks must not be added to the result
  // afterwards: growth could move them.
  EXPECT_EQ(fb.block.get(), &result->blocks[0]);  // shared, not copied
  // Asking again for the same block answers the same object, not an equal copy.
  EXPECT_EQ(&pass.foundFrom(result, *result, 0, "E.csc", "dir/E.csc"), &fb);
}

// Plain numbers, so that a value outside the enumeration can be tried too: 9 gets the same word as
// an invalid status.
TEST(StatusWords, FollowTheStatus) {
  struct Case {
    std::uint8_t status;
    const char* code;
  } cases[] = {{.status = 0, .code = "senza_stato"},
               {.status = 1, .code = "ipotesi"},
               {.status = 2, .code = "contratto"},
               {.status = 3, .code = "non_valido"},
               {.status = 9, .code = "non_valido"}};
  for (const auto& c : cases) {
    BlockInfo b;
    EXPECT_EQ(statusReportWord(static_cast<Status>(c.status)), c.code);
  }
}

}  // namespace

namespace {

// Tries each of 5 kinds with 5 names and 3 AS names, 75 questions in all, and expects the index to
// answer as findCitedBlock does, also where there is nothing to find.
TEST(BlockLookup, AnswersAsTheScanDoes) {
  // The doubles are the point: CSC A and BINDING A AS x occur in two versions, and CSC B first has
  // an invalid header and then a valid one. An index that kept the wrong one of a pair would
  // differ from the scan.
  FileResult r = analyze(
      "CSC A VERSION 1\nEND\nCSC A VERSION 2\nEND\nCSC B\nEND\nCSC B VERSION 3\nEND\n"
      "BINDING A VERSION 1\nEND\nBINDING A VERSION 1 AS x\nEND\nBINDING A VERSION 2 AS x\nEND\n"
      "ENTITY E VERSION 1\nEND\nPROFILE A VERSION 1\nEND\n");
  const BlockLookup lookup(r);
  for (BlockKind kind : {BlockKind::Csc, BlockKind::Binding, BlockKind::Entity, BlockKind::Profile,
                         BlockKind::Verification})
    for (const char* name : {"A", "B", "E", "x", ""})
      for (const char* as : {"", "x", "y"})
        EXPECT_EQ(lookup.find(kind, name, as), findCitedBlock(r, kind, name, as))
            << blockKindWord(kind) << " " << name << " AS " << as;
}

}  // namespace

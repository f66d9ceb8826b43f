#include "sys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "check/analyze.h"
#include "check/report.h"
#include "lex.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

TEST(DeviceName, PureNameRule) {
  struct Case {
    const char* name;
    bool device;
  } cases[] = {{.name = "CON", .device = true},      {.name = "con", .device = true},
               {.name = "nul.csc", .device = true},  {.name = "Com3.txt", .device = true},
               {.name = "LPT9", .device = true},     {.name = "aux.a.b", .device = true},
               {.name = "COM0", .device = false},    {.name = "LPT0", .device = false},
               {.name = "CONSOLE", .device = false}, {.name = "COM10", .device = false},
               {.name = "", .device = false},        {.name = "xCON", .device = false},
               {.name = "prn.", .device = true},     {.name = "Pump.csc", .device = false}};
  for (const auto& c : cases) EXPECT_EQ(isDeviceName(c.name), c.device) << c.name;
}

TEST(FirstInvalidUtf8, Table) {
  struct Case {
    std::string bytes;
    std::int64_t want;
  } cases[] = {
      {.bytes = "\xE2\x82\xAC", .want = -1},
      {.bytes = "\xC0\x80", .want = 0},
      {.bytes = "A\xE2\x82", .want = 1},
      {.bytes = "\xED\xA0\x80", .want = 0},
      {.bytes = "\xF4\x90\x80\x80", .want = 0},
      {.bytes = "A\x80", .want = 1},
      {.bytes = "", .want = -1},
      {.bytes = "\xF0\x9F\x98\x80", .want = -1},
      {.bytes = "ab\xE2\x28\xA1", .want = 2},
      {.bytes = "\xDF\xBF", .want = -1},
      {.bytes = "\xE0\x9F\xBF", .want = 0},
      {.bytes = "\xF5\x80\x80\x80", .want = 0},
      {.bytes = "\xF4\x8F\xBF\xBF", .want = -1},
      {.bytes = "\xEF\xBB\xBFx", .want = -1},
  };
  for (const auto& c : cases) EXPECT_EQ(firstInvalidUtf8(c.bytes), c.want);
}

TEST(Paths, FolderJoinAndLastComponent) {
  EXPECT_EQ(folderOfArg("a/b.csc"), "a/");
  EXPECT_EQ(folderOfArg("dir/sub/x.csc"), "dir/sub/");
  EXPECT_EQ(folderOfArg("x.csc"), "");
  EXPECT_EQ(folderOfArg("C:x.csc"), "");  // ':' is an ordinary byte here
  EXPECT_EQ(joinShown("a/", "b.csc"), "a/b.csc");
  EXPECT_EQ(joinShown("a", "b.csc"), "a/b.csc");
  EXPECT_EQ(joinShown("", "b.csc"), "b.csc");
  EXPECT_EQ(lastComponent("dir/x.csc"), "x.csc");
  EXPECT_EQ(lastComponent("dir/"), "");
  EXPECT_EQ(lastComponent("x.csc"), "x.csc");
}

class PathInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = scratch.path(); }
  std::string path(const char* name) const { return (dir / name).string(); }
  testutil::ScratchDir scratch{"sys"};
  fs::path dir;
};

TEST_F(PathInfoTest, KindsOfPath) {
  std::ofstream(path("f.csc")) << "x";
  fs::create_directory(path("d"));
  ASSERT_EQ(mkfifo(path("p").c_str(), 0600), 0);
  fs::create_hard_link(path("f.csc"), path("g.csc"));
  fs::create_hard_link(path("f.csc"), path("h.csc"));

  PathInfo f = pathInfo(path("f.csc"));
  EXPECT_TRUE(f.exists && f.isFile && !f.isDir && !f.absent);
  EXPECT_EQ(f.linkCount, 3);

  PathInfo d = pathInfo(path("d"));
  EXPECT_TRUE(d.exists && d.isDir && !d.isFile);
  EXPECT_EQ(d.linkCount, 1);

  PathInfo p = pathInfo(path("p"));
  EXPECT_TRUE(p.exists && !p.isFile && !p.isDir);

  PathInfo m = pathInfo(path("nodir/x.csc"));
  EXPECT_TRUE(m.absent && !m.exists);
  PathInfo under = pathInfo(path("f.csc/x"));  // a file used as a folder
  EXPECT_TRUE(under.absent);

  PathInfo dev = pathInfo(path("COM3.txt"));
  EXPECT_TRUE(dev.absent && !dev.exists);
}

TEST_F(PathInfoTest, ListingAndExactNames) {
  EXPECT_TRUE(dirOpenable(dir.string()));  // empty folder
  EXPECT_FALSE(dirOpenable(path("missing")));
  std::ofstream(path("foo.csc")) << "x";
  EXPECT_TRUE(nameIsExact(path("foo.csc")));
  EXPECT_FALSE(nameIsExact(path("Foo.csc")));
  EXPECT_TRUE(nameIsExact(path("missing/Foo.csc")));  // cannot list: taken as exact
  // Letter case kept apart: an existing name is spelled as listed, with or without a
  // sibling that differs in case only; a sibling that reaches the same file, or a name
  // beyond ASCII, cannot tell.
  EXPECT_TRUE(caseKeepsNameApart(path("foo.csc")));
  std::ofstream(path("FOO.CSC")) << "y";
  EXPECT_TRUE(caseKeepsNameApart(path("foo.csc")));
  EXPECT_TRUE(caseKeepsNameApart(path("FOO.CSC")));
  fs::create_symlink("bar.csc", path("BAR.CSC"));
  std::ofstream(path("bar.csc")) << "z";
  EXPECT_FALSE(caseKeepsNameApart(path("bar.csc")));
  std::ofstream(path("caf\xc3\xa9.csc")) << "z";
  EXPECT_FALSE(caseKeepsNameApart(path("caf\xc3\xa9.csc")));
  std::ofstream(path("123")) << "z";
  EXPECT_FALSE(caseKeepsNameApart(path("123")));
  EXPECT_FALSE(caseKeepsNameApart(path("gone.csc")));
  fs::create_symlink("foo.csc", path("link.csc"));
  fs::remove(path("foo.csc"));
  EXPECT_TRUE(pathExistsNoFollow(path("link.csc")));
  EXPECT_FALSE(pathInfo(path("link.csc")).exists);
}

// A document's companions go beside its real file: through a link (relative or absolute, in a
// chain, or dangling, as after a removal) at the path the links lead to; a plain document's,
// and one whose links go round, at the path as given.
TEST_F(PathInfoTest, CompanionsBesideTheRealFile) {
  fs::create_directory(path("real"));
  std::ofstream(path("real/doc.csc")) << "x";
  std::ofstream(path("plain.csc")) << "x";
  fs::create_symlink("real/doc.csc", path("link.csc"));
  fs::create_symlink(path("real/doc.csc"), path("absolute.csc"));
  fs::create_symlink("link.csc", path("chain.csc"));
  fs::create_symlink("real/gone.csc", path("dangling.csc"));
  fs::create_symlink("dangling.csc", path("dangling-chain.csc"));
  fs::create_symlink("../real/doc.csc", path("real/up.csc"));
  fs::create_symlink("nowhere/x.csc", path("no-folder.csc"));
  fs::create_symlink("loop2.csc", path("loop.csc"));
  fs::create_symlink("loop.csc", path("loop2.csc"));
  fs::create_directory_symlink("real", path("through-folder"));
  const std::string real = fs::canonical(dir).string() + "/real/";
  struct Case {
    const char* document;
    std::string at;  // the document's real path; empty: as given
  } cases[] = {
      {.document = "plain.csc", .at = ""},
      {.document = "missing.csc", .at = ""},
      {.document = "link.csc", .at = real + "doc.csc"},
      {.document = "absolute.csc", .at = real + "doc.csc"},
      {.document = "chain.csc", .at = real + "doc.csc"},
      {.document = "real/up.csc", .at = real + "doc.csc"},
      {.document = "dangling.csc", .at = real + "gone.csc"},
      {.document = "dangling-chain.csc", .at = real + "gone.csc"},
      {.document = "no-folder.csc", .at = path("nowhere/x.csc")},
      {.document = "loop.csc", .at = ""},
      {.document = "through-folder/doc.csc", .at = ""},
  };
  for (const Case& c : cases) {
    const std::string given = path(c.document), at = c.at.empty() ? given : c.at;
    const DocumentPlace place(given);
    EXPECT_EQ(place.realPath(), at) << c.document;
    EXPECT_EQ(place.companion(".giro").shown(), at + ".giro") << c.document;
    EXPECT_EQ(place.companionsShown(), c.at.empty() ? lastComponent(given) : at) << c.document;
  }
  // A name without a folder, as a command is given it in the document's folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  EXPECT_EQ(DocumentPlace("plain.csc").companion(".prima").shown(), "plain.csc.prima");
  EXPECT_EQ(DocumentPlace("link.csc").companion(".prima").shown(), real + "doc.csc.prima");
  EXPECT_EQ(DocumentPlace("dangling.csc").companion(".prima").shown(), real + "gone.csc.prima");
  fs::current_path(before);
}

// The prepared heap is only faster: a check after it reports the same, and the memory it
// reserved serves ordinary requests. Run in a child, as it tunes the process's allocator.
TEST(ReserveHeap, ChangesNothingButWhereMemoryComesFrom) {
  std::string doc;
  for (int i = 0; doc.size() < (64 << 10); ++i)
    doc += "CSC Pump" + std::to_string(i) + " VERSION 1\n  PURPOSE \"keeps tank " +
           std::to_string(i) + " full\"\n  STATE level : Integer [0 .. 9] INITIAL 0\n" +
           "  GUARANTEE g1: ALWAYS level >= 0\nEND\n";
  EXPECT_EXIT(
      {
        const std::string before = render(analyze(doc), "Doc.csc", false);
        reserveHeap(64 << 20);
        std::vector<std::string> blocks(1000, std::string(4096, 'x'));
        const bool same = render(analyze(doc), "Doc.csc", false) == before;
        std::exit(same && blocks.back().size() == 4096 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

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
  } cases[] = {{"CON", true},        {"con", true},      {"nul.csc", true},  {"Com3.txt", true},
               {"LPT9", true},       {"aux.a.b", true},  {"COM0", false},    {"LPT0", false},
               {"CONSOLE", false},   {"COM10", false},   {"", false},        {"xCON", false},
               {"prn.", true},       {"Pump.csc", false}};
  for (const auto& c : cases) EXPECT_EQ(isDeviceName(c.name), c.device) << c.name;
}

TEST(FirstInvalidUtf8, Table) {
  struct Case {
    std::string bytes;
    std::int64_t want;
  } cases[] = {
      {"\xE2\x82\xAC", -1},          {"\xC0\x80", 0},   {"A\xE2\x82", 1}, {"\xED\xA0\x80", 0},
      {"\xF4\x90\x80\x80", 0},       {"A\x80", 1},      {"", -1},         {"\xF0\x9F\x98\x80", -1},
      {"ab\xE2\x28\xA1", 2},         {"\xDF\xBF", -1},  {"\xE0\x9F\xBF", 0}, {"\xF5\x80\x80\x80", 0},
      {"\xF4\x8F\xBF\xBF", -1},      {"\xEF\xBB\xBFx", -1},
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
  fs::create_symlink("foo.csc", path("link.csc"));
  fs::remove(path("foo.csc"));
  EXPECT_TRUE(pathExistsNoFollow(path("link.csc")));
  EXPECT_FALSE(pathInfo(path("link.csc")).exists);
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

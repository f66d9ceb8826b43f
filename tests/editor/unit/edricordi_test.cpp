#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ed_test_util.h"
#include "edricordi.h"
#include "tests/permissions.h"

namespace {

using edtest::readFile;
using edtest::Scratch;

// Every test gets its own config place and never touches the real one.
class Ricordi : public ::testing::Test {
 protected:
  Scratch dir;
  edtest::EnvGuard env{{"XDG_CONFIG_HOME", dir / "config"}, {"HOME", dir / "home"}};
  std::string settings() const { return dir / "config/vorn-editor"; }
};

TEST_F(Ricordi, Places) {
  EXPECT_EQ(fileLingua(), settings() + "/lingua");
  EXPECT_EQ(fileCartella(), settings() + "/cartella");
  struct Row {
    std::optional<std::string> xdg, home;
    std::string want;
  };
  const Row rows[] = {
      {.xdg = "/x/conf", .home = "/h", .want = "/x/conf"},
      {.xdg = "", .home = "/h", .want = "/h/.config"},
      {.xdg = "rel/conf", .home = "/h", .want = "/h/.config"},
      {.xdg = std::nullopt, .home = "/h", .want = "/h/.config"},
  };
  for (const Row& r : rows) {
    edtest::EnvGuard e({{"XDG_CONFIG_HOME", r.xdg}, {"HOME", r.home}});
    EXPECT_EQ(cartellaRicordi(), r.want) << r.xdg.value_or("-");
  }
}

// Without an absolute HOME the user's folder comes from the password database; a
// relative place is never used, whatever the current folder.
TEST_F(Ricordi, NeverRelative) {
  edtest::EnvGuard e({{"XDG_CONFIG_HOME", "conf"}, {"HOME", "home"}});
  std::string place = cartellaRicordi();
  EXPECT_TRUE(place.empty() || place[0] == '/') << place;
  std::string f = fileLingua();
  EXPECT_TRUE(f.empty() || f[0] == '/') << f;
}

TEST_F(Ricordi, LanguageFileAsRead) {
  struct Row {
    const char* content;
    const char* want;
  };
  const Row rows[] = {
      {.content = "it\n", .want = "it"},
      {.content = "it\r\n", .want = "it"},
      {.content = " \t en \v\f\r\n", .want = "en"},
      {.content = "en", .want = "en"},
      {.content = "IT", .want = ""},
      {.content = "italiano", .want = ""},
      {.content = "", .want = ""},
      {.content = "it\nen\n", .want = ""},
      {.content = "i t", .want = ""},
  };
  for (const Row& r : rows) {
    dir.write("config/vorn-editor/lingua", r.content);
    EXPECT_EQ(leggiLinguaRicordata(), r.want) << "[" << r.content << "]";
  }
  std::filesystem::remove(fileLingua());
  EXPECT_EQ(leggiLinguaRicordata(), "");
  dir.mkdir("config/vorn-editor/lingua");
  EXPECT_EQ(leggiLinguaRicordata(), "");
}

TEST_F(Ricordi, AFifoInPlaceOfTheFileIsNotRead) {
  dir.mkdir("config/vorn-editor");
  ASSERT_EQ(mkfifo(fileLingua().c_str(), 0600), 0);
  EXPECT_EQ(leggiLinguaRicordata(), "");  // returns at once instead of waiting for a writer
}

TEST_F(Ricordi, FolderFileAsRead) {
  std::string there = dir.mkdir("docs");
  std::string blank = dir.mkdir("ends in a blank ");
  struct Row {
    std::string content;
    std::string want;
  };
  const Row rows[] = {
      {.content = there + "\n", .want = there},
      {.content = "\r\n" + there + "\r\n\n", .want = there},
      {.content = blank + "\n", .want = blank},
      {.content = " " + there + "\n", .want = ""},  // blanks belong to the name
      {.content = dir / "gone" + "\n", .want = ""},
      {.content = "\n", .want = ""},
      {.content = dir.write("a-file", "x") + "\n", .want = ""},
  };
  for (const Row& r : rows) {
    dir.write("config/vorn-editor/cartella", r.content);
    EXPECT_EQ(leggiCartellaRicordata(), r.want) << "[" << r.content << "]";
  }
}

TEST_F(Ricordi, WritesThroughATemporaryFile) {
  ASSERT_TRUE(ricordaLingua(Lang::Italian));
  EXPECT_EQ(readFile(fileLingua()), "it\n");
  ASSERT_TRUE(ricordaLingua(Lang::English));
  EXPECT_EQ(readFile(fileLingua()), "en\n");
  EXPECT_EQ(leggiLinguaRicordata(), "en");
  EXPECT_FALSE(std::filesystem::exists(fileLingua() + ".tmp"));
  struct stat st{};
  ASSERT_EQ(stat(settings().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // a new settings folder is private
  ASSERT_EQ(stat(fileLingua().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string docs = dir.mkdir("my docs ");
  ASSERT_TRUE(ricordaCartella(docs));
  EXPECT_EQ(readFile(fileCartella()), docs + "\n");
  EXPECT_EQ(leggiCartellaRicordata(), docs);
}

TEST_F(Ricordi, ALeftoverTemporaryFileIsReplaced) {
  dir.write("config/vorn-editor/lingua.tmp", "half a wri");
  ASSERT_TRUE(ricordaLingua(Lang::Italian));
  EXPECT_EQ(readFile(fileLingua()), "it\n");
  EXPECT_FALSE(std::filesystem::exists(fileLingua() + ".tmp"));
  // A link left there is replaced too, never followed.
  std::string outside = dir.write("outside", "keep");
  std::filesystem::create_symlink(outside, fileCartella() + ".tmp");
  ASSERT_TRUE(ricordaCartella(dir / "config"));
  EXPECT_EQ(readFile(outside), "keep");
  EXPECT_EQ(readFile(fileCartella()), dir / "config" + "\n");
}

TEST_F(Ricordi, RelativeFolderIsMadeAbsolute) {
  dir.mkdir("base/rel");
  std::string before = std::filesystem::current_path();
  ASSERT_EQ(chdir((dir / "base").c_str()), 0);
  bool ok = ricordaCartella("rel");
  ASSERT_EQ(chdir(before.c_str()), 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(readFile(fileCartella()), dir / "base/rel" + "\n");
  EXPECT_EQ(leggiCartellaRicordata(), dir / "base/rel");
}

TEST_F(Ricordi, AFileWhereTheSettingsFolderShouldBe) {
  dir.write("config/vorn-editor", "not a folder");
  EXPECT_FALSE(ricordaLingua(Lang::Italian));
  EXPECT_FALSE(ricordaCartella(dir / "config"));
  EXPECT_EQ(readFile(dir / "config/vorn-editor"), "not a folder");
  EXPECT_EQ(leggiLinguaRicordata(), "");
  EXPECT_EQ(leggiCartellaRicordata(), "");
}

TEST_F(Ricordi, AFolderWhereTheFileShouldBe) {
  dir.mkdir("config/vorn-editor/lingua");
  EXPECT_FALSE(ricordaLingua(Lang::Italian));
  EXPECT_TRUE(std::filesystem::is_directory(fileLingua()));
  EXPECT_FALSE(std::filesystem::exists(fileLingua() + ".tmp"));
}

TEST_F(Ricordi, AFolderNoOneCanWriteIn) {
  // /proc refuses new folders even to root.
  edtest::EnvGuard e({{"XDG_CONFIG_HOME", "/proc/vorn-editor-test"}});
  EXPECT_FALSE(ricordaLingua(Lang::Italian));
  EXPECT_FALSE(ricordaCartella("/"));
}

// Root writes in any folder: ctest runs this suite without root's capabilities.
class RicordiUnprivileged : public Ricordi {};

TEST_F(RicordiUnprivileged, AFolderTheUserCannotWriteIn) {
  if (!permissions::bindThisProcess(dir.path())) GTEST_SKIP() << permissions::kSkipReason;
  dir.mkdir("config/vorn-editor");
  ASSERT_EQ(chmod(settings().c_str(), 0500), 0);
  EXPECT_FALSE(ricordaLingua(Lang::Italian));
  EXPECT_FALSE(std::filesystem::exists(fileLingua()));
}

}  // namespace

/*
 * Checks how the editor keeps two settings on disk, a language in the file lingua and a folder in
 * the file cartella. The fixture points XDG_CONFIG_HOME and HOME into a scratch folder, and the
 * path functions, the ricorda writers and the leggi readers meet there. The tests first plant
 * contents, modes, links or owners, then call a writer or a reader and look at both its answer and
 * what is left on disk. A refusal shows as false from a writer and as an empty string from a
 * reader, so the set-up has to rule out other causes of the same answer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>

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
  // Members are built in the order they are declared, so dir must stand above env, whose values
  // are paths inside it.
  edtest::EnvGuard env{{"XDG_CONFIG_HOME", dir / "config"}, {"HOME", dir / "home"}};
  // Built from dir and not from the environment, so it stays an independent value to compare the
  // code's own paths with. It makes nothing on disk.
  std::string settings() const { return dir / "config/vorn-editor"; }
  /// Writes a setting by hand into the settings folder, private as the window makes it.
  void setting(const std::string& name, const std::string& content) {
    dir.write("config/vorn-editor/" + name, content);
    // The mode is set by hand because the umask trims what a new folder gets, and the readers
    // answer with an empty string when others may enter. A failed ASSERT ends this helper, not the
    // test that called it.
    ASSERT_EQ(chmod(settings().c_str(), 0700), 0);
  }
};

TEST_F(Ricordi, Places) {
  EXPECT_EQ(fileLingua(), settings() + "/lingua");
  EXPECT_EQ(fileCartella(), settings() + "/cartella");
  struct Row {
    std::optional<std::string> xdg, home;
    std::string want;
  };
  // Only an absolute XDG_CONFIG_HOME counts. Empty, relative and missing values fall back to
  // .config under HOME, so "rel/conf" with HOME "/h" gives "/h/.config". The answers are compared
  // as text, and the test makes none of these folders.
  const Row rows[] = {
      {.xdg = "/x/conf", .home = "/h", .want = "/x/conf"},
      {.xdg = "", .home = "/h", .want = "/h/.config"},
      {.xdg = "rel/conf", .home = "/h", .want = "/h/.config"},
      {.xdg = std::nullopt, .home = "/h", .want = "/h/.config"},
  };
  for (const Row& r : rows) {
    edtest::EnvGuard e({{"XDG_CONFIG_HOME", r.xdg}, {"HOME", r.home}});
    // The "-" in the message tells the row without a value from the row whose value is an empty
    // string.
    EXPECT_EQ(cartellaRicordi(), r.want) << r.xdg.value_or("-");
  }
}

// Without an absolute HOME the user's folder comes from the password database; a
// relative place is never used, whatever the current folder.
TEST_F(Ricordi, NeverRelative) {
  edtest::EnvGuard e({{"XDG_CONFIG_HOME", "conf"}, {"HOME", "home"}});
  std::string place = cartellaRicordi();
  // The answer depends on the machine's password database, so only its shape can be checked:
  // empty, or starting with a slash.
  EXPECT_TRUE(place.empty() || place[0] == '/') << place;
  std::string f = fileLingua();
  EXPECT_TRUE(f.empty() || f[0] == '/') << f;
}

TEST_F(Ricordi, LanguageFileAsRead) {
  struct Row {
    const char* content;
    const char* want;
  };
  // White space is stripped at both ends, then what is left must be exactly "it" or "en". " \t en
  // \v\f\r\n" becomes "en", while "i t" and "it\nen\n" keep a blank inside and are refused.
  // Capitals are not folded.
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
    setting("lingua", r.content);
    EXPECT_EQ(leggiLinguaRicordata(), r.want) << "[" << r.content << "]";
  }
  // The file has to go before a folder can take its name. The settings folder is still private
  // from the loop above, so these two empty answers come from the missing file and from the folder
  // in its place.
  std::filesystem::remove(fileLingua());
  EXPECT_EQ(leggiLinguaRicordata(), "");
  dir.mkdir("config/vorn-editor/lingua");
  EXPECT_EQ(leggiLinguaRicordata(), "");
}

TEST_F(Ricordi, AFifoInPlaceOfTheFileIsNotRead) {
  dir.mkdir("config/vorn-editor");
  // With the folder private, the empty answer below has to come from the FIFO itself. A plain
  // blocking open for reading would hang the test here, since no one opens the other end.
  ASSERT_EQ(chmod(settings().c_str(), 0700), 0);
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
  // Here only line ends are stripped, not blanks: "ends in a blank " comes back with its last
  // space, and a space in front makes another, unusable path. The path must also lead to an
  // existing folder, so a missing one and a plain file both give an empty string.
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
    setting("cartella", r.content);
    EXPECT_EQ(leggiCartellaRicordata(), r.want) << "[" << r.content << "]";
  }
}

TEST_F(Ricordi, WritesThroughATemporaryFile) {
  // Nothing has made the settings folder yet, so this first call has to create it on the way to
  // the file.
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

  // The blank at the end of the name shows that writing and reading back keep the path byte for
  // byte, with one newline added in the file.
  std::string docs = dir.mkdir("my docs ");
  ASSERT_TRUE(ricordaCartella(docs));
  EXPECT_EQ(readFile(fileCartella()), docs + "\n");
  EXPECT_EQ(leggiCartellaRicordata(), docs);
}

TEST_F(Ricordi, ALeftoverTemporaryFileIsReplaced) {
  dir.write("config/vorn-editor/lingua.tmp", "half a wri");
  // Without the private mode the write would be refused because of the folder, and the leftover
  // file would never come into play.
  ASSERT_EQ(chmod(settings().c_str(), 0700), 0);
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

// The settings folder is used only when the folder held is the user's alone: his, mode 0700,
// not reached through a link. Else nothing is written, and what stands there (and where a
// link leads) stays as it was, its mode too.
TEST_F(Ricordi, TheSettingsFolderOnlyWhenItIsTheUsersAlone) {
  const std::string elsewhere = dir.mkdir("elsewhere"), gone = dir / "nowhere";
  // The link's target is itself private, so the row that links to it can be refused only because
  // of the link.
  ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
  // Giving a folder to another user takes root's rights, so that row is skipped for anyone else.
  const bool root = geteuid() == 0;
  enum class Shape { Folder, Link, Dangling };
  struct Row {
    const char* name;
    Shape shape;
    mode_t mode;  // the folder's, for Folder
    bool others;  // the folder is another user's (as root only)
    bool written;
  };
  const Row rows[] = {
      {.name = "private", .shape = Shape::Folder, .mode = 0700, .others = false, .written = true},
      {.name = "others may enter", .shape = Shape::Folder, .mode = 0755, .others = false, .written = false},
      {.name = "the group may read", .shape = Shape::Folder, .mode = 0740, .others = false, .written = false},
      {.name = "a link to a private folder", .shape = Shape::Link, .mode = 0, .others = false, .written = false},
      {.name = "a link to nothing", .shape = Shape::Dangling, .mode = 0, .others = false, .written = false},
      {.name = "another user's, private", .shape = Shape::Folder, .mode = 0700, .others = true, .written = false},
  };
  for (const Row& r : rows) {
    if (r.others && !root) continue;
    // remove_all deletes a link itself and not what it leads to, so elsewhere lives on through the
    // rows and can be checked after the loop.
    std::filesystem::remove_all(dir / "config");
    dir.mkdir("config");
    if (r.shape == Shape::Folder) {
      dir.mkdir("config/vorn-editor");
      // Set after the folder is made, because the umask would trim a mode given at creation.
      ASSERT_EQ(chmod(settings().c_str(), r.mode), 0);
      if (r.others) {
        // Root can normally write here whatever the owner and mode, so the refusal has to come
        // from looking at who owns the folder.
        ASSERT_EQ(chown(settings().c_str(), 4242, 4242), 0);
      }
    } else {
      std::filesystem::create_directory_symlink(r.shape == Shape::Link ? elsewhere : gone, settings());
    }
    struct stat before{}, after{};
    // lstat describes the link itself. stat would follow it and fail on the one that leads
    // nowhere.
    ASSERT_EQ(lstat(settings().c_str(), &before), 0);
    EXPECT_EQ(ricordaLingua(Lang::Italian), r.written) << r.name;
    EXPECT_EQ(ricordaCartella(elsewhere), r.written) << r.name;
    ASSERT_EQ(lstat(settings().c_str(), &after), 0);
    // The same inode shows that the entry was not removed and made again; mode and owner show that
    // it was not adjusted to pass the check.
    EXPECT_EQ(std::tie(after.st_ino, after.st_mode, after.st_uid), std::tie(before.st_ino, before.st_mode, before.st_uid))
        << r.name;
    if (r.written) {
      EXPECT_EQ(readFile(fileLingua()), "it\n");
    } else {
      // symlink_status does not follow a last link, so even a dangling link left at the file's
      // name would be noticed.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(fileLingua()))) << r.name;
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(fileCartella()))) << r.name;
    }
  }
  // Checked once after the loop: any row that wrote through its link would have left something
  // here.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  EXPECT_FALSE(std::filesystem::exists(gone));
}

// What another user could have put in the settings' place never steers the window: a setting is
// read only from the folder that is the user's alone, and never through a link.
TEST_F(Ricordi, SettingsAreReadOnlyFromTheUsersOwnFolder) {
  const std::string elsewhere = dir.mkdir("elsewhere");
  ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
  const bool root = geteuid() == 0;
  enum class Shape { Folder, FolderLink, FileLinks };
  struct Row {
    const char* name;
    Shape shape;
    mode_t mode;
    bool others;
    bool read;
  };
  const Row rows[] = {
      {.name = "private", .shape = Shape::Folder, .mode = 0700, .others = false, .read = true},
      {.name = "others may enter", .shape = Shape::Folder, .mode = 0755, .others = false, .read = false},
      {.name = "a link to a private folder", .shape = Shape::FolderLink, .mode = 0700, .others = false, .read = false},
      {.name = "its files links", .shape = Shape::FileLinks, .mode = 0700, .others = false, .read = false},
      {.name = "another user's, private", .shape = Shape::Folder, .mode = 0700, .others = true, .read = false},
  };
  for (const Row& r : rows) {
    if (r.others && !root) continue;
    std::filesystem::remove_all(dir / "config");
    // Removing config does not touch elsewhere, so files planted there by an earlier row are
    // cleared separately.
    for (const auto& e : std::filesystem::directory_iterator(elsewhere)) std::filesystem::remove(e.path());
    dir.mkdir("config");
    // The real folder whose mode and owner the row sets: elsewhere when the settings folder is a
    // link to it, else the settings folder itself.
    const std::string holder = r.shape == Shape::FolderLink ? elsewhere : settings();
    if (r.shape == Shape::FolderLink) std::filesystem::create_directory_symlink(elsewhere, settings());
    else dir.mkdir("config/vorn-editor");
    // Both link shapes keep the real files in elsewhere, reached through one link to the folder or
    // through a link for each file.
    const std::string files = r.shape == Shape::Folder ? "config/vorn-editor" : "elsewhere";
    dir.write(files + "/lingua", "it\n");
    // The stored folder exists, so an empty answer below means that the setting was not read, not
    // that its folder is missing.
    dir.write(files + "/cartella", elsewhere + "\n");
    if (r.shape == Shape::FileLinks) {
      std::filesystem::create_symlink(elsewhere + "/lingua", fileLingua());
      std::filesystem::create_symlink(elsewhere + "/cartella", fileCartella());
    }
    ASSERT_EQ(chmod(holder.c_str(), r.mode), 0);
    if (r.others) {
      ASSERT_EQ(chown(holder.c_str(), 4242, 4242), 0);
    }
    EXPECT_EQ(leggiLinguaRicordata(), r.read ? "it" : "") << r.name;
    EXPECT_EQ(leggiCartellaRicordata(), r.read ? elsewhere : "") << r.name;
  }
}

TEST_F(Ricordi, RelativeFolderIsMadeAbsolute) {
  dir.mkdir("base/rel");
  // The current folder belongs to the whole process. It is put back before the result is asserted,
  // so a failed write cannot leave later tests in base.
  std::string before = std::filesystem::current_path();
  ASSERT_EQ(chdir((dir / "base").c_str()), 0);
  bool ok = ricordaCartella("rel");
  ASSERT_EQ(chdir(before.c_str()), 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(readFile(fileCartella()), dir / "base/rel" + "\n");
  // Read from another current folder than the one it was written in: a stored "rel" would no
  // longer lead to base/rel.
  EXPECT_EQ(leggiCartellaRicordata(), dir / "base/rel");
}

TEST_F(Ricordi, AFileWhereTheSettingsFolderShouldBe) {
  dir.write("config/vorn-editor", "not a folder");
  EXPECT_FALSE(ricordaLingua(Lang::Italian));
  EXPECT_FALSE(ricordaCartella(dir / "config"));
  // The file in the way is neither replaced by a folder nor written into.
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
  // The root folder exists, so the false comes from the place of the settings and not from the
  // value to store. An absolute XDG_CONFIG_HOME that cannot be used does not fall back to HOME.
  EXPECT_FALSE(ricordaCartella("/"));
}

// Root writes in any folder: ctest runs this suite without root's capabilities.
class RicordiUnprivileged : public Ricordi {};

TEST_F(RicordiUnprivileged, AFolderTheUserCannotWriteIn) {
  // Mode bits do not hold back a process with root's capabilities, so where this process cannot be
  // bound by them the test is skipped.
  if (!permissions::bindThisProcess(dir.path())) GTEST_SKIP() << permissions::kSkipReason;
  dir.mkdir("config/vorn-editor");
  // Mode 0500 gives others nothing and takes only writing from the owner. Search stays allowed, so
  // the exists check below can still look inside.
  ASSERT_EQ(chmod(settings().c_str(), 0500), 0);
  EXPECT_FALSE(ricordaLingua(Lang::Italian));
  EXPECT_FALSE(std::filesystem::exists(fileLingua()));
}

}  // namespace

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "lex.h"
#include "safe.h"
#include "save/record.h"
#include "testi.h"
#include "test_util.h"
#include "../permissions.h"

namespace fs = std::filesystem;

namespace {

using testutil::slurp;
using testutil::put;

// The file at `p`, by its name in its folder.
FileAt at(const std::string& p) { return FileAt(folderOfArg(p), lastComponent(p), p); }

class SafeFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir = scratch.path(); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  /// Files of the folder whose name marks them as temporary files of `name`.
  std::vector<std::string> temps(const fs::path& folder, const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string n = e.path().filename().string();
      if (n.rfind("." + name + ".tmp", 0) == 0) out.push_back(n);
    }
    return out;
  }
  /// Files of the folder whose name marks them as kept or temporary files of `name`.
  std::vector<std::string> beside(const fs::path& folder, const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string n = e.path().filename().string();
      if (n.rfind("." + name + ".", 0) == 0) out.push_back(n);
    }
    return out;
  }
  /// The id of a process that is gone; with `oneReading`, one that the older temporary names
  /// read one way only (no counter 1..20 at its end).
  static pid_t goneProcess(bool oneReading) {
    pid_t child = -1;
    for (int tries = 0; tries < 1000; ++tries) {
      child = ::fork();
      if (child < 0) break;
      if (child == 0) ::_exit(0);
      ::waitpid(child, nullptr, 0);
      if (!oneReading || (child % 10 == 0 && child / 10 % 10 > 2)) return child;
    }
    ADD_FAILURE() << "no gone process found";
    return child;
  }
  /// A process that lives until the test kills it.
  static pid_t sleepingProcess() {
    const pid_t p = ::fork();
    if (p == 0) {
      ::pause();
      ::_exit(0);
    }
    return p;
  }
  static unsigned modeOf(const std::string& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  testutil::ScratchDir scratch{"safe"};
  fs::path dir;
};

TEST_F(SafeFiles, ReplacesWhenTheTargetStillHoldsWhatWasRead) {
  struct Case {
    const char* name;
    std::string old, next;
  } cases[] = {
      {.name = "plain", .old = "old text\n", .next = "new text\n"},
      {.name = "to empty", .old = "something", .next = ""},
      {.name = "from empty", .old = "", .next = "now there is text"},
      {.name = "large",
       .old = std::string(3 * 1048576 + 17, 'x'),
       .next = std::string(2 * 1048576 + 5, 'y')},
  };
  for (const auto& c : cases) {
    put(path("doc.csc"), c.old);
    std::string err;
    EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), c.next, c.old, true, err), ReplaceOutcome::Written) << c.name;
    EXPECT_EQ(slurp(path("doc.csc")), c.next) << c.name;
    EXPECT_TRUE(temps(dir, "doc.csc").empty()) << c.name;
  }
}

TEST_F(SafeFiles, CreatesOnlyWhereNothingIs) {
  std::string err;
  EXPECT_EQ(safeReplace(DocumentPlace(path("new.csc")), "fresh", "", false, err), ReplaceOutcome::Written);
  EXPECT_EQ(slurp(path("new.csc")), "fresh");
  EXPECT_EQ(safeReplace(DocumentPlace(path("new.csc")), "again", "", false, err), ReplaceOutcome::Changed);
  EXPECT_EQ(slurp(path("new.csc")), "fresh");
  // A dangling link is something: nothing is written through it.
  fs::create_symlink("nowhere.csc", path("dangling.csc"));
  EXPECT_EQ(safeReplace(DocumentPlace(path("dangling.csc")), "x", "", false, err), ReplaceOutcome::Changed);
  EXPECT_FALSE(fs::exists(path("nowhere.csc")));
  EXPECT_TRUE(temps(dir, "new.csc").empty());
  EXPECT_TRUE(temps(dir, "dangling.csc").empty());
}

// Another program acts after the temporary file is written and before the target is
// checked again: every change is caught, the other program's bytes stay, no temp remains.
TEST_F(SafeFiles, ChangeDuringTheCommandIsRefused) {
  struct Case {
    const char* name;
    bool existsBefore;
    bool mustExist;
    std::function<void(const std::string&)> other;
    bool existsAfter;
    std::string leftBehind;
  } cases[] = {
      {.name = "byte appended",
       .existsBefore = true,
       .mustExist = true,
       .other = [](const std::string& p) { std::ofstream(p, std::ios::app) << "!"; },
       .existsAfter = true,
       .leftBehind = "old!"},
      {.name = "same length, other bytes",
       .existsBefore = true,
       .mustExist = true,
       .other = [](const std::string& p) { put(p, "OLD"); },
       .existsAfter = true,
       .leftBehind = "OLD"},
      {.name = "deleted",
       .existsBefore = true,
       .mustExist = true,
       .other = [](const std::string& p) { fs::remove(p); },
       .existsAfter = false,
       .leftBehind = ""},
      {.name = "replaced by a folder",
       .existsBefore = true,
       .mustExist = true,
       .other =
           [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
           },
       .existsAfter = true,
       .leftBehind = ""},
      {.name = "appeared",
       .existsBefore = false,
       .mustExist = false,
       .other = [](const std::string& p) { put(p, "theirs"); },
       .existsAfter = true,
       .leftBehind = "theirs"},
  };
  for (const auto& c : cases) {
    std::string p = path("doc.csc");
    fs::remove_all(p);
    if (c.existsBefore) put(p, "old");
    std::string err;
    auto outcome = safeReplace(DocumentPlace(p), "mine", "old", c.mustExist, err, [&] { c.other(p); });
    EXPECT_EQ(outcome, ReplaceOutcome::Changed) << c.name;
    EXPECT_EQ(fs::exists(p), c.existsAfter) << c.name;
    if (fs::is_regular_file(p)) {
      EXPECT_EQ(slurp(p), c.leftBehind) << c.name;
    }
    EXPECT_TRUE(temps(dir, "doc.csc").empty()) << c.name;
  }
}

TEST_F(SafeFiles, ChangedBeforeTheCallIsRefused) {
  put(path("doc.csc"), "old");
  std::string err;
  EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "ol", true, err), ReplaceOutcome::Changed);
  EXPECT_EQ(safeReplace(DocumentPlace(path("missing.csc")), "new", "", true, err), ReplaceOutcome::Changed);
  EXPECT_FALSE(fs::exists(path("missing.csc")));
  EXPECT_EQ(slurp(path("doc.csc")), "old");
}

TEST_F(SafeFiles, HardLinksAreRefusedBeforeAnythingIsWritten) {
  fs::create_directory(path("elsewhere"));
  put(path("doc.csc"), "shared");
  fs::create_hard_link(path("doc.csc"), path("elsewhere/other.csc"));
  for (bool mustExist : {true, false}) {
    std::string err = "untouched";
    EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "shared", mustExist, err), ReplaceOutcome::HardLinks);
    EXPECT_EQ(err, "untouched");
  }
  EXPECT_EQ(slurp(path("elsewhere/other.csc")), "shared");
  EXPECT_EQ(fs::hard_link_count(path("doc.csc")), 2u);
  EXPECT_TRUE(temps(dir, "doc.csc").empty());
}

TEST_F(SafeFiles, SymbolicLinkKeptAndRealFileReplaced) {
  fs::create_directory(path("real"));
  put(path("real/doc.csc"), "old");
  fs::create_symlink("real/doc.csc", path("link.csc"));
  std::string err;
  EXPECT_EQ(safeReplace(DocumentPlace(path("link.csc")), "new", "old", true, err), ReplaceOutcome::Written) << err;
  EXPECT_TRUE(fs::is_symlink(path("link.csc")));
  EXPECT_EQ(fs::read_symlink(path("link.csc")), "real/doc.csc");
  EXPECT_EQ(slurp(path("real/doc.csc")), "new");
  EXPECT_TRUE(temps(dir, "link.csc").empty());
  EXPECT_TRUE(temps(dir / "real", "doc.csc").empty());
}

TEST_F(SafeFiles, PermissionBitsAndOwnerSurvive) {
  // The set-id bits too: the group is given before the mode, whose change would clear them.
  for (unsigned mode : {0600u, 0640u, 0644u, 0755u, 04755u, 02750u}) {
    put(path("doc.csc"), "old");
    ASSERT_EQ(::chmod(path("doc.csc").c_str(), mode), 0);
    std::string err;
    ASSERT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err), ReplaceOutcome::Written) << err;
    EXPECT_EQ(modeOf(path("doc.csc")), mode);
    fs::remove(path("doc.csc"));
  }
  // A mode that lets nobody write keeps the file as it is, for root too.
  for (unsigned mode : {0444u, 0440u, 0400u}) {
    put(path("doc.csc"), "old");
    ASSERT_EQ(::chmod(path("doc.csc").c_str(), mode), 0);
    std::string err;
    EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err), ReplaceOutcome::WriteError);
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    EXPECT_EQ(slurp(path("doc.csc")), "old");
    EXPECT_TRUE(temps(dir, "doc.csc").empty());
    fs::remove(path("doc.csc"));
  }
  if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  put(path("doc.csc"), "old");
  ASSERT_EQ(::chown(path("doc.csc").c_str(), 4321, 8765), 0);
  std::string err;
  ASSERT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err), ReplaceOutcome::Written) << err;
  struct stat st;
  ASSERT_EQ(::stat(path("doc.csc").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
}

// The new file keeps what says who may use it, not what describes the old text: an integrity
// signature of the old bytes would mark the new ones as tampered with.
TEST_F(SafeFiles, AttributesOfTheOldTextStayBehind) {
  if (::geteuid() != 0) GTEST_SKIP() << "security attributes need root";
  put(path("doc.csc"), "old");
  const std::string doc = path("doc.csc");
  for (const char* name : {"user.note", "security.ima", "security.evm"})
    ASSERT_EQ(::setxattr(doc.c_str(), name, "\x04\x01", 2, 0), 0) << name;
  std::string err;
  ASSERT_EQ(safeReplace(DocumentPlace(doc), "new", "old", true, err), ReplaceOutcome::Written) << err;
  char value[8];
  EXPECT_EQ(::getxattr(doc.c_str(), "user.note", value, sizeof value), 2);
  EXPECT_LT(::getxattr(doc.c_str(), "security.ima", value, sizeof value), 0);
  EXPECT_LT(::getxattr(doc.c_str(), "security.evm", value, sizeof value), 0);
}

TEST_F(SafeFiles, NewFilesGetTheUsualMode) {
  mode_t old = ::umask(027);
  std::string err;
  EXPECT_EQ(safeReplace(DocumentPlace(path("a.csc")), "x", "", false, err), ReplaceOutcome::Written);
  EXPECT_EQ(createExclusive(DocumentPlace(path("b.csc")), "x", err), CreateOutcome::Created);
  ::umask(old);
  EXPECT_EQ(modeOf(path("a.csc")), 0640u);
  EXPECT_EQ(modeOf(path("b.csc")), 0640u);
}

// Names another user could make first, to stop every save: every name of the older forms taken,
// by a process that lives (this one), stays taken and stops nothing.
TEST_F(SafeFiles, StaleTemporaryFilesAreSteppedOver) {
  const std::string stale = path(".doc.csc.tmp" + std::to_string(::getpid()));
  put(path("doc.csc"), "old");
  for (int n = 0; n <= 20; ++n) put(stale + "-" + std::to_string(n), "leftover");
  for (int n = 1; n <= 20; ++n) put(stale + std::to_string(n), "leftover");
  std::string err;
  EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err), ReplaceOutcome::Written) << err;
  EXPECT_EQ(slurp(path("doc.csc")), "new");
  EXPECT_EQ(slurp(stale + "-0"), "leftover");
  EXPECT_EQ(temps(dir, "doc.csc").size(), 41u);
}

// Whose a temporary file's name says it is: one id for the form with "-"; for the older form,
// every way its digits can be read as an id and a counter 1..20.
// What stands at a companion's name is read, held or locked only when it is a plain file of its
// own: never what a symbolic link leads to, nor a file with a second name elsewhere.
TEST_F(SafeFiles, ACompanionIsReachedOnlyAsAPlainFileOfItsOwn) {
  put(path("private"), "private text");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    ReadAt read;
  } cases[] = {
      {"plain", [&](const std::string& p) { put(p, "its text"); }, ReadAt::Read},
      {"symbolic link", [&](const std::string& p) { fs::create_symlink(path("private"), p); }, ReadAt::NotPlain},
      {"second hard link", [&](const std::string& p) { fs::create_hard_link(path("private"), p); }, ReadAt::NotPlain},
      {"nothing", [](const std::string&) {}, ReadAt::Absent},
  };
  for (const Case& c : cases) {
    const std::string p = path(std::string("Doc.csc.giro.") + c.name);
    c.make(p);
    const bool plain = c.read == ReadAt::Read;
    std::string text = "untouched", why;
    EXPECT_EQ(readAt(at(p), text), c.read) << c.name;
    EXPECT_EQ(text, plain ? "its text" : "untouched") << c.name;
    HeldFile held;
    EXPECT_EQ(held.open(at(p)), plain) << c.name;
    // Taken under its lock as a file of one name or not at all: a link is never followed.
    const HeldFile::Take taken = held.take(at(p), why);
    EXPECT_EQ(taken == HeldFile::Take::Held, c.read != ReadAt::Absent && std::string(c.name) != "symbolic link")
        << c.name;
  }
  EXPECT_EQ(slurp(path("private")), "private text");
}

// The name as given still leads where it led when the place was found: the same folder and the
// same name. A link re-pointed, or the folder renamed away and another put at its name, do not.
TEST_F(SafeFiles, APlaceKnowsWhetherItsNameStillLeadsThere) {
  fs::create_directories(path("a/real"));
  put(path("a/real/Doc.csc"), "doc");
  put(path("a/real/Other.csc"), "other");
  fs::create_directory(path("a/docs"));
  fs::create_symlink("../real/Doc.csc", path("a/docs/Doc.csc"));
  const DocumentPlace linked(path("a/docs/Doc.csc")), plain(path("a/real/Doc.csc"));
  EXPECT_EQ(linked.real().name(), "Doc.csc");
  EXPECT_TRUE(linked.stillLeadsHere());
  EXPECT_TRUE(plain.stillLeadsHere());
  fs::remove(path("a/docs/Doc.csc"));
  fs::create_symlink("../real/Other.csc", path("a/docs/Doc.csc"));
  EXPECT_FALSE(linked.stillLeadsHere());
  // Back where it led: the place is the same again.
  fs::remove(path("a/docs/Doc.csc"));
  fs::create_symlink(path("a/real/Doc.csc"), path("a/docs/Doc.csc"));
  EXPECT_TRUE(linked.stillLeadsHere());
  fs::rename(path("a/real"), path("a/real.old"));
  fs::create_directory(path("a/real"));
  put(path("a/real/Doc.csc"), "doc");
  EXPECT_FALSE(plain.stillLeadsHere());
  EXPECT_FALSE(linked.stillLeadsHere());
  // What the place reaches is the folder found: the document and its companions there.
  std::string text;
  ASSERT_TRUE(plain.read(text));
  EXPECT_EQ(text, "doc");
  put(path("a/real.old/Doc.csc"), "changed in the folder held");
  ASSERT_TRUE(plain.read(text));
  EXPECT_EQ(text, "changed in the folder held");
}

TEST(TempNames, TheWritersANameCanName) {
  using Ids = std::vector<std::int64_t>;
  struct Case {
    const char* name;
    Ids ids;
  } cases[] = {
      {".Pump.csc.tmp4711-a1B2c", {4711}},  // the form written now: five letters or digits
      {".Pump.csc.tmp4711-12345", {4711}},
      {".Pump.csc.tmp4711-a1B2", {}},
      {".Pump.csc.tmp4711-a1B2c3", {}},
      {".Pump.csc.tmp4711-a1_2c", {}},
      {".Pump.csc.tmp4711-0", {4711}},  // an older build's counter
      {".Pump.csc.tmp4711-20", {4711}},
      {".a.tmp.b.tmp35-3", {35}},  // the last ".tmp" counts
      {"..tmp35-3", {35}},         // a name cut to nothing
      {".Pump.csc.tmp4711", {4711, 471, 47}},
      {".Pump.csc.tmp4712", {4712, 471, 47}},
      {".Pump.csc.tmp4725", {4725, 472}},
      {".Pump.csc.tmp4715", {4715, 471, 47}},
      {".Pump.csc.tmp4720", {4720, 47}},
      {".Pump.csc.tmp4730", {4730}},
      {".Pump.csc.tmp4711-21", {}},  // no counter past 20
      {".Pump.csc.tmp4711-05", {}},
      {".Pump.csc.tmp4711-", {}},
      {".Pump.csc.tmp-3", {}},
      {".Pump.csc.tmp0471-3", {}},  // no id starts with 0
      {".Pump.csc.tmp12345678901-3", {}},
      {".Pump.csc.tmp47x-3", {}},
      {".Pump.csc.tmp47-3x", {}},
      {"Pump.csc.tmp4711-0", {}},  // not hidden
      {".tmp4711-0", {}},
      {".Pump.csc", {}},
      {".Pump.csc.tmp0", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tempFileWriters(c.name), c.ids) << c.name;
}

// Which temporary names are those of the files vorn writes in a folder: a document and its
// companions; other programs' temporary files are the user's, whatever their writer.
TEST(TempNames, OnlyTheFilesVornWritesAreItsOwn) {
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {".Pump.csc.tmp4711-0", true},
      {".Pump.csc.dialogo.prima.tmp4711-x7Yq2", true},
      {".Pump.csc.prima.tmp4711-3", true},
      {".Pump.csc.dialogo.tmp4711-0", true},
      {".Pump.csc.giro.tmp4711-20", true},
      {".Pump.csc.tmp4711", true},  // the older form
      {".Pump.csc.giro.tmp47112", true},
      {".a.tmp5.csc.tmp35-1", true},
      // Other programs' temporary files, and names that are not temporary files of ours.
      {".thesis.tmp2024", false},
      {".photos.tmp31337", false},
      {".letter.txt.tmp48213", false},
      {".cache.tmp99999-1", false},
      {".budget.xlsx.tmp55555", false},
      {".Notes.txt.tmp4711-0", false},  // vorn may write it, but only its own write takes it
      {".Pump.CSC.tmp4711-0", false},
      {".Pump.csc.bak.tmp4711-0", false},
      {".Pump.csc.primo.tmp4711-0", false},
      {".csc.prima.tmp4711-0", false},
      {"..csc.tmp4711-0", false},  // no document name before ".csc"
      {".Pump.csc.tmp4711-21", false},
      {".Pump.csc.tmp", false},
      {"Pump.csc.tmp4711-0", false},
      {".Pump.csc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tempOfVornFile(c.name), c.ours) << c.name;
}

// What a write (or the sweep alone) takes from the folder: temporary files of writers that
// are gone, of the documents and companions vorn writes there; never one of a live writer, a
// link, a file of another user, one that a writer holds, nor any other program's file.
TEST_F(SafeFiles, LeftoversOfGoneWritersAreSweptFromTheFolder) {
  // A process that is gone, with an id that reads one way only in the older form: no counter
  // at its end.
  const pid_t child = goneProcess(true);
  ASSERT_TRUE(child % 10 == 0 && child / 10 % 10 > 2) << child;
  // A writer that still runs, elsewhere than in this process.
  const pid_t sleeper = sleepingProcess();
  ASSERT_GE(sleeper, 0);
  const std::string gone = std::to_string(child), live = std::to_string(::getpid()),
                    asleep = std::to_string(sleeper);
  const bool root = ::geteuid() == 0;
  enum class Kind { File, Link, Folder, OtherUser, Held };
  struct Case {
    std::string name;
    Kind kind;
    bool swept;
  } cases[] = {
      {".doc.csc.tmp" + gone + "-Qx7b2", Kind::File, true},
      {".doc.csc.dialogo.prima.tmp" + gone + "-Qx7b2", Kind::File, true},
      {".doc.csc.tmp" + live + "-Qx7b2", Kind::File, false},
      {".doc.csc.tmp" + gone + "-0", Kind::File, true},
      {".doc.csc.tmp" + gone + "-17", Kind::File, true},
      {".other.csc.tmp" + gone + "-0", Kind::File, true},  // another document's
      {".doc.csc.prima.tmp" + gone + "-1", Kind::File, true},
      {".doc.csc.tmp99999999-0", Kind::File, true},  // past the largest id a system gives
      {".doc.csc.tmp" + live + "-0", Kind::File, false},
      {".doc.csc.tmp" + asleep + "-0", Kind::File, false},
      {".doc.csc.tmp1-0", Kind::File, false},  // the first process is always there
      {".doc.csc.tmp" + gone + "-2", Kind::Link, false},
      {".doc.csc.tmp" + gone + "-3", Kind::Folder, false},
      {".doc.csc.tmp" + gone + "-4", Kind::OtherUser, false},
      {".doc.csc.tmp" + gone + "-5", Kind::Held, false},
      {".doc.csc.tmp" + gone + "x-0", Kind::File, false},  // not one of our names
      {"doc.csc.tmp" + gone + "-0", Kind::File, false},
      // The older form, the id and the counter side by side: gone only when every reading is.
      {".doc.csc.tmp" + gone, Kind::File, true},
      {".doc.csc.tmp999999997", Kind::File, true},
      {".doc.csc.tmp999999996", Kind::Link, false},
      {".doc.csc.tmp" + live, Kind::File, false},
      {".doc.csc.tmp" + live + "3", Kind::File, false},
      {".doc.csc.tmp" + live + "15", Kind::File, false},
      {".doc.csc.tmp" + asleep + "2", Kind::File, false},
      {".doc.csc.tmp0", Kind::File, false},
      // Every companion's, of either form; and a live writer's of each.
      {".doc.csc.dialogo.tmp" + gone + "-2", Kind::File, true},
      {".other.csc.giro.tmp" + gone + "-4", Kind::File, true},
      {".other.csc.giro.tmp" + gone, Kind::File, true},
      {".doc.csc.prima.tmp" + asleep + "-3", Kind::File, false},
      {".doc.csc.dialogo.tmp" + asleep + "-0", Kind::File, false},
      {".doc.csc.giro.tmp" + live, Kind::File, false},
      // Other programs' temporary files, their writers gone or not: the user's.
      {".thesis.tmp2024", Kind::File, false},
      {".photos.tmp31337", Kind::File, false},
      {".letter.txt.tmp48213", Kind::File, false},
      {".cache.tmp99999-1", Kind::File, false},
      {".budget.xlsx.tmp55555", Kind::File, false},
      {".thesis.tmp" + gone, Kind::File, false},
      {".cache.tmp" + gone + "-1", Kind::File, false},
      {".letter.txt.tmp" + gone + "-0", Kind::File, false},
      {".doc.tmp" + gone + "-0", Kind::File, false},
      {".doc.CSC.tmp" + gone + "-0", Kind::File, false},
      {"..csc.tmp" + gone + "-0", Kind::File, false},
  };
  const fs::path outside = scratch.path() / "outside";
  put(outside, "not ours to remove");
  for (const bool creating : {false, true}) {
    fs::remove(path("doc.csc"));
    if (!creating) put(path("doc.csc"), "old");
    std::vector<int> holds;
    for (const Case& c : cases) {
      const std::string p = path(c.name);
      fs::remove_all(p);  // a link itself, not what it points to
      if (c.kind == Kind::Link) fs::create_symlink(outside, p);
      else if (c.kind == Kind::Folder) fs::create_directory(p);
      else put(p, "leftover");
      if (c.kind == Kind::OtherUser && root) {
        ASSERT_EQ(::chown(p.c_str(), 4242, 4242), 0);
      }
      if (c.kind == Kind::Held) {
        holds.push_back(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(holds.back(), LOCK_SH), 0);
      }
    }
    std::string err;
    if (creating)
      ASSERT_EQ(createExclusive(DocumentPlace(path("doc.csc")), "new", err), CreateOutcome::Created) << err;
    else
      ASSERT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err), ReplaceOutcome::Written)
          << err;
    for (const Case& c : cases) {
      if (c.kind == Kind::OtherUser && !root) continue;  // ours after all: not a case here
      EXPECT_EQ(!fs::exists(fs::symlink_status(path(c.name))), c.swept) << c.name;
      if (!c.swept && (c.kind == Kind::File || c.kind == Kind::Held)) {
        EXPECT_EQ(slurp(path(c.name)), "leftover") << c.name;
      }
    }
    EXPECT_EQ(slurp(outside), "not ours to remove");
    for (int fd : holds) ::close(fd);
  }
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

// A leftover of a file that is none of the documents and companions vorn writes goes only at
// the next write of that same file; so does one whose name was cut to fit the folder's limit.
TEST_F(SafeFiles, OtherFilesLeftoversGoOnlyAtTheirOwnWrite) {
  const std::string gone = std::to_string(goneProcess(true));
  const std::string longName = std::string(240, 'p') + ".csc";
  const std::string cut = "." + longName.substr(0, 255 - 1 - 17) + ".tmp";
  // Digits without the "-" are as likely another program's temporary names: never ours.
  const std::vector<std::string> notes = {".Notes.txt.tmp" + gone + "-0"}, cutOnes = {cut + gone + "-0"},
                                  users = {".Notes.txt.tmp" + gone, cut + gone};
  for (const std::string& f : {std::string("doc.csc"), std::string("Notes.txt"), longName})
    put(path(f), "old");
  for (const auto& names : {notes, cutOnes, users})
    for (const std::string& n : names) put(path(n), "leftover");
  auto left = [&](const std::vector<std::string>& names) {
    return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return fs::exists(path(n)); });
  };
  std::string err;
  sweepDeadTempFiles(dir.string());
  ASSERT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err), ReplaceOutcome::Written) << err;
  EXPECT_EQ(left(notes), 1);
  EXPECT_EQ(left(cutOnes), 1);
  ASSERT_EQ(safeReplace(DocumentPlace(path("Notes.txt")), "new", "old", true, err), ReplaceOutcome::Written) << err;
  EXPECT_EQ(left(notes), 0);
  EXPECT_EQ(left(cutOnes), 1);
  ASSERT_EQ(safeReplace(DocumentPlace(path(longName)), "new", "old", true, err), ReplaceOutcome::Written) << err;
  EXPECT_EQ(left(cutOnes), 0);
  EXPECT_EQ(left(users), 2);
  for (const std::string& n : users) EXPECT_EQ(slurp(path(n)), "leftover") << n;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5);
}

// A create killed between its link and its unlink (where the no-replace move is missing)
// leaves its temporary name as a second link of the new file: the next write of the file
// removes it before it counts links, once its writer is gone: judged by the writer's lock on the
// file alone, so a process id that names a process from here (a writer in another pid
// namespace, or before a reboot) keeps nothing, and only a writer that lives does.
TEST_F(SafeFiles, ACreatesLeftoverLinkGoesBeforeTheLinksAreCounted) {
  const pid_t sleeper = sleepingProcess();
  ASSERT_GE(sleeper, 0);
  enum class Other { GoneWriter, LivingWriter, NotATempName };
  struct Case {
    std::string name;  // empty: the living writer's own
    Other other;
    ReplaceOutcome outcome;
  } cases[] = {
      {".doc.csc.tmp" + std::to_string(goneProcess(false)) + "-0", Other::GoneWriter,
       ReplaceOutcome::Written},
      // Another pid namespace's writer whose id is in use here.
      {".doc.csc.tmp" + std::to_string(sleeper) + "-0", Other::GoneWriter, ReplaceOutcome::Written},
      {"", Other::LivingWriter, ReplaceOutcome::HardLinks},
      {"doc-copy.csc", Other::NotATempName, ReplaceOutcome::HardLinks},
  };
  for (Case& c : cases) {
    put(path("doc.csc"), "old");
    TempFile writer;
    if (c.other == Other::LivingWriter) {
      // A writer that lives, between the link of its new file and the unlink of its name.
      std::string err;
      ASSERT_EQ(writeTempFile(at(path("doc.csc")), "old", false, writer, err), TempWrite::Written)
          << err;
      c.name = writer.at().name();
      fs::remove(path("doc.csc"));
      fs::create_hard_link(path(c.name), path("doc.csc"));
    } else {
      fs::create_hard_link(path("doc.csc"), path(c.name));
    }
    std::string err;
    EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err), c.outcome) << c.name << err;
    EXPECT_EQ(fs::exists(path(c.name)), c.outcome != ReplaceOutcome::Written) << c.name;
    EXPECT_EQ(slurp(path("doc.csc")), c.outcome == ReplaceOutcome::Written ? "new" : "old");
    fs::remove(path(c.name));
  }
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

// Runs `act` in a child process under the system call filter `filter` (none: no filter);
// gives back what it wrote to the descriptor it is given.
template <class Act>
std::string inFilteredChild(std::vector<sock_filter> filter, Act act) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (!filter.empty() && (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0))
      ::_exit(2);
    act(out[1]);
    ::_exit(0);
  }
  ::close(out[1]);
  const std::string got = testutil::readToEnd(out[0]);
  ::waitpid(child, nullptr, 0);
  return got;
}

// Runs `act` in a child process where no file can be made unnamed, as on a file system
// without them; gives back what it wrote to the descriptor it is given.
template <class Act>
std::string withoutUnnamedFiles(Act act) {
  // Every open with O_TMPFILE fails as such a file system fails it.
  return inFilteredChild(
      {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
          BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      },
      act);
}

// A writer makes its temporary file unnamed and names it once locked: no sweep ever meets it
// unlocked, so it needs no lock on the folder, and another program that holds one stops no
// write. Only where files cannot be made unnamed does a writer make it by name, holding the
// folder's lock shared from before its create until the file is locked; a sweep removes a
// file only while it holds the folder's lock alone. So a file whose writer's id names no
// process from here (another pid namespace) and that is not locked yet is never taken there
// either; and a lock that another program holds on the folder past a few seconds is named.
TEST_F(SafeFiles, NoSweepTakesAFileBetweenItsCreateAndItsLock) {
  const std::string leftover = path(".doc.csc.tmp" + std::to_string(goneProcess(false)) + "-0");
  put(leftover, "a writer between its create and its lock");
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(folder, LOCK_SH), 0);  // as that writer holds it
  sweepDeadTempFiles(dir.string());
  EXPECT_TRUE(fs::exists(leftover));
  ASSERT_EQ(::flock(folder, LOCK_UN), 0);
  sweepDeadTempFiles(dir.string());
  EXPECT_FALSE(fs::exists(leftover));

  // Another program holds the folder's lock: every write goes on at once.
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  std::string err;
  EXPECT_EQ(createExclusive(DocumentPlace(path("doc.csc")), "new", err), CreateOutcome::Created) << err;
  EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "newer", "new", true, err), ReplaceOutcome::Written) << err;
  EXPECT_EQ(slurp(path("doc.csc")), "newer");
  // Where files cannot be made unnamed, a lock held past the wait is named, with nothing written.
  const std::string said = withoutUnnamedFiles([&](int out) {
    std::string why;
    const bool created = createExclusive(DocumentPlace(path("other.csc")), "new", why) == CreateOutcome::Created;
    writeFd(out, created ? "created" : why);
  });
  EXPECT_EQ(said, "another program holds a lock on the folder " + fs::canonical(dir).string());
  EXPECT_FALSE(fs::exists(path("other.csc")));
  ::flock(folder, LOCK_UN);
  EXPECT_EQ(withoutUnnamedFiles([&](int out) {
              std::string why;
              writeFd(out, createExclusive(DocumentPlace(path("other.csc")), "new", why) == CreateOutcome::Created ? "created" : why);
            }),
            "created");
  EXPECT_EQ(slurp(path("other.csc")), "new");
  EXPECT_TRUE(temps(dir, "other.csc").empty());
  ::close(folder);
}

// A lock that another program holds on the document past the wait that any vorn holds it for
// is named, with nothing written; the document stays as it was.
TEST_F(SafeFiles, ALockHeldOnTheDocumentIsNamed) {
  put(path("doc.csc"), "old");
  const int other = ::open(path("doc.csc").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  std::string err;
  EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err), ReplaceOutcome::WriteError);
  EXPECT_EQ(err, "another program holds a lock on " + path("doc.csc"));
  EXPECT_EQ(slurp(path("doc.csc")), "old");
  EXPECT_TRUE(temps(dir, "doc.csc").empty());
  ::close(other);
}

// A temporary file that fails (here: gone before its move) is named, not the document, which
// may be there and whole.
TEST_F(SafeFiles, AFailureOfTheTemporaryFileNamesIt) {
  put(path("doc.csc"), "old");
  std::string temp;
  auto removeTemps = [&] {
    for (const std::string& t : temps(dir, "doc.csc")) {
      temp = path(t);
      fs::remove(temp);
    }
  };
  std::string err;
  EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err, removeTemps), ReplaceOutcome::WriteError);
  EXPECT_EQ(err, "temporary file " + temp + ": No such file or directory");
  EXPECT_EQ(slurp(path("doc.csc")), "old");
  fs::remove(path("doc.csc"));
  for (const bool exclusive : {false, true}) {
    err.clear();
    if (exclusive)
      EXPECT_EQ(createExclusive(DocumentPlace(path("doc.csc")), "new", err, removeTemps), CreateOutcome::Failed);
    else
      EXPECT_EQ(safeReplace(DocumentPlace(path("doc.csc")), "new", "", false, err, removeTemps), ReplaceOutcome::WriteError);
    EXPECT_EQ(err, "temporary file " + temp + ": No such file or directory");
    EXPECT_FALSE(fs::exists(path("doc.csc")));
  }
}

TEST_F(SafeFiles, WriteErrorsCarryTheSystemText) {
  std::string err;
  // The folder is missing: the temporary file cannot be made.
  EXPECT_EQ(safeReplace(DocumentPlace(path("nodir/doc.csc")), "x", "", false, err), ReplaceOutcome::WriteError);
  EXPECT_EQ(err, "No such file or directory");
  // A name longer than the system allows.
  std::string longName(256, 'n');
  err.clear();
  EXPECT_EQ(safeReplace(DocumentPlace(path(longName)), "x", "", false, err), ReplaceOutcome::WriteError);
  EXPECT_EQ(err, "File name too long");
  EXPECT_EQ(createExclusive(DocumentPlace(path(longName)), "x", err), CreateOutcome::Failed);
  EXPECT_TRUE(fs::is_empty(dir));
}

// A final name that fits gets temporary names that fit too, however long it is, cut only
// between characters.
TEST_F(SafeFiles, LongNamesFitTheirTemporaryNames) {
  const std::string accented = "\xc3\xa8";
  for (const std::string& name : {std::string(255, 'a'), std::string(250, 'b') + ".csc",
                                  std::string(237, 'c') + accented + accented + ".csc"}) {
    std::vector<std::string> seen;
    auto look = [&] {
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') seen.push_back(e.path().filename().string());
    };
    std::string err;
    ASSERT_EQ(createExclusive(DocumentPlace(path(name)), "first", err, look), CreateOutcome::Created) << err;
    ASSERT_EQ(safeReplace(DocumentPlace(path(name)), "second", "first", true, err, look), ReplaceOutcome::Written)
        << err;
    EXPECT_EQ(slurp(path(name)), "second");
    ASSERT_EQ(seen.size(), 2u);
    for (const std::string& temp : seen) {
      EXPECT_LE(temp.size(), 255u) << temp;
      EXPECT_LT(firstInvalidUtf8(temp), 0) << temp;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove(path(name));
  }
}

TEST_F(SafeFiles, CreateExclusiveNeverReplaces) {
  std::string err;
  EXPECT_EQ(createExclusive(DocumentPlace(path("a.csc")), "first", err), CreateOutcome::Created);
  EXPECT_EQ(slurp(path("a.csc")), "first");
  EXPECT_EQ(createExclusive(DocumentPlace(path("a.csc")), "second", err), CreateOutcome::Exists);
  EXPECT_EQ(slurp(path("a.csc")), "first");

  // Another program creates the file after the temporary file was written.
  EXPECT_EQ(createExclusive(DocumentPlace(path("b.csc")), "mine", err, [&] { put(path("b.csc"), "theirs"); }),
            CreateOutcome::Exists);
  EXPECT_EQ(slurp(path("b.csc")), "theirs");

  fs::create_directory(path("c.csc"));
  EXPECT_EQ(createExclusive(DocumentPlace(path("c.csc")), "x", err), CreateOutcome::Exists);
  fs::create_symlink("nowhere", path("d.csc"));
  EXPECT_EQ(createExclusive(DocumentPlace(path("d.csc")), "x", err), CreateOutcome::Exists);
  EXPECT_FALSE(fs::exists(path("nowhere")));

  for (const char* n : {"a.csc", "b.csc", "c.csc", "d.csc"}) EXPECT_TRUE(temps(dir, n).empty()) << n;
}

TEST(WriteErrorMessage, OneMessagePerOutcome) {
  EXPECT_EQ(writeErrorMessage("vorn save", "a.csc", ReplaceOutcome::Written, ""), "");
  EXPECT_EQ(writeErrorMessage("vorn save", "a.csc", ReplaceOutcome::WriteError, "Disk full"),
            "vorn save: I cannot write a.csc: Disk full");
  EXPECT_EQ(writeErrorMessage("vorn save", "a.csc", ReplaceOutcome::Changed, ""),
            "vorn save: a.csc changed during the command: nothing written");
  EXPECT_EQ(writeErrorMessage("vorn save", "a.csc", ReplaceOutcome::HardLinks, ""),
            "vorn save: a.csc has more than one hard link: I am not rewriting it");
  const testutil::LangGuard italian(Lang::Italian);
  EXPECT_EQ(writeErrorMessage("vorn save", "a.csc", ReplaceOutcome::Changed, ""),
            "vorn save: a.csc è cambiato durante il comando: niente scritto");
}

TEST_F(SafeFiles, ReadAllFdLeavesContentAloneOnFailure) {
  std::string content = "before";
  EXPECT_FALSE(readAllFd(path("missing"), content));
  EXPECT_FALSE(readAllFd(dir.string(), content));
  EXPECT_EQ(content, "before");
  put(path("f"), std::string("a\0b", 3));
  EXPECT_TRUE(readAllFd(path("f"), content));
  EXPECT_EQ(content, std::string("a\0b", 3));
}

// Ctrl+C during a replacement is ignored and lost; afterwards the handler that was in
// place before (never the default) handles it again, whatever the outcome.
volatile sig_atomic_t interrupts = 0;
void countInterrupt(int) { interrupts = interrupts + 1; }

TEST_F(SafeFiles, InterruptIgnoredDuringReplacementAndHandlerBackAfter) {
  struct sigaction mine {}, before {};
  mine.sa_handler = countInterrupt;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(::sigaction(SIGINT, &mine, &before), 0);
  for (bool guardFails : {false, true}) {
    interrupts = 0;
    put(path("doc.csc"), "old");
    std::string err;
    auto outcome = safeReplace(DocumentPlace(path("doc.csc")), "new", "old", true, err, [&] {
      ::kill(::getpid(), SIGINT);
      if (guardFails) put(path("doc.csc"), "changed");
    });
    EXPECT_EQ(outcome, guardFails ? ReplaceOutcome::Changed : ReplaceOutcome::Written);
    EXPECT_EQ(interrupts, 0) << "delivered during the replacement";
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &countInterrupt);
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(interrupts, 1) << "a press during the replacement was kept, or the handler is gone";
  }
  ::sigaction(SIGINT, &before, nullptr);
}

TEST(Interrupt, IgnoredDispositionStaysIgnored) {
  struct sigaction ign {}, before {}, now {};
  ign.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGINT, &ign, &before), 0);
  {
    SavedInterrupt held = deferInterrupt();
    restoreInterrupt(held);
    restoreInterrupt(held);  // a second call changes nothing
  }
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGINT, &before, nullptr);
}

TEST_F(SafeFiles, ModelledFileTakesTheModelsMode) {
  mode_t old = ::umask(022);
  put(path("doc.csc"), "doc");
  ASSERT_EQ(::chmod(path("doc.csc").c_str(), 0600), 0);
  std::string err;
  // A new target: the model's bits, never the umask's. One that is there takes them where they
  // are narrower than its own, and never gives anyone what it did not.
  const FileAt undo = DocumentPlace(path("doc.csc")).companion(".prima");
  EXPECT_EQ(safeReplaceCompanion(undo, DocumentPlace(path("doc.csc")), "one", "", false, err), ReplaceOutcome::Written);
  EXPECT_EQ(modeOf(path("doc.csc.prima")), 0600u);
  ASSERT_EQ(::chmod(path("doc.csc").c_str(), 0640), 0);
  EXPECT_EQ(safeReplaceCompanion(undo, DocumentPlace(path("doc.csc")), "two", "one", true, err),
            ReplaceOutcome::Written);
  EXPECT_EQ(modeOf(path("doc.csc.prima")), 0600u);
  ASSERT_EQ(::chmod(path("doc.csc.prima").c_str(), 0644), 0);
  EXPECT_EQ(safeReplaceCompanion(undo, DocumentPlace(path("doc.csc")), "three", "two", true, err),
            ReplaceOutcome::Written);
  EXPECT_EQ(modeOf(path("doc.csc.prima")), 0640u);
  EXPECT_EQ(slurp(path("doc.csc.prima")), "three");
  // A new document takes the access of its undo file when it comes back.
  HeldFile record;
  ASSERT_TRUE(record.open(undo));
  EXPECT_EQ(safeCreateModelled(DocumentPlace(path("back.csc")), undo, record, "back", err),
            ReplaceOutcome::Written);
  EXPECT_EQ(modeOf(path("back.csc")), 0640u);
  // What the record gives when the document comes back, whatever changed it since: nobody is
  // given more than it gives now, nor less.
  for (const mode_t mode : {0666u, 0400u}) {
    ASSERT_EQ(::chmod(path("doc.csc.prima").c_str(), mode), 0);
    const std::string name = "back" + std::to_string(mode) + ".csc";
    EXPECT_EQ(safeCreateModelled(DocumentPlace(path(name)), undo, record, "x", err), ReplaceOutcome::Written);
    EXPECT_EQ(modeOf(path(name)), mode);
  }
  // Without a model file there, the usual rules.
  const HeldFile none;
  EXPECT_EQ(safeCreateModelled(DocumentPlace(path("x.csc")), DocumentPlace(path("missing")).companion(".prima"),
                               none, "x", err),
            ReplaceOutcome::Written);
  EXPECT_EQ(modeOf(path("x.csc")), 0644u);
  ::umask(old);
}

TEST_F(SafeFiles, RemovesOnlyWhatWasRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> other;
    RemoveOutcome want;
    bool existsAfter;
  } cases[] = {
      {.name = "unchanged",
       .other = [](const std::string&) {},
       .want = RemoveOutcome::Removed,
       .existsAfter = false},
      {.name = "byte appended",
       .other = [](const std::string& p) { std::ofstream(p, std::ios::app) << "!"; },
       .want = RemoveOutcome::Changed,
       .existsAfter = true},
      {.name = "replaced by another file, same bytes",
       .other =
           [](const std::string& p) {
             put(p + ".n", "old");
             fs::rename(p + ".n", p);
           },
       .want = RemoveOutcome::Removed,
       .existsAfter = false},
      {.name = "deleted",
       .other = [](const std::string& p) { fs::remove(p); },
       .want = RemoveOutcome::Changed,
       .existsAfter = false},
      {.name = "replaced by a folder",
       .other =
           [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
           },
       .want = RemoveOutcome::Changed,
       .existsAfter = true},
  };
  for (const auto& c : cases) {
    const std::string p = path("doc.csc");
    fs::remove_all(p);
    put(p, "old");
    std::string err;
    EXPECT_EQ(safeRemove(at(p), "old", err, [&] { c.other(p); }), c.want) << c.name;
    EXPECT_EQ(fs::exists(p), c.existsAfter) << c.name;
  }
  // A link at the name is not the file read: neither it nor the file it names goes.
  put(path("real.csc"), "old");
  fs::create_symlink("real.csc", path("link.csc"));
  std::string err;
  EXPECT_EQ(safeRemove(at(path("link.csc")), "old", err), RemoveOutcome::Changed);
  EXPECT_TRUE(fs::is_symlink(path("link.csc")));
  EXPECT_EQ(slurp(path("real.csc")), "old");
}

// Root may delete in a read-only folder: ctest runs this suite without root's capabilities.
class SafeFilesUnprivileged : public SafeFiles {};

TEST_F(SafeFilesUnprivileged, RemoveFailureCarriesTheSystemText) {
  if (!permissions::bindThisProcess(dir)) GTEST_SKIP() << permissions::kSkipReason;
  fs::create_directory(path("ro"));
  put(path("ro/doc.csc"), "old");
  ASSERT_EQ(::chmod(path("ro").c_str(), 0555), 0);
  std::string err;
  EXPECT_EQ(safeRemove(at(path("ro/doc.csc")), "old", err), RemoveOutcome::Failed);
  EXPECT_FALSE(err.empty());
  ::chmod(path("ro").c_str(), 0755);
  EXPECT_EQ(slurp(path("ro/doc.csc")), "old");
}

// Runs `act` in a child process, where (`noExchange`) two names cannot be swapped, as on a file
// system that refuses the flag; gives back what it wrote to the descriptor it is given.
template <class Act>
std::string inChild(bool noExchange, Act act) {
  if (!noExchange) return inFilteredChild({}, act);
  return inFilteredChild(
      {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      },
      act);
}

// In a child as inChild runs it, writes "mine" over the record `undo` of `doc`, which holds
// "earlier", keeping the earlier file; then runs `before` (a descriptor it opened, else -1, is
// closed after) and takes the write back, running `beforeMove` just before its first move. Gives
// back "withdrawn:" and the withdrawal's words, or why nothing was written.
template <class Before>
std::string withdrawnInChild(bool noExchange, const std::string& doc, const std::string& undo,
                             Before before, const BeforeGuard& beforeMove = {}) {
  return inChild(noExchange, [&](int out) {
    const DocumentPlace place(doc);
    KeptFile kept;
    std::string err, words;
    if (safeReplaceCompanion(at(undo), place, "mine", "earlier", true, err, nullptr, &kept) !=
        ReplaceOutcome::Written) {
      words = "not written: " + err;
    } else {
      const int held = before();
      words = "withdrawn:" + withdrawWrite(kept, nullptr, beforeMove);
      if (held >= 0) ::close(held);
    }
    (void)!::write(out, words.data(), words.size());
  });
}

// A companion's write that is taken back puts the very file it replaced back at its name,
// through the file written that it holds open: never by opening it again (its access may have
// come to keep its writer out), nor by swapping two names (some file systems cannot). Where
// the file cannot be put back, it is never dropped: it stays under its temporary name, and
// the words name it.
TEST_F(SafeFilesUnprivileged, AWithdrawnWriteNeedsNoSecondOpen) {
  if (!permissions::bindThisProcess(dir)) GTEST_SKIP() << permissions::kSkipReason;
  const struct {
    bool noExchange;
    bool folderClosed;  // the folder made read-only before the write is taken back
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "no exchange " << c.noExchange << ", folder closed " << c.folderClosed);
    const std::string folder = path("docs" + std::to_string(++n));
    fs::create_directory(folder);
    const std::string doc = folder + "/doc.csc", undo = doc + ".prima";
    put(doc, "text");
    put(undo, "earlier");
    ASSERT_EQ(::chmod(undo.c_str(), 0640), 0);
    struct stat was;
    ASSERT_EQ(::stat(undo.c_str(), &was), 0);
    const std::string said = withdrawnInChild(c.noExchange, doc, undo, [&] {
      // Its writer may no longer open what he wrote.
      ::chmod(undo.c_str(), 0);
      if (c.folderClosed) ::chmod(folder.c_str(), 0555);
      return -1;
    });
    ::chmod(folder.c_str(), 0755);
    if (!c.folderClosed) {
      EXPECT_EQ(said, "withdrawn:");
      struct stat now;
      ASSERT_EQ(::stat(undo.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, was.st_ino);
      EXPECT_EQ(now.st_mode & 07777, 0640u);
      EXPECT_EQ(slurp(undo), "earlier");
      EXPECT_TRUE(beside(folder, "doc.csc.prima").empty());
    } else {
      const std::vector<std::string> left = beside(folder, "doc.csc.prima");
      ASSERT_EQ(left.size(), 1u) << said;
      EXPECT_EQ(slurp(folder + "/" + left.front()), "earlier");
      EXPECT_NE(said.find(left.front()), std::string::npos) << said;
      EXPECT_NE(said.find(undo), std::string::npos) << said;
    }
  }
}

// A withdrawal moves nothing over a file it did not check, and never drops the file it kept
// unsaid: a later write that took the name stays, and the kept file is kept under a name that
// no sweep takes, named in the words; a name removed meanwhile gets the kept file back; the
// words name another program's lock and a kept file that went, never the system's bare text.
TEST_F(SafeFiles, AWithdrawalReplacesNothingItDidNotCheck) {
  enum class Before { LaterWrite, NameRemoved, KeptGone, Locked };
  const struct {
    const char* name;
    Before before;
    bool noExchange;
  } cases[] = {
      {"a later write took the name", Before::LaterWrite, false},
      {"a later write took the name", Before::LaterWrite, true},
      {"the name removed", Before::NameRemoved, false},
      {"the name removed", Before::NameRemoved, true},
      {"the kept file gone", Before::KeptGone, true},
      {"another program's lock", Before::Locked, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", no exchange " << c.noExchange);
    const std::string folder = path("w" + std::to_string(++n));
    fs::create_directory(folder);
    const std::string doc = folder + "/doc.csc", undo = doc + ".prima";
    put(doc, "text");
    put(undo, "earlier");
    struct stat was;
    ASSERT_EQ(::stat(undo.c_str(), &was), 0);
    const std::string said = withdrawnInChild(c.noExchange, doc, undo, [&] {
      int held = -1;
      switch (c.before) {
        case Before::LaterWrite:
          put(folder + "/later", "later");
          ::rename((folder + "/later").c_str(), undo.c_str());
          break;
        case Before::NameRemoved:
          ::unlink(undo.c_str());
          break;
        case Before::KeptGone:
          for (const std::string& name : beside(folder, "doc.csc.prima"))
            ::unlink((folder + "/" + name).c_str());
          break;
        case Before::Locked:
          held = ::open(undo.c_str(), O_RDONLY);
          ::flock(held, LOCK_EX);
          break;
      }
      return held;
    });
    // The writer is gone: its leftovers go, but never what it kept.
    sweepDeadTempFiles(folder);
    const std::vector<std::string> left = beside(folder, "doc.csc.prima");
    switch (c.before) {
      case Before::LaterWrite:
        EXPECT_EQ(slurp(undo), "later");
        ASSERT_EQ(left.size(), 1u) << said;
        EXPECT_EQ(slurp(folder + "/" + left.front()), "earlier");
        EXPECT_NE(said.find(left.front()), std::string::npos) << said;
        break;
      case Before::NameRemoved: {
        EXPECT_EQ(said, "withdrawn:");
        struct stat now;
        ASSERT_EQ(::stat(undo.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_TRUE(left.empty());
        break;
      }
      case Before::KeptGone:
        EXPECT_EQ(slurp(undo), "mine");
        EXPECT_EQ(said.find(errText(ENOENT)), std::string::npos) << said;
        EXPECT_NE(said.find("no longer at"), std::string::npos) << said;
        break;
      case Before::Locked:
        EXPECT_EQ(slurp(undo), "mine");
        EXPECT_EQ(said.find(errText(EWOULDBLOCK)), std::string::npos) << said;
        EXPECT_NE(said.find("another program holds a lock on " + undo), std::string::npos) << said;
        ASSERT_EQ(left.size(), 1u) << said;
        EXPECT_EQ(slurp(folder + "/" + left.front()), "earlier");
        break;
    }
  }
}

// A withdrawal looks at the file it takes off the name once it has moved it: another program's
// file moved over the name after the withdrawal's last look and before its first move goes back
// to the name, never removed, and the kept file stays under a name that nothing takes, named in
// the words.
TEST_F(SafeFiles, AWithdrawalTakesOffTheNameOnlyTheFileItWrote) {
  for (const bool noExchange : {false, true}) {
    SCOPED_TRACE(testing::Message() << "no exchange " << noExchange);
    const std::string folder = path(noExchange ? "no-exchange" : "exchange");
    fs::create_directory(folder);
    const std::string doc = folder + "/doc.csc", undo = doc + ".prima";
    put(doc, "text");
    put(undo, "earlier");
    const std::string said = withdrawnInChild(
        noExchange, doc, undo, [] { return -1; },
        [&] {
          put(folder + "/later", "later");
          ::rename((folder + "/later").c_str(), undo.c_str());
        });
    EXPECT_EQ(slurp(undo), "later") << said;
    std::vector<std::string> left;
    for (const std::string& name : beside(folder, "doc.csc.prima"))
      if (name.find(".tmp") == std::string::npos) left.push_back(name);
    ASSERT_EQ(left.size(), 1u) << said;
    EXPECT_EQ(left.front().rfind(".doc.csc.prima.kept-", 0), 0u) << left.front();
    EXPECT_EQ(slurp(folder + "/" + left.front()), "earlier");
    EXPECT_NE(said.find(left.front()), std::string::npos) << said;
  }
}

// Where two names cannot be swapped, a writer killed between its moves leaves its own second
// name of a record, or the record moved aside with its name empty, or kept once its new record
// took the name. The next command of anyone (and, but for the last, the folder's sweep) settles
// it before counting names: a second name goes, a record moved aside comes back, one whose name
// a record of the same owner took goes, and one whose name another file took stays under a name
// that nothing takes. Never while its writer lives, judged by the lock the writer holds on the
// file it wrote (at its temporary name, or at the record's once moved) alone: no process id,
// and no lock a reader holds on the kept file, keeps it.
TEST_F(SafeFiles, WhatAKilledWriterLeftBesideARecordIsSettled) {
  const std::string earlier = std::string(kRemoved) + "\nearlier\n",
                    mine = std::string(kRemoved) + "\nmine\n";
  enum class Left { SecondName, TempSecondName, Aside, Moved, NotesThere };
  enum class After { Kept, SecondNameGone, Back, KeptGone, KeptStays };
  const struct {
    const char* name;
    Left left;
    bool lives;        // the writer still holds its lock on the file it wrote
    bool readerLock;   // a reader holds a shared lock on the kept file
    bool folderSweep;  // settled by the folder's sweep, as the editor's scan does
    After after;
  } cases[] = {
      {"a kept second name", Left::SecondName, false, false, false, After::SecondNameGone},
      {"a kept second name a reader holds", Left::SecondName, false, true, false,
       After::SecondNameGone},
      {"a kept second name of a writer that lives", Left::SecondName, true, false, false,
       After::Kept},
      {"a temporary second name", Left::TempSecondName, false, false, false, After::SecondNameGone},
      {"moved aside", Left::Aside, false, false, false, After::Back},
      {"moved aside, the folder's sweep", Left::Aside, false, false, true, After::Back},
      {"moved aside, a reader holds it", Left::Aside, false, true, false, After::Back},
      {"moved aside by a writer that lives", Left::Aside, true, false, false, After::Kept},
      {"its owner's new record took the name", Left::Moved, false, false, false, After::KeptGone},
      {"its owner's new record, the folder's sweep", Left::Moved, false, false, true, After::Kept},
      {"a new record its writer still holds", Left::Moved, true, false, false, After::Kept},
      {"notes at the name", Left::NotesThere, false, false, false, After::KeptStays},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = path("k" + std::to_string(++n));
    fs::create_directory(folder);
    const std::string doc = folder + "/doc.csc", record = doc + ".prima";
    put(doc, "text");
    put(record, earlier);
    // The writer's new record, under its temporary name; the kept file's name carries its
    // random part.
    auto writer = std::make_unique<TempFile>();
    std::string err;
    ASSERT_EQ(writeTempFile(at(record), mine, false, *writer, err), TempWrite::Written) << err;
    const std::string temp = folder + "/" + writer->at().name();
    std::string keptName = writer->at().name();
    keptName.replace(keptName.rfind(".tmp"), 4, ".old");
    const std::string kept = folder + "/" + keptName;
    struct stat was;
    ASSERT_EQ(::stat(record.c_str(), &was), 0);
    switch (c.left) {
      case Left::SecondName:
        ASSERT_EQ(::link(record.c_str(), kept.c_str()), 0);
        break;
      case Left::TempSecondName:
        ASSERT_EQ(::link(record.c_str(), (folder + "/.doc.csc.prima.tmp" +
                                          std::to_string(goneProcess(false)) + "-aB3dE")
                                             .c_str()),
                  0);
        break;
      case Left::Aside:
        ASSERT_EQ(::rename(record.c_str(), kept.c_str()), 0);
        break;
      case Left::Moved:
        ASSERT_EQ(::rename(record.c_str(), kept.c_str()), 0);
        ASSERT_EQ(::rename(temp.c_str(), record.c_str()), 0);
        break;
      case Left::NotesThere:
        ASSERT_EQ(::rename(record.c_str(), kept.c_str()), 0);
        put(record, "my notes\n");
        break;
    }
    if (!c.lives) writer.reset();
    const int held = c.readerLock ? ::open(kept.c_str(), O_RDONLY) : -1;
    if (held >= 0) { ASSERT_EQ(::flock(held, LOCK_SH), 0); }
    if (c.folderSweep) {
      sweepDeadTempFiles(folder);
    } else {
      const DocumentPlace place(doc);
      EXPECT_EQ(companionsRefusal("vorn save", place, {".prima"}).has_value(),
                c.after == After::Kept && c.left == Left::SecondName);
    }
    // No sweep takes it while its name is empty.
    sweepDeadTempFiles(folder);
    if (held >= 0) ::close(held);
    writer.reset();
    std::vector<std::string> left;
    for (const std::string& name : beside(folder, "doc.csc.prima"))
      if (name.find(".tmp") == std::string::npos) left.push_back(name);
    struct stat now {};
    const bool there = ::stat(record.c_str(), &now) == 0;
    switch (c.after) {
      case After::Kept:
        EXPECT_EQ(left, std::vector<std::string>{keptName});
        EXPECT_EQ(slurp(kept), earlier);
        break;
      case After::SecondNameGone:
      case After::Back:
        EXPECT_TRUE(left.empty());
        ASSERT_TRUE(there);
        EXPECT_EQ(now.st_nlink, 1u);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(slurp(record), earlier);
        break;
      case After::KeptGone:
        EXPECT_TRUE(left.empty());
        EXPECT_EQ(slurp(record), mine);
        break;
      case After::KeptStays: {
        EXPECT_EQ(slurp(record), "my notes\n");
        ASSERT_EQ(left.size(), 1u) << testing::PrintToString(beside(folder, "doc.csc.prima"));
        EXPECT_EQ(left.front().rfind(".doc.csc.prima.kept-", 0), 0u) << left.front();
        struct stat stays;
        ASSERT_EQ(::stat((folder + "/" + left.front()).c_str(), &stays), 0);
        EXPECT_EQ(stays.st_ino, was.st_ino);
        EXPECT_EQ(slurp(folder + "/" + left.front()), earlier);
        break;
      }
    }
  }
}

// Another vorn in the middle of its own check and move holds the file's lock: the check waits
// for it, then sees what that vorn wrote and refuses.
TEST_F(SafeFiles, CheckWaitsForAnotherWritersMove) {
  const std::string p = path("doc.csc");
  put(p, "old");
  auto other = std::make_unique<HeldFile>();
  std::string err;
  ASSERT_EQ(other->take(DocumentPlace(p).real(), err), HeldFile::Take::Held);
  ReplaceOutcome outcome = ReplaceOutcome::Written;
  std::string mineErr;
  std::thread mine([&] { outcome = safeReplace(DocumentPlace(p), "mine", "old", true, mineErr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  put(p + ".theirs", "theirs");
  fs::rename(p + ".theirs", p);
  other.reset();
  mine.join();
  EXPECT_EQ(outcome, ReplaceOutcome::Changed);
  EXPECT_EQ(slurp(p), "theirs");
  EXPECT_TRUE(temps(dir, "doc.csc").empty());
}

TEST_F(SafeFiles, CreationNeverReplacesAFileThatAppearsAtTheMove) {
  const std::string p = path("new.csc");
  std::string err;
  // The name is taken after the early check: the move itself refuses.
  int calls = 0;
  auto outcome = safeReplace(DocumentPlace(p), "mine", "", false, err, [&] {
    if (calls++ == 0) put(p, "theirs");
  });
  EXPECT_EQ(outcome, ReplaceOutcome::Changed);
  EXPECT_EQ(slurp(p), "theirs");
  EXPECT_TRUE(temps(dir, "new.csc").empty());
}

// A replacement killed at any moment leaves the target with the old or the new text, never
// a mixture; a temporary file left by a killed run never stops the next one.
// A stress test: the ctest label "stress" runs it apart from the quick tests.
class SafeFilesStress : public SafeFiles {};

TEST_F(SafeFilesStress, KilledAtRandomMomentsLeavesOldOrNew) {
  auto version = [](int i) {
    std::string s = "version " + std::to_string(i) + "\n";
    s.resize(200000 + static_cast<std::size_t>(i % 7) * 1000, static_cast<char>('a' + i % 26));
    return s;
  };
  const std::string target = path("doc.csc");
  put(target, version(0));

  // Spread the kills over the time one replacement takes.
  auto t0 = std::chrono::steady_clock::now();
  std::string err;
  ASSERT_EQ(safeReplace(DocumentPlace(target), version(1), version(0), true, err), ReplaceOutcome::Written);
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  const long spanUs = std::max<long>(200, static_cast<long>(span.count()) * 3 / 2);

  std::mt19937 rng(20240611);
  int current = 1, finished = 0, killedEarly = 0;
  for (int run = 0; run < 200; ++run) {
    const std::string old = version(current), next = version(current + 1);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      (void)!::write(ready[1], "g", 1);
      std::string e;
      ::_exit(safeReplace(DocumentPlace(target), next, old, true, e) == ReplaceOutcome::Written ? 0 : 1);
    }
    ::close(ready[1]);
    char go;
    (void)!::read(ready[0], &go, 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned long>(spanUs)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << run;
      ++finished;
    }
    const std::string now = slurp(target);
    ASSERT_TRUE(now == old || now == next) << "run " << run << ": mixed content of " << now.size() << " bytes";
    if (now == next) {
      ++current;
    } else {
      ++killedEarly;
    }
  }
  // Whatever was left behind, the next replacement goes through.
  ASSERT_EQ(safeReplace(DocumentPlace(target), "final", version(current), true, err), ReplaceOutcome::Written) << err;
  EXPECT_EQ(slurp(target), "final");
  RecordProperty("finished", finished);
  RecordProperty("killedBeforeMove", killedEarly);
}

}  // namespace

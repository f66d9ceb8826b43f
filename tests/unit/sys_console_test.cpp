#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sys.h"
#include "standin.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    closeWrite();
    if (fd[0] >= 0) ::close(fd[0]);
  }
  void closeWrite() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
  void send(const std::string& s) { ASSERT_TRUE(writeFd(fd[1], s)); }
  int fd[2] = {-1, -1};
};

// Takes input until the end; the reader must have ended before its pipe is closed.
std::string drain(InputReader& r, int* chunks = nullptr) {
  std::string acc;
  for (int guard = 0; guard < 100000; ++guard) {
    WaitResult w = r.wait(acc, 2000);
    if (w == WaitResult::Ended) break;
    EXPECT_EQ(w, WaitResult::Data);
    if (chunks) ++*chunks;
  }
  return acc;
}

TEST(InputReader, LargeInputInOrderThenEnd) {
  Pipe p;
  std::string data;
  for (int i = 0; data.size() < 300000; ++i) data += std::to_string(i) + ",";
  InputReader r(p.fd[0]);
  std::thread writer([&] {
    p.send(data);
    p.closeWrite();
  });
  int chunks = 0;
  std::string got = drain(r, &chunks);
  writer.join();
  EXPECT_EQ(got, data);
  EXPECT_GE(chunks, 1);
  std::string acc;
  EXPECT_EQ(r.wait(acc, 0), WaitResult::Ended);  // the end stays the end
  EXPECT_TRUE(acc.empty());
}

TEST(InputReader, SilentInputTimesOutThenLaterBytesArrive) {
  Pipe p;
  InputReader r(p.fd[0]);
  std::string acc;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(r.wait(acc, 60), WaitResult::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(60));
  EXPECT_EQ(r.wait(acc, 0), WaitResult::TimedOut);  // 0 looks once
  EXPECT_TRUE(acc.empty());
  p.send("typed later\n");
  EXPECT_EQ(r.wait(acc, 2000), WaitResult::Data);
  EXPECT_EQ(acc, "typed later\n");
  p.closeWrite();
  EXPECT_EQ(r.wait(acc, 2000), WaitResult::Ended);
}

TEST(InputReader, BytesThatCameWithTheEndComeFirst) {
  Pipe p;
  p.send("last words");
  p.closeWrite();
  InputReader r(p.fd[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string acc = "kept:";
  EXPECT_EQ(r.wait(acc, 2000), WaitResult::Data);
  EXPECT_EQ(acc, "kept:last words");
  EXPECT_EQ(r.wait(acc, 2000), WaitResult::Ended);
  EXPECT_EQ(acc, "kept:last words");
}

TEST(InputReader, EmptyClosedInputEndsAtOnce) {
  Pipe p;
  p.closeWrite();
  InputReader r(p.fd[0]);
  std::string acc;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(r.wait(acc, 5000), WaitResult::Ended);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
}

// waitStdin reads the process's own standard input: run it in a child whose input is a pipe.
TEST(WaitStdin, ReadsStandardInput) {
  Pipe p;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(p.fd[0], 0);
    ::close(p.fd[1]);
    std::string acc;
    int code = 0;
    while (code == 0) {
      WaitResult w = waitStdin(acc, 2000);
      if (w == WaitResult::Ended) break;
      if (w != WaitResult::Data) code = 11;
    }
    if (code == 0 && acc != "hello from the parent") code = 12;
    ::_exit(code);
  }
  p.send("hello from the parent");
  p.closeWrite();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Input up to the bound is read whole; one byte more is refused, whatever the chunks.
TEST(ReadInput, BoundedByTheLimit) {
  // The writer of a refused input meets a closed pipe.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
  struct Case {
    std::size_t size, limit;
    bool ok;
  } cases[] = {
      {.size = 0, .limit = 0, .ok = true},
      {.size = 1, .limit = 0, .ok = false},
      {.size = 10, .limit = 10, .ok = true},
      {.size = 11, .limit = 10, .ok = false},
      {.size = 300000, .limit = 300000, .ok = true},
      {.size = 300001, .limit = 300000, .ok = false},
      {.size = 300000, .limit = 1000000, .ok = true},
  };
  for (const Case& c : cases) {
    Pipe p;
    std::string data(c.size, 'x');
    for (std::size_t i = 0; i < data.size(); i += 997) data[i] = static_cast<char>('a' + i % 26);
    std::thread writer([&] {
      writeFd(p.fd[1], data);  // fails once the reader has given up: that is fine
      p.closeWrite();
    });
    std::string out = "untouched";
    EXPECT_EQ(readInput(p.fd[0], c.limit, out), c.ok) << c.size << " of " << c.limit;
    if (c.ok) { EXPECT_EQ(out, data) << c.size; }
    // Never more held than the bound (beyond the room every string has).
    if (c.ok) { EXPECT_LE(out.capacity(), std::max(c.limit, std::string().capacity())) << c.size; }
    if (!c.ok) { EXPECT_EQ(out, "untouched") << c.size; }
    ::close(p.fd[0]);  // a writer still blocked gets its error
    p.fd[0] = -1;
    writer.join();
  }
  std::string out;
  int folder = ::open("/", O_RDONLY | O_DIRECTORY);
  EXPECT_FALSE(readInput(folder, 100, out));  // a read error
  ::close(folder);
  ::sigaction(SIGPIPE, &before, nullptr);
}

class TempFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.path();
    const char* old = std::getenv("TMPDIR");
    hadTmpdir = old != nullptr;
    if (old) oldTmpdir = old;
  }
  void TearDown() override {
    if (hadTmpdir) {
      ::setenv("TMPDIR", oldTmpdir.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  testutil::ScratchDir scratch{"tmpdir"};
  fs::path dir;
  bool hadTmpdir = false;
  std::string oldTmpdir;
};

// The work folder's name has a part nobody can foresee: folders made first at every name that
// the tool ever numbered its folders with stop nothing, and two folders never share a name.
TEST_F(TempFolders, PrivateFolderUnderANameNobodyForesees) {
  const std::int64_t pid = ::getpid();
  for (int n = 0; n <= 50; ++n)
    fs::create_directory(dir / ("vorn" + std::to_string(pid) + "_" + std::to_string(n)));
  for (const std::string& tmpdir : {dir.string(), dir.string() + "/"}) {
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    FolderHold first, second;
    const std::string made = makeTempDir(first), next = makeTempDir(second);
    ASSERT_NE(made, "") << tmpdir;
    EXPECT_NE(made, next);
    for (const fs::path& p : {fs::path(made), fs::path(next)}) {
      EXPECT_EQ(p.parent_path(), dir) << p;
      EXPECT_EQ(scratchOwner(p.filename().string(), ScratchForm::Tool), pid) << p;
      EXPECT_EQ(p.filename().string().size(), ("vorn" + std::to_string(pid) + "_XXXXXX").size()) << p;
      struct stat st;
      ASSERT_EQ(::lstat(p.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_TRUE(first.marked() && second.marked());
    first.remove();
    second.remove();
  }
}

// A process that ended and was reaped: its id names nobody now.
pid_t deadPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Whether a process can still act: a zombie (killed, its parent not yet reaping) cannot.
TEST(Processes, ExistenceAsTheSweepsJudgeIt) {
  pid_t zombie = ::fork();
  if (zombie == 0) ::_exit(0);
  for (int i = 0; i < 500 && testutil::processRuns(zombie); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(processExists(::getpid()));
  EXPECT_TRUE(processExists(1));  // another user's, or one we may not signal
  EXPECT_FALSE(processExists(zombie));
  ::waitpid(zombie, nullptr, 0);
  EXPECT_FALSE(processExists(zombie));
  for (std::int64_t none : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40})
    EXPECT_FALSE(processExists(none)) << none;
}

// A run killed while it held its work folder, with what it made there (a tree, and links out
// to `outside`): the folder's path. The run's id names nobody afterwards.
std::string killedRunsFolder(const fs::path& outside) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t run = ::fork();
  if (run == 0) {
    FolderHold hold;
    const std::string made = makeTempDir(hold);
    fs::create_directories(fs::path(made) / "sub" / "b");
    testutil::put(fs::path(made) / "answer.txt", "a killed run's work");
    fs::create_directory_symlink(outside, fs::path(made) / "sub" / "link");
    fs::create_symlink(outside / "file", fs::path(made) / "file-link");
    writeFd(report[1], made);
    ::raise(SIGKILL);
  }
  ::close(report[1]);
  const std::string made = testutil::readToEnd(report[0]);
  ::waitpid(run, nullptr, 0);
  return made;
}

// The name a scratch folder's mark is written under before it gets its own: it names the
// folder at `p`.
std::string markDraft(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return {};
  return ".vorn-scratch-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
}

// What killed runs left is swept by the next folder made, and only that: a folder is ours only
// with the mark that a run writes into it once it holds it, naming that very folder, or with
// that mark's draft, whatever its bytes (a run killed while writing it), known by a name that
// names that very folder. Whether a leftover is dead is told by its hold, not by the process
// id in its name, which another process may have now. The user's folders stay whole whatever
// their names, owner and mode: those of exactly our form too (an empty one without a mark is
// the one leftover no sweep may take), a copy of a leftover (its mark, or its draft, names
// another folder) and a mark or a draft reached through a link; and nothing is followed out
// of one.
TEST_F(TempFolders, LeftoversOfKilledRunsAreSweptAndNothingElse) {
  ::setenv("TMPDIR", dir.c_str(), 1);
  const std::string dead = std::to_string(deadPid()), own = std::to_string(::getpid());
  const fs::path outside = dir.parent_path() / (dir.filename().string() + "-outside");
  fs::create_directories(outside / "kept");
  testutil::put(outside / "file", "x");
  enum class Kind {
    Leftover,
    Reused,
    Draft,
    DraftCopy,
    LinkedDraft,
    Copy,
    LinkedMark,
    Tree,
    Empty,
    Link,
    File
  };
  struct Row {
    std::string name;  // empty: the leftover's own
    Kind kind;
    bool swept;
    fs::perms mode = fs::perms::owner_all;
    std::string draft = {};  // the bytes of a draft of the mark
  } rows[] = {
      // A killed call's, its id now another process's: here ours.
      {"vorn" + own + "_6", Kind::Reused, true},
      {"", Kind::Leftover, true},  // what killed calls left in their work folders
      {"", Kind::Leftover, true},
      // Calls killed while they wrote the mark: before its first byte, on the way, before its
      // name.
      {"vorn" + dead + "_20", Kind::Draft, true, fs::perms::owner_all, ""},
      {"vorn" + dead + "_21", Kind::Draft, true, fs::perms::owner_all, "vorn scr"},
      {"vorn" + dead + "_22", Kind::Draft, true, fs::perms::owner_all, "whole"},
      {"vorn" + dead + "_x7Kq2Z", Kind::Draft, true, fs::perms::owner_all, "vorn scr"},
      {"vorn" + dead + "_23", Kind::DraftCopy, false},  // a copy of the one before
      {"vorn" + dead + "_24", Kind::LinkedDraft, false},
      {"vorn" + dead + "_9", Kind::Copy, false},  // a copy of a leftover, its mark with it
      {"vorn" + dead + "_10", Kind::LinkedMark, false},
      {"vorn" + own + "_5", Kind::Empty, false},  // a live process's
      // The user's, whatever their names, owner and mode.
      {"vorn2025_1", Kind::Tree, false},
      {"vorn" + dead + "_0", Kind::Tree, false},
      {"vorn" + dead + "_12", Kind::Empty, false},
      {"vorn" + dead + "_50", Kind::Tree, false, fs::perms(0755)},
      {"vorn2025_backup", Kind::Tree, false},
      {"vorn31337_notes", Kind::Tree, false, fs::perms(0755)},
      {"vorn" + dead + "_07", Kind::Empty, false},
      {"vorn" + dead + "_Ab12Cd", Kind::Empty, false},
      {"vorn" + dead + "_2024ok", Kind::Tree, false},
      {"vorn" + dead + "_1", Kind::Link, false},
      {"vorn" + dead + "_2", Kind::File, false},
      {"vorn-editor-" + dead + "-Ab12Cd", Kind::Empty, false},
  };
  std::string leftover;
  fs::path drafted;
  std::string copiedDraft, copiedBytes;  // the copy's draft, named for the folder copied
  for (Row& r : rows) {
    if (r.kind == Kind::Leftover) {
      r.name = fs::path(leftover = killedRunsFolder(outside)).filename();
      ASSERT_FALSE(r.name.empty());
      continue;
    }
    const fs::path p = dir / r.name;
    if (r.kind == Kind::Reused) {
      const std::string left = killedRunsFolder(outside);
      ASSERT_FALSE(left.empty());
      fs::rename(left, p);
      continue;
    }
    if (r.kind == Kind::Draft) {
      fs::create_directory(p);
      fs::permissions(p, r.mode);
      struct stat st;
      ASSERT_EQ(::stat(p.c_str(), &st), 0);
      const std::string whole =
          "vorn scratch folder " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n";
      testutil::put(p / markDraft(p), r.draft == "whole" ? whole : r.draft);
      drafted = p;
      continue;
    }
    if (r.kind == Kind::Link) {
      fs::create_directory_symlink(outside / "kept", p);
    } else if (r.kind == Kind::File) {
      testutil::put(p, "x");
    } else if (r.kind == Kind::Copy) {
      fs::copy(leftover, p, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } else if (r.kind == Kind::DraftCopy) {
      fs::copy(drafted, p, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      copiedDraft = markDraft(drafted);
      copiedBytes = testutil::slurp(drafted / copiedDraft);
    } else {
      fs::create_directory(p);
    }
    if (r.kind == Kind::LinkedMark) {
      // A mark that would be right for this folder, but reached through a link.
      struct stat st;
      ASSERT_EQ(::stat(p.c_str(), &st), 0);
      testutil::put(outside / "mark",
                    "vorn scratch folder " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
      fs::create_symlink(outside / "mark", p / ".vorn-scratch");
    }
    if (r.kind == Kind::LinkedDraft) fs::create_symlink(outside / "file", p / markDraft(p));
    if (r.kind == Kind::Tree) {
      fs::create_directories(p / "2024");
      testutil::put(p / "2024" / "beach.jpg", r.name);
      testutil::put(p / "notes.txt", "1,2\n");
      fs::create_directory_symlink(outside / "kept", p / "2024" / "link");
    }
    if (r.kind != Kind::Link && r.kind != Kind::File) fs::permissions(p, r.mode);
  }
  // Another user's leftover stays theirs (as root only).
  const bool root = ::geteuid() == 0;
  const std::string others = killedRunsFolder(outside);
  if (root) {
    ASSERT_EQ(::chown(others.c_str(), 4242, 4242), 0);
  }

  FolderHold mine;
  const std::string made = makeTempDir(mine);
  EXPECT_EQ(scratchOwner(fs::path(made).filename().string(), ScratchForm::Tool), ::getpid()) << made;
  for (const Row& r : rows) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(dir / r.name)), r.swept) << r.name;
    if (r.kind == Kind::Tree) {
      EXPECT_EQ(testutil::slurp(dir / r.name / "2024" / "beach.jpg"), r.name);
      EXPECT_EQ(testutil::slurp(dir / r.name / "notes.txt"), "1,2\n") << r.name;
    }
    if (r.kind == Kind::Copy) {
      EXPECT_EQ(testutil::slurp(dir / r.name / "answer.txt"), "a killed run's work");
    }
    if (r.kind == Kind::DraftCopy) {
      EXPECT_EQ(testutil::slurp(dir / r.name / copiedDraft), copiedBytes);
    }
  }
  EXPECT_EQ(fs::exists(others), root);
  EXPECT_EQ(testutil::slurp(outside / "file"), "x");
  EXPECT_TRUE(fs::is_directory(outside / "kept"));
  mine.remove();
  EXPECT_FALSE(fs::exists(made));
  fs::remove_all(outside);
}

// A folder is sweepable only once its maker holds it and has marked it: a sweep never takes
// one whose maker is between its creation and its hold, nor one made and held, seen from
// where its maker's id names no process (here: renamed to a gone process's name). Neither
// the making nor the sweep needs the temporary folder's lock: another program that holds it
// stops neither.
TEST_F(TempFolders, NoSweepTakesAFolderBeforeOrWhileItsMakerHoldsIt) {
  ::setenv("TMPDIR", dir.c_str(), 1);
  const int other = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);  // as `flock -x $TMPDIR` holds it
  const std::string dead = std::to_string(deadPid());
  const fs::path making = dir / ("vorn" + dead + "_0"), made = dir / ("vorn" + dead + "_1");
  FolderHold hold;
  const std::string first = makeTempDir(hold);
  ASSERT_NE(first, "");
  EXPECT_TRUE(hold.marked());
  fs::rename(first, made);
  fs::create_directory(making);
  fs::permissions(making, fs::perms::owner_all);
  sweepDeadFolders(dir.string(), ScratchForm::Tool);
  EXPECT_TRUE(fs::exists(making));
  EXPECT_TRUE(fs::exists(made));
  hold = FolderHold();  // its maker killed: the hold goes, the mark stays
  FolderHold next;
  EXPECT_NE(makeTempDir(next), "");
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::exists(making));  // never marked: never ours
  ::close(other);
  next.remove();
}

// Only the exact forms name a process; every other name is nobody's.
TEST(ScratchNames, OnlyTheExactFormsNameTheirMaker) {
  struct Row {
    const char* name;
    ScratchForm form;
    std::int64_t owner;
  } rows[] = {
      {"vorn2025_0", ScratchForm::Tool, 2025},
      {"vorn2025_50", ScratchForm::Tool, 2025},
      {"vorn2025_51", ScratchForm::Tool, 0},
      {"vorn2025_00", ScratchForm::Tool, 0},
      {"vorn2025_a1B2c3", ScratchForm::Tool, 2025},
      {"vorn2025_123456", ScratchForm::Tool, 2025},
      {"vorn2025_backup", ScratchForm::Tool, 2025},  // the shape alone: only a mark tells
      {"vorn2025_backups", ScratchForm::Tool, 0},
      {"vorn2025_a1B2c", ScratchForm::Tool, 0},
      {"vorn2025_a1_2c3", ScratchForm::Tool, 0},
      {"vorn2025_a1-2c3", ScratchForm::Tool, 0},
      {"vorn2025_1x", ScratchForm::Tool, 0},
      {"vorn2025_", ScratchForm::Tool, 0},
      {"vorn_0", ScratchForm::Tool, 0},
      {"vorn99999999999_0", ScratchForm::Tool, 0},
      {"vorn-editor-2024-a1B2c3", ScratchForm::Tool, 0},
      {"vorn-editor-2024-a1B2c3", ScratchForm::Editor, 2024},
      {"vorn-editor-4242-photos", ScratchForm::Editor, 4242},  // the shape alone: only a mark tells
      {"vorn-editor-2024-old", ScratchForm::Editor, 0},
      {"vorn-editor-2024-a1B2c3d", ScratchForm::Editor, 0},
      {"vorn-editor-2024-a1_2c3", ScratchForm::Editor, 0},
      {"vorn-editor-02024-a1B2c3", ScratchForm::Editor, 0},
      {"vorn-editor--a1B2c3", ScratchForm::Editor, 0},
      {"vorn2024_0", ScratchForm::Editor, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(scratchOwner(r.name, r.form), r.owner) << r.name;
}

// The only names a sweep takes from an editor's stream folder: those the editor gives.
TEST(ScratchNames, OnlyTheEditorsStreamNames) {
  struct Row {
    const char* name;
    bool stream;
  } rows[] = {
      {"4242-1.in", true},   {"4242-17.out", true},  {"4242-3.err", true},
      {"4242-0.in", false},  {"4242-01.in", false},  {"4242-1.txt", false},
      {"4243-1.in", false},  {"4242-1.in.bak", false}, {"4242-.in", false},
      {"14242-1.in", false}, {"beach.jpg", false},   {".vorn-scratch", false},
  };
  for (const Row& r : rows) EXPECT_EQ(editorStreamName(r.name, 4242), r.stream) << r.name;
}

TEST_F(TempFolders, UnusableTmpdirFallsBackToTmp) {
  std::ofstream(dir / "file") << "x";
  for (const std::string& tmpdir : {std::string("relative"), std::string(""), (dir / "missing").string(),
                                    (dir / "file").string()}) {
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    FolderHold held;
    std::string made = makeTempDir(held);
    EXPECT_EQ(made.rfind("/tmp/vorn" + std::to_string(::getpid()) + "_", 0), 0u) << tmpdir << " gave " << made;
    EXPECT_TRUE(fs::is_directory(made)) << made;
    held.remove();
  }
}

TEST_F(TempFolders, AppendWritesTheHeaderOnlyIntoAnEmptyFile) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    std::string after;
  } cases[] = {
      {.name = "missing", .before = nullptr, .after = "H\nrow\n"},
      {.name = "empty", .before = "", .after = "H\nrow\n"},
      {.name = "with content", .before = "H\nold\n", .after = "H\nold\nrow\n"},
  };
  HeldFolder held;
  std::string why;
  ASSERT_EQ(makePrivateFolders(dir.string(), false, held, why), PrivateFolder::Held) << why;
  for (const auto& c : cases) {
    fs::path p = dir / c.name;
    if (c.before) std::ofstream(p) << c.before;
    EntryKind found = EntryKind::Unknown;
    EXPECT_EQ(appendToFile(held, c.name, "H\n", "row\n", found), "") << c.name;
    EXPECT_EQ(found, EntryKind::Plain) << c.name;
    std::ifstream in(p);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.after) << c.name;
  }
  struct stat st;
  ASSERT_EQ(::stat((dir / "missing").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TempFolders, AppendFailuresAreReported) {
  HeldFolder held;
  std::string why;
  ASSERT_EQ(makePrivateFolders(dir.string(), false, held, why), PrivateFolder::Held) << why;
  EntryKind found = EntryKind::Unknown;
  EXPECT_EQ(appendToFile(held, "nodir/log.tsv", "H\n", "row\n", found), "No such file or directory");
  EXPECT_EQ(found, EntryKind::Plain);
  // A write that fails: a file that may grow no more.
  testutil::put(dir / "full", "H\n");
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit one = {.rlim_cur = 3, .rlim_max = 3};
    EntryKind kind = EntryKind::Unknown;
    ::_exit(::setrlimit(RLIMIT_FSIZE, &one) == 0 &&
                    appendToFile(held, "full", "H\n", "row\n", kind) == "cannot write string to file" &&
                    kind == EntryKind::Plain
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The log takes lines only as a plain file with one name: a second name of a file would show
// them elsewhere, and a named pipe, a device or a socket is never even opened, whoever reads it.
TEST_F(TempFolders, AppendWritesOnlyAPlainFileOfOneName) {
  HeldFolder held, devices;
  std::string why;
  ASSERT_EQ(makePrivateFolders(dir.string(), false, held, why), PrivateFolder::Held) << why;
  ASSERT_EQ(makePrivateFolders("/dev", false, devices, why), PrivateFolder::Held) << why;
  testutil::put(dir / "elsewhere", "mine\n");
  ASSERT_EQ(::link((dir / "elsewhere").c_str(), (dir / "linked").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "read fifo").c_str(), 0600), 0);
  // A reader holds this one open: an open for writing would succeed, and the lines reach it.
  const int reader = ::open((dir / "read fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  struct Case {
    const HeldFolder* folder;
    const char* name;
    EntryKind kind;
  } cases[] = {
      {.folder = &held, .name = "linked", .kind = EntryKind::HardLinks},
      {.folder = &held, .name = "fifo", .kind = EntryKind::Fifo},
      {.folder = &held, .name = "read fifo", .kind = EntryKind::Fifo},
      {.folder = &devices, .name = "null", .kind = EntryKind::Other},
  };
  for (const Case& c : cases) {
    EntryKind found = EntryKind::Plain;
    EXPECT_NE(appendToFile(*c.folder, c.name, "H\n", "row\n", found), "") << c.name;
    EXPECT_EQ(found, c.kind) << c.name;
  }
  char got[16];
  EXPECT_EQ(::read(reader, got, sizeof got), 0) << "the reader of the named pipe got lines";
  ::close(reader);
  EXPECT_EQ(testutil::slurp(dir / "elsewhere"), "mine\n");
}

}  // namespace

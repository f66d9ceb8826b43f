#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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
    if (c.ok) EXPECT_EQ(out, data) << c.size;
    // Never more held than the bound (beyond the room every string has).
    if (c.ok) EXPECT_LE(out.capacity(), std::max(c.limit, std::string().capacity())) << c.size;
    if (!c.ok) EXPECT_EQ(out, "untouched") << c.size;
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

TEST_F(TempFolders, PrivateFolderWithTheNextFreeNumber) {
  const std::string pid = std::to_string(::getpid());
  fs::create_directory(dir / ("vorn" + pid + "_0"));
  fs::create_directory(dir / ("vorn" + pid + "_1"));
  for (const std::string& tmpdir : {dir.string(), dir.string() + "/"}) {
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    FolderHold held;
    std::string made = makeTempDir(held);
    EXPECT_EQ(made, (dir / ("vorn" + pid + "_2")).string());
    struct stat st;
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove(made);
  }
  for (int n = 2; n <= 50; ++n) fs::create_directory(dir / ("vorn" + pid + "_" + std::to_string(n)));
  FolderHold none;
  EXPECT_EQ(makeTempDir(none), "");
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

// What killed runs left is swept by the next folder made; a folder is ours only exactly as we
// make it (the name's form, ours, mode 0700), so the user's folders stay whatever their names,
// and nothing is followed out of one.
TEST_F(TempFolders, LeftoversOfEndedProcessesAreSweptAndNothingElse) {
  ::setenv("TMPDIR", dir.c_str(), 1);
  const std::string dead = std::to_string(deadPid()), own = std::to_string(::getpid());
  const fs::path outside = dir / "outside";
  fs::create_directories(outside / "kept");
  testutil::put(outside / "kept" / "file", "x");
  struct Row {
    std::string name;
    enum Kind { Tree, Empty, Link, File } kind;
    bool swept;
    fs::perms mode = fs::perms::owner_all;
  } rows[] = {
      {"vorn" + dead + "_0", Row::Tree, true},  // what a killed call left in its work folder
      {"vorn" + dead + "_12", Row::Empty, true},
      {"vorn" + dead + "_50", Row::Empty, true},
      {"vorn" + own + "_5", Row::Empty, false},  // a live process's
      {"vorn1_0", Row::Empty, false},
      // The user's, whatever the process their names seem to give.
      {"vorn2025_backup", Row::Tree, false, fs::perms::owner_all},
      {"vorn31337_notes", Row::Tree, false},
      {"vorn" + dead + "_backup", Row::Tree, false},
      {"vorn" + dead + "_51", Row::Empty, false},  // past the numbers we try
      {"vorn" + dead + "_07", Row::Empty, false},
      {"vorn" + dead + "_6", Row::Tree, false, fs::perms(0755)},  // not as we make it
      {"vorn" + dead + "_8", Row::Empty, false, fs::perms(0770)},
      {"vorn0" + dead + "_0", Row::Empty, false},  // no process has such an id
      {"vorn" + dead + "_", Row::Empty, false},
      {"vorn" + dead + "x_0", Row::Empty, false},
      {"vorn" + dead + "_1", Row::Link, false},
      {"vorn" + dead + "_2", Row::File, false},
      {"vorn-editor-" + dead + "-Ab12Cd", Row::Empty, false},  // not of this kind
      {"vorn" + dead + "_3", Row::Empty, false},  // held: see below
      {"vorn" + dead + "_4", Row::Empty, false},  // another user's: see below
  };
  for (const Row& r : rows) {
    const fs::path p = dir / r.name;
    if (r.kind == Row::Link) {
      fs::create_directory_symlink(outside, p);
    } else if (r.kind == Row::File) {
      testutil::put(p, "x");
    } else {
      fs::create_directory(p);
      fs::permissions(p, r.mode);
    }
    if (r.kind == Row::Tree) {
      fs::create_directories(p / "sub" / "b");
      testutil::put(p / "thesis.txt", r.name);
      testutil::put(p / "sub" / "data.csv", "1,2\n");
      fs::create_directory_symlink(outside / "kept", p / "sub" / "link");
      fs::create_symlink(outside / "kept" / "file", p / "file-link");
    }
  }
  // Held by a live process, whatever its id looks like from here.
  const FolderHold held((dir / ("vorn" + dead + "_3")).string());
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir / ("vorn" + dead + "_4")).c_str(), 4242, 4242), 0);
  }

  FolderHold mine;
  const std::string made = makeTempDir(mine);
  EXPECT_EQ(made, (dir / ("vorn" + own + "_0")).string());
  for (const Row& r : rows) {
    if (r.name.ends_with("_4") && !root) continue;
    EXPECT_EQ(!fs::exists(fs::symlink_status(dir / r.name)), r.swept) << r.name;
    if (r.kind == Row::Tree && !r.swept) {
      EXPECT_EQ(testutil::slurp(dir / r.name / "thesis.txt"), r.name);
      EXPECT_EQ(testutil::slurp(dir / r.name / "sub" / "data.csv"), "1,2\n") << r.name;
    }
  }
  EXPECT_EQ(testutil::slurp(outside / "kept" / "file"), "x");
  fs::remove(made);
}

// A folder is held from the moment it exists: a sweep never takes one whose maker is between
// its creation and its hold, nor one made and held, seen from where its maker's id names no
// process (here: renamed to a gone process's name).
TEST_F(TempFolders, NoSweepTakesAFolderBeforeOrWhileItsMakerHoldsIt) {
  ::setenv("TMPDIR", dir.c_str(), 1);
  const std::string dead = std::to_string(deadPid());
  const fs::path making = dir / ("vorn" + dead + "_0"), made = dir / ("vorn" + dead + "_1");
  FolderHold hold;
  fs::rename(makeTempDir(hold), made);
  fs::create_directory(making);
  fs::permissions(making, fs::perms::owner_all);
  {
    const FolderCreating creating(dir.string());
    sweepDeadFolders(dir.string(), ScratchForm::Tool);
    EXPECT_TRUE(fs::exists(making));
  }
  sweepDeadFolders(dir.string(), ScratchForm::Tool);
  EXPECT_FALSE(fs::exists(making));
  EXPECT_TRUE(fs::exists(made));
  hold = FolderHold();
  sweepDeadFolders(dir.string(), ScratchForm::Tool);
  EXPECT_FALSE(fs::exists(made));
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
      {"vorn2025_backup", ScratchForm::Tool, 0},
      {"vorn2025_1x", ScratchForm::Tool, 0},
      {"vorn2025_", ScratchForm::Tool, 0},
      {"vorn_0", ScratchForm::Tool, 0},
      {"vorn99999999999_0", ScratchForm::Tool, 0},
      {"vorn-editor-2024-a1B2c3", ScratchForm::Tool, 0},
      {"vorn-editor-2024-a1B2c3", ScratchForm::Editor, 2024},
      {"vorn-editor-4242-photos", ScratchForm::Editor, 4242},  // the shape; its mode tells
      {"vorn-editor-2024-old", ScratchForm::Editor, 0},
      {"vorn-editor-2024-a1B2c3d", ScratchForm::Editor, 0},
      {"vorn-editor-2024-a1_2c3", ScratchForm::Editor, 0},
      {"vorn-editor-02024-a1B2c3", ScratchForm::Editor, 0},
      {"vorn-editor--a1B2c3", ScratchForm::Editor, 0},
      {"vorn2024_0", ScratchForm::Editor, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(scratchOwner(r.name, r.form), r.owner) << r.name;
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
    fs::remove(made);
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
  for (const auto& c : cases) {
    fs::path p = dir / c.name;
    if (c.before) std::ofstream(p) << c.before;
    EXPECT_EQ(appendToFile(p.string(), "H\n", "row\n"), "") << c.name;
    std::ifstream in(p);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.after) << c.name;
  }
  struct stat st;
  ASSERT_EQ(::stat((dir / "missing").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TempFolders, AppendFailuresAreReported) {
  EXPECT_EQ(appendToFile((dir / "nodir/log.tsv").string(), "H\n", "row\n"), "No such file or directory");
  // A device that takes no byte: the write fails.
  EXPECT_EQ(appendToFile("/dev/full", "H\n", "row\n"), "cannot write string to file");
  // A FIFO nobody reads: an error, not a hang.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_NE(appendToFile((dir / "fifo").string(), "H\n", "row\n"), "");
}

}  // namespace

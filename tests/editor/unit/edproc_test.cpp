// Child processes and tool runs, against a stand-in child (tests/editor/stub/figlio_stub.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "ed_test_util.h"
#include "edciclo.h"
#include "edproc.h"
#include "edtesti.h"

// The one name whose removal fails, as on a file system that refuses it; every other removal
// goes to the system. This program's own definition stands for the C library's.
std::atomic<const char*> unlinkRefused{nullptr};

extern "C" int unlink(const char* path) noexcept {
  const char* refused = unlinkRefused.load();
  if (refused != nullptr && std::strcmp(refused, path) == 0) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string stub = FIGLIO_STUB;

// The stub's standard error pattern for `copia N`.
std::string pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26 + (i / 26 % 2) * ('A' - 'a'));
  return s;
}

std::vector<std::string> folderEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

// The entries of the editor's stream folder but the mark that makes it the editor's.
std::vector<std::string> streamEntries(const std::string& dir) {
  std::vector<std::string> names = folderEntries(dir);
  std::erase(names, ".vorn-scratch");
  return names;
}

// Whether a process has gone (a zombie left to a parent that does not reap counts as gone).
bool processGone(pid_t pid) {
  std::string text = edtest::readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  if (text.empty()) return true;
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A UI loop of its own: completions are posted onto a GLib main context and run only while
// the test iterates it, as the window's loop would.
class Loop {
 public:
  Loop() : ctx(g_main_context_new()) {}
  ~Loop() { g_main_context_unref(ctx); }

  Dispatch dispatch() { return dispatchSuContesto(ctx); }

  template <class Pred>
  bool runUntil(Pred pred, std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!g_main_context_iteration(ctx, FALSE)) std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  void drain(std::chrono::milliseconds d) {
    runUntil([] { return false; }, d);
  }

 private:
  GMainContext* ctx;
};

class ChildTest : public ::testing::Test {
 protected:
  std::string marker(const char* name) { return scratch / name; }

  edtest::LangGuard english{Lang::English};
  edtest::Scratch scratch;
  const fs::path& dir = scratch.path();
};

TEST_F(ChildTest, SeveralMegabytesBothWaysExactly) {
  std::string input;
  for (std::size_t i = 0; i < (3u << 20) + 17; ++i) input += static_cast<char>((i * 7919) % 256);
  RunResult r = lanciaSincrono({stub, "copia", "5000003"}, input);
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out == input) << "standard output differs, " << r.out.size() << " bytes";
  EXPECT_TRUE(r.err == pattern(5000003)) << "standard error differs, " << r.err.size() << " bytes";
}

TEST_F(ChildTest, ExitCodesAndEmptyStreams) {
  struct Row {
    std::vector<std::string> args;
    std::string out, err;
    int code;
  };
  const Row rows[] = {
      {.args = {stub, "copia", "0"}, .out = "", .err = "", .code = 0},
      {.args = {stub, "esci", "1"}, .out = "out", .err = "err", .code = 1},
      {.args = {stub, "esci", "2"}, .out = "out", .err = "err", .code = 2},
      {.args = {stub, "esci", "130"}, .out = "out", .err = "err", .code = 130},
  };
  for (const Row& row : rows) {
    RunResult r = lanciaSincrono(row.args, "");
    EXPECT_EQ(r.out, row.out) << row.args[2];
    EXPECT_EQ(r.err, row.err) << row.args[2];
    EXPECT_EQ(r.code, row.code) << row.args[2];
  }
}

TEST_F(ChildTest, ProgramThatCannotStart) {
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const Row rows[] = {
      {.args = {"/no/such/vorn", "check"}, .err = "/no/such/vorn (error 2)"},
      {.args = {"/dev/null"}, .err = "/dev/null (error 13)"},
      {.args = {}, .err = "cannot launch "},
      {.args = {stub, std::string("a\0b", 3)}, .err = "cannot launch " + stub},
  };
  Loop loop;
  AsyncRun async(loop.dispatch());
  for (const Row& row : rows) {
    RunResult r = lanciaSincrono(row.args, "input");
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.err);
    std::string error;
    bool called = false;
    EXPECT_FALSE(async.avviaAsincrono(row.args, "", [&](const ChildOutcome&) { called = true; }, error));
    EXPECT_EQ(error, row.err);
    EXPECT_FALSE(async.asincronoInCorso());
    loop.drain(50ms);
    EXPECT_FALSE(called);
  }
}

TEST_F(ChildTest, NoStreamFileOutlivesItsChild) {
  lanciaSincrono({stub, "copia", "10"}, "some input");
  lanciaSincrono({"/no/such/program"}, "x");
  const std::string folder = cartellaFlussi();
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{".vorn-scratch"});  // its mark alone

  // Even while a child runs, its files have no names any more.
  Loop loop;
  AsyncRun async(loop.dispatch());
  std::string error;
  ASSERT_TRUE(async.avviaAsincrono({stub, "attendi", marker("m"), "muori"}, "input", nullptr, error));
  ASSERT_TRUE(eventually([&] { return fs::exists(marker("m")); }));
  EXPECT_TRUE(streamEntries(folder).empty());
  async.chiudi(0ms);
  EXPECT_TRUE(streamEntries(folder).empty());
}

TEST_F(ChildTest, PrivateFolderGoesWithTheProcess) {
  for (int code : {0, 2}) {
    RunResult r = lanciaSincrono({stub, "editore", std::to_string(code)}, "");
    EXPECT_EQ(r.code, code);
    ASSERT_FALSE(r.out.empty());
    EXPECT_NE(r.out, cartellaFlussi());
    EXPECT_FALSE(fs::exists(r.out)) << r.out;
  }
}

// The stream files have no names where the file system allows it: what is planted under the
// next names changes nothing and is neither followed nor replaced. Where a file system needs
// names, a name already taken fails that file only, and a link there is not followed.
TEST_F(ChildTest, NameAlreadyTakenFailsThatStartOnly) {
  lanciaSincrono({stub, "copia", "0"}, "");
  const std::string folder = cartellaFlussi();
  const std::string next = folder + "/" + std::to_string(getpid()) + "-" + std::to_string(contatoreAvvii() + 1);
  const std::string target = marker("target");
  for (const char* ext : {".in", ".out", ".err"})
    ASSERT_EQ(symlink(target.c_str(), (next + ext).c_str()), 0);
  RunResult r = lanciaSincrono({stub, "copia", "3"}, "abc");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "abc");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(next + ".out"));

  std::string error;
  EXPECT_EQ(apriTemporaneo(next + ".out", "text", error), -1);
  EXPECT_EQ(error, "temporary file " + next + ".out (error 17)");
  EXPECT_FALSE(fs::exists(target));
  const int fd = apriTemporaneo(folder + "/free", "text", error);
  ASSERT_GE(fd, 3);
  EXPECT_FALSE(fs::exists(folder + "/free"));
  char got[8] = {};
  EXPECT_EQ(read(fd, got, sizeof got), 4);
  EXPECT_EQ(std::string(got), "text");
  close(fd);
  // A name that cannot be removed fails too: it would keep the content in the folder.
  const std::string kept = folder + "/kept";
  unlinkRefused = kept.c_str();
  EXPECT_EQ(apriTemporaneo(kept, "text", error), -1);
  unlinkRefused = nullptr;
  EXPECT_EQ(error, "temporary file " + kept + " (error " + std::to_string(EPERM) + ")");
  fs::remove(kept);
  for (const char* ext : {".in", ".out", ".err"}) fs::remove(next + ext);
}

// A process that ended and was reaped: its id names nobody now.
pid_t deadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// An editor (a stand-in that runs its child as the editor does) killed while its child ran,
// with its temporary folder at `tmp`: the stream folder it left, and its id, which names
// nobody afterwards.
std::pair<fs::path, pid_t> killedEditorsFolder(const fs::path& tmp, const std::string& ready) {
  const pid_t editor = fork();
  if (editor == 0) {
    setenv("TMPDIR", tmp.c_str(), 1);
    execl(stub.c_str(), stub.c_str(), "capo", ready.c_str(), nullptr);
    _exit(127);
  }
  eventually([&] { return fs::exists(ready); });
  fs::path left;
  const std::string prefix = "vorn-editor-" + std::to_string(editor) + "-";
  for (const auto& e : fs::directory_iterator(tmp))
    if (e.path().filename().string().starts_with(prefix)) left = e.path();
  kill(editor, SIGKILL);
  waitpid(editor, nullptr, 0);
  return {left, editor};
}

// What a killed editor left in the temporary folder is removed by the next one to start, and
// only that: its stream files by the names the editor gives them, then the folder when that
// empties it. A folder is an editor's only with the mark an editor writes into it once it
// holds it (or the draft of that mark, when the editor was killed before naming it): the
// folder of an editor that runs, one of another kind or of another user, a link, and every
// folder without the mark are the user's, whatever their name and mode. Whether an editor is
// dead is told by its hold on its folder: the id in the name may be another process's now.
TEST_F(ChildTest, TheNextEditorSweepsTheFoldersOfEditorsThatDied) {
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp / "elsewhere");
  std::ofstream(tmp / "elsewhere" / "kept") << "x";
  const std::string dead = std::to_string(deadPid()), own = std::to_string(getpid());
  enum class Kind { Killed, KilledWithUsersFile, KilledIdReused, KilledWhileMarking, Folder, Link };
  struct Row {
    std::string name;  // empty: the killed editor's own
    Kind kind;
    bool swept;
    fs::perms mode = fs::perms::owner_all;
  } rows[] = {
      {"", Kind::Killed, true},
      {"", Kind::KilledWithUsersFile, false},  // its own files go; the user's file stays
      {"vorn-editor-" + own + "-Re5sed", Kind::KilledIdReused, true},  // its id is ours now
      {"", Kind::KilledWhileMarking, true},  // its mark cut short, not yet named
      {"vorn-editor-" + own + "-a1B2c3", Kind::Folder, false},  // this one runs
      {"vorn-editor-q1W2e3", Kind::Folder, false},              // no process id to judge by
      {"vorn" + dead + "_0", Kind::Folder, false},              // the tool's, swept by the tool
      {"vorn-editor-" + dead + "-link", Kind::Link, false},
      // The user's: without the mark, whatever the name and mode.
      {"vorn-editor-" + dead + "-Ab12Cd", Kind::Folder, false},
      {"vorn-editor-" + dead + "-zzzzzz", Kind::Folder, false, fs::perms(0755)},
      {"vorn-editor-4242-photos", Kind::Folder, false},
      {"vorn-editor-31337-backup", Kind::Folder, false},
      {"vorn-editor-2024-old", Kind::Folder, false},
      {"vorn-editor-" + dead + "-photos", Kind::Folder, false, fs::perms(0755)},
      {"vorn-editor-" + dead + "-shared", Kind::Folder, false, fs::perms(0750)},
  };
  int killed = 0;
  for (Row& r : rows) {
    if (r.kind != Kind::Folder && r.kind != Kind::Link) {
      auto [left, editor] = killedEditorsFolder(tmp, marker(("ready" + std::to_string(++killed)).c_str()));
      ASSERT_FALSE(left.empty());
      if (r.kind == Kind::KilledIdReused) {
        fs::rename(left, tmp / r.name);
        left = tmp / r.name;
        editor = getpid();
      }
      r.name = left.filename();
      if (r.kind == Kind::KilledWhileMarking) {
        struct stat st;
        ASSERT_EQ(stat(left.c_str(), &st), 0);
        fs::remove(left / ".vorn-scratch");
        std::ofstream(left / (".vorn-scratch-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino)))
            << "vorn scratch fol";
        continue;
      }
      // A stream file with a name, as a crash leaves it where files cannot be made unnamed.
      std::ofstream(left / (std::to_string(editor) + "-7.out")) << "a killed run's output";
      if (r.kind == Kind::KilledWithUsersFile) std::ofstream(left / "notes.txt") << r.name;
      continue;
    }
    if (r.kind == Kind::Link) {
      fs::create_directory_symlink(tmp / "elsewhere", tmp / r.name);
      continue;
    }
    fs::create_directories(tmp / r.name / "2024");
    std::ofstream(tmp / r.name / (dead + "-1.in")) << "the text being saved";
    std::ofstream(tmp / r.name / "2024" / "beach.jpg") << r.name;
    fs::permissions(tmp / r.name, r.mode);
  }
  const bool root = geteuid() == 0;
  const auto [others, otherEditor] = killedEditorsFolder(tmp, marker("ready-other"));
  if (root) {
    ASSERT_EQ(chown(others.c_str(), 4242, 4242), 0);  // another user's (as root only)
  }

  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  RunResult r = lanciaSincrono({stub, "editore", "0"}, "");
  if (before) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_EQ(r.code, 0) << r.err;
  // The new editor's own folder carries its process id and is gone with it.
  EXPECT_TRUE(r.out.starts_with((tmp / "vorn-editor-").string())) << r.out;
  EXPECT_FALSE(fs::exists(r.out));
  for (const Row& row : rows) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(tmp / row.name)), row.swept) << row.name;
    if (row.kind == Kind::Folder) {
      EXPECT_EQ(edtest::readFile((tmp / row.name / "2024" / "beach.jpg").string()), row.name);
      EXPECT_EQ(edtest::readFile((tmp / row.name / (dead + "-1.in")).string()), "the text being saved");
    }
    if (row.kind == Kind::KilledWithUsersFile) {
      EXPECT_EQ(folderEntries((tmp / row.name).string()), std::vector<std::string>{"notes.txt"});
    }
  }
  EXPECT_EQ(fs::exists(others), root);
  EXPECT_TRUE(fs::exists(tmp / "elsewhere" / "kept"));
}

// Killing the editor (here a stand-in that runs its child as the editor does) with SIGKILL,
// which it cannot handle, still ends the child it had started.
TEST_F(ChildTest, AChildDiesWithItsEditor) {
  const std::string m = marker("m");
  const pid_t editor = fork();
  if (editor == 0) {
    execl(stub.c_str(), stub.c_str(), "capo", m.c_str(), nullptr);
    _exit(127);
  }
  ASSERT_GT(editor, 0);
  ASSERT_TRUE(eventually([&] { return fs::exists(m); }));
  const pid_t child = std::stoi(edtest::readFile(m).value_or("0"));
  ASSERT_GT(child, 0);
  kill(editor, SIGKILL);
  waitpid(editor, nullptr, 0);
  const bool gone = eventually([&] { return processGone(child); }, 5s);
  EXPECT_TRUE(gone);
  if (!gone) kill(child, SIGKILL);
}

TEST_F(ChildTest, OnlyTheThreeStreamsReachTheChild) {
  int loose = open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  RunResult r = lanciaSincrono({stub, "fd"}, "");
  EXPECT_EQ(r.out, "0,1,2");
  close(loose);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(ChildTest, EditorWithClosedStandardStreams) {
  int saved[3];
  for (int fd = 0; fd < 3; ++fd) saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  for (int fd = 0; fd < 3; ++fd) close(fd);
  RunResult r = lanciaSincrono({stub, "copia", "3"}, "abc");
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  EXPECT_EQ(r.out, "abc");
  EXPECT_EQ(r.err, "abc");
  EXPECT_EQ(r.code, 0);
}

TEST_F(ChildTest, ChildStartsCleanInTheEditorsFolderAndEnvironment) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  setenv("VORN_STUB", "valore", 1);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldPipe {}, oldInt {};
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigaction(SIGINT, &ignore, &oldInt);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &oldMask);

  RunResult r = lanciaSincrono({stub, "stato"}, "");

  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  unsetenv("VORN_STUB");
  fs::current_path(before);
  EXPECT_EQ(r.out, "capogruppo\nignorati:\nbloccati:\n" +
                       fs::canonical(dir).string() + "\nvalore\n");
}

TEST_F(ChildTest, OtherChildrenOfTheEditorAreLeftToTheirOwners) {
  pid_t sibling = fork();
  if (sibling == 0) _exit(7);
  ASSERT_GT(sibling, 0);
  ASSERT_TRUE(eventually([&] { return processGone(sibling); }));
  lanciaSincrono({stub, "esci", "0"}, "");
  int status = 0;
  ASSERT_EQ(waitpid(sibling, &status, 0), sibling);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(ChildTest, SynchronousRunPastItsLimitIsKilledWithItsGroup) {
  auto start = std::chrono::steady_clock::now();
  // Room for the stub to start its grandchild and print it on a loaded machine (3 s were
  // too few for one under the address sanitizer at a load of 40 on 8 cores).
  RunResult r = lanciaSincrono({stub, "nipote", marker("m")}, "", 8s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.err, stub + " (error 110)");
  ASSERT_FALSE(r.out.empty());
  const pid_t grandchild = std::stoi(r.out);
  EXPECT_TRUE(eventually([&] { return processGone(grandchild); }));
}

TEST_F(ChildTest, StopReachesTheChildAndItsGrandchildren) {
  struct Row {
    std::vector<std::string> args;
    int code;
    bool interrupted;
  };
  const std::string m = marker("m");
  const Row rows[] = {
      {.args = {stub, "attendi", m, "gestisci"}, .code = 130, .interrupted = false},
      {.args = {stub, "attendi", m, "muori"}, .code = 255, .interrupted = true},
      {.args = {stub, "nipote", m}, .code = 255, .interrupted = true},
  };
  Loop loop;
  AsyncRun async(loop.dispatch());
  async.fermaAsincrono();  // idle: nothing to stop
  for (const Row& row : rows) {
    fs::remove(m);
    std::optional<ChildOutcome> got;
    std::string error;
    ASSERT_TRUE(async.avviaAsincrono(row.args, "", [&](const ChildOutcome& o) { got = o; }, error));
    EXPECT_TRUE(async.asincronoInCorso());
    ASSERT_TRUE(eventually([&] { return fs::exists(m); })) << row.args[1];
    async.fermaAsincrono();
    ASSERT_TRUE(loop.runUntil([&] { return got.has_value(); })) << row.args[1];
    EXPECT_FALSE(async.asincronoInCorso());
    EXPECT_EQ(got->code, row.code) << row.args[1];
    EXPECT_EQ(got->interrupted, row.interrupted) << row.args[1];
    if (row.args[1] == "nipote") {
      const pid_t grandchild = std::stoi(got->out);
      EXPECT_TRUE(eventually([&] { return processGone(grandchild); }));
    }
  }
}

TEST_F(ChildTest, NewRunStartedFromInsideTheCompletion) {
  Loop loop;
  AsyncRun async(loop.dispatch());
  std::vector<int> codes;
  std::string error;
  auto second = [&](const ChildOutcome& o) { codes.push_back(o.code); };
  auto first = [&](const ChildOutcome& o) {
    codes.push_back(o.code);
    EXPECT_FALSE(async.asincronoInCorso());
    std::string e;
    EXPECT_TRUE(async.avviaAsincrono({stub, "esci", "4"}, "", second, e)) << e;
  };
  ASSERT_TRUE(async.avviaAsincrono({stub, "esci", "3"}, "", first, error));
  std::string refused;
  EXPECT_FALSE(async.avviaAsincrono({stub, "esci", "5"}, "", second, refused));
  ASSERT_TRUE(loop.runUntil([&] { return codes.size() == 2; }));
  EXPECT_EQ(codes, (std::vector<int>{3, 4}));
}

TEST_F(ChildTest, CloseWaitsBoundedAndDropsTheCompletion) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
  };
  const std::string m = marker("m");
  const Row rows[] = {
      {.what = "still running, deaf to SIGINT", .args = {stub, "attendi", m, "ignora"}},
      {.what = "ended, completion not yet run", .args = {stub, "esci", "0"}},
  };
  for (const Row& row : rows) {
    fs::remove(m);
    Loop loop;
    AsyncRun async(loop.dispatch());
    int calls = 0;
    std::string error;
    ASSERT_TRUE(async.avviaAsincrono(row.args, "", [&](const ChildOutcome&) { ++calls; }, error));
    if (row.args[1] == "attendi") {
      ASSERT_TRUE(eventually([&] { return fs::exists(m); }));
      async.fermaAsincrono();
    } else {
      std::this_thread::sleep_for(300ms);
    }
    auto start = std::chrono::steady_clock::now();
    async.chiudi(500ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << row.what;
    EXPECT_FALSE(async.asincronoInCorso()) << row.what;

    // A late completion of the closed run neither reaches its caller nor the next run.
    std::optional<ChildOutcome> next;
    ASSERT_TRUE(async.avviaAsincrono({stub, "esci", "9"}, "", [&](const ChildOutcome& o) { next = o; }, error));
    ASSERT_TRUE(loop.runUntil([&] { return next.has_value(); })) << row.what;
    loop.drain(200ms);
    EXPECT_EQ(calls, 0) << row.what;
    EXPECT_EQ(next->code, 9) << row.what;
  }
  EXPECT_TRUE(streamEntries(cartellaFlussi()).empty());
}

TEST_F(ChildTest, DroppingARunningRunKillsItsGroup) {
  const std::string m = marker("m");
  Loop loop;
  std::optional<AsyncRun> async(std::in_place, loop.dispatch());
  std::string error;
  ASSERT_TRUE(async->avviaAsincrono({stub, "nipote", m}, "", nullptr, error));
  ASSERT_TRUE(eventually([&] { return fs::exists(m); }));
  const pid_t grandchild = std::stoi(edtest::readFile(m).value_or("0"));
  async.reset();
  EXPECT_TRUE(eventually([&] { return processGone(grandchild); }));
}

}  // namespace

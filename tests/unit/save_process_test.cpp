// vorn save as the editor runs it: a child process per save, racing with another one or
// killed at any moment. The file and its undo file are always whole: old or new.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "prog.h"
#include "save/record.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using testutil::slurp;
using testutil::put;

unsigned modeOf(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// What standard input the child gets.
struct Input {
  enum Kind { Bytes, Folder, Closed } kind = Bytes;
  std::string path;  // Bytes: a file with the bytes; Folder: a folder
};

class SaveProcess : public ::testing::Test {
 protected:
  void SetUp() override { dir = scratch.path(); }

  Input bytes(const std::string& name, const std::string& content) const {
    put(dir / name, content);
    return {Input::Bytes, (dir / name).string()};
  }

  // Starts vorn with the arguments in the test's folder; stdout and stderr go to files.
  pid_t start(const std::vector<std::string>& args, const Input& in, const std::string& tag) const {
    const std::string out = (dir / (tag + ".out")).string(), err = (dir / (tag + ".err")).string();
    pid_t child = ::fork();
    if (child != 0) return child;
    if (::chdir(dir.c_str()) != 0) ::_exit(99);
    if (in.kind == Input::Closed) {
      ::close(0);
    } else {
      int fd = ::open(in.path.c_str(), O_RDONLY);
      if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(99);
    }
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(99);
    std::vector<char*> argv;
    std::string program = VORN_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(98);
  }

  static int finish(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int run(const std::vector<std::string>& args, const Input& in,
          const std::string& tag = "run") const {
    return finish(start(args, in, tag));
  }

  std::string output(const std::string& tag) const { return slurp(dir / tag); }

  testutil::ScratchDir scratch{"saveproc"};
  fs::path dir;
};

// The stress tests: many children each, raced or killed; they carry the ctest label "stress".
class SaveProcessStress : public SaveProcess {};

std::string text(int version, std::size_t size) {
  std::string s = "-- version " + std::to_string(version) + "\n";
  while (s.size() < size) s += "-- line of version " + std::to_string(version) + "\n";
  return s;
}

// Two saves from one fingerprint: one wins, the other is refused, and the file and its undo
// file hold exactly the winner's save.
TEST_F(SaveProcessStress, TwoSavesFromOneFingerprintNeverBothWin) {
  const fs::path doc = dir / "Doc.csc", undo = dir / "Doc.csc.prima";
  int bothPassedTheFingerprint = 0;
  for (int run = 0; run < 100; ++run) {
    const std::string base = text(run * 3, 20000);
    const std::string mine = text(run * 3 + 1, 60000), theirs = text(run * 3 + 2, 60000);
    put(doc, base);
    fs::remove(undo);
    const Input a = bytes("a.in", mine), b = bytes("b.in", theirs);
    const std::vector<std::string> args = {"save", "Doc.csc", "--expect", fingerprint(base)};
    pid_t pa = start(args, a, "a"), pb = start(args, b, "b");
    const int ca = finish(pa), cb = finish(pb);
    ASSERT_TRUE((ca == 0) != (cb == 0)) << "run " << run << ": exit codes " << ca << " and " << cb;
    const std::string& winner = ca == 0 ? mine : theirs;
    const int loserCode = ca == 0 ? cb : ca;
    const std::string loserErr = output(ca == 0 ? "b.err" : "a.err");
    EXPECT_EQ(loserCode, 1) << "run " << run << ": " << loserErr;
    if (loserErr.find("changed during the command") != std::string::npos)
      ++bothPassedTheFingerprint;
    ASSERT_EQ(slurp(doc), winner) << "run " << run;
    ASSERT_EQ(slurp(undo), fingerprint(winner) + "\n" + base) << "run " << run;
  }
  RecordProperty("bothPassedTheFingerprint", bothPassedTheFingerprint);
  // The race was run, not only the two saves one after the other.
  EXPECT_GT(bothPassedTheFingerprint, 0);
}

// Killed at any moment, a save leaves the file with the text before or after it, and an undo
// file whose record in force undoes the last save that completed: the file never runs ahead of
// its undo file, which is written first, and a save that did not complete leaves the undo of
// the one before. A save that completed leaves the record in its plain form.
TEST_F(SaveProcessStress, KilledAtRandomMomentsLeavesOldOrNew) {
  const fs::path doc = dir / "Doc.csc", undo = dir / "Doc.csc.prima";
  std::string before = text(0, 300000);
  put(doc, before);
  std::string current = text(1, 300000);
  // Spread the kills over the time one save takes.
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run({"save", "Doc.csc", "--expect", fingerprint(before)}, bytes("n.in", current)), 0);
  const auto span =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  const long spanUs = std::max<long>(500, static_cast<long>(span.count()) * 3 / 2);

  std::mt19937 rng(20240612);
  int finished = 0, pending = 0;
  for (int run = 2; run < 102; ++run) {
    const std::string next = text(run, 300000 + static_cast<std::size_t>(run % 5) * 1000);
    pid_t child =
        start({"save", "Doc.csc", "--expect", fingerprint(current)}, bytes("n.in", next), "k");
    std::this_thread::sleep_for(
        std::chrono::microseconds(rng() % static_cast<unsigned long>(spanUs)));
    ::kill(child, SIGKILL);
    const bool completed = finish(child) == 0;
    finished += completed;
    const std::string now = slurp(doc), undoNow = slurp(undo);
    ASSERT_TRUE(now == current || now == next)
        << "run " << run << ": mixed file of " << now.size() << " bytes";
    if (now == next) {
      before = current;
      current = next;
    }
    const auto kept = parseUndoFile(undoNow);
    ASSERT_TRUE(kept.has_value()) << "run " << run << ": undo file of " << undoNow.size() << " bytes";
    pending += kept->pending;
    const auto inForce = standing(*kept, &now).entry;
    ASSERT_TRUE(inForce && inForce->first == fingerprint(current) && inForce->previous == before)
        << "run " << run << ": the undo file does not undo the last save that completed";
    if (completed) { ASSERT_EQ(undoNow, fingerprint(current) + "\n" + before) << "run " << run; }
  }
  // Whatever a killed run left behind, the next save goes through.
  ASSERT_EQ(run({"save", "Doc.csc", "--expect", fingerprint(current)}, bytes("n.in", "final\n")), 0)
      << output("run.err");
  EXPECT_EQ(slurp(doc), "final\n");
  EXPECT_EQ(slurp(undo), fingerprint("final\n") + "\n" + current);
  RecordProperty("finished", finished);
  RecordProperty("pending", pending);
}

TEST_F(SaveProcess, UnreadableInputChangesNothing) {
  const fs::path doc = dir / "Doc.csc";
  put(doc, "-- old\n");
  fs::create_directory(dir / "folder");
  const Input inputs[] = {{Input::Folder, (dir / "folder").string()}, {Input::Closed, ""}};
  for (const Input& in : inputs) {
    for (const std::string& expect : {fingerprint("-- old\n"), std::string("nuovo")}) {
      const std::string file = expect == "nuovo" ? "New.csc" : "Doc.csc";
      EXPECT_EQ(run({"save", file, "--expect", expect}, in), 2);
      EXPECT_EQ(output("run.err"), "vorn save: I cannot read standard input\n");
      EXPECT_EQ(output("run.out"), "");
    }
  }
  EXPECT_EQ(slurp(doc), "-- old\n");
  EXPECT_FALSE(fs::exists(dir / "Doc.csc.prima"));
  EXPECT_FALSE(fs::exists(dir / "New.csc"));
}

// A private document stays private in its undo file, and comes back private after a removal.
TEST_F(SaveProcess, UndoFileKeepsTheDocumentsPrivacy) {
  const mode_t oldMask = ::umask(022);
  const fs::path doc = dir / "Doc.csc", undo = dir / "Doc.csc.prima";
  put(doc, "-- one\n");
  ASSERT_EQ(::chmod(doc.c_str(), 0600), 0);
  ASSERT_EQ(run({"save", "Doc.csc", "--expect", fingerprint("-- one\n")}, bytes("i", "-- two\n")),
            0);
  EXPECT_EQ(modeOf(doc), 0600u);
  EXPECT_EQ(modeOf(undo), 0600u);
  // An undo file left readable by an earlier state follows the document's mode now.
  ASSERT_EQ(::chmod(undo.c_str(), 0644), 0);
  ASSERT_EQ(run({"save", "Doc.csc", "--expect", fingerprint("-- two\n")}, bytes("i", "-- three\n")),
            0);
  EXPECT_EQ(modeOf(undo), 0600u);
  ASSERT_EQ(
      run({"save", "Doc.csc", "--remove", "--expect", fingerprint("-- three\n")}, bytes("i", "")),
      0)
      << output("run.err");
  EXPECT_FALSE(fs::exists(doc));
  EXPECT_EQ(modeOf(undo), 0600u);
  ASSERT_EQ(run({"save", "Doc.csc", "--undo", "--expect", "nuovo"}, bytes("i", "")), 0)
      << output("run.err");
  EXPECT_EQ(slurp(doc), "-- three\n");
  EXPECT_EQ(modeOf(doc), 0600u);
  EXPECT_FALSE(fs::exists(undo));
  ::umask(oldMask);
}

// The undo of a removal gives the document back with the mode it had when it went, never the
// mode its undo file came to have: one made read-only to all, or one the owner's widening of
// the document left behind.
TEST_F(SaveProcess, RemovalUndoneWithTheDocumentsMode) {
  const mode_t oldMask = ::umask(022);
  const fs::path doc = dir / "Doc.csc", undo = dir / "Doc.csc.prima";
  struct Row {
    mode_t saved, record, widened;
  };
  for (const Row& row : {Row{0664, 0444, 0664}, Row{0660, 0660, 0664}, Row{0600, 0600, 0640}}) {
    SCOPED_TRACE(row.widened);
    fs::remove(undo);
    put(doc, "-- one\n");
    ASSERT_EQ(::chmod(doc.c_str(), row.saved), 0);
    ASSERT_EQ(run({"save", "Doc.csc", "--expect", fingerprint("-- one\n")}, bytes("i", "-- two\n")), 0)
        << output("run.err");
    ASSERT_EQ(::chmod(undo.c_str(), row.record), 0);
    ASSERT_EQ(::chmod(doc.c_str(), row.widened), 0);
    ASSERT_EQ(run({"save", "Doc.csc", "--remove", "--expect", fingerprint("-- two\n")}, bytes("i", "")), 0)
        << output("run.err");
    ASSERT_EQ(run({"save", "Doc.csc", "--undo", "--expect", "nuovo"}, bytes("i", "")), 0)
        << output("run.err");
    EXPECT_EQ(slurp(doc), "-- two\n");
    EXPECT_EQ(modeOf(doc), row.widened);
    EXPECT_EQ(output("run.err"), "");
  }
  ::umask(oldMask);
}

// Neither undo nor remove reads standard input: an unreadable one does not matter.
TEST_F(SaveProcess, UndoAndRemoveReadNoInput) {
  const fs::path doc = dir / "Doc.csc";
  put(doc, "-- one\n");
  put(dir / "Doc.csc.prima", fingerprint("-- one\n") + "\n-- zero\n");
  const Input closed{Input::Closed, ""};
  ASSERT_EQ(run({"save", "Doc.csc", "--undo", "--expect", fingerprint("-- one\n")}, closed), 0)
      << output("run.err");
  EXPECT_EQ(slurp(doc), "-- zero\n");
  ASSERT_EQ(run({"save", "Doc.csc", "--remove", "--expect", fingerprint("-- zero\n")}, closed), 0)
      << output("run.err");
  EXPECT_FALSE(fs::exists(doc));
}

}  // namespace

// The model program runner on real child processes: the stand-in `claude` plays every kind of
// program, from a good one to one that never reads, never ends or starts others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "llm/run.h"
#include "standin.h"

namespace fs = std::filesystem;

namespace {

using testutil::processRuns;
using testutil::StandIn;

std::string nulJoined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += a + '\0';
  return out;
}

// Runs one call in a fresh work folder of the stand-in's scratch folder.
ProviderResult run(const StandIn& s, std::string_view request, std::int64_t seconds = 30,
                   ModelChoice model = ModelChoice::Fast) {
  FolderHold held;
  std::string work = makeWorkDir(held);
  EXPECT_NE(work, "");
  ProviderResult r = callProvider(providerVector(model), request, seconds, work);
  removeWorkDir(held);
  return r;
}

TEST(ProviderArgs, ModelChoicesGiveTheArgumentList) {
  EXPECT_EQ(nulJoined(providerVector(ModelChoice::Accurate)),
            nulJoined({"claude", "-p", "--tools", "", "--output-format", "text",
                       "--no-session-persistence", "--model", "opus"}));
  EXPECT_EQ(providerVector(ModelChoice::Fast).back(), "sonnet");
  EXPECT_EQ(providerName(providerVector(ModelChoice::Fast)), "claude");
}

TEST(ProviderArgs, ModelWordsReadBothWays) {
  EXPECT_EQ(modelWord(ModelChoice::Fast), "veloce");
  EXPECT_EQ(modelWord(ModelChoice::Accurate), "accurato");
  for (ModelChoice model : {ModelChoice::Fast, ModelChoice::Accurate})
    EXPECT_EQ(modelOfWord(modelWord(model)), model);
  for (const char* word : {"Accurato", "", "opus", "sonnet"})
    EXPECT_EQ(modelOfWord(word), std::nullopt) << word;
}

TEST(ProviderRun, ArgumentsFolderAndRequestReachTheProgram) {
  StandIn s;
  s.set("answer", "{\"ok\": 1}\n");
  // A descriptor of ours that is not close-on-exec must still not reach the program.
  int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 3);
  FolderHold held;
  std::string work = makeWorkDir(held);
  ProviderResult r = callProvider(providerVector(ModelChoice::Accurate), "the request\n", 30, work);
  ::close(stray);
  EXPECT_EQ(r.outcome, ProviderOutcome::Ok);
  EXPECT_EQ(r.out, "{\"ok\": 1}\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_GT(r.elapsedMs, 0);
  EXPECT_EQ(s.recorded(1, "argv"), nulJoined({"-p", "--tools", "", "--output-format", "text",
                                              "--no-session-persistence", "--model", "opus"}));
  EXPECT_EQ(s.recorded(1, "program"), StandIn::program());
  EXPECT_EQ(s.recorded(1, "cwd"), work);
  EXPECT_EQ(s.recorded(1, "stdin"), "the request\n");
  EXPECT_EQ(s.recorded(1, "pgid"), s.recorded(1, "pid")) << "the program leads its own group";
  EXPECT_EQ(s.recorded(1, "fds"), "0 1 2");
  struct stat st;
  ASSERT_EQ(::stat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  removeWorkDir(held);
  EXPECT_FALSE(fs::exists(work));
}

TEST(ProviderRun, EveryWayTheProgramCanEnd) {
  const std::string big(3 << 20, 'r');
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> controls;
    std::string request = "req";
    ProviderOutcome outcome;
    std::int64_t exitCode = 0;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
  } cases[] = {
      {.name = "answer, then exit 1",
       .controls = {{"answer", "{}"}, {"stderr", "bad\nworse\n"}, {"exit", "1"}},
       .outcome = ProviderOutcome::Failed,
       .exitCode = 1,
       .outSize = 2,
       .errSize = 10},
      {.name = "death by signal",
       .controls = {{"signal", "15"}},
       .outcome = ProviderOutcome::Failed,
       .exitCode = 128 + 15},
      {.name = "2 MiB of output",
       .controls = {{"bigout", "2097152"}, {"sleep", "0"}},
       .outcome = ProviderOutcome::TooLong,
       .outSize = kProviderOutCap},
      {.name = "exactly 1 MiB",
       .controls = {{"bigout", "1048576"}},
       .outcome = ProviderOutcome::Ok,
       .outSize = kProviderOutMax},
      {.name = "100 KiB on stderr",
       .controls = {{"stderr", std::string(100 << 10, 'e')}},
       .outcome = ProviderOutcome::Ok,
       .errSize = kProviderErrCap},
      {.name = "empty request",
       .controls = {{"answer", "ok"}},
       .request = "",
       .outcome = ProviderOutcome::Ok,
       .outSize = 2},
      {.name = "large request, read whole",
       .controls = {{"answer", "ok"}},
       .request = big,
       .outcome = ProviderOutcome::Ok,
       .outSize = 2},
  };
  for (const Case& c : cases) {
    StandIn s;
    for (const auto& [name, content] : c.controls) s.set(name, content);
    ProviderResult r = run(s, c.request);
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    if (c.outcome != ProviderOutcome::TooLong) {
      EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
    }
    EXPECT_EQ(r.out.size(), c.outSize) << c.name;
    EXPECT_EQ(r.err.size(), c.errSize) << c.name;
    EXPECT_EQ(s.recorded(1, "stdin"), c.request) << c.name;
  }
}

TEST(ProviderRun, TimeLimitStopsTheProgramAndWhatItStarted) {
  StandIn s;
  s.set("sleep", "60");
  s.set("grandchild", "");
  s.set("stderr", "never written");
  // Long enough for the program to start its grandchild on a busy machine.
  ProviderResult r = run(s, "req", 3);
  EXPECT_EQ(r.outcome, ProviderOutcome::TimedOut);
  EXPECT_GE(r.elapsedMs, 3000);
  EXPECT_LT(r.elapsedMs, 15000);
  auto pid = s.recorded(1, "pid");
  auto grandchild = s.recorded(1, "grandchild.pid");
  ASSERT_TRUE(pid && grandchild);
  EXPECT_FALSE(processRuns(std::stol(*pid)));
  // The group kill reaches the grandchild at once; allow its parent's reaper a moment.
  for (int i = 0; i < 100 && processRuns(std::stol(*grandchild)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(processRuns(std::stol(*grandchild)));
}

TEST(ProviderRun, AProgramThatNeverReadsEndsAtTheLimit) {
  StandIn s;
  s.set("noread", "");
  s.set("sleep", "60");
  auto begin = std::chrono::steady_clock::now();
  ProviderResult r = run(s, std::string(4 << 20, 'r'), 1);
  auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_EQ(r.outcome, ProviderOutcome::TimedOut);
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(s.recorded(1, "stdin"), std::nullopt);
}

// The program ends at once with its answer, but a process that left its group still holds
// standard input unread: the call must not wait for it.
TEST(ProviderRun, AnEscapedHolderOfTheInputDoesNotHoldTheCall) {
  StandIn s;
  s.set("noread", "");
  s.set("grandchild", "escape");
  s.set("answer", "done");
  auto begin = std::chrono::steady_clock::now();
  ProviderResult r = run(s, std::string(4 << 20, 'r'), 30);
  auto took = std::chrono::steady_clock::now() - begin;
  auto grandchild = s.recorded(1, "grandchild.pid");
  ASSERT_TRUE(grandchild);
  ::kill(static_cast<pid_t>(std::stol(*grandchild)), SIGKILL);
  EXPECT_EQ(r.outcome, ProviderOutcome::Ok);
  EXPECT_EQ(r.out, "done");
  EXPECT_LT(took, std::chrono::seconds(15));
}

// A process that left the program's group comes back to the call and is killed and reaped
// before the call returns: at a stop, and when the program ended by itself.
TEST(ProviderRun, AnEscapedDescendantEndsWithTheCall) {
  for (bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "ended");
    StandIn s;
    s.set("grandchild", "escape");
    s.set(stopped ? "sleep" : "answer", stopped ? "60" : "done");
    ProviderResult r = run(s, "req", stopped ? 3 : 30);
    EXPECT_EQ(r.outcome, stopped ? ProviderOutcome::TimedOut : ProviderOutcome::Ok);
    auto grandchild = s.recorded(1, "grandchild.pid");
    ASSERT_TRUE(grandchild);
    EXPECT_FALSE(processRuns(std::stol(*grandchild)));
    ::kill(static_cast<pid_t>(std::stol(*grandchild)), SIGKILL);  // should the test fail
  }
}

// When vorn itself is killed, the call goes with it: the program, what it started in its
// group, what left the group, and the guardian between the program and us.
TEST(ProviderRun, TheCallDiesWithItsCaller) {
  StandIn s;
  s.set("sleep", "60");
  s.set("grandchild", "both");
  pid_t caller = ::fork();
  if (caller == 0) {
    run(s, "req", 60);
    ::_exit(0);
  }
  ASSERT_TRUE(s.awaitRecord(1, "escaped.pid"));
  ::kill(caller, SIGKILL);
  ::waitpid(caller, nullptr, 0);
  for (const char* record : {"pid", "ppid", "grandchild.pid", "escaped.pid"}) {
    auto pid = s.recorded(1, record);
    ASSERT_TRUE(pid) << record;
    EXPECT_TRUE(testutil::endsSoon(std::stol(*pid))) << record;
  }
}

// Ctrl+C raises a flag for the rest of the process, so each case runs in a process of its own.
TEST(ProviderRun, CtrlCStopsTheProgram) {
  StandIn s;
  s.set("sleep", "60");
  // Pressed before the call: the program is started and stopped at once.
  auto before = testutil::endingOf([&] {
    installSigint();
    ::raise(SIGINT);
    ProviderResult r = run(s, "req");
    ::_exit(static_cast<int>(r.outcome) * 10 + (r.elapsedMs < 5000));
  });
  EXPECT_EQ(before.code, 41);
  auto during = testutil::endingOf([&] {
    installSigint();
    const int n = s.calls() + 1;  // the first case's program may have been stopped uncounted
    std::thread([&s, n] {
      s.awaitRecord(n, "pid");
      ::kill(::getpid(), SIGINT);
    }).detach();
    ProviderResult r = run(s, "req");
    ::_exit(static_cast<int>(r.outcome) * 10 + (r.elapsedMs < 30000));
  });
  EXPECT_EQ(during.code, 41);
}

TEST(ProviderFind, OnlyAbsolutePathEntriesAndTheStandardPlace) {
  StandIn s;
  const fs::path r = s.root;
  for (const char* d : {"a", "b", "dir/claude", "plain", "rel", "home/.local/bin"})
    fs::create_directories(r / d);
  fs::create_symlink(StandIn::program(), r / "a/claude");
  fs::create_symlink(StandIn::program(), r / "b/claude");
  fs::copy_file(StandIn::program(), r / "plain/claude");
  fs::permissions(r / "plain/claude",
                  fs::perms::owner_read | fs::perms::owner_write);  // not executable
  fs::create_symlink(StandIn::program(), r / "rel/claude");
  fs::create_symlink(StandIn::program(), r / "home/.local/bin/claude");
  const std::string a = (r / "a").string(), b = (r / "b").string(), home = (r / "home").string();
  const fs::path before = fs::current_path();
  fs::current_path(r);
  struct Case {
    std::string path;
    std::string home;
    std::string found;
  } cases[] = {
      {.path = a + ":" + b, .home = (r / "nobody").string(), .found = a + "/claude"},
      {.path = b + "/:" + a, .home = (r / "nobody").string(), .found = b + "/claude"},
      {.path = "::  \"" + a + "\" :", .home = (r / "nobody").string(), .found = a + "/claude"},
      {.path = (r / "dir").string() + ":" + (r / "plain").string() + ":" + b,
       .home = (r / "nobody").string(),
       .found = b + "/claude"},
      {.path = "rel:./rel:", .home = (r / "nobody").string(), .found = ""},
      {.path = "rel", .home = home, .found = home + "/.local/bin/claude"},
      {.path = "", .home = (r / "nobody").string(), .found = ""},
  };
  for (const Case& c : cases) {
    s.env.set("PATH", c.path);
    s.env.set("HOME", c.home);
    EXPECT_EQ(findClaude(), c.found) << c.path;
  }
  fs::current_path(before);
  s.env.set("HOME", home);
  EXPECT_EQ(claudeSearched(), "PATH, " + home + "/.local/bin/claude");
}

TEST(ProviderFind, NotFoundStartsNothing) {
  StandIn s;
  s.env.set("PATH", "/usr/bin:/bin");
  s.set("answer", "x");
  ProviderResult r = run(s, "req");
  EXPECT_EQ(r.outcome, ProviderOutcome::NotFound);
  EXPECT_EQ(r.searched, "PATH, " + s.root.string() + "/.local/bin/claude");
  EXPECT_EQ(r.elapsedMs, 0);
  EXPECT_EQ(s.calls(), 0);
}

}  // namespace

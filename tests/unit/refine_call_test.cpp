// A model call end to end on the stand-in: message, exit code and call-log row per outcome.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "refine/call.h"
#include "refine/settings.h"
#include "standin.h"

namespace fs = std::filesystem;

namespace {

using testutil::endingOf;
using testutil::StandIn;

constexpr const char* kNow = "2026-03-07T09:05:00+01:00";
// A well-formed answer with its lists empty: alone it is accepted, behind a line of prose it is
// not.
const std::string kValid =
    R"({"formato": "vorn-refine-5", "domande": [], "proposte": [], "nuove_csc": [], "sostituzioni": [], "interfaccia": []})";
// Ending shared by failed first calls. A failed second call ends differently, saying that there
// are no proposals and the document does not change.
const std::string kFirst = ": nothing written, the file is unchanged";

// The request is 11 bytes long, which is the 11 in the expected rows. The two names differ on
// purpose: shownName fills the last log column, while fileName appears in the second call's
// message.
ModelCall call(std::int64_t seconds = 30) {
  return {.request = "the request",
          .argv = providerVector(ModelChoice::Fast),
          .seconds = seconds,
          .shownName = "Pump.csc",
          .fileName = "dir/Pump.csc"};
}

// The last row of the call log without its duration, which no test can know.
std::string lastRow(const StandIn& s) {
  // Needs a log with at least one row, since pop_back on an empty string is undefined. Dropping
  // the final newline lets rfind stop at the end of the previous row; with a single row it returns
  // npos, and npos + 1 wraps to 0, the start of the log.
  std::string log = s.log();
  log.pop_back();
  std::string row = log.substr(log.rfind('\n') + 1);
  // a is the third tab and b the fourth, so the text between them is the fourth column, the
  // duration.
  auto a = row.find('\t', row.find('\t', row.find('\t') + 1) + 1), b = row.find('\t', a + 1);
  return row.replace(a + 1, b - a - 1, "ms");
}

// The last number in a row counts the raw answer bytes: the newlines around kValid add 2, and
// "Sure! " adds 6. Signal 9 is reported as 128 + 9 = 137. A bad exit code wins over a good answer.
// Of the error output only the first line is quoted, without its carriage returns and cut to 200
// characters, so an empty first line quotes nothing. Of 3000000 bytes of output, 1048576 are
// counted.
TEST(RefineCall, EveryOutcomeHasItsMessageCodeAndLogRow) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> controls;
    std::int64_t seconds = 30;
    bool second = false;
    std::string message;
    std::string row;  // esito, byte_richiesta, byte_risposta
  } cases[] = {
      {.name = "valid",
       .controls = {{"answer", "\n" + kValid + "\n"}},
       .message = "",
       .row = "risposta\t11\t" + std::to_string(kValid.size() + 2)},
      {.name = "blank",
       .controls = {{"answer", " \r\n\t\n"}},
       .message = "vorn refine: the language model gave no answer" + kFirst,
       .row = "vuota\t11\t5"},
      {.name = "prose",
       .controls = {{"answer", "Sure! " + kValid}},
       .message =
           "vorn refine: the answer from the language model is unreadable (is not a JSON object)" +
           kFirst,
       .row = "malformata\t11\t" + std::to_string(kValid.size() + 6)},
      {.name = "exit 1 after a good answer",
       .controls = {{"answer", kValid},
                    {"exit", "1"},
                    {"stderr", "\r\rNot signed in\r\r\nrun claude login\n"}},
       .message = "vorn refine: the language model ended unsuccessfully (exit code 1)" + kFirst +
                  "\n  message from the language model: Not signed in",
       .row = "codice_1\t11\t" + std::to_string(kValid.size())},
      {.name = "killed",
       .controls = {{"signal", "9"}, {"stderr", "\nlater line"}},
       .message = "vorn refine: the language model ended unsuccessfully (exit code 137)" + kFirst,
       .row = "codice_137\t11\t0"},
      {.name = "long error line",
       .controls = {{"exit", "2"}, {"stderr", std::string(500, 'e') + "\x1b"}},
       .message = "vorn refine: the language model ended unsuccessfully (exit code 2)" + kFirst +
                  "\n  message from the language model: " + std::string(200, 'e') + "\xE2\x80\xA6",
       .row = "codice_2\t11\t0"},
      {.name = "time limit",
       .controls = {{"sleep", "60"}, {"stderr", "thinking"}},
       .seconds = 3,
       .message = "vorn refine: the language model did not answer within 3 s" + kFirst,
       .row = "tempo_scaduto\t11\t0"},
      {.name = "over 1 MiB",
       .controls = {{"bigout", "3000000"}},
       .message =
           "vorn refine: the answer from the language model is unreadable (answer over 1 MiB)" +
           kFirst,
       .row = "malformata\t11\t1048576"},
      {.name = "second call",
       .controls = {{"answer", "{}"}},
       .second = true,
       .message = "vorn refine: second call: the answer from the language model is unreadable "
                  "(missing key: formato)"
                  ": no proposals, dir/Pump.csc does not change",
       .row = "malformata\t11\t2"},
  };
  // A fresh StandIn per case keeps the log and the recorded call number 1 apart from the other
  // cases.
  for (const Case& c : cases) {
    StandIn s;
    s.env.set("VORN_ORA", kNow);
    for (const auto& [name, content] : c.controls) s.set(name, content);
    ModelCall mc = call(c.seconds);
    mc.second = c.second;
    RefineAnswer answer;
    CallResult r = callAndRead(mc, answer);
    EXPECT_EQ(r.message, c.message) << c.name;
    // A valid answer leaves the message empty, and its code is not checked.
    if (!c.message.empty()) {
      EXPECT_EQ(r.code, 4) << c.name;
    }
    EXPECT_EQ(lastRow(s), std::string(kNow) + "\tclaude:sonnet\t" + std::to_string(c.seconds) +
                              "\tms\t" + c.row + "\tPump.csc")
        << c.name;
    // The work folder was private to the call and is gone.
    auto cwd = s.recorded(1, "cwd");
    // Must stop the test here, because the next lines dereference cwd.
    ASSERT_TRUE(cwd) << c.name;
    EXPECT_EQ(fs::path(*cwd).parent_path(), s.root / "tmp") << c.name;
    EXPECT_FALSE(fs::exists(*cwd)) << c.name;
  }
}

// Three reasons for which the model never starts, tried in turn on one StandIn. Each adds a row of
// its own to the same log, with avvio_fallito and 0 answer bytes.
TEST(RefineCall, NothingToRun) {
  StandIn s;
  s.env.set("VORN_ORA", kNow);
  RefineAnswer answer;
  // No claude anywhere.
  s.env.set("PATH", "/usr/bin:/bin");
  CallResult r = callAndRead(call(), answer);
  EXPECT_EQ(
      r.message,
      "vorn refine: I cannot find Claude Code (the `claude` program), which vorn uses to complete "
      "files: install it, sign in with your account and try again. Searched in: PATH, " +
          s.root.string() + "/.local/bin/claude");
  EXPECT_EQ(r.code, 4);
  // The duration is masked here; the two failures below require exactly 0 and so compare the
  // unmasked log.
  EXPECT_EQ(lastRow(s),
            std::string(kNow) + "\tclaude:sonnet\t30\tms\tavvio_fallito\t11\t0\tPump.csc");
  // A `claude` the system cannot run: its reason, and the duration is 0.
  const fs::path broken = s.root / "broken" / "claude";
  fs::create_directories(broken.parent_path());
  testutil::put(broken, "neither a program nor a script\n");
  // The execute permission matters: the file has to be found as a program and fail only when the
  // system tries to run it.
  fs::permissions(broken, fs::perms::owner_all);
  s.env.set("PATH", broken.parent_path().string());
  r = callAndRead(call(), answer);
  EXPECT_EQ(r.message,
            "vorn refine: I cannot start the language model (claude): Exec format error");
  EXPECT_EQ(r.code, 4);
  EXPECT_TRUE(s.log().ends_with(std::string(kNow) +
                                "\tclaude:sonnet\t30\t0\tavvio_fallito\t11\t0\tPump.csc\n"))
      << s.log();
  // No work folder can be made (/proc refuses new folders even to root): nothing starts, and
  // the duration is 0.
  s.env.set("PATH", StandIn::standInFolder());
  s.env.set("TMPDIR", "/proc");
  r = callAndRead(call(), answer);
  EXPECT_EQ(r.message,
            "vorn refine: I cannot start the language model (claude): I cannot create the "
            "temporary folder");
  EXPECT_TRUE(s.log().ends_with(std::string(kNow) +
                                "\tclaude:sonnet\t30\t0\tavvio_fallito\t11\t0\tPump.csc\n"))
      << s.log();
  // Covers all three attempts, as the count belongs to the one StandIn.
  EXPECT_EQ(s.calls(), 0);
}

TEST(RefineCall, CtrlCIsLoggedAndEndsWith130) {
  StandIn s;
  s.env.set("VORN_ORA", kNow);
  s.set("sleep", "60");
  auto end = endingOf([&] {
    // Has to come before the thread starts: without a handler, SIGINT would end the process with
    // no message and no log row.
    installSigint();
    std::thread([&] {
      // Waiting for the recorded pid makes the signal arrive while the model is running, not
      // before the call.
      s.awaitRecord(1, "pid");
      ::kill(::getpid(), SIGINT);
    }).detach();
    RefineAnswer answer;
    CallResult r = callAndRead(call(), answer);
    std::fputs(r.message.c_str(), stderr);
    // _exit does not flush the stdio buffers.
    std::fflush(stderr);
    ::_exit(r.code);
  });
  EXPECT_EQ(end.code, 130);
  EXPECT_EQ(end.err, "vorn refine: interrupted: nothing written, the file is unchanged");
  EXPECT_EQ(lastRow(s), std::string(kNow) + "\tclaude:sonnet\t30\tms\tinterrotta\t11\t0\tPump.csc");
  auto pid = s.recorded(1, "pid");
  ASSERT_TRUE(pid);
  // The interrupted call must also have ended the program it started.
  EXPECT_FALSE(testutil::processRuns(std::stol(*pid)));
}

TEST(RefineCall, AnUnwritableLogChangesNothingButAWarning) {
  StandIn s;
  s.set("answer", kValid);
  // The log path is a folder, so opening it for writing fails.
  s.env.set("VORN_REGISTRO", s.root.string());
  RefineAnswer answer;
  // The warning goes to standard error and not into r.message, which stays empty as for a success.
  testing::internal::CaptureStderr();
  CallResult r = callAndRead(call(), answer);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vorn refine: call log not written: Is a directory\n");
  EXPECT_EQ(r.message, "");
}

}  // namespace

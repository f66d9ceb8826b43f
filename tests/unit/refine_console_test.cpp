// The console round as a person meets it: Ctrl+C at any moment leaves no process of the call,
// no temporary file and the document as it was; a write refused for the file's hard links still
// lists what the person accepted and answered. Also the answer line's counts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "refine/console_io.h"
#include "standin.h"
#include "testi.h"

namespace fs = std::filesystem;

namespace {

using testutil::put;
using testutil::slurp;
using testutil::StandIn;

const std::string kConsoleDoc =
    "CSC Pump VERSION 1\n"
    "  PURPOSE \"Moves water\"\n"
    "  GUARANTEE g1: VERBAL \"it starts when asked\"\n"
    "    VERIFY BY JUDGEMENT \"the operator watches\"\n"
    "END\n";
const std::string kQuestion =
    R"({"formato": "vorn-refine-5", "domande": [{"testo": "Who asks?", "scelte": ["me", "you"]}], )"
    R"("proposte": [], "nuove_csc": [], "sostituzioni": [], "interfaccia": []})";
const std::string kProposal =
    R"({"formato": "vorn-refine-5", "domande": [], "proposte": [{"tipo": "GUARANTEE", "id": "g2", )"
    R"("dettaglia": "", "testo": "it stops", "verifica": "JUDGEMENT", "verifica_testo": "look"}], )"
    R"("nuove_csc": [], "sostituzioni": [], "interfaccia": []})";

// One vorn refine run in a folder of its own, its standard input a pipe the test writes to.
class RefineRun {
 public:
  RefineRun(const StandIn& s, const std::string& lang) : folder(s.root / "doc") {
    fs::create_directory(folder);
    put(folder / "pump.csc", kConsoleDoc);
    int in[2];
    EXPECT_EQ(::pipe(in), 0);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::close(in[0]);
      ::close(in[1]);
      int outFd = ::open((s.root / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int errFd = ::open((s.root / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (outFd < 0 || errFd < 0 || ::chdir(folder.c_str()) != 0) ::_exit(99);
      ::dup2(outFd, 1);
      ::dup2(errFd, 2);
      ::execl(VORN_BINARY, "vorn", "--lang", lang.c_str(), "refine", "pump.csc", nullptr);
      ::_exit(98);
    }
    ::close(in[0]);
    input = in[1];
    out = s.root / "out";
    err = s.root / "err";
  }
  ~RefineRun() {
    if (input >= 0) ::close(input);
    if (pid > 0 && code == -1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  void type(const std::string& text) const {
    ASSERT_EQ(::write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Waits (at most 30 s) until standard output holds `text`.
  bool awaitOut(const std::string& text) const {
    for (int i = 0; i < 3000; ++i) {
      if (fs::exists(out) && slurp(out).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Waits (at most 30 s) for the end of the run; its exit code, -1 when it did not end.
  int finish() {
    for (int i = 0; i < 3000 && code == -1; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return code;
  }

  fs::path folder, out, err;
  pid_t pid = -1;
  int input = -1;
  int code = -1;
};

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RefineConsole, CtrlCLeavesNoProcessNoTemporaryFileAndTheDocumentAsItWas) {
  struct Case {
    const char* name;
    const char* lang;
    bool duringCall;       // else while a question waits for its answer
    std::string interrupt;  // stderr
    std::string outEnd;     // how standard output ends
  } cases[] = {
      {.name = "call",
       .lang = "en",
       .duringCall = true,
       .interrupt = "vorn refine: interrupted: nothing written, the file is unchanged\n",
       .outEnd = "(ATTESA_MAX_LLM)\n"},
      {.name = "call, Italian",
       .lang = "it",
       .duringCall = true,
       .interrupt = "vorn refine: interrotto: niente scritto, il file è com'era\n",
       .outEnd = "(ATTESA_MAX_LLM)\n"},
      {.name = "question",
       .lang = "en",
       .duringCall = false,
       .interrupt = "vorn refine: interrupted: nothing written, the file is unchanged\n",
       .outEnd = "press Enter alone to skip): \n"},
      {.name = "question, Italian",
       .lang = "it",
       .duringCall = false,
       .interrupt = "vorn refine: interrotto: niente scritto, il file è com'era\n",
       .outEnd = "invio vuoto per saltare): \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn s;
    if (c.duringCall) {
      s.set("sleep", "60");
      s.set("grandchild", "");
    } else {
      s.set("answer", kQuestion);
    }
    RefineRun run(s, c.lang);
    if (c.duringCall)
      ASSERT_TRUE(s.awaitRecord(1, "grandchild.pid"));
    else
      ASSERT_TRUE(run.awaitOut("): "));
    ::kill(run.pid, SIGINT);
    ASSERT_EQ(run.finish(), 130);
    EXPECT_EQ(slurp(run.err), c.interrupt);
    const std::string out = slurp(run.out);
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.outEnd.size())), c.outEnd);
    for (const char* record : {"pid", "grandchild.pid"}) {
      if (auto pid = s.recorded(1, record)) {
        // The group kill reaches the grandchild at once; allow the system a moment to reap it.
        for (int i = 0; i < 250 && testutil::processRuns(std::stol(*pid)); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(testutil::processRuns(std::stol(*pid))) << record;
      }
    }
    EXPECT_TRUE(entries(s.root / "tmp").empty());
    EXPECT_EQ(entries(run.folder), std::vector<std::string>{"pump.csc"});
    EXPECT_EQ(slurp(run.folder / "pump.csc"), kConsoleDoc);
  }
}

// vorn killed outright during the call: nothing of the call runs on, neither what stayed in the
// program's group nor what left it.
TEST(RefineConsole, AKilledRunLeavesNoProcessOfItsCall) {
  StandIn s;
  s.set("sleep", "60");
  s.set("grandchild", "both");
  RefineRun run(s, "en");
  ASSERT_TRUE(s.awaitRecord(1, "escaped.pid"));
  ::kill(run.pid, SIGKILL);
  ASSERT_EQ(run.finish(), 128 + SIGKILL);
  for (const char* record : {"pid", "ppid", "grandchild.pid", "escaped.pid"}) {
    auto pid = s.recorded(1, record);
    ASSERT_TRUE(pid) << record;
    EXPECT_TRUE(testutil::endsSoon(std::stol(*pid))) << record;
  }
  EXPECT_EQ(slurp(run.folder / "pump.csc"), kConsoleDoc);
}

// A file with a second hard link is not rewritten; what the person accepted and answered is
// listed all the same, so nothing of it is lost.
TEST(RefineConsole, RefusedWriteListsTheUnsavedWork) {
  StandIn s;
  s.set("answer.1", kQuestion);
  s.set("answer.2", kProposal);
  RefineRun run(s, "en");
  fs::create_hard_link(run.folder / "pump.csc", s.root / "other-name.csc");
  run.type("1\ny\ny\n");
  ASSERT_EQ(run.finish(), 1);
  const std::string out = slurp(run.out);
  EXPECT_NE(out.find("proposals accepted but not written, to be copied by hand if needed:\n"
                     "  GUARANTEE g2 STATUS HYPOTHESIS: VERBAL \"it stops\"\n"
                     "                                  VERIFY BY JUDGEMENT \"look\"\n"
                     "answers not saved:\n"
                     "  DOMANDA Who asks?\n"
                     "  RISPOSTA me\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(slurp(run.err),
            "vorn refine: pump.csc has more than one hard link: I am not rewriting it\n");
  EXPECT_EQ(slurp(run.folder / "pump.csc"), kConsoleDoc);
  EXPECT_EQ(entries(run.folder), std::vector<std::string>{"pump.csc"});
}

// Standard input from a file or a pipe is echoed after the prompt; whatever bytes it holds, the
// echo is cleaned for display as the stored answer is.
TEST(RefineConsole, TheEchoOfAnAnswerIsCleaned) {
  StandIn s;
  s.set("answer.1", kQuestion);
  s.set("answer.2", kProposal);
  RefineRun run(s, "en");
  ASSERT_TRUE(run.awaitOut("): "));
  run.type("\x1b[2J\x1b]0;title\x07" "fast \xe2\x80\xae\xff\n");
  ASSERT_TRUE(run.awaitOut("fast"));
  ASSERT_TRUE(s.awaitRecord(2, "stdin"));
  ::kill(run.pid, SIGINT);
  run.finish();
  const std::string out = slurp(run.out);
  EXPECT_NE(out.find("): ?[2J?]0;title?fast ????\n"), std::string::npos) << out;
  EXPECT_EQ(out.find_first_of(std::string("\x1b\x07\xff", 3)), std::string::npos) << out;
  EXPECT_NE(s.recorded(2, "stdin")->find("?[2J?]0;title?fast ????"), std::string::npos);
}

TEST(RefineConsole, AnswerLineCountsWhatTheAnswerHolds) {
  const Proposal p{};
  const InterfaceLine i{};
  struct Case {
    RefineAnswer answer;
    bool withQuestions;
    std::int64_t discarded, ignored;
    Lang lang;
    std::string line;
  } cases[] = {
      {.answer = {.domande = {}, .proposte = {p, p, p}, .nuove_csc = {}, .sostituzioni = {{}},
                  .interfaccia = {}},
       .withQuestions = true,
       .discarded = 1,
       .ignored = 0,
       .lang = Lang::English,
       .line = "answer read: 0 questions, 3 proposals, 1 replacement (discarded by the check: 1)"},
      {.answer = {.domande = {{}}, .proposte = {p, p}, .nuove_csc = {}, .sostituzioni = {},
                  .interfaccia = {i, i}},
       .withQuestions = false,
       .discarded = 0,
       .ignored = 1,
       .lang = Lang::English,
       .line = "answer read: 2 proposals, 2 interface lines (discarded by the check: 0), "
               "questions ignored: 1"},
      {.answer = {.domande = {{}}, .proposte = {p}, .nuove_csc = {}, .sostituzioni = {},
                  .interfaccia = {i}},
       .withQuestions = true,
       .discarded = 0,
       .ignored = 2,
       .lang = Lang::Italian,
       .line = "risposta letta: 1 domanda, 1 proposta, 1 riga d'interfaccia (scartate dal "
               "controllo: 0), domande ignorate: 2"},
  };
  for (const Case& c : cases) {
    lingua = c.lang;
    EXPECT_EQ(lettaLine(c.answer, c.withQuestions, c.discarded, c.ignored), c.line);
  }
  lingua = Lang::English;
}

}  // namespace

// A refine accept killed at each of its writes, through the editor's protocol and in the console:
// the kernel kills the tool at the n-th flush, move or removal (strace's fault injection), then
// the next step on the document runs. Afterwards the document and its dialogue file are both as
// before or both as written, the round's answers in the dialogue file exactly once, and the
// round file as before or gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "../permissions.h"
#include "prog.h"
#include "refine/editor.h"
#include "refine_docs.h"
#include "standin.h"

namespace fs = std::filesystem;

namespace {

using testutil::DocFolder;
using testutil::kEditorDoc;
using testutil::put;
using testutil::slurp;
using testutil::StandIn;

// The system calls at which a write can be cut: the flushes, the moves and the removals.
const std::vector<std::string> kCutCalls = {"fsync", "rename", "renameat", "renameat2", "link", "linkat", "unlink", "unlinkat"};

// A question, a proposal and a replacement, whatever the call.
const std::string kKillAnswer =
    R"({"formato": "vorn-refine-5", "domande": [{"testo": "How fast?", "scelte": ["1 s", "2 s"]}], )"
    R"("proposte": [{"tipo": "GUARANTEE", "id": "g3", "dettaglia": "g1", "testo": "within a second", "verifica": "JUDGEMENT", "verifica_testo": "stopwatch"}], )"
    R"("nuove_csc": [], "sostituzioni": [{"id": "g2", "testo": "below 40 dB", "verifica": "INSPECTION", "verifica_testo": "the noise log"}], "interfaccia": []})";
const std::string kNothing =
    R"({"formato": "vorn-refine-5", "domande": [], "proposte": [], "nuove_csc": [], "sostituzioni": [], "interfaccia": []})";

// The folder's files by name.
using Files = std::map<std::string, std::string>;

struct Ended {
  int code = -1;  // the exit code, or 128 + the signal
  bool killed = false;
  std::string out;
  std::string err;
};

// A run under way: its process and where its output goes.
struct Started {
  pid_t pid = -1;
  fs::path out, err;
};

// How many times `what` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A step that can meet what a killed write left.
struct NextStep {
  std::string name;
  std::vector<std::string> args;  // after "refine"
  std::string in;                 // standard input
};

// Every such step: each step of the protocol (the code's own list), a new round's start, and the
// console, which asks the question again and ends at the end of its input.
std::vector<NextStep> everyNextStep() {
  const std::map<std::string_view, std::string> inputs = {
      {"--show", ""},
      {"--answers", R"({"risposte": []})"},
      {"--accept", R"({"accettate": ["p1"]})"},
      {"--cancel", ""},
      {"--finish", ""},
  };
  std::vector<NextStep> out;
  for (std::string_view step : kRefineSteps) {
    const auto in = inputs.find(step);
    EXPECT_NE(in, inputs.end()) << step << ": a step without its input here";
    out.push_back({std::string(step), {"--json", std::string(step), "Pump.csc"},
                   in == inputs.end() ? "" : in->second});
  }
  out.push_back({"a new round", {"--json", "Pump.csc"}, ""});
  out.push_back({"the console", {"Pump.csc"}, ""});
  return out;
}

class RefineKill : public testing::Test {
 protected:
  RefineKill() {
    s.env.set("VORN_ORA", "2026-03-07T09:05:00+01:00");
    s.env.set("VORN_LANG", nullptr);
    s.env.set("VORN_ATTESA_LLM", nullptr);
  }

  // Starts `argv` (the program found on PATH) in the folder with `in` on standard input; the
  // files of its input and output are named after `name`. Standard output goes to `outTo`
  // when one is given (nothing is read back from it then).
  Started start(std::vector<std::string> argv, const std::string& in,
                const std::string& name = "std", const std::string& outTo = "") const {
    const fs::path inFile = s.root / (name + "in"), outFile = s.root / (name + "out"),
                   errFile = s.root / (name + "err");
    put(inFile, in);
    put(outFile, "");
    const std::string outPath = outTo.empty() ? outFile.string() : outTo;
    pid_t child = ::fork();
    if (child == 0) {
      int i = ::open(inFile.c_str(), O_RDONLY);
      int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (::chdir(d.root.c_str()) != 0 || i < 0 || o < 0 || e < 0 || ::dup2(i, 0) < 0 ||
          ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
        ::_exit(99);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(98);
    }
    return {child, outFile, errFile};
  }

  static Ended ended(const Started& run) {
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    const bool killed = WIFSIGNALED(status);
    return {killed ? 128 + WTERMSIG(status) : WEXITSTATUS(status), killed, slurp(run.out),
            slurp(run.err)};
  }

  Ended run(std::vector<std::string> argv, const std::string& in,
            const std::string& outTo = "") const {
    return ended(start(std::move(argv), in, "std", outTo));
  }

  static std::vector<std::string> vorn(std::vector<std::string> args) {
    args.insert(args.begin(), {VORN_BINARY, "--lang", "en", "refine"});
    return args;
  }

  // `argv` under strace, killed at the n-th call of `call`.
  static std::vector<std::string> killedAt(const std::string& call, int n,
                                           std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"strace", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                               "inject=" + call + ":signal=KILL:when=" + std::to_string(n)});
    return argv;
  }

  // `argv` under strace, with every removal of the round file refused as the system refuses it
  // in a folder that cannot be written; the calls go to `trace`.
  static std::vector<std::string> giroRemovalRefused(const std::string& trace,
                                                     std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"strace", "-qq", "-o", trace, "-P", "Pump.csc.giro", "-e",
                               "trace=unlinkat", "-e", "inject=unlinkat:error=EACCES"});
    return argv;
  }

  // Where a run of `argv` can be cut: each call of kCutCalls it makes, as the call and its
  // number among the calls of that name, leaving out those in the temporary folder (the model
  // call's work folder), which come before any write. With `toOutput`, its writes to standard
  // output too. The run must end with `code`.
  std::vector<std::pair<std::string, int>> cutsOf(std::vector<std::string> argv,
                                                  const std::string& in,
                                                  std::vector<std::string>* traced = nullptr,
                                                  bool toOutput = false, int code = 0) const {
    const std::string trace = (s.root / "trace").string();
    std::vector<std::string> cutCalls = kCutCalls;
    if (toOutput) cutCalls.push_back("write");
    std::string calls;
    for (const std::string& c : cutCalls) calls += (calls.empty() ? "" : ",") + c;
    argv.insert(argv.begin(), {"strace", "-o", trace, "-e", "trace=" + calls});
    EXPECT_EQ(run(argv, in).code, code);
    std::map<std::string, int> seen;
    std::vector<std::pair<std::string, int>> cuts;
    std::istringstream lines(slurp(trace));
    for (std::string line; std::getline(lines, line);)
      for (const std::string& c : cutCalls)
        if (line.starts_with(c + "(") && ++seen[c] &&
            line.find((s.root / "tmp").string()) == std::string::npos &&
            (c != "write" || line.starts_with("write(1, "))) {
          cuts.emplace_back(c, seen[c]);
          if (traced) traced->push_back(line);
        }
    return cuts;
  }

  // The cut at which a run of `argv` moves the new dialogue file into place: killed there, it
  // leaves the document written and the dialogue file not yet.
  std::pair<std::string, int> dialogueMoveOf(const std::vector<std::string>& argv,
                                             const std::string& in) const {
    return moveOf(argv, in, "Pump.csc.dialogo");
  }

  // The call, and its number, that moves a new text to `file` in a run of `argv`.
  std::pair<std::string, int> moveOf(const std::vector<std::string>& argv, const std::string& in,
                                     const std::string& file) const {
    std::vector<std::string> lines;
    const auto cuts = cutsOf(argv, in, &lines);
    for (std::size_t k = 0; k < cuts.size(); ++k)
      if (cuts[k].first != "fsync" && lines[k].find("\"" + file + "\"") != std::string::npos)
        return cuts[k];
    ADD_FAILURE() << "no move of " << file;
    return {};
  }

  Files files() const {
    Files out;
    for (const auto& e : fs::directory_iterator(d.root)) out[e.path().filename()] = slurp(e.path());
    return out;
  }

  // The temporary files in the folder (".NAME.tmp...").
  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(d.root))
      if (e.path().filename().string().starts_with(".")) out.push_back(e.path().filename());
    return out;
  }

  // No temporary file is left once a step has written in the folder: `earlier` is the folder
  // before the step.
  void expectNoLeftoverAfterAWrite(const Files& earlier, const std::string& where) const {
    bool wrote = false;
    for (const auto& [name, bytes] : files())
      if (!name.starts_with(".") && (!earlier.count(name) || earlier.at(name) != bytes))
        wrote = true;
    if (wrote) {
      EXPECT_EQ(temporaries(), std::vector<std::string>{}) << where;
    }
  }

  void restore(const Files& state) const {
    for (const auto& e : fs::directory_iterator(d.root)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : state) put(d.root / name, bytes);
  }

  // The document and its dialogue file in `now` both as before (no dialogue file) or both as
  // written. Whether they are as written.
  static bool expectBothOrNeither(const Files& now, const Files& before, const Files& written,
                                  const std::string& where) {
    const bool done = now.count("Pump.csc") && now.at("Pump.csc") == written.at("Pump.csc");
    if (done) {
      EXPECT_EQ(now.count("Pump.csc.dialogo") ? now.at("Pump.csc.dialogo") : "", written.at("Pump.csc.dialogo")) << where;
    } else {
      EXPECT_EQ(now.count("Pump.csc") ? now.at("Pump.csc") : "", before.at("Pump.csc")) << where;
      EXPECT_FALSE(now.count("Pump.csc.dialogo")) << where;
    }
    return done;
  }

  // The document and its dialogue file both as before (no dialogue file) or both as written;
  // the round file gone, or as before when the accept is undone and `roundStays`. Whether the
  // accept is written.
  bool expectWhole(const Files& before, const Files& written, bool roundStays,
                   const std::string& where) const {
    Files now = files();
    const bool done = expectBothOrNeither(now, before, written, where);
    if (!done && roundStays) {
      EXPECT_EQ(now["Pump.csc.giro"], before.at("Pump.csc.giro")) << where;
    } else {
      EXPECT_FALSE(fs::exists(d.root / "Pump.csc.giro")) << where;
    }
    return done;
  }

  StandIn s;
  DocFolder d;
};

TEST_F(RefineKill, EditorAcceptKilledAtEachWrite) {
  d.add("Pump.csc", kEditorDoc);
  s.set("answer.1", kKillAnswer);
  s.set("answer.2", kKillAnswer);
  s.set("answer", kNothing);
  ASSERT_EQ(run(vorn({"--json", "Pump.csc"}), "").code, 0);
  ASSERT_EQ(run(vorn({"--json", "--answers", "Pump.csc"}), R"({"risposte": [{"n": 1, "scelta": 2}]})").code, 0);
  const Files before = files();
  ASSERT_EQ(before.size(), 2u);
  const std::string accepted = R"({"accettate": ["p1", "s1"]})";
  const std::vector<std::string> accept = vorn({"--json", "--accept", "Pump.csc"});

  struct StepAfter {
    const char* name;
    std::vector<std::string> args;
    std::string in;
    bool finishes;  // the accept is written after it, whatever the kill left
    bool closes;    // no round is left open after it
  };
  const std::vector<StepAfter> steps = {
      {"the editor's scan", {"--json", "--finish", "Pump.csc"}, "", false, false},
      {"resume", {"--json", "Pump.csc", "--show"}, "", false, false},
      {"write again", {"--json", "--accept", "Pump.csc"}, accepted, true, true},
      {"close", {"--json", "--cancel", "Pump.csc"}, "", false, true},
      {"a new round", {"--json", "Pump.csc"}, "", false, false},
      {"the console", {"Pump.csc"}, "", false, false},
  };
  const auto cuts = cutsOf(accept, accepted);
  const Files written = files();
  ASSERT_EQ(written.size(), 2u);
  ASSERT_NE(written.at("Pump.csc.dialogo").find("DOMANDA How fast?\nRISPOSTA 2 s\n"),
            std::string::npos);
  // Three moves and a removal at least.
  ASSERT_GE(cuts.size(), 4u);
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const auto& [call, n] = cuts[k];
    // A flush leaves the state of the move before or after it: one next step is enough there.
    const bool flush = call == "fsync";
    for (std::size_t j = 0; j < steps.size(); ++j) {
      if (flush && j != k % steps.size()) continue;
      const StepAfter& step = steps[j];
      const std::string where = call + " #" + std::to_string(n) + ", then " + step.name;
      restore(before);
      ASSERT_TRUE(run(killedAt(call, n, accept), accepted).killed) << where;
      const Files killed = files();
      const Ended next = run(vorn(step.args), step.in);
      expectNoLeftoverAfterAWrite(killed, where);
      EXPECT_LE(next.code, 2) << where;
      if (step.args[0] == "--json") {
        EXPECT_LE(std::count(next.out.begin(), next.out.end(), '\n'), 1) << where;
      }
      const bool done = expectWhole(before, written, !step.closes, where);
      if (step.finishes) {
        EXPECT_TRUE(done) << where;
      }
    }
  }
}

// What a kill left and someone changed afterwards cannot be finished without the person: the
// editor's scan leaves it, every other step hands the work back in the copy line, and the
// console lists it and runs its round.
TEST_F(RefineKill, WhatAPersonChangedAfterTheKillComesBackToCopy) {
  d.add("Pump.csc", kEditorDoc);
  s.set("answer", kKillAnswer);
  ASSERT_EQ(run(vorn({"--json", "Pump.csc"}), "").code, 0);
  ASSERT_EQ(run(vorn({"--json", "--answers", "Pump.csc"}), R"({"risposte": [{"n": 1, "scelta": 2}]})").code, 0);
  const Files before = files();
  const std::string accepted = R"({"accettate": ["p1"]})";
  const std::string answers = R"("risposte": [{"domanda": "How fast?", "risposta": "2 s"}])";
  const auto byHand = [&](const std::string& name) {
    return [this, name] { put(d.root / name, "-- by hand\n" + slurp(d.root / name)); };
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> step;
    std::string in;
    int code;
    std::string copy;  // what the line holds after "errore" (empty: no line); the console's list
  };
  const std::vector<Case> cases = {
      {"dialogue, scan", byHand("Pump.csc.dialogo"), {"--json", "--finish", "Pump.csc"}, "", 0, ""},
      {"dialogue, resume", byHand("Pump.csc.dialogo"), {"--json", "Pump.csc", "--show"}, "", 1,
       R"("dialogo_non_scritto", )" + answers + R"(, "proposte_accettate": [])"},
      {"dialogue, close", byHand("Pump.csc.dialogo"), {"--json", "--cancel", "Pump.csc"}, "", 1,
       R"("dialogo_non_scritto", )" + answers},
      // The question skipped, the replacement refused: nothing to write.
      {"dialogue, the console", byHand("Pump.csc.dialogo"), {"Pump.csc"}, "\nn\n", 0,
       "answers not saved:\n  DOMANDA How fast?\n  RISPOSTA 2 s\n"},
  };
  for (const Case& c : cases) {
    restore(before);
    // Killed when it moves the new dialogue file into place (its first swap put the record in
    // the round file): the document is written.
    ASSERT_TRUE(run(killedAt("renameat2", 2, vorn({"--json", "--accept", "Pump.csc"})), accepted).killed);
    ASSERT_NE(slurp(d.root / "Pump.csc"), before.at("Pump.csc"));
    c.change();
    const Files changed = files();
    const Ended next = run(vorn(c.step), c.in);
    EXPECT_EQ(next.code, c.code) << c.name;
    if (c.copy.empty()) {
      EXPECT_EQ(next.out, "") << c.name;
    } else {
      const bool json = c.step[0] == "--json";
      EXPECT_NE(next.out.find((json ? R"("errore": )" : "") + c.copy), std::string::npos)
          << c.name << next.out;
    }
    // Nothing written: only the round file goes, with the work in the copy line.
    Files now = files();
    if (c.copy.empty()) {
      EXPECT_EQ(now, changed) << c.name;
    } else {
      EXPECT_FALSE(now.count("Pump.csc.giro")) << c.name;
      now["Pump.csc.giro"] = changed.at("Pump.csc.giro");
      EXPECT_EQ(now, changed) << c.name;
    }
  }
}

// An accept killed as it removes the round file, both its writes done: the next step finishes
// it and its written line gives the fingerprint of the text the accept wrote, on which the
// editor keys its undo. Once the document is saved over, the accept is no longer taken as
// finished: the scan leaves the record for the person to close.
TEST_F(RefineKill, AFinishedAcceptSaysTheFingerprintItWrote) {
  for (const bool savedOver : {false, true}) {
    d.add("Pump.csc", kEditorDoc);
    s.set("answer", kKillAnswer);
    ASSERT_EQ(run(vorn({"--json", "Pump.csc"}), "").code, 0);
    ASSERT_EQ(run(vorn({"--json", "--answers", "Pump.csc"}), R"({"risposte": [{"n": 1, "scelta": 2}]})").code, 0);
    ASSERT_TRUE(run(killedAt("unlinkat", 1, vorn({"--json", "--accept", "Pump.csc"})), R"({"accettate": ["p1"]})").killed);
    ASSERT_TRUE(fs::exists(d.root / "Pump.csc.giro"));
    const std::string written = slurp(d.root / "Pump.csc");
    ASSERT_NE(written, kEditorDoc);
    if (savedOver) put(d.root / "Pump.csc", "-- by hand\n" + written);
    const Ended next = run(vorn({"--json", "--finish", "Pump.csc"}), "");
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(next.out.find(R"("impronta": ")" + fingerprint(written) + "\"") != std::string::npos, !savedOver)
        << next.out;
    EXPECT_EQ(fs::exists(d.root / "Pump.csc.giro"), savedOver);
    fs::remove(d.root / "Pump.csc.giro");
    fs::remove(d.root / "Pump.csc.dialogo");
  }
}

// A write cut short after the document's move and before the dialogue file's, and then the
// document changed by hand: whether the accepted lines reached it, nobody can tell. The editor's
// scan leaves it; every other step says so, gives the lines, stores the answers in the dialogue
// file (or, when that changed too, hands them back) exactly once, and closes the record. No step
// says "nothing written", the console is never told of --cancel, and its next round runs.
TEST_F(RefineKill, WriteCutShortThenTheDocumentChangedByHand) {
  d.add("Pump.csc", kEditorDoc);
  s.set("answer", kKillAnswer);
  const Files fresh = files();
  const auto byHand = [this](const std::string& name) {
    put(d.root / name, "-- by hand\n" + (fs::exists(d.root / name) ? slurp(d.root / name) : ""));
  };
  struct Writer {
    const char* name;
    std::vector<std::string> argv;
    std::string in;
  };
  const std::vector<Writer> writers = {
      {"editor", vorn({"--json", "--accept", "Pump.csc"}), R"({"accettate": ["p1", "s1"]})"},
      {"console", vorn({"Pump.csc"}), "2\ny\ny\ny\n"},  // choice 2, both items, confirmed
  };
  const auto openRound = [&](const Writer& w) {
    restore(fresh);
    if (w.argv[4] != "--json") return;
    ASSERT_EQ(run(vorn({"--json", "Pump.csc"}), "").code, 0);
    ASSERT_EQ(run(vorn({"--json", "--answers", "Pump.csc"}), R"({"risposte": [{"n": 1, "scelta": 2}]})").code, 0);
  };
  struct Step {
    const char* name;
    std::vector<std::string> args;
    std::string in;
    int code;
  };
  // The console's round skips the question: the document holds the accepted items already.
  const std::vector<Step> steps = {
      {"the console", {"Pump.csc"}, "\n", 0},
      {"resume", {"--json", "Pump.csc", "--show"}, "", 1},
      {"answers", {"--json", "--answers", "Pump.csc"}, R"({"risposte": []})", 1},
      {"write again", {"--json", "--accept", "Pump.csc"}, R"({"accettate": ["p1"]})", 1},
      {"close", {"--json", "--cancel", "Pump.csc"}, "", 1},
  };
  const std::string answer = "RISPOSTA 2 s\n";
  int cases = 0;
  for (const Writer& w : writers) {
    openRound(w);
    const Files open = files();
    const auto [call, n] = dialogueMoveOf(w.argv, w.in);
    for (const bool dialogueChanged : {false, true}) {
      for (const Step& step : steps) {
        const std::string where = std::string(w.name) + (dialogueChanged ? ", dialogue changed" : "") +
                                  ", then " + step.name;
        restore(open);
        ASSERT_TRUE(run(killedAt(call, n, w.argv), w.in).killed) << where;
        ASSERT_NE(slurp(d.root / "Pump.csc"), kEditorDoc) << where;
        byHand("Pump.csc");
        if (dialogueChanged) byHand("Pump.csc.dialogo");
        const Files changed = files();
        const std::string dialogueBefore = changed.count("Pump.csc.dialogo") ? changed.at("Pump.csc.dialogo") : "";

        // The editor's scan cannot finish it and touches nothing.
        const Ended scan = run(vorn({"--json", "--finish", "Pump.csc"}), "");
        EXPECT_EQ(scan.code, 0) << where;
        EXPECT_EQ(scan.out + scan.err, "") << where;
        EXPECT_EQ(files(), changed) << where;

        const bool console = step.args[0] != "--json";
        const Ended next = run(vorn(step.args), step.in);
        const std::string said = next.out + next.err;
        EXPECT_EQ(next.code, step.code) << where << said;
        EXPECT_EQ(said.find("nothing written"), std::string::npos) << where << said;
        if (console) {
          EXPECT_EQ(said.find("--cancel"), std::string::npos) << where << said;
        }
        EXPECT_NE(next.err.find("vorn refine: a write to Pump.csc was cut short and Pump.csc changed "
                                "afterwards: the accepted lines may already be in it; " +
                                std::string(dialogueChanged ? "not written in" : "written") +
                                " Pump.csc.dialogo: 1 answer\n"),
                  std::string::npos)
            << where << said;
        // The lines, to check against the document.
        if (console) {
          EXPECT_NE(next.out.find("lines accepted in the write that was cut short, which may "
                                  "already be in Pump.csc: check before copying them:\n"),
                    std::string::npos)
              << where << said;
          EXPECT_NE(next.out.find("  GUARANTEE g3 DETAILS g1"), std::string::npos) << where;
          EXPECT_NE(next.out.find("  id: g2\n  text: below 40 dB\n"), std::string::npos) << where;
          EXPECT_NE(next.out.find("nothing to write: Pump.csc does not change"), std::string::npos)
              << where;
        } else {
          EXPECT_NE(next.out.find(R"("errore": "scrittura_interrotta")"), std::string::npos) << where;
          EXPECT_NE(next.out.find(R"("proposte_accettate": [{"n": "p1")"), std::string::npos) << where;
          EXPECT_NE(next.out.find(R"("sostituzioni_accettate": [{"n": "s1")"), std::string::npos) << where;
          EXPECT_NE(next.out.find(std::string(R"("risposte_salvate": )") +
                                  (dialogueChanged ? "false" : "true")),
                    std::string::npos)
              << where;
        }
        // The answer stored in the dialogue file or handed back: once.
        const std::string dialogue = slurp(d.root / "Pump.csc.dialogo");
        const std::size_t handedBack =
            occurrences(next.out, console ? answer : R"("risposta": "2 s")");
        EXPECT_EQ(occurrences(dialogue, answer) - occurrences(dialogueBefore, answer) + handedBack, 1u) << where << said;
        EXPECT_EQ(handedBack, dialogueChanged ? 1u : 0u) << where;
        if (dialogueChanged) {
          EXPECT_EQ(dialogue, dialogueBefore) << where;
        }
        EXPECT_FALSE(fs::exists(d.root / "Pump.csc.giro")) << where;
        EXPECT_EQ(slurp(d.root / "Pump.csc"), changed.at("Pump.csc")) << where;
        expectNoLeftoverAfterAWrite(changed, where);

        // The next console round runs, and nothing is stored or handed back again.
        const Ended again = run(vorn({"Pump.csc"}), "\n");
        EXPECT_EQ(again.code, 0) << where << again.out + again.err;
        EXPECT_NE(again.out.find("  How fast?\n"), std::string::npos) << where << again.out;
        EXPECT_EQ(again.out.find(answer), std::string::npos) << where;
        EXPECT_EQ(slurp(d.root / "Pump.csc.dialogo"), dialogue) << where;
        ++cases;
      }
    }
  }
  EXPECT_EQ(cases, 20);
}

// A console write killed at each of its steps, then each step that can meet what it left: the
// steps of the protocol (the code's own list), a new round's start and the console. The
// document and its dialogue file are both as before or both as written; the answer and the
// accepted lines are never lost: written, handed back by the step, or still in the round file;
// and no step says a round closed or a write finished while the round file stays.
TEST_F(RefineKill, ConsoleAcceptKilledAtEachWrite) {
  d.add("Pump.csc", kEditorDoc);
  s.set("answer", kKillAnswer);
  const Files before = files();
  // Choice 2 for the question, both items accepted, and the confirmation.
  const std::string typed = "2\ny\ny\ny\n";
  const std::vector<std::string> console = vorn({"Pump.csc"});
  const auto cuts = cutsOf(console, typed);
  const Files written = files();
  ASSERT_EQ(written.size(), 2u);
  ASSERT_NE(written.at("Pump.csc.dialogo").find("DOMANDA How fast?\nRISPOSTA 2 s\n"),
            std::string::npos);
  ASSERT_GE(cuts.size(), 4u);

  const std::vector<NextStep> steps = everyNextStep();
  int cases = 0, lost = 0;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const auto& [call, n] = cuts[k];
    restore(before);
    ASSERT_TRUE(run(killedAt(call, n, console), typed).killed) << call << " #" << n;
    const Files killed = files();
    // Killed before its record showed, the run held the work alone, and nothing is written.
    const bool recorded = killed.count("Pump.csc.giro") > 0;
    for (std::size_t j = 0; j < steps.size(); ++j) {
      // A flush leaves the state of the move before or after it: one next step is enough there.
      if (call == "fsync" && j != k % steps.size()) continue;
      const NextStep& step = steps[j];
      const std::string where = call + " #" + std::to_string(n) + ", then " + step.name;
      restore(killed);
      const Ended next = run(vorn(step.args), step.in);
      const std::string said = next.out + next.err;
      expectNoLeftoverAfterAWrite(killed, where);
      Files now = files();
      const bool done = expectBothOrNeither(now, before, written, where);
      // The answer and the accepted lines: in the files, handed back, or in the round file.
      const bool json = step.args[0] == "--json";
      const std::string giro = now.count("Pump.csc.giro") ? now.at("Pump.csc.giro") : "";
      const std::size_t stored = occurrences(now["Pump.csc.dialogo"], "RISPOSTA 2 s\n");
      const std::size_t handed = occurrences(next.out, json ? R"("risposta": "2 s")" : "  RISPOSTA 2 s\n");
      const bool kept = giro.find(R"("risposta": "2 s")") != std::string::npos;
      const bool linesKept = done || next.out.find("GUARANTEE g3 DETAILS g1") != std::string::npos ||
                             giro.find(R"("accettate": )") != std::string::npos;
      if (recorded || done) {
        if (stored + handed == 0 && !kept) ++lost;
        EXPECT_TRUE(stored + handed == 1 || (stored + handed == 0 && kept)) << "lost or doubled: " << where << said;
        EXPECT_TRUE(linesKept) << "lines lost: " << where << said;
      }
      if (now.count("Pump.csc.giro")) {
        EXPECT_EQ(said.find(R"("chiuso": true)"), std::string::npos) << where << said;
        EXPECT_EQ(said.find(R"("scritto")"), std::string::npos) << where << said;
      }
      if (json) {
        EXPECT_LE(next.code, 2) << where << said;
      }
      ++cases;
    }
  }
  EXPECT_EQ(lost, 0);
  EXPECT_GE(cases, 20);
}

// A round file that cannot be removed, in each state that asks a step to remove it (a round
// open, an accept whose round file stayed, one cut short before its dialogue file, a console
// write that never began, and a console write under way), through every step that meets it.
// A step whose removal is refused says so, exits non-zero, never says the round closed, and the
// work stays: written, handed back, or in the round file. One that wrote says what it wrote, and
// the open round's accept gives its written line too; a step that finishes the dialogue of an
// accept cut short says it in words.
TEST_F(RefineKill, ARoundFileThatCannotGoIsNeverReportedGone) {
  d.add("Pump.csc", kEditorDoc);
  s.set("answer", kKillAnswer);
  const Files fresh = files();
  const std::string accepted = R"({"accettate": ["p1", "s1"]})";
  const std::vector<std::string> accept = vorn({"--json", "--accept", "Pump.csc"});
  const std::vector<std::string> console = vorn({"Pump.csc"});
  const std::string typed = "2\ny\ny\ny\n";
  ASSERT_EQ(run(vorn({"--json", "Pump.csc"}), "").code, 0);
  ASSERT_EQ(run(vorn({"--json", "--answers", "Pump.csc"}), R"({"risposte": [{"n": 1, "scelta": 2}]})").code, 0);
  const Files open = files();
  const auto dialogueMove = dialogueMoveOf(accept, accepted);
  restore(fresh);
  const auto documentMove = moveOf(console, typed, "Pump.csc");
  const auto killed = [&](const Files& from, const std::vector<std::string>& argv,
                          const std::string& in, const std::pair<std::string, int>& cut) {
    restore(from);
    EXPECT_TRUE(run(killedAt(cut.first, cut.second, argv), in).killed) << cut.first;
    EXPECT_TRUE(fs::exists(d.root / "Pump.csc.giro")) << cut.first;
    return files();
  };
  struct State {
    const char* name;
    Files files;
    std::vector<NextStep> steps;
  };
  const std::vector<NextStep> every = everyNextStep();
  const std::vector<State> states = {
      {"a round open", open, every},
      {"an accept whose round file stayed", killed(open, accept, accepted, {"unlinkat", 1}), every},
      {"an accept cut short before its dialogue file", killed(open, accept, accepted, dialogueMove), every},
      {"a console write that never began", killed(fresh, console, typed, documentMove), every},
      {"nothing yet", fresh, {{"the console's write", {"Pump.csc"}, typed}}},
  };
  const std::string trace = (s.root / "trace").string();
  int refused = 0;
  for (const State& state : states) {
    for (const NextStep& step : state.steps) {
      const std::string where = std::string(state.name) + ", then " + step.name;
      restore(state.files);
      const Ended next = run(giroRemovalRefused(trace, vorn(step.args)), step.in);
      if (slurp(trace).find("unlinkat(") == std::string::npos) continue;  // removes nothing
      ++refused;
      const std::string said = next.out + next.err;
      EXPECT_TRUE(fs::exists(d.root / "Pump.csc.giro")) << where;
      EXPECT_NE(next.code, 0) << where << said;
      const bool wrote = next.err.find(
                             ", but I cannot remove Pump.csc.giro, which recorded that write: "
                             "Permission denied\n") != std::string::npos;
      EXPECT_TRUE(wrote || next.err.find(
                               "vorn refine: I cannot remove Pump.csc.giro: Permission denied\n") !=
                               std::string::npos)
          << where << said;
      // The console's own write says what it wrote on its way, before the removal.
      const bool writes =
          (std::string_view(state.name) == "a round open" && step.name == "--accept") ||
          std::string_view(state.name) == "an accept cut short before its dialogue file";
      EXPECT_EQ(wrote, writes) << where << said;
      EXPECT_EQ(said.find(R"("chiuso": true)"), std::string::npos) << where << said;
      if (!(wrote && step.name == "--accept" && std::string_view(state.name) == "a round open")) {
        EXPECT_EQ(said.find(R"("scritto")"), std::string::npos) << where << said;
      }
      // The answer: stored, handed back, or in the round file.
      const std::string giro = slurp(d.root / "Pump.csc.giro");
      const std::string dialogue = fs::exists(d.root / "Pump.csc.dialogo") ? slurp(d.root / "Pump.csc.dialogo") : "";
      EXPECT_TRUE(dialogue.find("RISPOSTA 2 s\n") != std::string::npos ||
                  said.find(R"("risposta": "2 s")") != std::string::npos ||
                  said.find("  RISPOSTA 2 s\n") != std::string::npos ||
                  giro.find(R"("risposta": "2 s")") != std::string::npos)
          << where << said;
    }
  }
  // Every step in the states that ask for a removal: on an open round --accept and --cancel;
  // on a console write never begun all but the scan and the start, which leave it for a step
  // that can hand its work back.
  EXPECT_GE(refused, 22);
}

// Root may delete in a read-only folder: ctest runs this suite without root's capabilities.
class RefineKillUnprivileged : public RefineKill {};

// In a folder that cannot be written, closing an open round and finishing an accept whose round
// file stayed both say that the round file stays, naming the folder and its rule, and neither
// says it closed or finished.
TEST_F(RefineKillUnprivileged, AFolderThatCannotBeWrittenKeepsTheRound) {
  if (!permissions::bindThisProcess(d.root)) GTEST_SKIP() << permissions::kSkipReason;
  d.add("Pump.csc", kEditorDoc);
  s.set("answer", kKillAnswer);
  ASSERT_EQ(run(vorn({"--json", "Pump.csc"}), "").code, 0);
  ASSERT_EQ(run(vorn({"--json", "--answers", "Pump.csc"}), R"({"risposte": [{"n": 1, "scelta": 2}]})").code, 0);
  const Files open = files();
  ASSERT_TRUE(run(killedAt("unlinkat", 1, vorn({"--json", "--accept", "Pump.csc"})), R"({"accettate": ["p1"]})").killed);
  const Files finished = files();
  struct Case {
    const char* name;
    Files state;
    std::vector<std::string> step;
  };
  const std::vector<Case> cases = {
      {"close an open round", open, {"--json", "--cancel", "Pump.csc"}},
      {"finish an accept whose round file stayed", finished, {"--json", "--finish", "Pump.csc"}},
  };
  for (const Case& c : cases) {
    restore(c.state);
    ASSERT_EQ(::chmod(d.root.c_str(), 0555), 0);
    const Ended r = run(vorn(c.step), "");
    ::chmod(d.root.c_str(), 0755);
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "vorn refine: I cannot remove Pump.csc.giro: the permissions of the folder " +
                         fs::canonical(d.root).string() +
                         " of Pump.csc.giro do not let you make, replace or remove a file in it\n")
        << c.name;
    EXPECT_EQ(files(), c.state) << c.name;
  }
}

// An accept killed as it moves its dialogue file into place, the document written, then each step
// that meets it (the code's own list, a new round's start and the console), refused afterwards
// in each way that fits it: the document read-only, the model failing, the console's input ending
// before the answers. Each step first finishes the accept, and says so, naming the dialogue file
// it wrote; its line (where it writes one) says what went in; and none says "nothing written".
TEST_F(RefineKillUnprivileged, AStepRefusedAfterFinishingAKilledAcceptSaysWhatItWrote) {
  if (!permissions::bindThisProcess(d.root)) GTEST_SKIP() << permissions::kSkipReason;
  d.add("Pump.csc", kEditorDoc);
  s.set("answer", kKillAnswer);
  const std::string accepted = R"({"accettate": ["p1", "s1"]})";
  const std::vector<std::string> accept = vorn({"--json", "--accept", "Pump.csc"});
  ASSERT_EQ(run(vorn({"--json", "Pump.csc"}), "").code, 0);
  ASSERT_EQ(run(vorn({"--json", "--answers", "Pump.csc"}), R"({"risposte": [{"n": 1, "scelta": 2}]})").code, 0);
  const Files open = files();
  const auto cut = dialogueMoveOf(accept, accepted);
  const std::string dialogue = slurp(d.root / "Pump.csc.dialogo");
  restore(open);
  ASSERT_TRUE(run(killedAt(cut.first, cut.second, accept), accepted).killed);
  const Files killed = files();
  ASSERT_FALSE(killed.count("Pump.csc.dialogo"));
  ASSERT_TRUE(killed.count("Pump.csc.giro"));
  const std::string finished =
      "vorn refine: a write to Pump.csc was cut short before it wrote Pump.csc.dialogo, and is "
      "finished now: written Pump.csc.dialogo: 1 answer\n";
  struct Refused {
    const char* name;
    std::function<void()> make;
    int start, console;  // how they end: every other step ends on the accept's written line
    const char* says;    // what the start and the console say of it
  };
  const std::vector<Refused> refusals = {
      {"the console's input ends", [] {}, 0, 130, ""},
      {"the document read-only",
       [&] { fs::permissions(d.root / "Pump.csc", fs::perms::owner_write | fs::perms::group_write |
                                                      fs::perms::others_write,
                             fs::perm_options::remove); },
       1, 1, "vorn refine: I cannot write Pump.csc: Pump.csc is read-only"},
      {"the model fails", [&] { s.set("exit", "3"); }, 4, 4,
       "vorn refine: the language model ended unsuccessfully (exit code 3): nothing else written, "
       "the file is unchanged\n"},
  };
  int rows = 0;
  for (const Refused& refusal : refusals) {
    for (const NextStep& step : everyNextStep()) {
      const std::string where = step.name + ", " + refusal.name;
      restore(killed);
      s.set("exit", "0");
      refusal.make();
      const Ended next = run(vorn(step.args), step.in);
      const std::string said = next.out + next.err;
      const bool json = step.args[0] == "--json";
      const int code = step.name == "a new round" ? refusal.start
                       : !json                    ? refusal.console
                                                  : 0;
      EXPECT_EQ(next.code, code) << where << said;
      EXPECT_EQ(slurp(d.root / "Pump.csc.dialogo"), dialogue) << where;
      EXPECT_EQ(occurrences(next.err, finished), 1u) << where << said;
      EXPECT_EQ(said.find("nothing written"), std::string::npos) << where << said;
      if (code != 0 && (step.name == "a new round" || !json)) {
        EXPECT_NE(next.err.find(refusal.says), std::string::npos) << where << said;
      }
      // The line, where the step writes one, carries the dialogue's part: in the accept's
      // written line, or in the start's own.
      if (json && !next.out.empty()) {
        EXPECT_NE(next.out.find(R"("dialogo": "1 answer")"), std::string::npos) << where << said;
      }
      ++rows;
    }
  }
  EXPECT_EQ(rows, 3 * static_cast<int>(kRefineSteps.size() + 2));
}

// The start of a close: an accept cut short at its dialogue file's move (the document written),
// then what is changed by hand.
struct HandChange {
  const char* name;
  bool document;  // the document: its old text and a comment, neither as before nor as written
  bool dialogue;  // the dialogue file: a line before whatever it holds
};

// The close of that write, by the editor's resume or by the console, which skips the question
// and refuses the items.
struct Closer {
  const char* name;
  std::vector<std::string> args;
  std::string in;
  int code;  // how it ends when it closes the record
};

const std::vector<Closer> kClosers = {
    {"resume", {"--json", "Pump.csc", "--show"}, "", 1},
    {"the console", {"Pump.csc"}, "\nn\nn\n", 0},
};

class RefineClose : public RefineKill {
 protected:
  // Opens a round and answers its question; the folder then, and the cut of its accept.
  void SetUp() override {
    d.add("Pump.csc", kEditorDoc);
    s.set("answer", kKillAnswer);
    ASSERT_EQ(run(vorn({"--json", "Pump.csc"}), "").code, 0);
    ASSERT_EQ(run(vorn({"--json", "--answers", "Pump.csc"}), R"({"risposte": [{"n": 1, "scelta": 2}]})").code, 0);
    open_ = files();
    cut_ = dialogueMoveOf(accept_, accepted_);
  }

  // The folder as the close finds it after `change`.
  void cutShort(const HandChange& change) const {
    restore(open_);
    ASSERT_TRUE(run(killedAt(cut_.first, cut_.second, accept_), accepted_).killed);
    if (change.document) put(d.root / "Pump.csc", kEditorDoc + "-- by hand\n");
    if (change.dialogue) {
      const fs::path dialogue = d.root / "Pump.csc.dialogo";
      put(dialogue, "-- by hand\n" + (fs::exists(dialogue) ? slurp(dialogue) : ""));
    }
  }

  // The answer in the dialogue file now, less in `before`.
  std::size_t answersStored(const Files& before) const {
    const std::string now = fs::exists(d.root / "Pump.csc.dialogo") ? slurp(d.root / "Pump.csc.dialogo") : "";
    const std::string was = before.count("Pump.csc.dialogo") ? before.at("Pump.csc.dialogo") : "";
    return occurrences(now, kAnswer) - occurrences(was, kAnswer);
  }

  static constexpr const char* kAnswer = "RISPOSTA 2 s\n";
  const std::string accepted_ = R"({"accettate": ["p1", "s1"]})";
  const std::vector<std::string> accept_ = vorn({"--json", "--accept", "Pump.csc"});
  Files open_;
  std::pair<std::string, int> cut_;
};

// What two steps said and left, together: the first cut short or unheard, the second complete.
// The answer is stored once or handed back, never both and never neither; the accepted lines
// are handed back whenever the document may lack them; nothing says that the accept completed,
// nor "not written" of an answer that is stored; and the round file is gone.
void expectClosedOnce(const HandChange& change, const Files& changed, std::size_t stored,
                      const Ended& first, const Ended& second, const std::string& where,
                      const fs::path& root) {
  const std::string said = first.out + first.err + second.out + second.err;
  const std::string shown = first.out + second.out;
  EXPECT_EQ(stored, change.dialogue ? 0u : 1u) << where << said;
  if (stored > 0) {
    EXPECT_EQ(said.find("not written in"), std::string::npos) << where << said;
    EXPECT_EQ(said.find(R"("risposte_salvate": false)"), std::string::npos) << where << said;
    EXPECT_EQ(said.find("answers not saved"), std::string::npos) << where << said;
  } else {
    EXPECT_TRUE(shown.find(R"("risposta": "2 s")") != std::string::npos ||
                shown.find("  RISPOSTA 2 s\n") != std::string::npos)
        << where << said;
  }
  if (change.document) {
    EXPECT_NE(shown.find("GUARANTEE g3 DETAILS g1"), std::string::npos) << where << said;
  }
  EXPECT_EQ(said.find(R"("scritto")"), std::string::npos) << where << said;
  EXPECT_EQ(said.find("written Pump.csc:"), std::string::npos) << where << said;
  EXPECT_EQ(slurp(root / "Pump.csc"), changed.at("Pump.csc")) << where;
  EXPECT_FALSE(fs::exists(root / "Pump.csc.giro")) << where;
}

const std::vector<HandChange> kHandChanges = {
    {"document changed", true, false},
    {"document and dialogue changed", true, true},
    {"dialogue changed", false, true},
};

// The close killed at each of its own steps (its writes, its first write to standard output,
// the round file's removal and what follows it), or with standard output full, then another
// close: the round file goes only once the hand-back is out, and a close that stored the
// answers and was cut short before the round file went is never taken for a completed accept.
TEST_F(RefineClose, KilledAtEachOfItsStepsThenClosedAgain) {
  int cases = 0;
  for (const HandChange& change : kHandChanges) {
    for (const Closer& closer : kClosers) {
      cutShort(change);
      const Files changed = files();
      std::vector<std::string> lines;
      const std::vector<std::string> argv = vorn(closer.args);
      const auto traced = cutsOf(argv, closer.in, &lines, true, closer.code);
      // Its steps up to the one after the round file's removal, and the hand-back's first write.
      std::vector<std::pair<std::string, int>> cuts;
      bool wrote = false, removal = false, past = false;
      for (std::size_t k = 0; k < traced.size(); ++k) {
        if (traced[k].first == "write") {
          if (!std::exchange(wrote, true)) cuts.push_back(traced[k]);
        } else if (!past) {
          cuts.push_back(traced[k]);
          past = removal;
          removal = removal || (lines[k].starts_with("unlinkat(") &&
                                lines[k].find("\"Pump.csc.giro\", 0)") != std::string::npos);
        }
      }
      ASSERT_TRUE(wrote && removal) << closer.name;
      cuts.emplace_back("", 0);  // not killed: standard output full
      for (std::size_t k = 0; k < cuts.size(); ++k) {
        const auto& [call, n] = cuts[k];
        const Closer& next = kClosers[k % kClosers.size()];
        const std::string where = std::string(change.name) + ", " + closer.name + " " +
                                  (call.empty() ? "unheard" : call + " #" + std::to_string(n)) +
                                  ", then " + next.name;
        cutShort(change);
        const Ended first = call.empty() ? run(argv, closer.in, "/dev/full")
                                         : run(killedAt(call, n, argv), closer.in);
        if (call.empty()) {
          EXPECT_EQ(first.code, 1) << where << first.err;
          // The hand-back never reached anyone: the record stays for the next close.
          EXPECT_TRUE(fs::exists(d.root / "Pump.csc.giro")) << where;
        } else {
          EXPECT_TRUE(first.killed) << where;
        }
        const Files killed = files();
        const Ended second = run(vorn(next.args), next.in);
        expectClosedOnce(change, changed, answersStored(changed), first, second, where, d.root);
        expectNoLeftoverAfterAWrite(killed, where);
        ++cases;
      }
    }
  }
  EXPECT_GE(cases, 20);
}

// Two closes of one record at once: the first held by strace at its dialogue file's move, or at
// the round file's removal (its answers stored and handed back), while the second runs. The
// second waits for the record's lock, then finds the record closed: it neither stores nor hands
// back the answer again, and says nothing untrue.
TEST_F(RefineClose, TwoClosesAtOnceCloseOnce) {
  const HandChange& change = kHandChanges[0];
  const std::vector<std::string> show = vorn({"--json", "Pump.csc", "--show"});
  int cases = 0;
  for (const std::string held : {"renameat2", "unlinkat"}) {
    for (const Closer& second : kClosers) {
      const std::string where = "first held at " + held + ", then " + second.name;
      cutShort(change);
      const Files changed = files();
      const std::string log = (s.root / "held").string();
      fs::remove(log);
      std::vector<std::string> argv = show;
      argv.insert(argv.begin(), {"strace", "-o", log, "-e", "trace=" + held, "-e",
                                 "inject=" + held + ":delay_enter=1000000:when=1"});
      const Started first = start(argv, "", "first");
      // The first holds the record's lock once its hold began.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!(fs::exists(log) && slurp(log).find(held + "(") != std::string::npos) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_NE(slurp(log).find(held + "("), std::string::npos) << where;
      const Ended other = run(vorn(second.args), second.in);
      const Ended closed = ended(first);
      const std::string said = closed.out + closed.err + other.out + other.err;
      EXPECT_EQ(closed.code, 1) << where << said;
      EXPECT_NE(closed.err.find("written Pump.csc.dialogo: 1 answer"), std::string::npos) << where << said;
      EXPECT_NE(closed.out.find(R"("risposte_salvate": true)"), std::string::npos) << where << said;
      EXPECT_EQ(occurrences(said, "cut short"), 1u) << where << said;
      if (second.args[0] == "--json") {
        EXPECT_EQ(other.code, 2) << where << said;
        EXPECT_EQ(other.err, "vorn refine: no round open on Pump.csc (Pump.csc.giro is missing)\n") << where;
        EXPECT_EQ(other.out, "") << where;
      } else {
        EXPECT_EQ(other.code, 0) << where << said;
      }
      expectClosedOnce(change, changed, answersStored(changed), closed, other, where, d.root);
      ++cases;
    }
  }
  EXPECT_EQ(cases, 4);
}

// A writer is known by the record's lock, which it holds for its whole write, not by its
// process id: a record whose id names a live process of another kind is finished, and one
// whose lock is held is left alone (the editor's scan) or waited for (any other step).
TEST_F(RefineClose, AWriterIsKnownByItsLockNotByItsId) {
  const HandChange untouched{"nothing changed", false, false};
  struct Case {
    const char* name;
    bool ownId;      // the record's process id made this test's, which runs
    int heldMs;      // how long this test holds the record's lock (-1: for the whole step)
    std::vector<std::string> step;
    int code;
  };
  const std::vector<Case> cases = {
      {"an id in use by another process", true, 0, {"--json", "--finish", "Pump.csc"}, 0},
      {"the lock held, the scan", false, -1, {"--json", "--finish", "Pump.csc"}, 1},
      {"the lock held a moment, resume", false, 800, {"--json", "Pump.csc", "--show"}, 0},
  };
  const std::string giro = (d.root / "Pump.csc.giro").string();
  for (const Case& c : cases) {
    cutShort(untouched);
    if (c.ownId) {
      std::string text = slurp(giro);
      const std::size_t at = text.find(R"("pid": )") + 7;
      text.replace(at, text.find(',', at) - at, std::to_string(::getpid()));
      put(giro, text);
    }
    const Files before = files();
    const int fd = ::open(giro.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (c.heldMs != 0) {
      ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    }
    const Started step = start(vorn(c.step), "");
    if (c.heldMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.heldMs));
      ::flock(fd, LOCK_UN);
    }
    const Ended r = ended(step);
    ::close(fd);
    EXPECT_EQ(r.code, c.code) << c.name << r.err;
    if (c.code == 0) {
      // Finished: the written line, the answer stored once, the round file gone.
      EXPECT_NE(r.out.find(R"~("scritto": {"csc": "1 replacement and 1 proposal (2 lines)")~"), std::string::npos) << c.name << r.out;
      EXPECT_EQ(answersStored(before), 1u) << c.name;
      EXPECT_FALSE(fs::exists(giro)) << c.name;
    } else {
      EXPECT_EQ(r.err, "vorn refine: another run is writing Pump.csc (Pump.csc.giro): try again when it ends\n") << c.name;
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_EQ(files(), before) << c.name;
    }
  }
}

}  // namespace

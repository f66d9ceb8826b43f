// The editor's refine protocol end to end: the real vorn run one step at a time on a scratch
// folder, the stand-in answering as the model, every line, round file and written file compared
// byte for byte.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "prog.h"
#include "refine/editor.h"
#include "refine_docs.h"
#include "standin.h"

namespace fs = std::filesystem;

namespace {

using testutil::DocFolder;
using testutil::put;
using testutil::slurp;
using testutil::StandIn;

constexpr const char* kEditorNow = "2026-03-07T09:05:00+01:00";

using testutil::kEditorDoc;

const std::string kQ1 = R"({"testo": "How fast?", "scelte": ["1 s", "2 s"]})";
const std::string kQ2 = R"({"testo": "Who \"reads\" it?", "scelte": ["me", "you"]})";
const std::string kP1 =
    R"({"tipo": "GUARANTEE", "id": "g3", "dettaglia": "g1", "testo": "within a second", "verifica": "JUDGEMENT", "verifica_testo": "stopwatch"})";
const std::string kPBad =
    R"({"tipo": "PROMISE", "id": "g4", "dettaglia": "", "testo": "x", "verifica": "JUDGEMENT", "verifica_testo": "y"})";
const std::string kS1 =
    R"({"id": "g2", "testo": "below 40 dB", "verifica": "INSPECTION", "verifica_testo": "the noise log"})";
const std::string kI1 = R"({"riga": "  EVENT OUT stopped()\t", "motivo": "m"})";
const std::string kIBad = R"~({"riga": "EVENT IN start()", "motivo": "twice"})~";
const std::string kC1 = R"({"nome": "Tank", "motivo": "own"})";

struct AnswerLists {
  std::string domande = "[]", proposte = "[]", nuove = "[]", sostituzioni = "[]",
              interfaccia = "[]";
};

std::string answerText(const AnswerLists& l) {
  return R"({"formato": "vorn-refine-5", "domande": )" + l.domande + R"(, "proposte": )" +
         l.proposte + R"(, "nuove_csc": )" + l.nuove + R"(, "sostituzioni": )" + l.sostituzioni +
         R"(, "interfaccia": )" + l.interfaccia + "}";
}

const std::string kHead1 =
    R"({"forma": "vorn-giro", "versione": 1, "file": "Pump.csc", "tempo": 1, "modello": "veloce")";
const std::string kHead2 =
    R"({"forma": "vorn-giro", "versione": 1, "file": "Pump.csc", "tempo": 2, "modello": "veloce")";
const std::string kHead3 =
    R"({"forma": "vorn-giro", "versione": 1, "file": "Pump.csc", "tempo": 3, "modello": "veloce")";

const std::string kQuestionsJson =
    R"([{"n": 1, "testo": "How fast?", "scelte": ["1 s", "2 s"]}, {"n": 2, "testo": "Who \"reads\" it?", "scelte": ["me", "you"]}])";
const std::string kP1Json =
    R"({"n": "p1", "valida": true, "ragione": null, "ragione_chiave": null, "ragione_argomenti": [], "tipo": "GUARANTEE", "id": "g3", "dettaglia": "g1", "riga_dettagliata": 5, "righe": ["GUARANTEE g3 DETAILS g1 STATUS HYPOTHESIS: VERBAL \"within a second\"", "                                           VERIFY BY JUDGEMENT \"stopwatch\""]})";
const std::string kP2BadJson =
    R"~({"n": "p2", "valida": false, "ragione": "invalid type: PROMISE (GUARANTEE or ASSUME is needed)", "ragione_chiave": "tipo_non_valido", "ragione_argomenti": ["PROMISE"], "tipo": "PROMISE", "id": "g4", "dettaglia": "", "riga_dettagliata": null, "righe": [], "testo": "x", "verifica": "JUDGEMENT", "verifica_testo": "y"})~";
const std::string kS1Json =
    R"({"n": "s1", "valida": true, "ragione": null, "ragione_chiave": null, "ragione_argomenti": [], "id": "g2", "riga": 7, "adesso": ["GUARANTEE g2: VERBAL \"it is quiet\"", "  VERIFY BY JUDGEMENT \"listen\""], "diventa": ["GUARANTEE g2: VERBAL \"below 40 dB\"", "              VERIFY BY INSPECTION \"the noise log\""], "dettagli": []})";
const std::string kI1Json =
    R"~({"n": "i1", "valida": true, "ragione": null, "ragione_chiave": null, "ragione_argomenti": [], "riga": "EVENT OUT stopped()", "motivo": "m"})~";

// The round file's fixed part up to "domande" for a round of kEditorDoc without a dialogue file.
std::string giroHead(const std::string& fase, int chiamate, int ignored) {
  return R"({"forma": "vorn-giro-stato", "versione": 1, "file": "Pump.csc", "fase": ")" + fase +
         R"(", "modello": "veloce", "lingua": "en", "chiamate": )" + std::to_string(chiamate) +
         R"(, "domande_ignorate": )" + std::to_string(ignored) + R"(, "data": ")" + kEditorNow +
         R"(", "csc_scelta": null, "impronta_csc": ")" + fingerprint(kEditorDoc) +
         R"(", "impronta_dialogo": "assente")";
}

const std::string kGiroQ1Q2 =
    R"("domande": [{"testo": "How fast?", "scelte": ["1 s", "2 s"]}, {"testo": "Who \"reads\" it?", "scelte": ["me", "you"]}])";
const std::string kGiroAnswers =
    R"("risposte": [{"domanda": "How fast?", "risposta": "2 s"}, {"domanda": "Who \"reads\" it?", "risposta": "the night shift"}])";

struct Outcome {
  int code = -1;
  std::string out, err;
};

// The marks a window keeps of the round whose file's text is `held`, as a step of it names them.
std::string windowMarks(const std::string& held) {
  const auto member = [&held](const std::string& key, const std::string& next) {
    const std::size_t at = held.find("\"" + key + "\": ");
    return held.substr(at, held.find(", \"" + next + "\": ", at) - at);
  };
  return "{" + member("data", "csc_scelta") + ", " + member("csc_scelta", "impronta_csc") + ", " +
         member("impronta_csc", "impronta_dialogo") + ", " + member("domande", "risposte") + "}";
}

class RefineEditor : public testing::Test {
 protected:
  RefineEditor() {
    s.env.set("VORN_ORA", kEditorNow);
    s.env.set("VORN_LANG", nullptr);
    s.env.set("VORN_ATTESA_LLM", nullptr);
    doc = d.add("Pump.csc", kEditorDoc);
    giro = doc + ".giro";
    dialogo = doc + ".dialogo";
  }

  // Runs `vorn refine ARGS` in the folder with `in` on standard input.
  Outcome vorn(std::vector<std::string> args, const std::string& in = "") const {
    const fs::path inFile = s.root / "stdin", outFile = s.root / "stdout",
                   errFile = s.root / "stderr";
    put(inFile, in);
    args.insert(args.begin(), "refine");
    pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(d.root.c_str()) != 0) ::_exit(97);
      int i = ::open(inFile.c_str(), O_RDONLY);
      int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (i < 0 || o < 0 || e < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
        ::_exit(99);
      std::vector<char*> argv;
      std::string program = VORN_BINARY;
      argv.push_back(program.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(98);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(outFile),
            slurp(errFile)};
  }

  // Starts a round whose first answer is `lists` and checks that it opened.
  void start(const AnswerLists& lists) {
    s.set("answer.1", answerText(lists));
    const Outcome r = vorn({"--json", "Pump.csc"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(fs::exists(giro));
  }

  StandIn s;
  DocFolder d;
  std::string doc, giro, dialogo;
};

TEST_F(RefineEditor, QuestionsAnswersAcceptAWholeRound) {
  s.set("answer.1", answerText({.domande = "[" + kQ1 + ", " + kQ2 + "]", .proposte = "[" + kP1 + "]"}));
  Outcome r = vorn({"--json", "Pump.csc"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kHead1 + R"(, "chiamate": 1, "csc": "Pump", "domande": )" + kQuestionsJson +
                       R"(, "proposte": [], "sostituzioni": [], "csc_a_parte": [], "interfaccia": [], "precisa": false, "prossimo": "answers"})" +
                       "\n");
  EXPECT_EQ(slurp(giro), giroHead("domande", 1, 0) + ", " + kGiroQ1Q2 +
                             R"(, "risposte": [], "proposte": [)" + kP1 +
                             R"(], "sostituzioni": [], "csc_a_parte": [], "interfaccia": []})" +
                             "\n");

  // A second answer with one question (ignored) and every kind of item.
  s.set("answer.2", answerText({.domande = "[" + kQ1 + "]",
                                .proposte = "[" + kP1 + ", " + kPBad + "]",
                                .nuove = "[" + kC1 + "]",
                                .sostituzioni = "[" + kS1 + "]",
                                .interfaccia = "[" + kI1 + "]"}));
  r = vorn({"--json", "--answers", "Pump.csc"},
           R"({"risposte": [{"testo": " \tthe night shift ", "n": 2}, {"n": 1, "scelta": 2}]})");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string second = kHead2 + R"(, "chiamate": 2, "domande_ignorate": 1, "proposte": [)" +
                             kP1Json + ", " + kP2BadJson + R"(], "sostituzioni": [)" + kS1Json +
                             R"(], "csc_a_parte": [{"nome": "Tank", "motivo": "own"}], "interfaccia": [)" +
                             kI1Json + R"(], "prossimo": "accept"})" + "\n";
  EXPECT_EQ(r.out, second);
  EXPECT_EQ(slurp(giro), giroHead("proposte", 2, 1) + ", " + kGiroQ1Q2 + ", " + kGiroAnswers +
                             ", \"proposte\": [" + kP1 + ", " + kPBad + "], \"sostituzioni\": [" +
                             kS1 + "], \"csc_a_parte\": [" + kC1 + "], \"interfaccia\": [" + kI1 +
                             "]}\n");
  // The second request is the first one followed by the answers.
  const std::string first = *s.recorded(1, "stdin"), request2 = *s.recorded(2, "stdin");
  EXPECT_EQ(request2.substr(0, first.size()), first);
  EXPECT_NE(request2.find("the night shift"), std::string::npos);

  // --show gives the same line again, without a call.
  r = vorn({"--json", "Pump.csc", "--show"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, second);
  EXPECT_EQ(s.calls(), 2);

  r = vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": ["p1", "i1", "s1"]})");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string written =
      "CSC Pump VERSION 1\n"
      "  STATUS HYPOTHESIS\n"
      "  PURPOSE \"Moves water\"\n"
      "  CAPABILITY start()\n"
      "  EVENT OUT stopped()\n"
      "  GUARANTEE g1: VERBAL \"it starts when asked\"\n"
      "    VERIFY BY JUDGEMENT \"the operator watches\"\n"
      "  GUARANTEE g3 DETAILS g1 STATUS HYPOTHESIS: VERBAL \"within a second\"\n"
      "                                             VERIFY BY JUDGEMENT \"stopwatch\"\n"
      "  GUARANTEE g2: VERBAL \"below 40 dB\"\n"
      "                VERIFY BY INSPECTION \"the noise log\"\n"
      "END\n";
  EXPECT_EQ(slurp(doc), written);
  EXPECT_EQ(r.out, kHead3 +
                       R"~(, "scritto": {"csc": "1 replacement, 1 interface line and 1 proposal (2 lines)", "dialogo": "2 answers and 1 separate CSC"}, "impronta": ")~" +
                       fingerprint(written) + "\"}\n");
  EXPECT_EQ(slurp(dialogo),
            "-- vorn refine: questions from the language model and answers from the person. It "
            "can be edited or deleted by hand.\n\n"
            "GIRO 2026-03-07T09:05:00+01:00 CSC Pump\n"
            "DOMANDA How fast?\nRISPOSTA 2 s\n"
            "DOMANDA Who \"reads\" it?\nRISPOSTA the night shift\n"
            "CSC A PARTE Tank: own\n");
  EXPECT_FALSE(fs::exists(giro));
}

TEST_F(RefineEditor, StartWithoutQuestions) {
  // Nothing to add: the nothing line and no round file.
  s.set("answer.1", answerText({}));
  Outcome r = vorn({"--json", "Pump.csc", "--csc", "Pump"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kHead1 + R"(, "chiamate": 1, "csc": "Pump", "domande": [], "proposte": [], "sostituzioni": [], "csc_a_parte": [], "interfaccia": [], "precisa": true, "prossimo": "nessuno"})" + "\n");
  EXPECT_FALSE(fs::exists(giro));

  // Only a separate CSC: a round in fase "proposte" and the first proposals line.
  s.set("answer.2", answerText({.nuove = "[" + kC1 + "]"}));
  r = vorn({"--json", "Pump.csc", "--csc", "Pump", "--modello", "accurato"});
  const std::string firstLine =
      R"({"forma": "vorn-giro", "versione": 1, "file": "Pump.csc", "tempo": 1, "modello": "accurato", "chiamate": 1, "csc": "Pump", "domande": [], "proposte": [], "sostituzioni": [], "csc_a_parte": [{"nome": "Tank", "motivo": "own"}], "interfaccia": [], "precisa": false, "prossimo": "accept"})"
      "\n";
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, firstLine);
  const std::string round = slurp(giro);
  EXPECT_NE(round.find(R"("fase": "proposte", "modello": "accurato")"), std::string::npos);
  EXPECT_NE(round.find(R"("csc_scelta": "Pump")"), std::string::npos);

  // --show with the round's block, then with another one.
  r = vorn({"--json", "Pump.csc", "--csc", "Pump", "--show"});
  EXPECT_EQ(r.out, firstLine);
  r = vorn({"--json", "Pump.csc", "--csc", "Tank", "--show"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorn refine: the round of Pump.csc is on Pump, not on Tank\n");

  // A second start while the round is open.
  r = vorn({"--json", "Pump.csc"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, R"({"forma": "vorn-giro", "versione": 1, "file": "Pump.csc", "tempo": 1, "modello": "veloce", "errore": "giro_aperto"})"
                   "\n");
  EXPECT_EQ(r.err, "vorn refine: a round is already open on Pump.csc (Pump.csc.giro): resume it or close it with --cancel\n");
  EXPECT_EQ(s.calls(), 2);

  // The accept of nothing records the separate CSC only.
  r = vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": []})");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, R"({"forma": "vorn-giro", "versione": 1, "file": "Pump.csc", "tempo": 3, "modello": "accurato", "scritto": {"csc": null, "dialogo": "1 separate CSC"}, "impronta": ")" +
                       fingerprint(kEditorDoc) + "\"}\n");
  EXPECT_EQ(slurp(doc), kEditorDoc);
  EXPECT_NE(slurp(dialogo).find("CSC A PARTE Tank: own\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(giro));
}

TEST_F(RefineEditor, StartRefusalsCallNoModel) {
  d.add("Draft.csc",
        "CSC Draft VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE \"to be filled in\"\nEND\n");
  Outcome r = vorn({"--json", "Draft.csc"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, R"({"forma": "vorn-giro", "versione": 1, "file": "Draft.csc", "tempo": 1, "modello": "veloce", "errore": "scopo_da_scrivere"})"
                   "\n");
  EXPECT_EQ(r.err, "vorn refine: write the purpose of Draft first: Complete starts from there (nothing written)\n");
  // A round file that is a folder is no file of the round's: named, and nothing is done.
  fs::create_directory(giro);
  r = vorn({"--json", "Pump.csc"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorn refine: Pump.csc.giro is a folder: a file that goes with a document is only ever a plain "
                   "file with one name; I am writing nothing\n");
  EXPECT_EQ(s.calls(), 0);
  fs::remove(giro);
  // A failed call: its message and exit code, no line, no round file.
  s.set("exit", "3");
  r = vorn({"--json", "Pump.csc"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(giro));
}

TEST_F(RefineEditor, CommandLineRefusals) {
  const std::string usage =
      "usage: vorn refine --json FILE [--csc NAME] [--modello veloce|accurato] | vorn refine "
      "--json --answers FILE | vorn refine --json --accept FILE | vorn refine --json --cancel "
      "FILE | vorn refine --json FILE [--csc NAME] --show\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::string in = "";
  } cases[] = {
      {.args = {"--json"}, .err = usage},
      {.args = {"--json", "a", "b"}, .err = usage},
      {.args = {"--json", "--json", "Pump.csc"}, .err = usage},
      {.args = {"--json", "--answers", "--accept", "Pump.csc"}, .err = usage},
      {.args = {"--json", "--show", "--show", "Pump.csc"}, .err = usage},
      {.args = {"--json", "--answers", "Pump.csc", "--csc", "Pump"}, .err = usage},
      {.args = {"--json", "--cancel", "Pump.csc", "--csc", "Pump"}, .err = usage},
      {.args = {"--json", "--finish", "Pump.csc", "--csc", "Pump"}, .err = usage},
      {.args = {"--json", "--finish", "--show", "Pump.csc"}, .err = usage},
      {.args = {"--json", "Pump.csc", "--csc"}, .err = usage},
      {.args = {"--json", "Pump.csc", "--modello"}, .err = usage},
      {.args = {"--json", "-", "Pump.csc"}, .err = usage},
      // The model word is checked at once, before a later wrong argument.
      {.args = {"--json", "--modello", "VELOCE", "a", "b"},
       .err = "vorn refine: invalid model: VELOCE (veloce or accurato)\n"},
      {.args = {"--json", "Pump.csc", "--csc", "my-block"},
       .err = "vorn refine: invalid name: my-block\n"},
      {.args = {"--json", "--show", "Missing.csc"},
       .err = "vorn refine: no round open on Missing.csc (Missing.csc.giro is missing)\n"},
      // --finish has nothing to finish on a file that is not there, and says so.
      {.args = {"--json", "--finish", "Missing.csc"},
       .err = "vorn refine: file not found: Missing.csc\n"},
      {.args = {"--json", "--cancel", "Pump.csc"},
       .err = "vorn refine: no round open on Pump.csc (Pump.csc.giro is missing)\n"},
      {.args = {"--json", "--accept", "Pump.csc"},
       .err = "vorn refine: no round open on Pump.csc (Pump.csc.giro is missing)\n",
       .in = R"({"accettate": []})"},
      // Standard input is read before the round file.
      {.args = {"--json", "--answers", "Pump.csc"},
       .err = "vorn refine: standard input is not a JSON object (risposte)\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = vorn(c.args, c.in);
    EXPECT_EQ(r.code, 2) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
  // With no round, and with a round whose accept never began, --finish has nothing to do.
  Outcome r = vorn({"--json", "--finish", "Pump.csc"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(s.calls(), 0);
  start({.proposte = "[" + kP1 + "]"});
  const std::string open = slurp(giro);
  r = vorn({"--json", "--finish", "Pump.csc"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(slurp(giro), open);
}

// A path that ends in a separator names no document: every step refuses it as the start does,
// naming the path as given, and the round on the document stays open.
TEST_F(RefineEditor, APathEndingInASeparatorIsRefusedAndTheRoundStays) {
  fs::create_directory(d.root / "doc");
  put(d.root / "doc" / "Pump.csc", kEditorDoc);
  s.set("answer.1", answerText({.proposte = "[" + kP1 + "]"}));
  ASSERT_EQ(vorn({"--json", "doc/Pump.csc"}).code, 0);
  const fs::path round = d.root / "doc" / "Pump.csc.giro";
  const std::string open = slurp(round);
  struct Case {
    std::vector<std::string> args;
    std::string in = "";
  } cases[] = {
      {.args = {"--json", "--cancel", "doc/Pump.csc/"}},
      {.args = {"--json", "--accept", "doc/Pump.csc/"}, .in = R"({"accettate": ["p1"]})"},
      {.args = {"--json", "--answers", "doc/Pump.csc/"}, .in = R"({"risposte": []})"},
      {.args = {"--json", "doc/Pump.csc/", "--show"}},
      {.args = {"--json", "--finish", "doc/Pump.csc/"}},
      {.args = {"--json", "doc/Pump.csc/"}},
      {.args = {"doc/Pump.csc/"}},
  };
  for (const Case& c : cases) {
    const Outcome r = vorn(c.args, c.in);
    EXPECT_EQ(r.code, 2) << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[1];
    EXPECT_EQ(r.err, "vorn refine: file not found: doc/Pump.csc/\n") << c.args[1];
    EXPECT_EQ(slurp(round), open) << c.args[1];
  }
  EXPECT_EQ(s.calls(), 1);
}

TEST_F(RefineEditor, RefusedAcceptsLeaveTheRoundFileAsItWas) {
  start({.proposte = "[" + kP1 + ", " + kPBad + "]",
         .sostituzioni = "[" + kS1 + "]",
         .interfaccia = "[" + kI1 + ", " + kIBad + "]"});
  const std::string before = slurp(giro);
  struct Case {
    std::string in;
    std::string err;
  } cases[] = {
      {.in = "", .err = "standard input is not a JSON object (accettate)"},
      {.in = "[]", .err = "standard input is not a JSON object (accettate)"},
      {.in = "{\"accettate\": [\"\xff\"]}", .err = "standard input is not valid UTF-8"},
      {.in = R"({"accettate": [], "accettate": []})", .err = "repeated key in standard input: accettate"},
      {.in = R"({"accettate": [], "altro": 1})", .err = "unknown key: altro"},
      {.in = "{}", .err = "\"accettate\" is missing (a list)"},
      {.in = R"({"accettate": [1]})", .err = "an element of \"accettate\" is not a string"},
      {.in = R"({"accettate": ["p1", "p1"]})", .err = "p1 is named twice"},
      {.in = R"({"accettate": ["p3"]})", .err = "no proposal, replacement or interface line p3 (nothing written, the round stays open)"},
      {.in = R"({"accettate": ["p01"]})", .err = "no proposal, replacement or interface line p01 (nothing written, the round stays open)"},
      {.in = R"({"accettate": ["P1"]})", .err = "no proposal, replacement or interface line P1 (nothing written, the round stays open)"},
      {.in = R"({"accettate": ["s0"]})", .err = "no proposal, replacement or interface line s0 (nothing written, the round stays open)"},
      {.in = R"({"accettate": ["i"]})", .err = "no proposal, replacement or interface line i (nothing written, the round stays open)"},
      {.in = R"({"accettate": ["p1", "p2"]})",
       .err = "proposal p2 was discarded by the check (invalid type: PROMISE (GUARANTEE or ASSUME is needed)): it cannot be accepted (nothing written, the round stays open)"},
      // Interface lines are checked first.
      {.in = R"({"accettate": ["p2", "i2"]})", .err = "interface line i2 was discarded by the check"},
  };
  for (const Case& c : cases) {
    const Outcome r = vorn({"--json", "--accept", "Pump.csc"}, c.in);
    EXPECT_EQ(r.code, 2) << c.in;
    EXPECT_EQ(r.out, "") << c.in;
    EXPECT_EQ(r.err.rfind("vorn refine: " + c.err, 0), 0u) << r.err;
    EXPECT_EQ(slurp(giro), before) << c.in;
  }
  EXPECT_EQ(slurp(doc), kEditorDoc);
  EXPECT_FALSE(fs::exists(dialogo));
  // --answers is refused in this phase with its line.
  const Outcome r = vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": []})");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, kHead2 + R"(, "errore": "fase_diversa", "fase": "proposte"})" + "\n");
  EXPECT_EQ(r.err, "vorn refine: the round of Pump.csc is not waiting for answers (phase proposte): accept with --accept or close with --cancel\n");
  EXPECT_EQ(slurp(giro), before);
}

TEST_F(RefineEditor, AChangedDocumentClosesTheRoundWithACopy) {
  start({.domande = "[" + kQ1 + ", " + kQ2 + "]"});
  // --accept in fase "domande": its line and message, the round kept.
  Outcome r = vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": []})");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, kHead3 + R"(, "errore": "fase_diversa", "fase": "domande"})" + "\n");
  EXPECT_EQ(r.err, "vorn refine: the round of Pump.csc is still waiting for the answers: give them with --answers or close with --cancel\n");

  const std::string questions = kHead1 + R"(, "chiamate": 1, "csc": "Pump", "domande": )" +
                                kQuestionsJson +
                                R"(, "proposte": [], "sostituzioni": [], "csc_a_parte": [], "interfaccia": [], "precisa": false, "prossimo": "answers"})" +
                                "\n";
  EXPECT_EQ(vorn({"--json", "Pump.csc", "--show"}).out, questions);

  put(d.root / "Pump.csc.dialogo", "edited by hand\n");
  r = vorn({"--json", "--answers", "Pump.csc"},
           R"({"risposte": [{"n": 2, "scelta": 1}, {"n": 1, "testo": "fast"}]})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kHead2 + R"(, "errore": "file_cambiato", "risposte": [{"domanda": "How fast?", "risposta": "fast"}, {"domanda": "Who \"reads\" it?", "risposta": "me"}], "proposte_accettate": [], "sostituzioni_accettate": [], "interfaccia_accettate": []})" + "\n");
  // The dialogue file is named: the document is as it was.
  EXPECT_EQ(r.err, "vorn refine: Pump.csc.dialogo changed during the command: nothing written\n");
  EXPECT_FALSE(fs::exists(giro));
  EXPECT_EQ(s.calls(), 1);
  r = vorn({"--json", "Pump.csc", "--show"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("no round open on Pump.csc"), std::string::npos);
}

// A change found during a step names the file that changed: the dialogue file, whose header
// invites a person's notes, is not the document. Every step of the protocol, after a note added
// to the dialogue file, after a change of the document, and after both.
TEST_F(RefineEditor, AChangeNamesTheFileThatChanged) {
  // What each step reads on standard input; a step without a row here fails the test.
  const std::map<std::string_view, std::string> inputs = {
      {"--show", ""},
      {"--answers", R"({"risposte": [{"n": 1, "scelta": 1}]})"},
      {"--accept", R"({"accettate": ["p1"]})"},
      {"--cancel", ""},
      {"--finish", ""},
  };
  struct Change {
    const char* name;
    bool document, dialogue;
    const char* named;  // the file the message names
  };
  const std::vector<Change> changes = {
      {"a note in the dialogue file", false, true, "Pump.csc.dialogo"},
      {"the document", true, false, "Pump.csc"},
      {"both", true, true, "Pump.csc"},
  };
  const std::string header = "-- kept by hand\n";
  for (std::string_view step : kRefineSteps) {
    ASSERT_TRUE(inputs.count(step)) << step;
    for (const Change& c : changes) {
      const std::string where = std::string(step) + ", " + c.name;
      fs::remove(giro);
      put(doc, kEditorDoc);
      put(dialogo, header);
      // --answers needs a round that asks; every other step one that proposes.
      s.set("answer", answerText(step == "--answers" ? AnswerLists{.domande = "[" + kQ1 + "]"}
                                                      : AnswerLists{.proposte = "[" + kP1 + "]"}));
      ASSERT_EQ(vorn({"--json", "Pump.csc"}).code, 0) << where;
      if (c.document) put(doc, kEditorDoc + "-- by hand\n");
      if (c.dialogue) put(dialogo, header + "-- a note\n");
      const Outcome r = vorn({"--json", std::string(step), "Pump.csc"}, inputs.at(step));
      const std::string blamed = "vorn refine: " + std::string(c.named) + " changed during the command";
      // The steps that go on with the round check it; closing and finishing do not.
      if (step == "--cancel" || step == "--finish") {
        EXPECT_EQ(r.err.find("changed during the command"), std::string::npos) << where << r.err;
      } else {
        EXPECT_EQ(r.code, 1) << where << r.err;
        EXPECT_EQ(r.err, blamed + ": nothing written\n") << where;
        EXPECT_NE(r.out.find(R"("errore": "file_cambiato")"), std::string::npos) << where << r.out;
      }
    }
  }
}

TEST_F(RefineEditor, AcceptAfterTheDocumentChangedCopiesTheAcceptedItems) {
  start({.proposte = "[" + kP1 + ", " + kP1 + "]",
         .sostituzioni = "[" + kS1 + "]",
         .interfaccia = "[" + kI1 + "]"});
  put(d.root / "Pump.csc", kEditorDoc + "-- edited\n");
  const Outcome r =
      vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": ["i1", "p2", "s1", "p1"]})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kHead3 + R"~(, "errore": "file_cambiato", "risposte": [], "proposte_accettate": [{"n": "p1", "righe": ["GUARANTEE g3 DETAILS g1 STATUS HYPOTHESIS: VERBAL \"within a second\"", "                                           VERIFY BY JUDGEMENT \"stopwatch\""]}, {"n": "p2", "righe": ["GUARANTEE g3 DETAILS g1 STATUS HYPOTHESIS: VERBAL \"within a second\"", "                                           VERIFY BY JUDGEMENT \"stopwatch\""]}], "sostituzioni_accettate": [{"n": "s1", "id": "g2", "testo": "below 40 dB", "verifica": "INSPECTION", "verifica_testo": "the noise log"}], "interfaccia_accettate": [{"n": "i1", "riga": "EVENT OUT stopped()"}]})~" + "\n");
  EXPECT_EQ(r.err, "vorn refine: Pump.csc changed during the command: nothing written\n");
  EXPECT_EQ(slurp(doc), kEditorDoc + "-- edited\n");
  EXPECT_FALSE(fs::exists(giro));
}

TEST_F(RefineEditor, AFailedSecondCallKeepsTheAnswers) {
  start({.domande = "[" + kQ1 + "]", .proposte = "[" + kP1 + "]"});
  s.set("exit.2", "1");
  Outcome r = vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": [{"n": 1, "scelta": 1}]})");
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(giro), giroHead("risposte_fallite", 2, 0) +
                             R"(, "domande": [{"testo": "How fast?", "scelte": ["1 s", "2 s"]}], "risposte": [{"domanda": "How fast?", "risposta": "1 s"}], "proposte": [], "sostituzioni": [], "csc_a_parte": [], "interfaccia": []})" +
                             "\n");
  const std::string before = slurp(giro);

  r = vorn({"--json", "Pump.csc", "--show"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, kHead2 + R"(, "errore": "fase_diversa", "fase": "risposte_fallite"})" + "\n");
  EXPECT_EQ(r.err, "vorn refine: the round of Pump.csc has the answers but not the proposals (the second call failed): save them with --accept or close with --cancel\n");
  r = vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": []})");
  EXPECT_EQ(r.out, kHead2 + R"(, "errore": "fase_diversa", "fase": "risposte_fallite"})" + "\n");
  r = vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": ["p1"]})");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vorn refine: the second call failed: there are no proposals to accept (nothing written, the round stays open)\n");
  EXPECT_EQ(slurp(giro), before);

  r = vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": []})");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, kHead3 + R"(, "scritto": {"csc": null, "dialogo": "1 answer"}, "impronta": ")" +
                       fingerprint(kEditorDoc) + "\"}\n");
  EXPECT_EQ(slurp(doc), kEditorDoc);
  EXPECT_NE(slurp(dialogo).find("DOMANDA How fast?\nRISPOSTA 1 s\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(giro));
}

TEST_F(RefineEditor, NoAnswersMeansNoSecondCall) {
  start({.domande = "[" + kQ1 + ", " + kQ2 + "]", .proposte = "[" + kP1 + "]"});
  // A text of blanks answers nothing.
  const Outcome r = vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": [{"n": 1, "testo": " \t "}]})");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, kHead2 + R"(, "chiamate": 1, "domande_ignorate": 0, "proposte": [)" + kP1Json +
                       R"(], "sostituzioni": [], "csc_a_parte": [], "interfaccia": [], "prossimo": "accept"})" +
                       "\n");
  EXPECT_EQ(s.calls(), 1);
  EXPECT_EQ(slurp(giro), giroHead("proposte", 1, 0) + ", " + kGiroQ1Q2 +
                             R"(, "risposte": [], "proposte": [)" + kP1 +
                             R"(], "sostituzioni": [], "csc_a_parte": [], "interfaccia": []})" +
                             "\n");
}

TEST_F(RefineEditor, CancelClosesAnyRoundFile) {
  const std::string closed =
      R"({"forma": "vorn-giro", "versione": 1, "file": "Pump.csc", "tempo": 0, "modello": "accurato", "chiuso": true})"
      "\n";
  s.set("answer.1", answerText({.domande = "[" + kQ1 + "]"}));
  ASSERT_EQ(vorn({"--json", "Pump.csc", "--modello", "accurato"}).code, 0);
  Outcome r = vorn({"--json", "--cancel", "Pump.csc"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, closed);
  EXPECT_FALSE(fs::exists(giro));
  // Not a round: closed all the same, with the start-up model word.
  put(giro, "{\"forma\": \"vorn-giro-stato\", ");
  r = vorn({"--json", "--cancel", "Pump.csc", "--modello", "accurato"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, R"({"forma": "vorn-giro", "versione": 1, "file": "Pump.csc", "tempo": 0, "modello": "veloce", "chiuso": true})"
                   "\n");
  EXPECT_FALSE(fs::exists(giro));
  EXPECT_EQ(slurp(doc), kEditorDoc);
}

// The round and dialogue files hold the person's answers: each write makes them as private as
// the document is then (mode, and owner when we are root), whatever the umask says.
TEST_F(RefineEditor, NewCompanionFilesTakeTheDocumentsModeAndOwner) {
  struct Case {
    mode_t umask, doc;
    uid_t owner;  // 0: left as it is
  } cases[] = {{.umask = 022, .doc = 0600, .owner = 0},
               {.umask = 077, .doc = 0640, .owner = 0},
               {.umask = 022, .doc = 0640, .owner = 4242}};
  auto stated = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
  };
  s.set("answer", answerText({.domande = "[" + kQ1 + "]"}));
  for (const Case& c : cases) {
    if (c.owner != 0 && ::geteuid() != 0) continue;
    SCOPED_TRACE(std::to_string(c.umask) + " " + std::to_string(c.doc));
    const mode_t before = ::umask(c.umask);
    fs::remove(dialogo);
    ASSERT_EQ(::chmod(doc.c_str(), c.doc), 0);
    if (c.owner != 0) {
      ASSERT_EQ(::chown(doc.c_str(), c.owner, c.owner), 0);
    }
    ASSERT_EQ(vorn({"--json", "Pump.csc"}).code, 0);
    EXPECT_EQ(stated(giro).st_mode & 07777, c.doc);
    ASSERT_EQ(vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": [{"n": 1, "scelta": 1}]})").code, 0);
    EXPECT_EQ(stated(giro).st_mode & 07777, c.doc);
    ASSERT_EQ(vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": []})").code, 0);
    const struct stat written = stated(dialogo);
    EXPECT_EQ(written.st_mode & 07777, c.doc);
    if (c.owner != 0) {
      EXPECT_EQ(written.st_uid, c.owner);
    }
    ::umask(before);
  }
  // The document made private after a round: the next round's files follow it, the existing
  // dialogue file too, which would otherwise go on showing the answers to the group.
  ASSERT_EQ(::chmod(doc.c_str(), 0600), 0);
  ASSERT_EQ(vorn({"--json", "Pump.csc"}).code, 0);
  EXPECT_EQ(stated(giro).st_mode & 07777, 0600u);
  ASSERT_EQ(vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": [{"n": 1, "scelta": 2}]})").code, 0);
  EXPECT_EQ(stated(giro).st_mode & 07777, 0600u);
  ASSERT_EQ(vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": []})").code, 0);
  EXPECT_NE(slurp(dialogo).find("RISPOSTA 2 s"), std::string::npos);
  EXPECT_EQ(stated(dialogo).st_mode & 07777, 0600u);
}

TEST_F(RefineEditor, TheRoundFileIsReadStrictly) {
  start({.domande = "[" + kQ1 + "]"});
  const std::string good = slurp(giro);
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::string bad = "vorn refine: Pump.csc.giro is not a vorn round: close it with --cancel\n";
  const auto record = [](const std::string& accepted) {
    return R"({"pid": )" + std::to_string(::getpid()) +
           R"(, "origine": "editor", "impronta_csc": "x", "dialogo": "y", "impronta_dialogo": "z", "accettate": )" +
           accepted + "}";
  };
  struct Case {
    std::string text;
    bool reads;
    bool rolledBack = false;  // a record whose accept wrote nothing goes
  } cases[] = {
      {.text = with("\"versione\": 1, \"file\": \"Pump.csc\", ", ""), .reads = true},
      {.text = with("\"domande_ignorate\": 0", "\"domande_ignorate\": 12345"), .reads = true},
      {.text = with("\"domande_ignorate\": 0", "\"domande_ignorate\": \"3\""), .reads = true},
      {.text = with(", \"interfaccia\": []", ""), .reads = true},
      {.text = with("\"csc_scelta\": null", "\"csc_scelta\": 7"), .reads = true},
      {.text = with(", \"csc_a_parte\": []", ""), .reads = false},
      {.text = with("\"csc_scelta\": null, ", ""), .reads = false},
      {.text = with("\"modello\": \"veloce\"", "\"modello\": \"Veloce\""), .reads = false},
      {.text = with("\"lingua\": \"en\"", "\"lingua\": \"EN\""), .reads = false},
      {.text = with("\"chiamate\": 1", "\"chiamate\": 1.0"), .reads = false},
      {.text = with("\"chiamate\": 1", "\"chiamate\": \"1\""), .reads = false},
      {.text = with("\"fase\": \"domande\"", "\"fase\": \"altro\""), .reads = false},
      {.text = with("\"scelte\": [\"1 s\", \"2 s\"]", "\"x\": 1"), .reads = false},
      {.text = with("\"testo\": \"How fast?\"", "\"testo\": \"a\", \"testo\": \"b\""), .reads = false},
      {.text = with("How fast?", "\xc3("), .reads = false},
      {.text = good.substr(0, good.size() / 2), .reads = false},
      // Members of later versions are ignored; the record of an accept under way is read
      // strictly. Its writer is known by the record's lock, not by its process id: this test
      // runs, but holds no lock, and the accept, which wrote nothing, is undone.
      {.text = with(", \"interfaccia\": []", ", \"interfaccia\": [], \"poi\": {\"x\": 1}"), .reads = true},
      {.text = with(", \"interfaccia\": []", ", \"interfaccia\": [], \"scrittura\": " + record("[]")), .reads = true, .rolledBack = true},
      {.text = with(", \"interfaccia\": []", ", \"interfaccia\": [], \"scrittura\": " + record("[\"p1\"]")), .reads = false},
      {.text = with(", \"interfaccia\": []", ", \"interfaccia\": [], \"scrittura\": 1"), .reads = false},
  };
  for (const Case& c : cases) {
    put(giro, c.text);
    const Outcome r = vorn({"--json", "Pump.csc", "--show"});
    if (c.reads) {
      EXPECT_EQ(r.code, 0) << c.text << r.err;
    } else {
      EXPECT_EQ(r.code, 2) << c.text;
      EXPECT_EQ(r.err, bad) << c.text;
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(slurp(giro), c.rolledBack ? good : c.text);
  }
  // A question without its text reads as an empty question.
  put(giro, with("\"testo\": \"How fast?\", ", ""));
  const Outcome r = vorn({"--json", "Pump.csc", "--show"});
  EXPECT_NE(r.out.find(R"("domande": [{"n": 1, "testo": "", "scelte": ["1 s", "2 s"]}])"),
            std::string::npos);
}

TEST_F(RefineEditor, AnEntityRound) {
  d.add("Tap.csc", testutil::kTapDoc);
  d.add("Meter.csc", testutil::kMeterDoc);
  d.add("Garden.csc",
        "ENTITY Garden VERSION 1\n"
        "  PURPOSE \"Waters the beds\"\n"
        "  USES Tap\n"
        "  GUARANTEE e1: VERBAL \"the beds get water\"\n"
        "    VERIFY BY JUDGEMENT \"look at the beds\"\n"
        "END\n");
  s.set("answer.1",
        R"({"formato": "vorn-refine-4", "domande": [], "proposte": [{"tipo": "GUARANTEE", "id": "e2", "dettaglia": "e1", "testo": "every bed", "verifica": "JUDGEMENT", "verifica_testo": "walk"}], "nuove_csc": [], "sostituzioni": []})");
  Outcome r = vorn({"--json", "Garden.csc"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(R"("csc": "Garden")"), std::string::npos);
  EXPECT_NE(r.out.find(R"("valida": true)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("interfaccia": [], "precisa": false)"), std::string::npos);
  r = vorn({"--json", "--accept", "Garden.csc"}, R"({"accettate": ["p1"]})");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(slurp(d.root / "Garden.csc").find("GUARANTEE e2 DETAILS e1 STATUS HYPOTHESIS: VERBAL \"every bed\"\n"),
            std::string::npos);
  EXPECT_NE(r.out.find(R"~("scritto": {"csc": "1 proposal (2 lines)", "dialogo": null})~"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(d.root / "Garden.csc.giro"));
}

}  // namespace

namespace {

TEST_F(RefineEditor, HardLinksRefuseTheWrites) {
  // The dialogue file gains a second name while the round is open: the accept refuses before
  // it writes anything, the document first, and the round stays as it was.
  put(dialogo, "");
  start({.domande = "[" + kQ1 + "]", .proposte = "[" + kP1 + "]"});
  s.set("answer.2", answerText({.proposte = "[" + kP1 + "]"}));
  ASSERT_EQ(vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": [{"n": 1, "scelta": 1}]})").code, 0);
  const std::string round = slurp(giro);
  fs::create_hard_link(dialogo, d.root / "other.dialogo");
  const std::string refused = "vorn refine: Pump.csc.dialogo is a file with more than one name (a hard link): a file "
                              "that goes with a document is never read or written through another name; I am writing "
                              "nothing\n";
  // The dialogue is refused as one that cannot be read: exit code 2.
  Outcome r = vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": ["p1"]})");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, refused);
  EXPECT_EQ(slurp(doc), kEditorDoc);
  EXPECT_EQ(slurp(giro), round);
  EXPECT_EQ(slurp(dialogo), "");
  // A new round is not started on it: nothing goes to the model.
  fs::remove(giro);
  const int calls = s.calls();
  r = vorn({"--json", "Pump.csc"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, refused);
  EXPECT_EQ(s.calls(), calls);
  EXPECT_FALSE(fs::exists(giro));
}

TEST_F(RefineEditor, AHardLinkedDocumentKeepsTheRoundOpen) {
  start({.proposte = "[" + kP1 + "]"});
  fs::create_hard_link(doc, d.root / "twin.csc");
  const std::string before = slurp(giro);
  const Outcome r = vorn({"--json", "--accept", "Pump.csc"}, R"({"accettate": ["p1"]})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorn refine: Pump.csc has more than one hard link: I am not rewriting it\n");
  EXPECT_EQ(slurp(giro), before);
  EXPECT_EQ(slurp(doc), kEditorDoc);
}

TEST_F(RefineEditor, ShowAfterAnEditHandsBackTheRound) {
  start({.domande = "[" + kQ1 + "]"});
  put(d.root / "Pump.csc", "-- edited\n" + kEditorDoc);
  const Outcome r = vorn({"--json", "Pump.csc", "--show"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kHead1 + R"(, "errore": "file_cambiato", "risposte": [], "proposte_accettate": [], "sostituzioni_accettate": [], "interfaccia_accettate": []})" + "\n");
  EXPECT_EQ(r.err, "vorn refine: Pump.csc changed during the command: nothing written\n");
  EXPECT_FALSE(fs::exists(giro));
}

// While the second call runs, the round file the step read goes: removed, or another round
// (another window's, started once this one was closed) in its place. Whatever the call
// answers, the step writes nothing over what stands there, and says so.
TEST_F(RefineEditor, AnswersGoOnlyToTheRoundTheyWereGivenFor) {
  struct Row {
    const char* name;
    bool callFails;
    bool another;  // another round in its place; otherwise none
  };
  const Row rows[] = {{"proposals, another round", false, true},
                      {"a failed call, another round", true, true},
                      {"proposals, no round", false, false}};
  for (int n = 0; const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(giro);
    s.set("answer." + std::to_string(2 * n + 1), answerText({.domande = "[" + kQ1 + "]"}));
    ASSERT_EQ(vorn({"--json", "Pump.csc"}).code, 0);
    const std::string go = (s.root / ("go" + std::to_string(n))).string();
    s.set("waitfor." + std::to_string(2 * n + 2), go);
    s.set("answer." + std::to_string(2 * n + 2), answerText({.proposte = "[" + kP1 + "]"}));
    s.set("exit." + std::to_string(2 * n + 2), row.callFails ? "1" : "0");
    const pid_t child = ::fork();
    if (child == 0) {
      const Outcome r =
          vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": [{"n": 1, "scelta": 2}]})");
      ::_exit(r.code == 1 && r.out.empty() &&
                      r.err == "vorn refine: Pump.csc.giro changed during the command: nothing written\n"
                  ? 0
                  : 1);
    }
    ASSERT_TRUE(s.awaitRecord(2 * n + 2, "stdin"));
    std::string other = slurp(giro);
    fs::remove(giro);
    if (row.another) {
      other.replace(other.find("How fast?"), 9, "What colour?");
      put(giro, other);
    }
    put(go, "");
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fs::exists(giro), row.another);
    if (row.another) { EXPECT_EQ(slurp(giro), other); }
    EXPECT_FALSE(fs::exists(dialogo));
    ++n;
  }
}

// The editor names the round its step is for by what a round keeps from start to end; a round
// file that holds another (written over in place, or made anew), or no round at all, is left as
// it is and nothing is written. Named or not, the round it holds goes on as before.
TEST_F(RefineEditor, AStepGivenItsRoundWritesNothingToAnother) {
  struct Row {
    const char* name;
    const char* step;     // "answers" or "accept"
    const char* other;    // what the round file holds in place of the round named: the mark changed
    const char* from;
    const char* to;
    std::string record{};  // a write record the other round carries
  };
  // Of an accept that wrote nothing: a step that obeyed it would put that round back.
  const std::string record = R"(, "scrittura": {"pid": )" + std::to_string(::getpid()) +
                             R"(, "origine": "editor", "impronta_csc": "x", "dialogo": "y", "impronta_dialogo": "z", "accettate": []}})";
  const Row rows[] = {
      {"answers, other questions", "answers", "domande", "How fast?", "What colour?"},
      {"answers, another start", "answers", "data", "\"data\": \"", "\"data\": \"1"},
      {"accept, another block's round", "accept", "csc_scelta", "\"csc_scelta\": null", "\"csc_scelta\": \"Shed\""},
      {"accept, another text's round", "accept", "impronta_csc", "\"impronta_csc\": \"sha256:", "\"impronta_csc\": \"sha256:0"},
      {"accept, another round with a write record", "accept", "csc_scelta", "\"csc_scelta\": null", "\"csc_scelta\": \"Shed\"", record},
      {"answers, the round named", "answers", "", "", ""},
      {"accept, the round named", "accept", "", "", ""},
  };
  for (int n = 1; const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(giro);
    fs::remove(dialogo);
    put(doc, kEditorDoc);
    const bool answers = std::string_view(row.step) == "answers";
    s.set("answer." + std::to_string(n++),
          answerText(answers ? AnswerLists{.domande = "[" + kQ1 + "]"} : AnswerLists{.proposte = "[" + kP1 + "]"}));
    ASSERT_EQ(vorn({"--json", "Pump.csc"}).code, 0);
    const std::string held = slurp(giro);
    const std::string marks = windowMarks(held);
    std::string now = held;
    if (*row.other != '\0') {
      now.replace(now.find(row.from), std::string_view(row.from).size(), row.to);
      if (!row.record.empty()) now.replace(now.rfind("}"), 1, row.record);
      // Over it in place, as cp does: the same file, another round.
      std::FILE* f = std::fopen(giro.c_str(), "r+");
      ASSERT_NE(f, nullptr);
      std::fwrite(now.data(), 1, now.size(), f);
      ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(now.size())), 0);
      std::fclose(f);
    }
    const std::string input = answers ? R"({"risposte": [{"n": 1, "scelta": 2}], "giro": )" + marks + "}"
                                      : R"({"giro": )" + marks + R"(, "accettate": ["p1"]})";
    if (answers) s.set("answer." + std::to_string(n++), answerText({.proposte = "[" + kP1 + "]"}));
    const Outcome r = vorn({"--json", answers ? "--answers" : "--accept", "Pump.csc"}, input);
    if (*row.other == '\0') {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(fs::exists(giro), answers);
      if (!answers) { EXPECT_NE(slurp(doc), kEditorDoc); }
      continue;
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vorn refine: Pump.csc.giro holds another round than the one this step is for: "
                     "nothing written, that round stays as it is\n");
    EXPECT_EQ(slurp(giro), now);
    EXPECT_EQ(slurp(doc), kEditorDoc);
    EXPECT_FALSE(fs::exists(dialogo));
    if (answers) --n;  // no second call was made
  }
}

// Every step of a terminal on a round that an editor window still running holds, from the tool's
// own list of steps: the start and the console's round are refused naming the window; a step that
// answers or closes the round goes through and says so; one that only shows it, or finishes
// what a killed accept left, says nothing. The window's own steps, which name the round they are
// for, have nothing to say of its hold. (A lock of another kind is another program's, which every
// step waits for: the table of other programs' locks covers it.)
TEST_F(RefineEditor, ARoundARunningWindowHoldsIsSaidSo) {
  struct Lock {
    const char* name;
    int command;
    short type;
    off_t start, length;
    bool window;
    int descriptions;  // how many descriptions take it, each on its own
  };
  // A window's hold is a read lock, which two windows may take at once (a resume in each at the
  // same instant); a window of an earlier build took it exclusive.
  const Lock locks[] = {{"a window's hold", F_OFD_SETLK, F_RDLCK, 0x7fffffff, 1, true, 1},
                        {"two windows' holds", F_OFD_SETLK, F_RDLCK, 0x7fffffff, 1, true, 2},
                        {"an exclusive hold", F_OFD_SETLK, F_WRLCK, 0x7fffffff, 1, true, 1}};
  const std::string round = "vorn refine: the round on Pump.csc (Pump.csc.giro) ";
  const std::string finishThere = round + "is open in an editor window that is still running: finish or close it there\n";
  const std::string closed = round + "was open in an editor window that is still running: it is closed all the same; "
                                     "that window will say so at its next step and hand back the answers given there\n";
  const std::string answered = round + "is open in an editor window that is still running: the answers went to it all "
                                       "the same; that window will say so at its next step and hand back the answers given there\n";
  // Each step after the start: its input, and what it says under a window's hold.
  const std::map<std::string_view, std::pair<std::string, std::string>> steps = {
      {"--show", {"", ""}},
      {"--answers", {R"({"risposte": [{"n": 1, "scelta": 2}]})", answered}},
      {"--accept", {R"({"accettate": ["p1"]})", closed}},
      {"--cancel", {"", closed}},
      {"--finish", {"", ""}},
  };
  struct Run {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string said;        // under any lock
    std::string saidBeside;  // after it, under a window's hold
    bool ownRound = false;   // the window's own step, naming its round
  };
  std::vector<Run> runs = {
      {"the start", {"--json", "Pump.csc"}, "", 1,
       "vorn refine: a round is already open on Pump.csc (Pump.csc.giro): resume it or close it with --cancel\n", finishThere},
      {"the console's round", {"Pump.csc"}, "", 1,
       "vorn refine: a round of the editor is open on Pump.csc (Pump.csc.giro): resume it or close it in the editor\n",
       finishThere}};
  for (std::string_view step : kRefineSteps) {
    ASSERT_TRUE(steps.count(step)) << step;
    const auto& [input, beside] = steps.at(step);
    runs.push_back({std::string(step), {"--json", std::string(step), "Pump.csc"}, input, 0, "", beside});
  }
  for (const char* step : {"--answers", "--accept"})
    runs.push_back({std::string("the window's ") + step, {"--json", step, "Pump.csc"}, steps.at(step).first, 0, "", "", true});
  for (const Lock& lock : locks)
    for (const Run& run : runs) {
      SCOPED_TRACE(std::string(lock.name) + ", " + run.name);
      fs::remove(giro);
      fs::remove(dialogo);
      put(doc, kEditorDoc);
      const std::string step = run.args.size() == 3 ? run.args[1] : "";
      s.set("answer", answerText(step == "--answers" ? AnswerLists{.domande = "[" + kQ1 + "]"}
                                                      : AnswerLists{.proposte = "[" + kP1 + "]"}));
      ASSERT_EQ(vorn({"--json", "Pump.csc"}).code, 0);
      std::string input = run.input;
      if (run.ownRound) input.insert(input.size() - 1, ", \"giro\": " + windowMarks(slurp(giro)));
      std::vector<int> fds;
      for (int k = 0; k < lock.descriptions; ++k) {
        // A read hold needs no write on the round file.
        const int fd = ::open(giro.c_str(), (lock.type == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        struct flock held{};
        held.l_type = lock.type;
        held.l_whence = SEEK_SET;
        held.l_start = lock.start;
        held.l_len = lock.length;
        ASSERT_EQ(::fcntl(fd, lock.command, &held), 0);
      }
      const Outcome r = vorn(run.args, input);
      for (const int fd : fds) ::close(fd);
      EXPECT_EQ(r.code, run.code) << r.err;
      EXPECT_EQ(r.err, run.said + (lock.window ? run.saidBeside : ""));
      EXPECT_EQ(fs::exists(giro), step != "--accept" && step != "--cancel");
    }
}

TEST_F(RefineEditor, CtrlCDuringTheSecondCallKeepsTheRoundWaiting) {
  start({.domande = "[" + kQ1 + "]"});
  const std::string before = slurp(giro);
  s.set("sleep.2", "60");
  pid_t child = ::fork();
  if (child == 0) {
    const Outcome r =
        vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": [{"n": 1, "scelta": 1}]})");
    ::_exit(r.code == 130 && r.out.empty() &&
                    r.err == "vorn refine: interrupted: nothing written, the file is unchanged\n"
                ? 0
                : 1);
  }
  ASSERT_TRUE(s.awaitRecord(2, "ppid"));
  // The vorn process is the parent of the stand-in's guardian.
  const std::string stat = slurp("/proc/" + *s.recorded(2, "ppid") + "/stat");
  const std::size_t close = stat.rfind(')');
  const long vornPid = std::stol(stat.substr(close + 4));
  ::kill(static_cast<pid_t>(vornPid), SIGINT);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(slurp(giro), before);
  // The same answers again work.
  s.set("sleep.3", "0");
  s.set("answer.3", answerText({.proposte = "[" + kP1 + "]"}));
  const Outcome r =
      vorn({"--json", "--answers", "Pump.csc"}, R"({"risposte": [{"n": 1, "scelta": 1}]})");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(R"("chiamate": 2)"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(RefineEditor, ALineThatCannotBeWrittenIsSaidOnStandardError) {
  start({.domande = "[" + kQ1 + "]"});
  const std::string err = (s.root / "full.err").string();
  const std::string cmd = "cd '" + d.root.string() + "' && '" VORN_BINARY +
                          "' refine --json --cancel Pump.csc >/dev/full 2>'" + err + "'";
  const int status = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(slurp(err).rfind("vorn refine: Pump.csc.giro: the change is made, but the answer is lost", 0), 0u)
      << slurp(err);
  EXPECT_FALSE(fs::exists(giro));
}

}  // namespace

#include "refine/editor.h"

#include <utility>

#include "llm/run.h"
#include "new.h"
#include "prog.h"
#include "refine/call.h"
#include "refine/clean.h"
#include "refine/compose.h"
#include "refine/insert.h"
#include "refine/judge.h"
#include "refine/request.h"
#include "refine/round.h"
#include "refine/settings.h"
#include "refine/views.h"
#include "safe.h"
#include "sys.h"
#include "testi.h"

namespace {

// One run of the protocol: the command line and the names derived from FILE.
struct JsonRun {
  std::string step;  // empty for the start
  std::string csc;
  bool cscGiven = false;
  ModelChoice asked = ModelChoice::Fast;    // with --modello; only the start uses it
  ModelChoice modello = ModelChoice::Fast;  // shown in the head: the start's, else the round's
  std::string file;
  std::string shown;
  std::string giroPath;
  std::string dialogPath;
  Lang giroLingua = Lang::English;
};

[[noreturn]] void usage() { die(testo(Msg::refineJsonUsage), 2); }

JsonRun parseArgs(const Args& args) {
  if (args.empty()) usage();
  JsonRun run;
  bool json = false, modelloGiven = false;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      if (json) usage();
      json = true;
    } else if (a == "--show" || a == "--answers" || a == "--accept" || a == "--cancel") {
      if (!run.step.empty()) usage();
      run.step = a.substr(2);
    } else if (a == "--csc") {
      if (run.cscGiven || i + 1 == args.size()) usage();
      run.cscGiven = true;
      run.csc = args[++i];
    } else if (a == "--modello") {
      if (modelloGiven || i + 1 == args.size()) usage();
      modelloGiven = true;
      run.asked = checkModello(args[++i]);
    } else if (!a.empty() && a[0] == '-') {
      usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1) usage();
  if (run.cscGiven && run.step != "" && run.step != "show") usage();
  if (run.cscGiven && !validName(run.csc))
    die(testo(Msg::ratifyBadName, {kRefineCommand, run.csc}), 2);
  run.file = positional[0];
  run.shown = lastComponent(run.file);
  run.giroPath = run.file + ".giro";
  run.dialogPath = run.file + ".dialogo";
  run.giroLingua = lingua;
  return run;
}

// A whole line: the head, then the members in order.
std::string lineOf(const JsonRun& run, int tempo, const std::vector<JsonPair>& members) {
  std::string out = head(run.shown, tempo, run.modello);
  for (const auto& [key, value] : members) out += ", " + jstr(key) + ": " + value;
  return out + "}";
}

// Prints the error line, then ends the run with the message.
[[noreturn]] void refuseWithLine(const JsonRun& run, int tempo,
                                 const std::vector<JsonPair>& members, const std::string& message,
                                 int code) {
  emitJson(lineOf(run, tempo, members));
  die(message, code);
}

[[noreturn]] void wrongPhase(const JsonRun& run, int tempo, RoundPhase fase,
                             const std::string& message) {
  refuseWithLine(run, tempo,
                 {{"errore", jstr("fase_diversa")}, {"fase", jstr(roundPhaseWord(fase))}}, message,
                 2);
}

// A success line ends the run. One that cannot be written is said on standard error instead:
// exit code 1 when the step changed the file `changed` (the change stays made), else 2.
[[noreturn]] void succeed(const std::string& line, const std::string& changed) {
  const std::string bytes = line + "\n";
  if (changed.empty()) finishReport(kRefineCommand, bytes, 0);
  finishAnswer(kRefineCommand, changed, bytes);
}

void removeGiro(const std::string& giroPath) {
  std::string ignored;
  removeFile(giroPath, ignored);
}

// The fingerprint guard: FILE and its dialogue file must be as the round found them. Returns
// the bytes it loaded, so that nothing later reads FILE a second time.
std::string guard(const JsonRun& run, const RefineRound& round, int tempo,
                  const std::vector<GivenAnswer>& answers, const Accepted& accepted) {
  std::string source = orDie(loadSource(kRefineCommand, run.file));
  if (fingerprint(source) != round.impronta_csc ||
      dlgImpronta(run.dialogPath) != round.impronta_dialogo)
    closeCopy(
        run.giroPath, testo(Msg::changedDuringCommand, {kRefineCommand, run.file}),
        copyJson(run.shown, tempo, run.modello, "file_cambiato", answers, round.answer, accepted),
        1);
  return source;
}

RefineSetup prepareRound(const JsonRun& run, const RefineRound& round, std::string source) {
  return orDie(
      prepareLoaded(run.file, std::move(source), round.cscPresent, round.csc_scelta, round.lingua));
}

std::string questionsLine(const JsonRun& run, const std::string& block,
                          const RefineAnswer& answer) {
  return lineOf(run, 1,
                {{"chiamate", "1"},
                 {"csc", jstr(block)},
                 {"domande", questionsJson(answer)},
                 {"proposte", "[]"},
                 {"sostituzioni", "[]"},
                 {"csc_a_parte", "[]"},
                 {"interfaccia", "[]"},
                 {"precisa", "false"},
                 {"prossimo", jstr("answers")}});
}

std::string firstProposalsLine(const JsonRun& run, const RefineSetup& setup,
                               const RefineAnswer& answer, const Verdicts& verdicts) {
  const auto [proposals, replacements] = proposalsJson(setup, answer, verdicts);
  return lineOf(run, 1,
                {{"chiamate", "1"},
                 {"csc", jstr(setup.blockName())},
                 {"domande", "[]"},
                 {"proposte", proposals},
                 {"sostituzioni", replacements},
                 {"csc_a_parte", cscJson(answer)},
                 {"interfaccia", ifaceJson(answer, verdicts)},
                 {"precisa", "false"},
                 {"prossimo", jstr("accept")}});
}

std::string secondProposalsLine(const JsonRun& run, const RefineSetup& setup,
                                const RefineAnswer& answer, const Verdicts& verdicts,
                                std::int64_t chiamate, std::int64_t ignored) {
  const auto [proposals, replacements] = proposalsJson(setup, answer, verdicts);
  return lineOf(run, 2,
                {{"chiamate", jnum(chiamate)},
                 {"domande_ignorate", jnum(ignored)},
                 {"proposte", proposals},
                 {"sostituzioni", replacements},
                 {"csc_a_parte", cscJson(answer)},
                 {"interfaccia", ifaceJson(answer, verdicts)},
                 {"prossimo", jstr("accept")}});
}

bool holdsNothing(const RefineAnswer& a) {
  return a.domande.empty() && a.proposte.empty() && a.nuove_csc.empty() &&
         a.sostituzioni.empty() && a.interfaccia.empty();
}

[[noreturn]] void stepStart(JsonRun& run) {
  const CallLimit limit = envLimit();
  run.modello = run.asked;
  const RefineSetup setup = orDie(prepare(run.file, run.cscGiven, run.csc, run.giroLingua));
  if (scopoDaCompilare(setup))
    refuseWithLine(run, 1, {{"errore", jstr("scopo_da_scrivere")}}, scopoMsg(setup), 1);
  if (pathExistsNoFollow(run.giroPath) || pathInfo(run.giroPath).exists)
    refuseWithLine(run, 1, {{"errore", jstr("giro_aperto")}},
                   testo(Msg::roundAlreadyOpen, {kRefineCommand, run.shown, run.shown}), 1);

  const std::vector<std::string> argv = providerVector(run.modello);
  installSigint();
  RefineRound round;
  round.data = isoNow();
  const CallResult called = callAndRead({.request = setup.request,
                                         .argv = argv,
                                         .seconds = limit.seconds,
                                         .shownName = run.shown,
                                         .fileName = run.file,
                                         .second = false,
                                         .entity = setup.entity()},
                                        round.answer);
  if (!called.message.empty()) die(called.message, called.code);
  const Verdicts verdicts = filterAll(setup.judging(), round.answer);

  if (holdsNothing(round.answer)) {
    succeed(lineOf(run, 1,
                   {{"chiamate", "1"},
                    {"csc", jstr(setup.blockName())},
                    {"domande", "[]"},
                    {"proposte", "[]"},
                    {"sostituzioni", "[]"},
                    {"csc_a_parte", "[]"},
                    {"interfaccia", "[]"},
                    {"precisa", "true"},
                    {"prossimo", jstr("nessuno")}}),
            "");
  }
  round.fase = round.answer.domande.empty() ? RoundPhase::Proposals : RoundPhase::Questions;
  round.csc_scelta = run.csc;
  round.cscPresent = run.cscGiven;
  round.modello = run.modello;
  round.lingua = run.giroLingua;
  round.impronta_csc = fingerprint(setup.source);
  round.impronta_dialogo = dlgImpronta(run.dialogPath);
  round.chiamate = 1;
  writeGiro(run.giroPath, run.file, round, run.shown, "", false);
  if (!round.answer.domande.empty())
    succeed(questionsLine(run, setup.blockName(), round.answer), run.giroPath);
  succeed(firstProposalsLine(run, setup, round.answer, verdicts), run.giroPath);
}

// Reads the round and makes its model word and language the run's.
RefineRound openRound(JsonRun& run) {
  RefineRound round = readGiro(run.giroPath, run.shown);
  run.modello = round.modello;
  run.giroLingua = round.lingua;
  return round;
}

[[noreturn]] void stepShow(JsonRun& run) {
  const RefineRound round = openRound(run);
  if (round.fase == RoundPhase::AnswersFailed)
    wrongPhase(run, 2, round.fase, testo(Msg::roundSecondCallFailed, {kRefineCommand, run.shown}));
  const int tempo = round.fase == RoundPhase::Questions || round.answer.domande.empty() ? 1 : 2;
  std::string source = guard(run, round, tempo, round.risposte, {});
  const RefineSetup setup = prepareRound(run, round, std::move(source));
  if (run.cscGiven && run.csc != setup.blockName())
    die(testo(Msg::roundOtherBlock, {kRefineCommand, run.shown, setup.blockName(), run.csc}), 2);
  if (round.fase == RoundPhase::Questions)
    succeed(questionsLine(run, setup.blockName(), round.answer), "");
  const Verdicts verdicts = filterAll(setup.judging(), round.answer);
  if (tempo == 1) succeed(firstProposalsLine(run, setup, round.answer, verdicts), "");
  succeed(secondProposalsLine(run, setup, round.answer, verdicts, round.chiamate,
                              round.domande_ignorate),
          "");
}

[[noreturn]] void stepAnswers(JsonRun& run) {
  // Standard input first: a malformed input is reported even when no round is open.
  const StrictNodePtr root = orDie(readStdinJson("risposte"));
  const RefineRound round = openRound(run);
  if (round.fase != RoundPhase::Questions)
    wrongPhase(run, 2, round.fase,
               testo(Msg::roundNotWaitingAnswers,
                     {kRefineCommand, run.shown, roundPhaseWord(round.fase)}));
  const std::vector<GivenAnswer> answers = orDie(answersFrom(*root, round.answer.domande));
  const CallLimit limit = envLimit();
  std::string source = guard(run, round, 2, answers, {});
  const RefineSetup setup = prepareRound(run, round, std::move(source));

  RefineRound work = round;
  work.risposte = answers;
  std::int64_t ignored = 0;
  if (!answers.empty()) {
    installSigint();
    RefineAnswer second;
    const CallResult called =
        callAndRead({.request = secondRequest(setup.request, answers, round.lingua),
                     .argv = providerVector(round.modello),
                     .seconds = limit.seconds,
                     .shownName = run.shown,
                     .fileName = run.file,
                     .second = true,
                     .entity = setup.entity()},
                    second);
    if (!called.message.empty()) {
      // Ctrl+C leaves the round waiting for the same answers again.
      if (called.code == 130) die(called.message, called.code);
      work.fase = RoundPhase::AnswersFailed;
      work.chiamate = 2;
      work.answer.proposte.clear();
      work.answer.nuove_csc.clear();
      work.answer.sostituzioni.clear();
      work.answer.interfaccia.clear();
      writeGiro(run.giroPath, run.file, work, run.shown, readGiroRaw(run.giroPath), true);
      die(called.message, called.code);
    }
    work.answer.proposte = std::move(second.proposte);
    work.answer.nuove_csc = std::move(second.nuove_csc);
    work.answer.sostituzioni = std::move(second.sostituzioni);
    work.answer.interfaccia = std::move(second.interfaccia);
    work.chiamate = 2;
    ignored = static_cast<std::int64_t>(second.domande.size());
    work.domande_ignorate = ignored;
  }
  work.fase = RoundPhase::Proposals;
  writeGiro(run.giroPath, run.file, work, run.shown, readGiroRaw(run.giroPath), true);
  const Verdicts verdicts = filterAll(setup.judging(), work.answer);
  succeed(secondProposalsLine(run, setup, work.answer, verdicts, work.chiamate, ignored),
          run.giroPath);
}

// Whether the object names at least one item in "accettate" and nothing else.
bool namesItems(const StrictNode& root) {
  const StrictNode* list = jget(&root, "accettate");
  return root.keys.size() == 1 && list && list->kind == StrictKind::Array &&
         !list->items.empty();
}

[[noreturn]] void stepAccept(JsonRun& run) {
  const StrictNodePtr root = orDie(readStdinJson("accettate"));
  const RefineRound round = openRound(run);
  if (round.fase == RoundPhase::Questions)
    wrongPhase(run, 3, round.fase, testo(Msg::roundWaitingAnswers, {kRefineCommand, run.shown}));
  // The phase before the list: a failed round has no items, and saying so is clearer than
  // refusing each id as unknown.
  const bool failed = round.fase == RoundPhase::AnswersFailed;
  if (failed && namesItems(*root)) die(testo(Msg::roundNoProposals, {kRefineCommand}), 2);
  const Accepted accepted = orDie(acceptedFrom(*root, round));
  if (failed && !accepted.empty()) die(testo(Msg::roundNoProposals, {kRefineCommand}), 2);
  std::string source = guard(run, round, 3, round.risposte, accepted);
  const RefineSetup setup = prepareRound(run, round, std::move(source));
  const Verdicts verdicts = filterAll(setup.judging(), round.answer);

  const auto refuseDiscarded = [&](const std::vector<std::int64_t>& list,
                                   const std::vector<ItemVerdict>& v, Msg message) {
    for (std::int64_t k : list)
      if (!v[static_cast<std::size_t>(k)].passa())
        die(testo(message, {kRefineCommand, std::to_string(k + 1),
                            ragioneTesto(v[static_cast<std::size_t>(k)])}),
            2);
  };
  refuseDiscarded(accepted.interfaccia, verdicts.interfaccia, Msg::acceptInterfaceDiscarded);
  refuseDiscarded(accepted.proposte, verdicts.proposte, Msg::acceptProposalDiscarded);
  refuseDiscarded(accepted.sostituzioni, verdicts.sostituzioni, Msg::acceptReplacementDiscarded);

  std::vector<Proposal> proposals;
  std::vector<Replacement> replacements;
  std::vector<InterfaceLine> ifaces;
  for (std::int64_t k : accepted.proposte)
    proposals.push_back(round.answer.proposte[static_cast<std::size_t>(k)]);
  for (std::int64_t k : accepted.sostituzioni)
    replacements.push_back(round.answer.sostituzioni[static_cast<std::size_t>(k)]);
  for (std::int64_t k : accepted.interfaccia)
    ifaces.push_back(round.answer.interfaccia[static_cast<std::size_t>(k)]);
  const std::vector<SeparateCsc> separate = failed ? std::vector<SeparateCsc>{}
                                                   : round.answer.nuove_csc;

  std::string csc = "null", dialogo = "null";
  std::string now = setup.source;  // FILE's bytes after this step
  if (!accepted.empty()) {
    std::string composed = composeFile(setup.judging(), proposals, replacements, ifaces);
    if (composed.empty()) die(testo(Msg::internalCheckFailed, {kRefineCommand}), 1);
    std::string err;
    const ReplaceOutcome out = safeReplace(run.file, composed, setup.source, true, err);
    if (out == ReplaceOutcome::Changed)
      closeCopy(run.giroPath, testo(Msg::changedDuringCommand, {kRefineCommand, run.file}),
                copyJson(run.shown, 3, run.modello, "file_cambiato", round.risposte, round.answer,
                         accepted),
                1);
    if (out != ReplaceOutcome::Written)
      die(writeErrorMessage(kRefineCommand, run.file, out, err), 1);
    csc = jstr(filePart(static_cast<std::int64_t>(replacements.size()),
                        static_cast<std::int64_t>(proposals.size()),
                        static_cast<std::int64_t>(ifaces.size())));
    now = std::move(composed);
  }
  if (!round.risposte.empty() || !separate.empty()) {
    const std::string body =
        dialogBody(setup.dialogueExists, setup.dialogueText, round.data, setup.blockName(),
                   setup.entity(), round.risposte, separate);
    std::string err;
    const ReplaceOutcome out = safeReplaceCompanion(setup.dialoguePath, run.file, body,
                                                    setup.dialogueText, setup.dialogueExists, err);
    if (out != ReplaceOutcome::Written) {
      const std::string message =
          out == ReplaceOutcome::Changed
              ? testo(Msg::answersFileChanged, {kRefineCommand, setup.dialoguePath})
              : writeErrorMessage(kRefineCommand, setup.dialoguePath, out, err);
      closeCopy(run.giroPath, message,
                copyJson(run.shown, 3, run.modello, "dialogo_non_scritto", round.risposte,
                         round.answer, {}),
                1);
    }
    dialogo = jstr(dialogPart(static_cast<std::int64_t>(round.risposte.size()),
                              static_cast<std::int64_t>(separate.size())));
  }
  removeGiro(run.giroPath);
  // A completed write stays a success: when FILE cannot be read back, the bytes just written
  // are what it holds.
  std::string reread;
  if (readWholeFile(run.file, reread)) now = std::move(reread);
  succeed(lineOf(run, 3,
                  {{"scritto", jobj({{"csc", csc}, {"dialogo", dialogo}})},
                   {"impronta", jstr(fingerprint(now))}}),
          !accepted.empty() ? run.file : dialogo != "null" ? setup.dialoguePath : run.giroPath);
}

[[noreturn]] void stepCancel(JsonRun& run) {
  RefineRound round;
  std::string message;
  switch (tryReadGiro(run.giroPath, run.shown, round, message)) {
    case GiroRead::Missing:
    case GiroRead::Unreadable:
      die(message, 2);
    case GiroRead::Read:
      run.modello = round.modello;
      break;
    case GiroRead::Malformed:
      break;  // closed all the same; the model word stays the start-up one
  }
  removeGiro(run.giroPath);
  succeed(lineOf(run, 0, {{"chiuso", "true"}}), run.giroPath);
}

}  // namespace

std::string head(std::string_view shownName, int tempo, ModelChoice modello) {
  return "{\"forma\": \"vorn-giro\", \"versione\": 1, \"file\": " + jstr(shownName) +
         ", \"tempo\": " + std::to_string(tempo) + ", \"modello\": " + jstr(modelWord(modello));
}

void emitJson(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  writeFd(1, bytes);
}

std::string copyJson(std::string_view shownName, int tempo, ModelChoice modello,
                     std::string_view errore, const std::vector<GivenAnswer>& answers,
                     const RefineAnswer& items, const Accepted& accepted) {
  std::vector<std::string> given, proposals, replacements, ifaces;
  for (const GivenAnswer& g : answers)
    given.push_back(jobj({{"domanda", jstr(g.domanda)}, {"risposta", jstr(g.risposta)}}));
  for (std::int64_t k : accepted.proposte) {
    const auto [first, second] = composedPair(items.proposte[static_cast<std::size_t>(k)]);
    proposals.push_back(jobj({{"n", jstr("p" + std::to_string(k + 1))},
                              {"righe", jarrInline({jstr(first), jstr(second)})}}));
  }
  for (std::int64_t k : accepted.sostituzioni) {
    const Replacement& r = items.sostituzioni[static_cast<std::size_t>(k)];
    replacements.push_back(jobj({{"n", jstr("s" + std::to_string(k + 1))},
                                 {"id", jstr(r.id)},
                                 {"testo", jstr(r.testo)},
                                 {"verifica", jstr(r.verifica)},
                                 {"verifica_testo", jstr(r.verifica_testo)}}));
  }
  for (std::int64_t k : accepted.interfaccia)
    ifaces.push_back(
        jobj({{"n", jstr("i" + std::to_string(k + 1))},
              {"riga", jstr(trimWs(items.interfaccia[static_cast<std::size_t>(k)].riga))}}));
  return head(shownName, tempo, modello) + ", \"errore\": " + jstr(errore) +
         ", \"risposte\": " + jarrInline(given) + ", \"proposte_accettate\": " +
         jarrInline(proposals) + ", \"sostituzioni_accettate\": " + jarrInline(replacements) +
         ", \"interfaccia_accettate\": " + jarrInline(ifaces) + "}";
}

void closeCopy(const std::string& giroPath, const std::string& message, std::string_view copy,
               int code) {
  removeGiro(giroPath);
  emitJson(copy);
  die(message, code);
}

bool wantsJson(const Args& args) {
  for (const std::string& a : args)
    if (a == "--json") return true;
  return false;
}

int runRefineJson(const Args& args) {
  JsonRun run = parseArgs(args);
  if (run.step.empty()) stepStart(run);
  if (run.step == "show") stepShow(run);
  if (run.step == "answers") stepAnswers(run);
  if (run.step == "accept") stepAccept(run);
  stepCancel(run);
}

#include "refine/editor.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "lex.h"
#include "llm/run.h"
#include "new.h"
#include "prog.h"
#include "refine/call.h"
#include "refine/clean.h"
#include "refine/compose.h"
#include "refine/editor_in.h"
#include "refine/insert.h"
#include "refine/judge.h"
#include "refine/request.h"
#include "refine/round.h"
#include "refine/settings.h"
#include "refine/settle.h"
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
  DocumentPlace place;     // where the document was found when the run started
  std::string shown;
  std::string companions;  // the document as messages name it before a companion's ending
  FileAt giro;    // the round file and the dialogue file, beside the document's real file
  FileAt dialog;
  Lang giroLingua = Lang::English;
  // The start's: what it wrote as it finished an earlier accept that a kill cut short, in words
  // and as its lines' "scrittura_finita"; empty when it wrote nothing.
  std::string settledWords;
  std::string settledJson;
};

// A round file whose work a step hands back: it goes only once the step's line is out, so that
// a kill or a failed write leaves the work in it for the next step. Its bytes as the step read
// them, and the lock it goes under (none held: the usual one).
struct RoundToDrop {
  FileAt giro;
  std::string bytes;
  HeldFile lock;
};

// How a step ends: the line it writes on standard output (none when empty), then either its
// success, which names the file it changed (empty: none), or its refusal.
struct StepEnd {
  std::string line;
  std::string changed;
  std::optional<Refusal> refusal;
  std::optional<RoundToDrop> drop;
  std::string note;  // said on standard error after the line of a step that went through

  StepEnd(Refusal r) : refusal(std::move(r)) {}
  StepEnd(std::string l, Refusal r) : line(std::move(l)), refusal(std::move(r)) {}
  StepEnd(std::string l, Refusal r, RoundToDrop round)
      : line(std::move(l)), refusal(std::move(r)), drop(std::move(round)) {}
  StepEnd(std::string l, std::string file) : line(std::move(l)), changed(std::move(file)) {}
};

// The success line, after a change of the file `changed` (empty: none).
StepEnd succeed(std::string line, std::string changed) {
  return {std::move(line), std::move(changed)};
}

Refusal usage() { return {testo(Msg::refineJsonUsage), 2}; }

Refusable<JsonRun> parseArgs(const Args& args) {
  if (args.empty()) return usage();
  JsonRun run;
  bool json = false, modelloGiven = false;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      if (json) return usage();
      json = true;
    } else if (std::find(kRefineSteps.begin(), kRefineSteps.end(), a) != kRefineSteps.end()) {
      if (!run.step.empty()) return usage();
      run.step = a.substr(2);
    } else if (a == "--csc") {
      if (run.cscGiven || i + 1 == args.size()) return usage();
      run.cscGiven = true;
      run.csc = args[++i];
    } else if (a == "--modello") {
      if (modelloGiven || i + 1 == args.size()) return usage();
      modelloGiven = true;
      const Refusable<ModelChoice> model = checkModello(args[++i]);
      if (!model) return model.refusal();
      run.asked = *model;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1) return usage();
  if (run.cscGiven && run.step != "" && run.step != "show") return usage();
  if (run.cscGiven && !validName(run.csc))
    return Refusal{testo(Msg::ratifyBadName, {kRefineCommand, run.csc}), 2};
  run.file = positional[0];
  run.place = DocumentPlace(run.file);
  run.shown = lastComponent(run.file);
  run.companions = run.place.companionsShown();
  run.giro = run.place.companion(".giro");
  run.dialog = run.place.companion(".dialogo");
  run.giroLingua = lingua;
  return run;
}

// A whole line: the head, then the members in order.
std::string lineOf(const JsonRun& run, int tempo, const std::vector<JsonPair>& members) {
  std::string out = head(run.shown, tempo, run.modello);
  for (const auto& [key, value] : members) out += ", " + jstr(key) + ": " + value;
  if (!run.settledJson.empty()) out += ", \"scrittura_finita\": " + run.settledJson;
  return out + "}";
}

// The error line, then the refusal.
StepEnd refuseWithLine(const JsonRun& run, int tempo, const std::vector<JsonPair>& members,
                       const std::string& message, int code) {
  return {lineOf(run, tempo, members), Refusal{message, code}};
}

StepEnd wrongPhase(const JsonRun& run, int tempo, RoundPhase fase, const std::string& message) {
  return refuseWithLine(run, tempo,
                        {{"errore", jstr("fase_diversa")}, {"fase", jstr(roundPhaseWord(fase))}},
                        message, 2);
}

// Removes the round file, whatever it holds: the empty text once it is gone, else the message
// that says it stays.
std::string removeGiro(const FileAt& giro) {
  std::string err;
  if (removeAt(giro, err) || kindAt(giro) == EntryKind::Absent) return {};
  // A folder that keeps it is named with its rule, as every removal names it.
  if (std::string why = accessRefusal(nameVerdict(giro.dir(), giro.name()), giro.shown()); !why.empty())
    err = why;
  return testo(Msg::roundNotRemoved, {kRefineCommand, giro.shown(), err});
}

// The step ends with the unsaved-work copy and the message, and then the round file, as the
// step read it (`bytes`), goes under `lock`.
StepEnd closeCopy(const JsonRun& run, std::string bytes, HeldFile lock, const std::string& message,
                  std::string copy, int code) {
  return {std::move(copy), Refusal{message, code},
          RoundToDrop{run.giro, std::move(bytes), std::move(lock)}};
}

// The written line: what went into FILE and into the dialogue file (JSON text or null each),
// and the fingerprint of the text the accept left in FILE. Never of FILE read again: another
// program may have saved over it already, and the editor's undo is keyed on this fingerprint.
std::string writtenLine(const JsonRun& run, const std::string& csc, const std::string& dialogo,
                        const std::string& impronta) {
  return lineOf(run, 3,
                {{"scritto", jobj({{"csc", csc}, {"dialogo", dialogo}})},
                 {"impronta", jstr(impronta)}});
}

std::int64_t itemCount(std::size_t n) { return static_cast<std::int64_t>(n); }

// The summary of what an accept of `accepted` puts into FILE, as a JSON text; null for nothing.
std::string filePartJson(const Accepted& accepted) {
  if (accepted.empty()) return "null";
  return jstr(filePart(itemCount(accepted.sostituzioni.size()), itemCount(accepted.proposte.size()),
                       itemCount(accepted.interfaccia.size())));
}

// The summary of what an accept of the round adds to the dialogue file, as a JSON text.
std::string dialogPartJson(const RefineRound& round) {
  return jstr(dialogPartOf(round));
}

// The close of a round whose record is not obeyed: the round file goes without its write, once
// what the record would have stored is handed back, and what the files already hold is said.
std::optional<StepEnd> closeUnobeyed(const JsonRun& run, const Settlement& found, int tempo) {
  // Its wait for the round file's lock is over: the round closed is the one of the document named.
  if (!run.place.stillLeadsHere())
    return StepEnd(Refusal{testo(Msg::changedDuringCommand, {kRefineCommand, run.file}), 1});
  const RefineRound& round = found.round;
  const WriteIntent& w = *round.scrittura;
  const std::vector<GivenAnswer> answers =
      found.dialogueWritten ? std::vector<GivenAnswer>{} : round.risposte;
  const std::string dialogue = run.dialog.shown(), giro = run.giro.shown();
  std::string message;
  if (found.fileWritten)
    message = testo(Msg::roundClosedFileWritten, {kRefineCommand, giro, run.file, dialogue});
  else if (found.fileAsBefore)
    message = testo(Msg::roundClosedNothingWritten, {kRefineCommand, giro});
  else
    message = testo(Msg::roundClosedFileMaybe, {kRefineCommand, giro, run.file, dialogue});
  // The accepted lines the document may hold are given to check, never as unwritten.
  std::string copy = copyJson(run.shown, tempo, round.modello,
                              found.fileAsBefore ? "scrittura_mancata" : "scrittura_interrotta",
                              answers, round.answer, w.accettate, found.dialogueWritten);
  return closeCopy(run, found.recorded, HeldFile{}, message, std::move(copy), 1);
}

// An accept that a kill left half done is finished before the step looks at the round: how the
// step ends when that ends it. With `handBack` what cannot be written without the person is
// closed: the work not stored comes back in the copy line of `tempo` (a function of the round:
// --show's depends on its phase). Without (the editor's scan), it stays for a step that can
// hand it back, and a writer still at work is said, for the scan to ask again later. With
// `closing` (--cancel), a record that its round file's owner could not have made is left for the
// close, which removes the file without obeying it.
std::optional<StepEnd> settled(JsonRun& run, bool handBack,
                               const std::function<int(const RefineRound&)>& tempo,
                               bool closing = false) {
  // The scan asks again later; any other step waits a moment for the writer.
  Settlement found = settleAccept(run.place, handBack);
  if (found.kind == Pending::Writing)
    return StepEnd(
        Refusal{testo(Msg::roundBeingWritten, {kRefineCommand, run.shown, run.companions}), 1});
  // A file this person may not read leaves the record as it is, for someone who may.
  if (found.kind == Pending::Unreadable)
    return handBack ? std::optional<StepEnd>(StepEnd(Refusal{found.message, 2})) : std::nullopt;
  // A record its round file's owner could not have made himself: no step finishes it. Closing
  // the round removes the file without obeying it.
  if (found.kind == Pending::NotTheOwners)
    return closing ? closeUnobeyed(run, found, tempo(found.round))
                   : std::optional<StepEnd>(StepEnd(Refusal{found.message, 1}));
  if (found.kind == Pending::None || found.kind == Pending::RolledBack) return std::nullopt;
  // Written, but while the record stays the write is not over: the next step finds it again.
  if (found.kind == Pending::Stays) return StepEnd(Refusal{found.message, 1});
  const RefineRound& round = found.round;
  const WriteIntent& w = *round.scrittura;
  run.modello = round.modello;
  if (found.kind == Pending::Finished) {
    StepEnd end = succeed(writtenLine(run, filePartJson(w.accettate),
                                      w.dialogue ? dialogPartJson(round) : "null", w.impronta_csc),
                          w.dialogue ? run.dialog.shown() : run.giro.shown());
    // The file this step wrote itself, named.
    end.note = finishedWrite(run.place, found);
    return end;
  }
  if (!handBack) return std::nullopt;
  const Closing closed = closeUnfinished(run.place, found);
  std::string copy;
  if (found.kind == Pending::CutShort) {
    // The accepted lines may be in the document already: given to check, never as unwritten.
    copy = copyJson(run.shown, tempo(round), run.modello, "scrittura_interrotta",
                    closed.stored ? std::vector<GivenAnswer>{} : round.risposte, round.answer,
                    w.accettate, closed.stored);
  } else if (found.kind == Pending::NeverBegan) {
    // A console run's write that wrote nothing: all its work comes back.
    copy = copyJson(run.shown, tempo(round), run.modello, "scrittura_mancata", round.risposte,
                    round.answer, w.accettate);
  } else {
    const bool fileChanged = found.kind == Pending::FileChanged;
    copy = copyJson(run.shown, tempo(round), run.modello,
                    fileChanged ? "file_cambiato" : "dialogo_non_scritto", round.risposte,
                    round.answer, fileChanged ? w.accettate : Accepted{});
  }
  return closeCopy(run, found.recorded, std::move(found.lock), closed.message, std::move(copy), 1);
}

std::optional<StepEnd> settled(JsonRun& run, bool handBack, int tempo, bool closing = false) {
  return settled(run, handBack, [tempo](const RefineRound&) { return tempo; }, closing);
}

// The fingerprint guard: FILE and its dialogue file must be as the round found them, before the
// step does anything. Its words are the protocol's own, which callers may read. Nothing
// when they are, with `source` the bytes it loaded, so that nothing later reads FILE a second
// time; else how the step ends, with the round file (read as `giroBytes`) closed.
std::optional<StepEnd> guard(const JsonRun& run, const RefineRound& round,
                             const std::string& giroBytes, int tempo,
                             const std::vector<GivenAnswer>& answers, const Accepted& accepted,
                             std::string& source) {
  Refusable<std::string> loaded = loadSource(kRefineCommand, run.place);
  if (!loaded) return loaded.refusal();
  source = std::move(*loaded);
  // The file that changed is named: the dialogue file invites a person's edits, the document
  // may be as it was.
  std::string changed;
  if (fingerprint(source) != round.impronta_csc) {
    changed = run.file;
  } else {
    // A dialogue this person may not read is said so, with the round left open for its owner.
    const Refusable<std::string> print = readDlgImpronta(run.dialog);
    if (!print) return StepEnd(print.refusal());
    if (*print != round.impronta_dialogo) changed = run.dialog.shown();
  }
  if (!changed.empty())
    return closeCopy(
        run, giroBytes, HeldFile{}, testo(Msg::changedDuringCommand, {kRefineCommand, changed}),
        copyJson(run.shown, tempo, run.modello, "file_cambiato", answers, round.answer, accepted),
        1);
  return std::nullopt;
}

// Whether a running window holds the round of `run` while this step, given `root`, does not
// speak for it: a step that names no round is a terminal's, and one that answers or closes the
// round under that window says so.
bool heldByAnotherWindow(const JsonRun& run, const StrictNode& root) {
  return !jget(&root, kExpectedRound) && heldByWindow(run.giro);
}

// The refusal of a step whose document's name no longer leads where the run found it: the
// model's answer took long enough for another program to point it elsewhere. Nothing is
// written, and a round open stays as it was.
std::optional<Refusal> moved(const JsonRun& run) {
  if (run.place.stillLeadsHere()) return std::nullopt;
  return Refusal{testo(Msg::changedDuringCommand, {kRefineCommand, run.file}), 1};
}

Refusable<RefineSetup> prepareRound(const JsonRun& run, const RefineRound& round,
                                    std::string source) {
  return prepareLoaded(run.place, std::move(source), round.cscPresent, round.csc_scelta,
                       round.lingua);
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

StepEnd stepStart(JsonRun& run) {
  const Refusable<CallLimit> limit = envLimit();
  if (!limit) return limit.refusal();
  // A round whose accept a kill interrupted is finished first, when that needs nobody; else it
  // stays open, for --show to hand its work back. A finished record that cannot go is said, and
  // so is one that its round file's owner could not have made.
  const Settlement found = settleAccept(run.place);
  if (found.kind == Pending::Stays || found.kind == Pending::NotTheOwners)
    return Refusal{found.message, 1};
  // What the finishing wrote is said however the start ends.
  run.settledWords = finishedWrite(run.place, found);
  if (!run.settledWords.empty())
    run.settledJson = jobj({{"file", jstr(run.dialog.shown())}, {"dialogo", dialogPartJson(found.round)}});
  run.modello = run.asked;
  const Refusable<RefineSetup> prepared = prepare(run.place, run.cscGiven, run.csc, run.giroLingua);
  if (!prepared) return prepared.refusal();
  const RefineSetup& setup = *prepared;
  if (scopoDaCompilare(setup))
    return refuseWithLine(run, 1, {{"errore", jstr("scopo_da_scrivere")}}, scopoMsg(setup), 1);
  if (kindAt(run.giro) != EntryKind::Absent) {
    const std::vector<std::string> args{kRefineCommand, run.shown, run.companions};
    std::string message = testo(Msg::roundAlreadyOpen, args);
    // Open in a window that still runs: there is where it goes on or ends.
    if (heldByWindow(run.giro)) message += "\n" + testo(Msg::roundHeldByWindow, args);
    return refuseWithLine(run, 1, {{"errore", jstr("giro_aperto")}}, message, 1);
  }

  const std::vector<std::string> argv = providerVector(run.modello);
  installSigint();
  RefineRound round;
  round.data = isoNow();
  const CallResult called = callAndRead({.request = setup.request,
                                         .argv = argv,
                                         .seconds = limit->seconds,
                                         .shownName = run.shown,
                                         .fileName = run.file,
                                         .second = false,
                                         .entity = setup.entity()},
                                        round.answer);
  if (!called.message.empty()) return Refusal{called.message, called.code};
  if (std::optional<Refusal> refused = moved(run)) return *refused;
  const Verdicts verdicts = filterAll(setup.judging(), round.answer);

  if (holdsNothing(round.answer)) {
    return succeed(lineOf(run, 1,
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
  round.impronta_dialogo = dlgImpronta(run.dialog);
  round.chiamate = 1;
  if (std::optional<Refusal> failed =
          writeGiro(run.giro, run.place, round, run.shown, "", false))
    return *failed;
  if (!round.answer.domande.empty())
    return succeed(questionsLine(run, setup.blockName(), round.answer), run.giro.shown());
  return succeed(firstProposalsLine(run, setup, round.answer, verdicts), run.giro.shown());
}

// The refusal of a step that the editor gives for one round, where the round file holds another:
// one written over it in place, or made anew under the document's name. Nothing is written,
// and that round is not touched. `text` is the round file as the step read it; without it, it
// is read now, and a round file that cannot be read is left to the step's own read to say.
std::optional<Refusal> notTheRound(const JsonRun& run, const StrictNode& root,
                                   const std::string* text = nullptr) {
  if (!jget(&root, kExpectedRound)) return std::nullopt;
  std::string now;
  if (text == nullptr && readAt(run.giro, now) != ReadAt::Read) return std::nullopt;
  if (holdsExpectedRound(root, text != nullptr ? *text : now)) return std::nullopt;
  return Refusal{testo(Msg::roundNotExpected, {kRefineCommand, run.companions}), 1};
}

// Reads the round, its bytes to `text`, and makes its model word and language the run's.
Refusable<RefineRound> openRound(JsonRun& run, std::string* text) {
  Refusable<RefineRound> round = readGiro(run.place, text);
  if (round) {
    run.modello = round->modello;
    run.giroLingua = round->lingua;
  }
  return round;
}

// --show's tempo: 1 while the round waits for answers or never had questions, else 2.
int showTempo(const RefineRound& round) {
  return round.fase == RoundPhase::Questions || round.answer.domande.empty() ? 1 : 2;
}

StepEnd stepShow(JsonRun& run) {
  if (std::optional<StepEnd> end = settled(run, true, showTempo)) return std::move(*end);
  std::string giroBytes;
  const Refusable<RefineRound> opened = openRound(run, &giroBytes);
  if (!opened) return opened.refusal();
  const RefineRound& round = *opened;
  if (round.fase == RoundPhase::AnswersFailed)
    return wrongPhase(run, 2, round.fase,
                      testo(Msg::roundSecondCallFailed, {kRefineCommand, run.shown}));
  const int tempo = showTempo(round);
  std::string source;
  if (std::optional<StepEnd> changed =
          guard(run, round, giroBytes, tempo, round.risposte, {}, source))
    return std::move(*changed);
  const Refusable<RefineSetup> prepared = prepareRound(run, round, std::move(source));
  if (!prepared) return prepared.refusal();
  const RefineSetup& setup = *prepared;
  if (run.cscGiven && run.csc != setup.blockName())
    return Refusal{
        testo(Msg::roundOtherBlock, {kRefineCommand, run.shown, setup.blockName(), run.csc}), 2};
  if (round.fase == RoundPhase::Questions)
    return succeed(questionsLine(run, setup.blockName(), round.answer), "");
  const Verdicts verdicts = filterAll(setup.judging(), round.answer);
  if (tempo == 1) return succeed(firstProposalsLine(run, setup, round.answer, verdicts), "");
  return succeed(secondProposalsLine(run, setup, round.answer, verdicts, round.chiamate,
                                     round.domande_ignorate),
                 "");
}

StepEnd stepAnswers(JsonRun& run) {
  // Standard input first: a malformed input is reported even when no round is open.
  const Refusable<StrictNodePtr> root = readStdinJson("risposte");
  if (!root) return root.refusal();
  if (std::optional<Refusal> other = notTheRound(run, **root)) return *other;
  if (std::optional<StepEnd> end = settled(run, true, 2)) return std::move(*end);
  std::string giroBytes;
  const Refusable<RefineRound> opened = openRound(run, &giroBytes);
  if (!opened) return opened.refusal();
  if (std::optional<Refusal> other = notTheRound(run, **root, &giroBytes)) return *other;
  const RefineRound& round = *opened;
  if (round.fase != RoundPhase::Questions)
    return wrongPhase(run, 2, round.fase,
                      testo(Msg::roundNotWaitingAnswers,
                            {kRefineCommand, run.shown, roundPhaseWord(round.fase)}));
  const Refusable<std::vector<GivenAnswer>> given = answersFrom(**root, round.answer.domande);
  if (!given) return given.refusal();
  const std::vector<GivenAnswer>& answers = *given;
  const Refusable<CallLimit> limit = envLimit();
  if (!limit) return limit.refusal();
  // A round file that another program holds locked would refuse the answers after a paid call:
  // found before it, and before the files are judged, so that what changed under the lock is seen.
  if (!answers.empty())
    if (std::optional<Refusal> busy = lockRefusal(run.place, false, {".giro"})) return *busy;
  std::string source;
  if (std::optional<StepEnd> changed = guard(run, round, giroBytes, 2, answers, {}, source))
    return std::move(*changed);
  // Before the second call: the round file it rewrites and the dialogue the accept will.
  if (std::optional<Refusal> refused = writeRefusal(run.place, {".dialogo", ".giro"})) return *refused;
  const Refusable<RefineSetup> prepared = prepareRound(run, round, std::move(source));
  if (!prepared) return prepared.refusal();
  const RefineSetup& setup = *prepared;

  RefineRound work = round;
  work.risposte = answers;
  std::int64_t ignored = 0;
  if (!answers.empty()) {
    installSigint();
    RefineAnswer second;
    const CallResult called =
        callAndRead({.request = secondRequest(setup.request, answers, round.lingua),
                     .argv = providerVector(round.modello),
                     .seconds = limit->seconds,
                     .shownName = run.shown,
                     .fileName = run.file,
                     .second = true,
                     .entity = setup.entity()},
                    second);
    if (!called.message.empty()) {
      // Ctrl+C leaves the round waiting for the same answers again.
      if (called.code == 130) return Refusal{called.message, called.code};
      work.fase = RoundPhase::AnswersFailed;
      work.chiamate = 2;
      work.answer.proposte.clear();
      work.answer.nuove_csc.clear();
      work.answer.sostituzioni.clear();
      work.answer.interfaccia.clear();
      // Only over the round this step read: another may have taken its place during the call.
      if (std::optional<Refusal> failed =
              writeGiro(run.giro, run.place, work, run.shown, giroBytes, true))
        return *failed;
      return Refusal{called.message, called.code};
    }
    work.answer.proposte = std::move(second.proposte);
    work.answer.nuove_csc = std::move(second.nuove_csc);
    work.answer.sostituzioni = std::move(second.sostituzioni);
    work.answer.interfaccia = std::move(second.interfaccia);
    work.chiamate = 2;
    ignored = static_cast<std::int64_t>(second.domande.size());
    work.domande_ignorate = ignored;
    if (std::optional<Refusal> refused = moved(run)) return *refused;
  }
  work.fase = RoundPhase::Proposals;
  const bool windowHeld = heldByAnotherWindow(run, **root);
  if (std::optional<Refusal> failed =
          writeGiro(run.giro, run.place, work, run.shown, giroBytes, true))
    return *failed;
  const Verdicts verdicts = filterAll(setup.judging(), work.answer);
  StepEnd end = succeed(
      secondProposalsLine(run, setup, work.answer, verdicts, work.chiamate, ignored),
      run.giro.shown());
  if (windowHeld)
    end.note = testo(Msg::roundAnsweredUnderWindow, {kRefineCommand, run.shown, run.companions});
  return end;
}

// The round file while an accept writes: its lock (the record's, once written), its bytes (as
// the step read them, then the record), and the file the record replaced, kept until the accept
// is written.
struct RoundRecord {
  HeldFile hold{};
  KeptFile before{};
  std::string bytes;
  bool written = false;
  std::optional<Refusal> refused{};  // why the record could not be written: nothing was
};

// Writes `journal`, the round with the record of the accept, in place of the round file as the
// step read it; whether it did. With `recheck`, the document's write it goes before: where that
// may no longer be made, nothing is written, and the document's write says why.
bool writeRecord(const JsonRun& run, const RefineRound& journal, RoundRecord& record,
                 const Recheck* recheck = nullptr) {
  record.refused = writeGiro(run.giro, run.place, journal, run.shown, record.bytes, true,
                             &record.hold, &record.before, recheck);
  if (record.refused && recheck != nullptr && !(*recheck)()) record.refused.reset();
  if (record.refused) return false;
  record.bytes = giroText(journal, run.shown);
  record.written = true;
  return true;
}

// Takes the lock of the file at `at` before the accept's first write, so that no write waits
// once another is made; the refusal when another program holds it. A name that holds no plain
// file is left to its write, which says what it found.
std::optional<Refusal> lockFirst(const FileAt& at, HeldFile& lock) {
  std::string err;
  if (lock.take(at, err) != HeldFile::Take::Busy) return std::nullopt;
  return Refusal{writeErrorMessage(kRefineCommand, at.shown(), ReplaceOutcome::WriteError,
                                   testo(Msg::fileLockedByOther, {at.shown()})),
                 1};
}

// Replaces FILE with the accepted items, `composed`, with the round file's record of the accept
// (`journal`) written under FILE's lock once its text is checked, the last wait over, and only
// while `unchanged` finds nothing else changed meanwhile; how the step ends when that fails. A
// refused write puts the round file back as it was before the record: the very file, where it
// was kept.
std::optional<StepEnd> writeAccepted(const JsonRun& run, const RefineRound& round,
                                     const Accepted& accepted, const std::string& composed,
                                     const std::string& source, const RefineRound& journal,
                                     const std::function<std::optional<Refusal>()>& unchanged,
                                     RoundRecord& record) {
  std::string err;
  const ReplaceOutcome out = safeReplaceRecording(run.place, composed, source, err, [&](const Recheck& recheck) {
    record.refused = unchanged();
    return !record.refused && writeRecord(run, journal, record, &recheck);
  });
  if (out == ReplaceOutcome::Written) return std::nullopt;
  // The record refused: nothing was written, and the round is as it was.
  if (record.refused) return StepEnd(*record.refused);
  if (out == ReplaceOutcome::Changed)
    return closeCopy(run, record.bytes, std::move(record.hold),
                     testo(Msg::changedDuringCommand, {kRefineCommand, run.file}),
                     copyJson(run.shown, 3, run.modello, "file_cambiato", round.risposte,
                              round.answer, accepted),
                     1);
  // Nothing written: the round waits for its accept again, in the very round file it was.
  const std::string left = record.written ? withdrawWrite(record.before, &record.hold) : std::string();
  return StepEnd(leaving(Refusal{writeErrorMessage(kRefineCommand, run.file, out, err), 1}, left));
}

// Whether the object names at least one item in "accettate" and nothing else but its round.
bool namesItems(const StrictNode& root) {
  const StrictNode* list = jget(&root, "accettate");
  return root.keys.size() == (jget(&root, kExpectedRound) ? 2U : 1U) && list &&
         list->kind == StrictKind::Array && !list->items.empty();
}

StepEnd stepAccept(JsonRun& run) {
  const Refusable<StrictNodePtr> root = readStdinJson("accettate");
  if (!root) return root.refusal();
  if (std::optional<Refusal> other = notTheRound(run, **root)) return *other;
  if (std::optional<StepEnd> end = settled(run, true, 3)) return std::move(*end);
  std::string giroBytes;
  const Refusable<RefineRound> opened = openRound(run, &giroBytes);
  if (!opened) return opened.refusal();
  if (std::optional<Refusal> other = notTheRound(run, **root, &giroBytes)) return *other;
  const RefineRound& round = *opened;
  if (round.fase == RoundPhase::Questions)
    return wrongPhase(run, 3, round.fase,
                      testo(Msg::roundWaitingAnswers, {kRefineCommand, run.shown}));
  // The phase before the list: a failed round has no items, and saying so is clearer than
  // refusing each id as unknown.
  const bool failed = round.fase == RoundPhase::AnswersFailed;
  const Refusal noProposals{testo(Msg::roundNoProposals, {kRefineCommand}), 2};
  if (failed && namesItems(**root)) return noProposals;
  const Refusable<Accepted> chosen = acceptedFrom(**root, round);
  if (!chosen) return chosen.refusal();
  const Accepted& accepted = *chosen;
  if (failed && !accepted.empty()) return noProposals;
  std::string source;
  if (std::optional<StepEnd> changed =
          guard(run, round, giroBytes, 3, round.risposte, accepted, source))
    return std::move(*changed);
  // Only lines to write need a document that may be written: a round closes without them.
  if (!accepted.empty())
    if (std::optional<Refusal> refused = writeRefusal(run.place, {})) return *refused;
  const Refusable<RefineSetup> prepared = prepareRound(run, round, std::move(source));
  if (!prepared) return prepared.refusal();
  const RefineSetup& setup = *prepared;
  const Verdicts verdicts = filterAll(setup.judging(), round.answer);

  // The refusal of the first accepted item of `list` that the check refused.
  const auto discarded = [&](const std::vector<std::int64_t>& list,
                             const std::vector<ItemVerdict>& v,
                             Msg message) -> std::optional<Refusal> {
    for (std::int64_t k : list)
      if (!v[static_cast<std::size_t>(k)].passa())
        return Refusal{testo(message, {kRefineCommand, std::to_string(k + 1),
                                       ragioneTesto(v[static_cast<std::size_t>(k)])}),
                       2};
    return std::nullopt;
  };
  if (auto refused =
          discarded(accepted.interfaccia, verdicts.interfaccia, Msg::acceptInterfaceDiscarded))
    return *refused;
  if (auto refused = discarded(accepted.proposte, verdicts.proposte, Msg::acceptProposalDiscarded))
    return *refused;
  if (auto refused =
          discarded(accepted.sostituzioni, verdicts.sostituzioni, Msg::acceptReplacementDiscarded))
    return *refused;

  std::vector<Proposal> proposals;
  std::vector<Replacement> replacements;
  std::vector<InterfaceLine> ifaces;
  for (std::int64_t k : accepted.proposte)
    proposals.push_back(round.answer.proposte[static_cast<std::size_t>(k)]);
  for (std::int64_t k : accepted.sostituzioni)
    replacements.push_back(round.answer.sostituzioni[static_cast<std::size_t>(k)]);
  for (std::int64_t k : accepted.interfaccia)
    ifaces.push_back(round.answer.interfaccia[static_cast<std::size_t>(k)]);
  const std::vector<SeparateCsc> separate = separateOf(round);

  std::string now = setup.source;  // FILE's bytes after this step
  if (!accepted.empty()) {
    now = composeFile(setup.judging(), proposals, replacements, ifaces);
    if (now.empty()) return Refusal{testo(Msg::internalCheckFailed, {kRefineCommand}), 1};
  }
  const bool toDialogue = !round.risposte.empty() || !separate.empty();
  const std::string body =
      toDialogue ? dialogBody(setup.dialogueExists, setup.dialogueText, round.data,
                              setup.blockName(), setup.entity(), round.risposte, separate)
                 : std::string();
  // Two files cannot change in one step: the round file first records what follows, so that
  // after a kill at any moment the next step finds the accept undone or finishes it. Its lock,
  // held from before the record shows until this run ends, tells every other step that the
  // writer lives. Every lock the writes take is taken before the first of them, and the record
  // is written under the document's, the last wait over: no write waits once one is made, and
  // the round file that goes last is the one this step wrote, judged with it.
  RoundRecord record{.bytes = giroBytes};
  const bool windowHeld = heldByAnotherWindow(run, **root);
  // A dialogue no new file can take the place of is refused before the first write.
  if (toDialogue && setup.dialogueExists)
    if (std::string why = companionBarred(setup.dialogue, setup.place, CompanionText::Kept); !why.empty())
      return Refusal{writeErrorMessage(kRefineCommand, setup.dialogue.shown(),
                                       ReplaceOutcome::WriteError, why),
                     1};
  std::vector<std::string> written;  // the files this step wrote, as the answer names them
  if (!accepted.empty() || toDialogue) {
    RefineRound journal = round;
    journal.scrittura =
        WriteIntent{.pid = processId(),
                    .origine = WriterKind::Editor,
                    .impronta_csc = fingerprint(now),
                    .dialogue = toDialogue,
                    .dialogo = body.substr(std::min(body.size(), setup.dialogueText.size())),
                    .impronta_dialogo = toDialogue ? fingerprint(body) : "",
                    .accettate = accepted};
    HeldFile dialogueLock;
    if (std::optional<Refusal> busy = lockFirst(run.giro, record.hold)) return *busy;
    if (toDialogue && setup.dialogueExists)
      if (std::optional<Refusal> busy = lockFirst(setup.dialogue, dialogueLock)) return *busy;
    // What changed while the step waited: looked at once the locks are held, and again after
    // the document's wait. A change found then writes nothing, and the round stays as it was.
    const auto unchanged = [&]() -> std::optional<Refusal> {
      if (!toDialogue) return moved(run);
      return barredWhileHeld(run.place, setup.dialogue, dialogueLock, setup.dialogueText);
    };
    if (std::optional<Refusal> refused = unchanged()) return *refused;
    if (accepted.empty()) {
      if (!writeRecord(run, journal, record)) return *record.refused;
    } else {
      if (std::optional<StepEnd> unwritten =
              writeAccepted(run, round, accepted, now, setup.source, journal, unchanged, record))
        return std::move(*unwritten);
      written.push_back(run.file);
    }
    if (toDialogue) {
      std::string err;
      const ReplaceOutcome out =
          safeAppendCompanion(setup.dialogue, run.place, body, setup.dialogueText,
                              setup.dialogueExists, err, &dialogueLock);
      if (out != ReplaceOutcome::Written) {
        const std::string message =
            out == ReplaceOutcome::Changed
                ? testo(Msg::answersFileChanged,
                        {kRefineCommand, run.place.stillLeadsHere() ? setup.dialogue.shown() : run.file})
                : writeErrorMessage(kRefineCommand, setup.dialogue.shown(), out, err);
        return closeCopy(run, record.bytes, std::move(record.hold), message,
                         copyJson(run.shown, 3, run.modello, "dialogo_non_scritto", round.risposte,
                                  round.answer, {}),
                         1);
      }
      written.push_back(setup.dialogue.shown());
    }
  }
  const std::string line = writtenLine(
      run, filePartJson(accepted), toDialogue ? dialogPartJson(round) : "null", fingerprint(now));
  // While the round file stays the accept is not over: the next step finishes it. A step that
  // wrote says so, with what it wrote.
  std::string why;
  if (std::string stays = removeRound(run.giro, record.bytes, &record.hold, &why); !stays.empty()) {
    if (written.empty()) return Refusal{stays, 1};
    return StepEnd(line, Refusal{testo(Msg::roundWrittenNotRemoved,
                                       {kRefineCommand,
                                        written.size() == 1
                                            ? written.front()
                                            : testo(Msg::bothOf, {written.front(), written.back()}),
                                        run.giro.shown(), why}),
                                 1});
  }
  StepEnd end = succeed(line, !accepted.empty() ? run.file
                             : toDialogue      ? setup.dialogue.shown()
                                               : run.giro.shown());
  // The round is closed all the same: the window says so once it finds its round file gone.
  if (windowHeld)
    end.note = testo(Msg::roundClosedUnderWindow, {kRefineCommand, run.shown, run.companions});
  return end;
}

StepEnd stepCancel(JsonRun& run) {
  if (std::optional<StepEnd> end = settled(run, true, 0, true)) return std::move(*end);
  RefineRound round;
  std::string message;
  switch (tryReadGiro(run.place, round, message)) {
    case GiroRead::Missing:
    case GiroRead::Unreadable:
    case GiroRead::NoFile:
      return Refusal{message, 2};
    case GiroRead::Read:
      run.modello = round.modello;
      break;
    case GiroRead::Malformed:
      break;  // closed all the same; the model word stays the start-up one
  }
  // Its wait for the round file's lock is over: the round closed is the one of the document named.
  if (std::optional<Refusal> refused = moved(run)) return *refused;
  // A round a running window holds closes all the same, and is said so: that window's person
  // learns it at the next step there, which hands back what it carries.
  const bool windowHeld = heldByWindow(run.giro);
  if (std::string stays = removeGiro(run.giro); !stays.empty()) return Refusal{stays, 1};
  StepEnd end = succeed(lineOf(run, 0, {{"chiuso", "true"}}), run.giro.shown());
  if (windowHeld)
    end.note = testo(Msg::roundClosedUnderWindow, {kRefineCommand, run.shown, run.companions});
  return end;
}

// Only finishes what a killed accept left (the editor's scan runs it): the written line when it
// did, else nothing at all. What needs the person stays for a step that can hand it back.
StepEnd stepFinish(JsonRun& run) {
  if (std::optional<Refusal> refused = checkFileArg(kRefineCommand, run.file)) return *refused;
  if (std::optional<StepEnd> end = settled(run, false, 0)) return std::move(*end);
  return succeed("", "");
}

// How a step that wrote as it finished an earlier accept ends: that write is said first, then the
// step's own end, which names the dialogue file as changed when it names no other, and whose
// "nothing written" is "nothing else written".
StepEnd saidWithSettled(const JsonRun& run, StepEnd end) {
  if (run.settledWords.empty()) return end;
  if (end.refusal) {
    end.refusal->message =
        run.settledWords + "\n" + afterSettledWrite(true, std::move(end.refusal->message));
  } else {
    end.note = end.note.empty() ? run.settledWords : run.settledWords + "\n" + end.note;
    if (end.changed.empty()) end.changed = run.dialog.shown();
  }
  return end;
}

// The step the arguments ask for, up to how it ends.
StepEnd runStep(const Args& args) {
  Refusable<JsonRun> parsed = parseArgs(args);
  if (!parsed) return parsed.refusal();
  JsonRun& run = *parsed;
  // The round file and the dialogue are read and written only as files of their own: never
  // through a link, whose target would go to the model or take the document's access.
  if (run.step != "finish" || !checkFileArg(kRefineCommand, run.file))
    if (std::optional<Refusal> refused = roundCompanionsRefusal(run.place)) return *refused;
  if (run.step.empty()) return saidWithSettled(run, stepStart(run));
  if (run.step == "show") return stepShow(run);
  if (run.step == "answers") return stepAnswers(run);
  if (run.step == "accept") return stepAccept(run);
  if (run.step == "finish") return stepFinish(run);
  return stepCancel(run);
}

}  // namespace

std::string head(std::string_view shownName, int tempo, ModelChoice modello) {
  // A line is JSON, so UTF-8: a byte of the name that is not goes out as U+FFFD.
  return "{\"forma\": \"vorn-giro\", \"versione\": 1, \"file\": " + jstr(utf8Shown(shownName)) +
         ", \"tempo\": " + std::to_string(tempo) + ", \"modello\": " + jstr(modelWord(modello));
}

bool emitJson(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  return writeFd(1, bytes);
}

std::string copyJson(std::string_view shownName, int tempo, ModelChoice modello,
                     std::string_view errore, const std::vector<GivenAnswer>& answers,
                     const RefineAnswer& items, const Accepted& accepted,
                     std::optional<bool> answersSaved) {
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
         ", \"interfaccia_accettate\": " + jarrInline(ifaces) +
         (answersSaved ? ", \"risposte_salvate\": " + std::string(*answersSaved ? "true" : "false")
                       : std::string()) +
         "}";
}

bool wantsJson(const Args& args) {
  for (const std::string& a : args)
    if (a == "--json") return true;
  return false;
}

void runRefineJson(const Args& args) {
  // Ctrl+C during a wait for a lock ends the step as during the model's call.
  onInterruptedWait([] { die(msgInterrupted(), 130); });
  const StepEnd end = runStep(args);
  if (end.refusal) {
    const bool out = end.line.empty() || emitJson(end.line);
    // The work handed back is out: its round file may go. Else it stays, for the next step to
    // hand back again; so it does when it cannot be removed, and the step says so.
    Refusal refusal = *end.refusal;
    if (out && end.drop)
      if (std::string stays = removeRound(end.drop->giro, end.drop->bytes, &end.drop->lock);
          !stays.empty())
        refusal.message += "\n" + stays;
    die(refusal);
  }
  // A success line that cannot be written is said on standard error instead: exit code 1 when
  // the step changed a file (the change stays made), else 2.
  const std::string bytes = end.line.empty() ? std::string() : end.line + "\n";
  if (end.changed.empty()) finishReport(kRefineCommand, bytes, 0);
  finishAnswer(kRefineCommand, end.changed, bytes, [&end] {
    if (!end.note.empty()) writeFd(2, end.note + "\n");
  });
}

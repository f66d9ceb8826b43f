// The console round up to the final judged answer: the command line, the start, the first
// call, the questions, the second call and its failures.
#include "refine/console.h"

#include "llm/run.h"
#include "new.h"
#include "refine/call.h"
#include "refine/clean.h"
#include "refine/compose.h"
#include "refine/editor.h"
#include "refine/review.h"
#include "refine/settings.h"
#include "refine/settle.h"
#include "safe.h"
#include "sys.h"
#include "testi.h"

namespace {

struct CommandLine {
  std::string file;
  bool named = false;
  std::string name;
  ModelChoice modello = ModelChoice::Fast;
};

Refusal usage() { return {usoRefine(), 2}; }

Refusable<CommandLine> readArgs(const Args& args) {
  CommandLine cl;
  bool modelloSeen = false;
  std::vector<std::string> positional;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--modello" || a == "--csc") {
      bool& seen = a == "--csc" ? cl.named : modelloSeen;
      if (seen || k + 1 == args.size()) return usage();
      seen = true;
      // The value is taken whatever it looks like, a leading "-" included.
      const std::string& value = args[++k];
      if (a == "--csc") {
        cl.name = value;
      } else {
        const Refusable<ModelChoice> model = checkModello(value);
        if (!model) return model.refusal();
        cl.modello = *model;
      }
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1) return usage();
  cl.file = positional[0];
  if (cl.named && !validName(cl.name))
    return Refusal{testo(Msg::ratifyBadName, {kRefineCommand, cl.name}), 2};
  return cl;
}

std::string kindWord(const RefineSetup& setup) { return setup.entity() ? "ENTITY " : "CSC "; }

std::int64_t count(std::size_t n) { return static_cast<std::int64_t>(n); }

/// Judges the round's answer against the document; a Ctrl+C during the judging ends the run.
std::optional<Refusal> judge(ConsoleRound& round) {
  round.verdicts = filterAll(round.setup.judging(), round.answer);
  round.discarded = round.verdicts.refused();
  if (interrupted()) return round.console.stopped(msgInterrupted());
  return std::nullopt;
}

/// Puts the model's questions to the person; the answers in question order.
Refusable<std::vector<GivenAnswer>> askQuestions(Console& console,
                                                 const std::vector<Question>& questions) {
  std::vector<GivenAnswer> answers;
  console.emitLn("");
  console.emitLn(testo(Msg::answerHelp));
  const std::string total = std::to_string(questions.size());
  for (std::size_t q = 0; q < questions.size(); ++q) {
    const Question& question = questions[q];
    console.emitLn("");
    console.emitLn(testo(Msg::questionHeading, {std::to_string(q + 1), total}));
    for (std::size_t from = 0;;) {
      std::size_t lf = question.testo.find('\n', from);
      console.emitLn("  " + question.testo.substr(from, lf - from));
      if (lf == std::string::npos) break;
      from = lf + 1;
    }
    const std::size_t n = question.scelte.size();
    for (std::size_t k = 0; k < n; ++k)
      console.emitLn("  " + std::to_string(k + 1) + ") " + question.scelte[k]);
    const std::string prompt = testo(Msg::answerPrompt, {std::to_string(n)});
    for (;;) {
      const Refusable<std::string> asked = console.ask(prompt);
      if (!asked) return asked.refusal();
      std::string reply = sanitize(trimWs(*asked));
      if (reply.empty()) break;
      if (reply.find_first_not_of("0123456789") != std::string::npos) {
        answers.push_back({question.testo, reply});
        break;
      }
      // Compared as text: "01" is no choice.
      std::size_t choice = 0;
      for (std::size_t k = 1; k <= n; ++k)
        if (reply == std::to_string(k)) choice = k;
      if (choice > 0) {
        console.emitLn(testo(Msg::choiceItem, {reply, question.scelte[choice - 1]}));
        answers.push_back({question.testo, question.scelte[choice - 1]});
        break;
      }
      console.emitLn(testo(Msg::answerNoChoice, {shorten(reply, 80), std::to_string(n)}));
    }
  }
  return answers;
}

/// After a failed second call the person may keep the answers in the dialogue file; exit 4.
RunEnd offerAnswers(ConsoleRound& round) {
  Console& console = round.console;
  const RefineSetup& setup = round.setup;
  const std::string many = plural(count(round.answers.size()), Msg::wordAnswer, Msg::wordAnswers);
  const std::string yes = lYes();
  const Refusable<std::string> keep =
      console.askChoice(testo(Msg::writeInPrompt, {many, setup.dialogueName}), {yes, "n"}, 2,
                        testo(Msg::answerYesNo));
  if (!keep) return keep.refusal();
  if (*keep != yes) {
    console.emitLn(
        afterSettledWrite(console.wroteWhileSettling(), testo(Msg::nothingWrittenAnswersNotSaved)));
    return 4;
  }
  return saveDialogue(round, {}, 4, 4);
}

/// The second call, with the person's answers: the run goes on to the review with its judged
/// items, or ends as returned.
std::optional<RunEnd> askAgain(ConsoleRound& round, ModelCall& call, const std::string& program,
                               const std::string& asking, Lang giroLingua) {
  Console& console = round.console;
  std::string now;
  const bool read = round.setup.place.read(now);
  if (!read || now != round.setup.source) {
    unsaved(console, {}, round.answers, {}, {});
    // A file this person may no longer read is said so, not taken for one that changed.
    if (!read && kindAt(round.setup.place.real()) == EntryKind::Plain)
      return unreadableFile(round.setup.place.real());
    return Refusal{testo(Msg::changedDuringCommand, {kRefineCommand, round.file}), 1};
  }
  console.emitLn("");
  console.emitLn(
      testo(Msg::answeredAsking,
            {plural(count(round.answers.size()), Msg::wordQuestion, Msg::wordQuestions), program}));
  console.emitLn(asking);
  call.request = secondRequest(round.setup.request, round.answers, giroLingua);
  call.second = true;
  round.calls = 2;
  RefineAnswer second;
  CallResult again = callAndRead(call, second);
  if (!again.message.empty()) {
    if (again.code == 130) {
      unsaved(console, {}, round.answers, {}, {});
      return console.stopped(again.message);
    }
    writeFd(2, again.message + "\n");
    return offerAnswers(round);
  }
  // The first answer's questions stay: they are the ones answered.
  round.answer.proposte = std::move(second.proposte);
  round.answer.nuove_csc = std::move(second.nuove_csc);
  round.answer.sostituzioni = std::move(second.sostituzioni);
  round.answer.interfaccia = std::move(second.interfaccia);
  if (std::optional<Refusal> stop = judge(round)) return *stop;
  console.emitLn(lettaLine(round.answer, false, round.discarded, count(second.domande.size())));
  return std::nullopt;
}

/// The whole console round, up to how it ends, said on `console`.
RunEnd consoleRound(const Args& args, Console& console) {
  RoundSettings settings;
  settings.giroLingua = lingua;
  const Refusable<CommandLine> cl = readArgs(args);
  if (!cl) return cl.refusal();
  settings.modello = cl->modello;

  const Refusable<CallLimit> limit = envLimit();
  if (!limit) return limit.refusal();
  // Found once: what the run writes goes there or nowhere.
  const DocumentPlace place(cl->file);
  // The round file and the dialogue are read and written only as files of their own: never
  // through a link, whose target would go to the model or take the document's access.
  if (std::optional<Refusal> refused = roundCompanionsRefusal(place)) return *refused;
  // Ctrl+C during a wait for a lock ends the round as anywhere else, nothing (else) written.
  onInterruptedWait([&console] {
    const Refusal stop = console.stopped(msgInterrupted());
    die(afterSettledWrite(console.wroteWhileSettling(), stop.message), stop.code);
  });
  struct Forget {
    Forget() = default;
    Forget(const Forget&) = delete;
    Forget& operator=(const Forget&) = delete;
    ~Forget() { onInterruptedWait({}); }
  } const forget;
  // A write that a kill interrupted is finished first, when that needs nobody; else it is
  // closed here with its work told, so that it never keeps this round from running.
  if (std::optional<Refusal> unheard = handBackRecord(console, place, settleAccept(place)))
    return *unheard;
  // What the round's write would find locked is found now, before the model's call is paid for,
  // and before the files are read and judged: what changed under a lock is seen.
  if (std::optional<Refusal> busy = lockRefusal(place, true, {".dialogo"})) return *busy;
  Refusable<RefineSetup> prepared = prepare(place, cl->named, cl->name, settings.giroLingua);
  if (!prepared) return prepared.refusal();
  RefineSetup& setup = *prepared;
  if (scopoDaCompilare(setup))
    return Refusal{testo(Msg::purposeFirst, {kRefineCommand, setup.blockName()}), 1};
  // The round file holds the record of this run's write: another round on the file would keep
  // it from being made.
  if (kindAt(setup.place.companion(".giro")) != EntryKind::Absent)
    return roundInTheWay(place, setup.shownName);

  ModelCall call{.request = setup.request,
                 .argv = providerVector(settings.modello),
                 .seconds = limit->seconds,
                 .shownName = setup.shownName,
                 .fileName = cl->file,
                 .entity = setup.entity()};
  const std::string program = providerName(call.argv);
  const std::string asking =
      testo(Msg::askingModel, {program, std::to_string(limit->seconds), limit->label});

  console.emitLn(std::string(kRefineCommand) + " " + setup.shownName);
  console.emitLn(testo(Msg::checkSummary, {kindWord(setup), setup.blockName(),
                                           std::to_string(setup.result.unrecognisedCount)}));
  console.emitLn(asking);
  installSigint();

  ConsoleRound round{.console = console,
                     .file = cl->file,
                     .setup = setup,
                     .date = isoNow(),
                     .answer = {},
                     .verdicts = {},
                     .discarded = 0,
                     .answers = {},
                     .named = cl->named,
                     .name = cl->name,
                     .modello = settings.modello,
                     .lingua = settings.giroLingua,
                     .calls = 1};
  CallResult first = callAndRead(call, round.answer);
  if (!first.message.empty()) {
    if (first.code == 130) return console.stopped(first.message);
    return Refusal{first.message, first.code};
  }
  if (std::optional<Refusal> stop = judge(round)) return *stop;
  console.emitLn(lettaLine(round.answer, true, round.discarded, 0));
  const RefineAnswer& a = round.answer;
  if (a.domande.empty() && a.proposte.empty() && a.nuove_csc.empty() && a.sostituzioni.empty() &&
      a.interfaccia.empty()) {
    console.emitLn("");
    console.emitLn(testo(Msg::preciseEnough, {kindWord(setup), setup.blockName(), setup.shownName}));
    return 0;
  }

  if (!a.domande.empty()) {
    Refusable<std::vector<GivenAnswer>> answers = askQuestions(console, a.domande);
    if (!answers) return answers.refusal();
    round.answers = std::move(*answers);
  }
  if (!round.answers.empty()) {
    if (std::optional<RunEnd> end = askAgain(round, call, program, asking, settings.giroLingua))
      return *end;
  }
  return reviewAndWrite(round);
}

}  // namespace

std::string usoRefine() { return testo(Msg::refineUsage); }

Refusal roundInTheWay(const DocumentPlace& place, const std::string& shownName) {
  const std::vector<std::string> args{kRefineCommand, shownName, place.companionsShown()};
  if (recordWriterRuns(place)) return {testo(Msg::roundBeingWritten, args), 1};
  // Open in a window that still runs: there, and not by a --cancel here, is where it ends.
  std::string message = testo(Msg::roundOpenInEditor, args);
  if (heldByWindow(place.companion(".giro"))) message += "\n" + testo(Msg::roundHeldByWindow, args);
  return {message, 1};
}

void runRefine(const Args& args) {
  if (wantsJson(args)) runRefineJson(args);
  Console console;
  const RunEnd end = consoleRound(args, console);
  // A run that wrote as it finished an earlier write never ends saying it wrote nothing.
  if (!end.message.empty()) die(afterSettledWrite(console.wroteWhileSettling(), end.message), end.code);
  exitProcess(end.code);
}

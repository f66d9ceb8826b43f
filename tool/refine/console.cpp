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

[[noreturn]] void usage() { die(usoRefine(), 2); }

CommandLine readArgs(const Args& args) {
  CommandLine cl;
  bool modelloSeen = false;
  std::vector<std::string> positional;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--modello" || a == "--csc") {
      bool& seen = a == "--csc" ? cl.named : modelloSeen;
      if (seen || k + 1 == args.size()) usage();
      seen = true;
      // The value is taken whatever it looks like, a leading "-" included.
      const std::string& value = args[++k];
      if (a == "--csc")
        cl.name = value;
      else
        cl.modello = checkModello(value);
    } else if (!a.empty() && a[0] == '-') {
      usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1) usage();
  cl.file = positional[0];
  if (cl.named && !validName(cl.name)) die(testo(Msg::ratifyBadName, {kRefineCommand, cl.name}), 2);
  return cl;
}

std::string kindWord(const RefineSetup& setup) { return setup.entity() ? "ENTITY " : "CSC "; }

std::int64_t count(std::size_t n) { return static_cast<std::int64_t>(n); }

/// Judges the round's answer against the document; a Ctrl+C during the judging ends the run.
void judge(ConsoleRound& round) {
  round.verdicts = filterAll(round.setup.judging(), round.answer);
  round.discarded = round.verdicts.refused();
  if (interrupted()) round.console.abortRun(msgInterrupted());
}

/// Puts the model's questions to the person; the answers in question order.
std::vector<GivenAnswer> askQuestions(Console& console, const std::vector<Question>& questions) {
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
      std::string reply = sanitize(trimWs(console.ask(prompt)));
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
[[noreturn]] void offerAnswers(ConsoleRound& round) {
  Console& console = round.console;
  const RefineSetup& setup = round.setup;
  const std::string many = plural(count(round.answers.size()), Msg::wordAnswer, Msg::wordAnswers);
  const std::string yes = lYes();
  if (console.askChoice(testo(Msg::writeInPrompt, {many, setup.dialogueName}), {yes, "n"}, 2,
                        testo(Msg::answerYesNo)) != yes) {
    console.emitLn(testo(Msg::nothingWrittenAnswersNotSaved));
    exitProcess(4);
  }
  saveDialogue(round, {}, 4, 4);
}

}  // namespace

std::string usoRefine() { return testo(Msg::refineUsage); }

int runRefine(const Args& args) {
  if (wantsJson(args)) return runRefineJson(args);

  RoundSettings settings;
  settings.giroLingua = lingua;
  const CommandLine cl = readArgs(args);
  settings.modello = cl.modello;

  const CallLimit limit = envLimit();
  RefineSetup setup = orDie(prepare(cl.file, cl.named, cl.name, settings.giroLingua));
  if (scopoDaCompilare(setup))
    die(testo(Msg::purposeFirst, {kRefineCommand, setup.blockName()}), 1);

  ModelCall call{.request = setup.request,
                 .argv = providerVector(settings.modello),
                 .seconds = limit.seconds,
                 .shownName = setup.shownName,
                 .fileName = cl.file,
                 .entity = setup.entity()};
  const std::string program = providerName(call.argv);
  const std::string asking =
      testo(Msg::askingModel, {program, std::to_string(limit.seconds), limit.label});

  Console console;
  console.emitLn(std::string(kRefineCommand) + " " + setup.shownName);
  console.emitLn(testo(Msg::checkSummary, {kindWord(setup), setup.blockName(),
                                           std::to_string(setup.result.unrecognisedCount)}));
  console.emitLn(asking);
  installSigint();

  ConsoleRound round{.console = console,
                     .file = cl.file,
                     .setup = setup,
                     .date = isoNow(),
                     .answer = {},
                     .verdicts = {},
                     .discarded = 0,
                     .answers = {}};
  CallResult first = callAndRead(call, round.answer);
  if (!first.message.empty()) {
    if (first.code == 130) console.abortRun(first.message);
    die(first.message, first.code);
  }
  judge(round);
  console.emitLn(lettaLine(round.answer, true, round.discarded, 0));
  const RefineAnswer& a = round.answer;
  if (a.domande.empty() && a.proposte.empty() && a.nuove_csc.empty() && a.sostituzioni.empty() &&
      a.interfaccia.empty()) {
    console.emitLn("");
    console.emitLn(testo(Msg::preciseEnough, {kindWord(setup), setup.blockName(), setup.shownName}));
    exitProcess(0);
  }

  if (!a.domande.empty()) round.answers = askQuestions(console, a.domande);
  if (!round.answers.empty()) {
    std::string now;
    if (!readWholeFile(cl.file, now) || now != setup.source) {
      unsaved(console, {}, round.answers, {}, {});
      die(testo(Msg::changedDuringCommand, {kRefineCommand, cl.file}), 1);
    }
    console.emitLn("");
    console.emitLn(testo(Msg::answeredAsking,
                         {plural(count(round.answers.size()), Msg::wordQuestion,
                                 Msg::wordQuestions),
                          program}));
    console.emitLn(asking);
    call.request = secondRequest(setup.request, round.answers, settings.giroLingua);
    call.second = true;
    RefineAnswer second;
    CallResult again = callAndRead(call, second);
    if (!again.message.empty()) {
      if (again.code == 130) {
        unsaved(console, {}, round.answers, {}, {});
        console.abortRun(again.message);
      }
      writeFd(2, again.message + "\n");
      offerAnswers(round);
    }
    // The first answer's questions stay: they are the ones answered.
    round.answer.proposte = std::move(second.proposte);
    round.answer.nuove_csc = std::move(second.nuove_csc);
    round.answer.sostituzioni = std::move(second.sostituzioni);
    round.answer.interfaccia = std::move(second.interfaccia);
    judge(round);
    console.emitLn(
        lettaLine(round.answer, false, round.discarded, count(second.domande.size())));
  }
  reviewAndWrite(round);
}

// `vorn refine FILE [--csc NAME] [--modello veloce|accurato]`: one whole round in one run of
// the tool. The document is checked, the model asked, its questions put to the person, the
// model asked again with the answers, and the review of tool/refine/review.h takes over.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "llm/run.h"
#include "refine/answer.h"
#include "refine/console_io.h"
#include "refine/judge.h"
#include "refine/request.h"
#include "testi.h"

/// What the console round keeps from the start to the write.
struct ConsoleRound {
  Console& console;
  std::string file;  // the path as given
  RefineSetup& setup;
  std::string date;                  // of the round, for the dialogue file
  RefineAnswer answer;               // the final answer; its questions are those answered
  Verdicts verdicts;                 // of the last judging
  std::int64_t discarded = 0;        // by the last judging
  std::vector<GivenAnswer> answers;  // in question order, only the questions answered
  // What a record of the write in the round file needs (refine/settle.h).
  bool named = false;  // --csc NAME was given
  std::string name;
  ModelChoice modello = ModelChoice::Fast;
  Lang lingua = Lang::English;
  std::int64_t calls = 1;  // model calls made
};

/// How a console run ends: its exit code, after its message on standard error when it has one.
struct RunEnd {
  int code = 0;
  std::string message;  // empty: none
  RunEnd(int exitCode) : code(exitCode) {}
  RunEnd(Refusal refusal) : code(refusal.code), message(std::move(refusal.message)) {}
};

/// The whole command, which ends the process: the console dialogue, or with "--json" among the
/// arguments a step of the editor's protocol (runRefineJson).
[[noreturn]] void runRefine(const Args& args);
/// The usage message.
std::string usoRefine();
/// The refusal of a console run that finds the round file of the document at `place` in its
/// way: a round of the editor, or another run's write under way (exit code 1).
Refusal roundInTheWay(const DocumentPlace& place, const std::string& shownName);

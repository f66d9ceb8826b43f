// The console of `vorn refine`: writing with an immediate flush while remembering whether the
// cursor stands at the start of a line, reading standard input one line at a time without ever
// losing sight of Ctrl+C, prompts that echo the answer when the input is a file or a pipe, and
// one-letter questions. Only the main thread uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "refine/answer.h"

/// The console of one run; standard input is one stream, so a run has one of these.
class Console {
 public:
  Console();

  /// Writes the text and flushes it; the empty text writes nothing.
  void emit(std::string_view text);
  /// Writes the text and a line feed.
  void emitLn(std::string_view text);
  /// Whether every write so far reached standard output.
  bool allWritten() const { return writeError_.empty(); }
  /// The system's reason for the first write that did not; empty when none failed.
  const std::string& writeError() const { return writeError_; }
  /// How the run ends after an interruption or the end of input: a line feed is written first
  /// when the cursor is not at the start of a line; the message goes with exit code 130.
  Refusal stopped(const std::string& message);
  /// The next line of standard input without its line end (and one CR before it); at the end
  /// of input or after Ctrl+C, how the run ends instead (stopped).
  Refusable<std::string> readLine();
  /// The prompt, then the line read, echoed (cleaned for display) when standard input is not
  /// a terminal.
  Refusable<std::string> ask(std::string_view prompt);
  /// Asks until the answer, stripped and in small letters, is one of the first `count` letters.
  Refusable<std::string> askChoice(std::string_view prompt, const std::vector<std::string>& letters,
                                   std::size_t count, std::string_view errorMessage);
  /// Marks that this run wrote as it finished an earlier write that a kill cut short.
  void settledAWrite() { settledAWrite_ = true; }
  /// Whether it did: then nothing the run says may call it one that wrote nothing.
  bool wroteWhileSettling() const { return settledAWrite_; }

 private:
  char lastCh_ = '\n';
  std::string writeError_;
  std::string inBuf_;
  bool inEof_ = false;
  bool inIsTty_ = false;
  bool settledAWrite_ = false;
};

/// The yes letter of the catalogue language: "s" in Italian, "y" otherwise.
std::string lYes();
/// The quit letter: "f" in Italian, "q" otherwise.
std::string lQuit();
/// The message of input that ended before the answers.
std::string msgEof();
/// The line that sums up a model answer: its counts, those discarded by the check and, when
/// there are any, the questions that will not be asked.
std::string lettaLine(const RefineAnswer& answer, bool withQuestions, std::int64_t discarded,
                      std::int64_t ignored);

// The refine console: the cursor rule, the line reader over the process's stdin reader, and
// the letters of the one-letter questions.
#include "refine/console_io.h"

#include "llm/run.h"
#include "refine/clean.h"
#include "refine/compose.h"
#include "refine/settings.h"
#include "sys.h"
#include "testi.h"

namespace {

// Each slice lets Ctrl+C be noticed; the person may take as long as they like.
constexpr int kSliceMs = 100;

// Takes off one CR at most: "ab\r\r" comes back as "ab\r".
std::string dropFinalCr(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

Console::Console() : inIsTty_(stdinIsTty()) {}

void Console::emit(std::string_view text) {
  if (text.empty()) return;
  // Only the first failure's reason is kept, and it is read right after the failed write; later
  // writes are still tried.
  if (!writeFd(1, text) && writeError_.empty()) writeError_ = lastErrText();
  lastCh_ = text.back();
}

void Console::emitLn(std::string_view text) { emit(std::string(text) + "\n"); }

// After a prompt left open on its line, the added line feed keeps the closing message from being
// glued to it.
Refusal Console::stopped(const std::string& message) {
  if (lastCh_ != '\n') emitLn("");
  return {message, 130};
}

Refusable<std::string> Console::readLine() {
  for (;;) {
    // Lines already buffered are served before the end of input or Ctrl+C is looked at: if
    // "a\nb\n" arrives in one read, two calls return "a" and "b" with a single wait.
    if (auto lf = inBuf_.find('\n'); lf != std::string::npos) {
      std::string line = inBuf_.substr(0, lf);
      inBuf_.erase(0, lf + 1);
      return dropFinalCr(std::move(line));
    }
    if (inEof_) {
      // A last line without a line feed still counts as an answer; only an empty buffer at the end
      // of input stops the run.
      if (inBuf_.empty()) return stopped(msgEof());
      return dropFinalCr(std::move(inBuf_));
    }
    if (interrupted()) return stopped(msgInterrupted());
    // The end is only noted here, so that the next turn of the loop still serves what is left in
    // the buffer.
    if (waitStdin(inBuf_, kSliceMs) == WaitResult::Ended) inEof_ = true;
  }
}

Refusable<std::string> Console::ask(std::string_view prompt) {
  emit(prompt);
  Refusable<std::string> line = readLine();
  // A person's text is never shown as it came: a file or a pipe may hold any byte.
  if (line && !inIsTty_) emitLn(sanitize(*line));
  // The caller gets the line uncleaned, since only the echo went through sanitize.
  return line;
}

Refusable<std::string> Console::askChoice(std::string_view prompt,
                                          const std::vector<std::string>& letters,
                                          std::size_t count, std::string_view errorMessage) {
  for (;;) {
    Refusable<std::string> asked = ask(prompt);
    // The only way out besides a valid letter: without it, ended input would repeat the question
    // forever.
    if (!asked) return asked;
    std::string answer = trimWs(*asked);
    for (char& c : answer)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // With letters y, n, q and a count of 2, "Y" returns "y", while "q" gets the error message and
    // the prompt again.
    for (std::size_t k = 0; k < count && k < letters.size(); ++k)
      if (answer == letters[k]) return answer;
    emitLn(errorMessage);
  }
}

std::string lYes() { return lingua == Lang::Italian ? "s" : "y"; }
std::string lQuit() { return lingua == Lang::Italian ? "f" : "q"; }
std::string msgEof() { return testo(Msg::refineInputEnded); }

std::string lettaLine(const RefineAnswer& answer, bool withQuestions, std::int64_t discarded,
                      std::int64_t ignored) {
  auto count = [](std::size_t n) { return static_cast<std::int64_t>(n); };
  std::string line = testo(Msg::answerRead);
  if (withQuestions)
    line += plural(count(answer.domande.size()), Msg::wordQuestion, Msg::wordQuestions) + ", ";
  // Proposals and discarded items are counted even at zero; replacements and interface lines
  // appear only when there are some.
  line += plural(count(answer.proposte.size()), Msg::wordProposal, Msg::wordProposals);
  if (!answer.sostituzioni.empty())
    line += ", " + plural(count(answer.sostituzioni.size()), Msg::wordReplacement,
                          Msg::wordReplacements);
  if (!answer.interfaccia.empty())
    line += ", " + plural(count(answer.interfaccia.size()), Msg::wordInterfaceLine,
                          Msg::wordInterfaceLines);
  line += testo(Msg::answerDiscardedCount, {std::to_string(discarded)});
  if (ignored > 0) line += testo(Msg::answerQuestionsIgnored, {std::to_string(ignored)});
  return line;
}

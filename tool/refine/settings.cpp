// Refine settings from the command line and the environment.
#include "refine/settings.h"

#include <cstdlib>

#include "refine/clean.h"
#include "sys.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The two digits at `at` as a number.
int twoDigits(std::string_view text, std::size_t at) {
  // Checks nothing itself: validOra calls it only after its shape loop has proved both characters
  // to be digits inside the text.
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool validWait(std::string_view value) {
  // Four characters are enough for 3600 and keep the sum below 10000, so it cannot overflow.
  // Leading zeros count: "0060" gives 60, "00060" is refused.
  if (value.empty() || value.size() > 4) return false;
  int seconds = 0;
  for (char c : value) {
    if (!isDigit(c)) return false;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds >= 1 && seconds <= 3600;
}

}  // namespace

Refusable<ModelChoice> checkModello(std::string_view word) {
  if (const std::optional<ModelChoice> model = modelOfWord(word)) return *model;
  return Refusal{testo(Msg::refineModelInvalid, {kRefineCommand, shown(word)}), 2};
}

Refusable<CallLimit> envLimit() {
  CallLimit limit;
  // Set but empty is a value too, and a malformed one.
  if (const char* wait = std::getenv("VORN_ATTESA_LLM")) {
    if (!validWait(wait)) return Refusal{testo(Msg::waitEnvInvalid, {kRefineCommand, wait}), 2};
    // validWait has left only digits worth 1 to 3600, so atoi cannot fail or overflow here.
    limit.seconds = std::atoi(wait);
    limit.label = testo(Msg::fromWaitEnv);
  }
  // Checked but not kept: isoNow reads the variable again without validating it, so this check has
  // to come first.
  if (const char* ora = std::getenv("VORN_ORA"); ora && !validOra(ora))
    return Refusal{testo(Msg::clockEnvInvalid, {kRefineCommand, ora}), 2};
  return limit;
}

bool validOra(std::string_view text) {
  // '#' a digit, '+' either sign of the offset, anything else itself.
  constexpr std::string_view kShape = "####-##-##T##:##:##+##:##";
  // Equal lengths let the loop below index both texts together.
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char want = kShape[i];
    if (want == '#'   ? !isDigit(text[i])
        : want == '+' ? text[i] != '+' && text[i] != '-'
                      : text[i] != want)
      return false;
  }
  struct Range {
    std::size_t at;
    int low, high;
  } ranges[] = {{5, 1, 12},  {8, 1, 31},  {11, 0, 23}, {14, 0, 59},
                {17, 0, 59}, {20, 0, 23}, {23, 0, 59}};
  for (const Range& r : ranges) {
    // Month "13" fits the shape but gives 1 * 10 + 3 = 13, above 12, and is refused; so is a leap
    // second, 60.
    int v = twoDigits(text, r.at);
    if (v < r.low || v > r.high) return false;
  }
  return true;
}

std::string isoNow() {
  std::string ora = envVar("VORN_ORA");
  return ora.empty() ? localIsoTime() : ora;
}

std::string msgInterrupted() { return testo(Msg::refineInterrupted); }

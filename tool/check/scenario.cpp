// Scenarios: the SCENARIO line (DETAILS, GIVEN, EXPECT), REPEAT with its period, and the
// steps written with "@", whose times must keep one unit style and never go back. Names and
// values of the steps are checked when the block closes.
#include <string>

#include "check/contract.h"
#include "check/decls.h"
#include "check/handlers.h"
#include "check/tokentests.h"
#include "testi.h"
#include "tokens.h"

namespace {

// The unit must stand on the number's own line: a 5 at the end of one line and an s opening the
// next do not make 5 s.
bool unitAfter(const Token& number, const Token& t) {
  return (isW(t, "s") || isW(t, "ms")) && t.line == number.line;
}

// Reported at the REPEAT line even when a later step reveals the problem. The flag lets the steps
// that follow avoid a second report.
void reportUntimedRepeat(FileResult& result, ScenarioRecord& s) {
  addErr(result, s.repeatLine, s.repeatColumn, Msg::repeatEveryWithoutTime);
  s.untimedRepeatReported = true;
}

}  // namespace

// The block state stays untouched until the whole line has parsed, so a false return declares no
// scenario. DETAILS and GIVEN are optional and accepted only in this order; EXPECT with its
// outcome must end the line.
bool cscScenario(FileResult& result, BlockState& state, const Statement& statement,
                 std::vector<Token>& valueNames) {
  const TokenSpan t = statement.tokens;
  if (t.size() < 2 || !isIdTok(t[1])) return false;
  const Token& name = t[1];
  TokenCursor c(t, 2);
  bool hasDetails = false;
  Token detailed;
  DetailStatus status;
  if (eatW(c, "DETAILS")) {
    if (!has(c) || !isIdTok(tk(c))) return false;
    detailed = tk(c);
    ++c.pos;
    hasDetails = true;
    if (!parseDetailStatus(result, c, status)) return false;
  }
  std::vector<Assignment> given;
  if (eatW(c, "GIVEN")) {
    do {
      Assignment a;
      if (!parseAssign(c, a)) return false;
      given.push_back(std::move(a));
    } while (eatS(c, ","));
  }
  if (!eatW(c, "EXPECT")) return false;
  if (!eatW(c, "ADMITTED") && !eatW(c, "REJECTED")) return false;
  if (has(c)) return false;
  declare(result, state, name, DeclKind::Scenario, {});
  if (!state.scenarios.empty()) {
    ScenarioRecord& s = state.scenarios.back();
    s.given = std::move(given);
    s.name = name.text;
  }
  if (hasDetails)
    recordDetailLine(result, state, LineKind::Scenario, name, detailed, statement, status);
  valueNames = std::move(c.names);
  return true;
}

// The token count chooses the form. FOREVER EVERY 10 s makes five tokens with EVERY at index 2; 2
// .. 5 EVERY 10 s makes seven with EVERY at index 4. The number and unit follow EVERY in both.
bool cscRepeat(FileResult& result, BlockState& state, const Statement& statement,
               std::vector<Token>&) {
  if (!state.scenarioOpen || state.scenarios.empty()) return false;
  const TokenSpan t = statement.tokens;
  std::size_t every = 0;
  bool ranged = false;
  if (t.size() == 5 && isW(t[1], "FOREVER")) {
    every = 2;
  } else if (t.size() == 7 && isInt(t[1]) && isS(t[2], "..") && isInt(t[3])) {
    every = 4;
    ranged = true;
  } else {
    return false;
  }
  const Token& number = t[every + 1];
  const Token& unit = t[every + 2];
  if (!isW(t[every], "EVERY") || !isNum1(number) || !unitAfter(number, unit)) return false;

  ScenarioRecord& s = state.scenarios.back();
  const Token& keyword = t[0];
  if (s.hasRepeat) {
    // The first REPEAT keeps its period and line. The line still returns true, since it is well
    // formed and already has its own error.
    addErr(result, keyword.line, keyword.column, Msg::repeatRepeated,
           {std::to_string(s.repeatLine)});
    return true;
  }
  s.hasRepeat = true;
  s.repeatLine = keyword.line;
  s.repeatColumn = keyword.column;
  s.period = normTime(number.text, unit.text);
  s.periodText = number.text + " " + unit.text;
  if (ranged && !repeatBoundsOk(t[1].text, t[3].text))
    addErr(result, keyword.line, keyword.column, Msg::repeatBadCounts, {t[1].text, t[3].text});
  // Mode 0 means that the steps already read carry no unit, so a period in s or ms cannot be
  // compared with them.
  if (s.unitsMode == 0) reportUntimedRepeat(result, s);
  s.hasPrevious = false;  // the repeated steps start a new order of times
  return true;
}

// Parses the elements into a local sink and list, and commits them only when the whole line is
// accepted, so a rejected step leaves nothing in the scenario.
bool cscStep(FileResult& result, BlockState& state, const Statement& statement,
             std::vector<Token>& valueNames) {
  if (!state.scenarioOpen || state.scenarios.empty()) return false;
  const TokenSpan t = statement.tokens;
  if (t.size() < 2 || !isNum1(t[1])) return false;
  const Token& at = t[0];
  const Token& number = t[1];
  TokenCursor c(t, 2);
  std::string unit;
  if (has(c) && unitAfter(number, tk(c))) {
    unit = tk(c).text;
    ++c.pos;
  }
  const bool hasUnit = !unit.empty();
  const std::string timeText = hasUnit ? number.text + " " + unit : number.text;

  StatementSink sink;
  std::vector<StepElement> elements;
  bool verbal = false;
  while (has(c)) {
    if (isW(tk(c), "VERBAL")) verbal = true;
    if (!parseElement(c, sink, elements)) return false;
    // A comma must be followed by another element; one that ends the line makes the step
    // unrecognised.
    if (eatS(c, ",") && !has(c)) return false;
  }
  // A step of a verification plan carries a time and at most its unit.
  if (state.kind == BlockKind::Verification && !elements.empty()) return false;

  commit(result, state, sink);
  ScenarioRecord& s = state.scenarios.back();
  if (verbal) s.hasVerbal = true;
  s.elements.insert(s.elements.end(), std::make_move_iterator(elements.begin()),
                    std::make_move_iterator(elements.end()));

  const std::int64_t mode = hasUnit ? 1 : 0;
  // -1 stands for no step read yet. The first step fixes the mode for the scenario, 1 with a unit
  // and 0 without, and a REPEAT does not reset it.
  if (s.unitsMode == -1) {
    s.unitsMode = mode;
    // A REPEAT written before the first step, in a scenario whose steps turn out to have no
    // unit, breaks the same rule as a REPEAT written after such steps.
    if (mode == 0 && s.hasRepeat && !s.untimedRepeatReported) reportUntimedRepeat(result, s);
  }
  if (s.hasRepeat) ++s.repeatedSteps;
  // A step in the other style keeps its elements but leaves before the time checks, as 5 and 5 s
  // have no common scale. It does not become the previous time either.
  if (mode != s.unitsMode) {
    addErr(result, at.line, at.column, Msg::stepsMixedTime);
    if (!hasUnit && s.hasRepeat && !s.untimedRepeatReported) reportUntimedRepeat(result, s);
    valueNames = std::move(c.names);
    return true;
  }
  const CanonTime time = normTime(number.text, unit);
  // The period itself is already too late: with EVERY 10 s, a step at 9 s passes and one at 10 s
  // is reported.
  if (s.hasRepeat && hasUnit && cmpTime(time, s.period) >= 0)
    addErr(result, at.line, at.column, Msg::stepNotShorterThanPeriod, {timeText, s.periodText});
  // The previous time only rises. For steps at 5 s, 3 s and 4 s, both 3 s and 4 s are reported
  // against 5 s. Equal times are accepted and leave the first one's text in place for messages.
  if (s.hasPrevious && cmpTime(time, s.previousTime) < 0) {
    addErr(result, at.line, at.column, Msg::stepTimeDecreases, {timeText, s.previousText});
  } else if (!s.hasPrevious || cmpTime(time, s.previousTime) > 0) {
    s.hasPrevious = true;
    s.previousTime = time;
    s.previousText = timeText;
  }
  valueNames = c.names;
  return true;
}

// Contract lines: GUARANTEE and ASSUME with an id, an optional DETAILS and an optional
// inline STATUS, written in words (VERBAL with VERIFY BY JUDGEMENT or INSPECTION) or as a
// formula. Every line with a well-formed head leaves a ContractLine and a grade; formula
// bodies wait for the second phase. Also the status clause of DEFINE and SCENARIO details.
#include "check/contract.h"

#include <string>

#include "check/decls.h"
#include "check/handlers.h"
#include "check/tokentests.h"
#include "testi.h"
#include "tokens.h"

namespace {

// An unterminated string never counts here, so a VERBAL line whose quote is left open falls
// through to the unrecognised grade.
bool closedString(const Token& t) { return t.kind == TokKind::String && t.closed; }

// The head "kind id [DETAILS detailed] [STATUS clause] :" as read.
struct Head {
  // Stays 0 only until readHead finds the colon; an accepted head has it at index 2 or later,
  // since an id must stand before it.
  std::size_t colon = 0;  // index of the ":"
  bool hasDetails = false;
  std::size_t detailed = 0;  // index of the detailed id
  Status status = Status::None;
  std::string decision;
  std::int64_t hypothesisLine = 0;
  std::int64_t hypothesisColumn = 0;
};

// The inline clause t[from, to): false when it is no clause at all (a malformed head).
bool readInlineStatus(FileResult& result, TokenSpan t, std::size_t from,
                      std::size_t to, Head& h) {
  // Both callers pass `to` no smaller than `from`, so the unsigned difference cannot wrap. A bare
  // STATUS directly before the colon gives 0, matches none of the forms below and makes the head
  // malformed.
  const std::size_t k = to - from;
  if (k == 1 && isW(t[from], "HYPOTHESIS")) {
    h.status = Status::Hypothesis;
    h.hypothesisLine = t[from].line;
    h.hypothesisColumn = t[from].column;
    return true;
  }
  if (k == 3 && isW(t[from], "RATIFIED") && isW(t[from + 1], "BY") && isDec(t[from + 2])) {
    h.status = Status::Ratified;
    h.decision = t[from + 2].text;
    return true;
  }
  // Must come after the complete three-token form, because it takes whatever else starts with
  // RATIFIED, such as "RATIFIED" alone or "RATIFIED BY". The clause still counts as read: the
  // error is recorded here and the line goes on with an Invalid status, so it keeps its id and its
  // ContractLine but is not approved.
  if (k >= 1 && isW(t[from], "RATIFIED")) {
    addErr(result, t[from].line, t[from].column, Msg::ratifiedWithoutDecision);
    h.status = Status::Invalid;
    return true;
  }
  return false;
}

// Finds the first ":" and then accepts only the shapes that fit exactly before it. In "GUARANTEE
// G-1 DETAILS G-0 STATUS HYPOTHESIS :" the colon is token 6, the detailed id token 3, and the
// clause handed on is the range from 5 to 6. The bounds on c are tested before each token is read,
// so that order has to stay.
bool readHead(FileResult& result, TokenSpan t, Head& h) {
  if (t.size() < 2) return false;
  std::size_t c = 1;
  while (c < t.size() && !isS(t[c], ":")) ++c;
  // Either there is no colon at all, or it directly follows the keyword and leaves no id.
  if (c == t.size() || c == 1) return false;
  if (!isIdTok(t[1])) return false;  // a "-" is allowed in an id
  h.colon = c;
  if (c == 2) return true;
  if (t[2].kind != TokKind::Word) return false;
  if (t[2].text == "DETAILS") {
    if (c == 3 || !isIdTok(t[3])) return false;
    h.hasDetails = true;
    h.detailed = 3;
    if (c == 4) return true;
    if (!isW(t[4], "STATUS")) return false;
    return readInlineStatus(result, t, 5, c, h);
  }
  if (t[2].text == "STATUS") return readInlineStatus(result, t, 3, c, h);
  return false;
}

}  // namespace

bool cscContractLine(FileResult& result, BlockState& state, const Statement& statement,
                     std::vector<Token>&) {
  const TokenSpan t = statement.tokens;
  const LineKind kind = *lineKindOf(t[0].text);  // dispatched here for GUARANTEE and ASSUME
  Head h;
  if (!readHead(result, t, h)) {
    // No id can be relied on, so the grade carries "?" in its place. Leaving before declare means
    // a malformed head neither takes up a name nor leaves a ContractLine.
    result.grades.push_back(
        {static_cast<std::int32_t>(statement.line), kind, "?", Grade::Unrecognised});
    return false;
  }
  const Token& id = t[1];
  // A repeated id is reported inside declare, but the line carries on and still gets its IdLine,
  // ContractLine and grade.
  declare(result, state, id, DeclKind::Row, {});
  // The first line of an id keeps its place (one lookup).
  state.tables().idIndex.try_emplace(id.text,
                                     static_cast<std::int64_t>(state.tables().idLines.size()));
  // The index stored just above was the size of idLines before this entry is appended, so it
  // points at this entry when the id is new. Appending first would shift it by one.
  IdLine idLine;
  idLine.variant = state.currentVariant;
  idLine.id = id.text;
  idLine.hasDetails = h.hasDetails;
  if (h.hasDetails) {
    idLine.detailed = t[h.detailed].text;
    idLine.detailedToken = t[h.detailed];
  }
  idLine.idToken = id;
  state.tables().idLines.push_back(std::move(idLine));

  // Approval needs a valid block header in either case. The heading's approval is read from
  // state.ratified as it stands now, so the STATUS statement must have been handled before this
  // line. Under a ratified heading a plain line is contract, while one with DETAILS and no STATUS,
  // or with HYPOTHESIS or an Invalid status, is listed as pending.
  const BlockInfo& b = blockOf(result, state);
  // A line with DETAILS is never approved by the block's heading alone.
  const bool contract =
      b.headerValid && (h.status == Status::Ratified ||
                        (h.status == Status::None && !h.hasDetails && state.ratified));
  if (!contract)
    result.pendingApproval.push_back({static_cast<std::int32_t>(statement.line), kind, id.text});

  const Token& insertAfter = h.hasDetails ? t[h.detailed] : id;
  ContractLine line;
  line.block = state.block;
  line.kind = kind;
  line.id = id.text;
  line.firstLine = statement.line;
  line.lastLine = statement.lines.back();
  line.contract = contract;
  // The column just past the id, or past the detailed id when there is one, which is where the
  // head grammar puts a STATUS clause. A three-character id at column 11 gives 14.
  line.insertColumn = insertAfter.column + static_cast<std::int64_t>(insertAfter.text.size());
  line.hypothesisLine = h.hypothesisLine;
  line.hypothesisColumn = h.hypothesisColumn;
  line.ownRatified = h.status == Status::Ratified;
  if (h.hasDetails) line.details = t[h.detailed].text;
  line.variant = state.currentVariant;
  line.status = h.status;
  line.decision = h.decision;
  result.contractLines.push_back(std::move(line));

  const std::size_t body = h.colon + 1;
  // The colon is always inside the statement, so this cannot wrap; it is 0 when nothing follows
  // the colon.
  const std::size_t n = t.size() - body;
  Grade grade = Grade::Formal;
  bool recognised = true;
  // The accepted verbal form is exactly six tokens: VERBAL, a string, VERIFY, BY, the method word
  // and a second string. The two-token form without VERIFY is reported but still graded Verbal and
  // recognised. Anything else that starts with VERBAL is unrecognised, and whatever is left is
  // taken for a formula without being parsed here.
  if (n == 6 && isW(t[body], "VERBAL") && closedString(t[body + 1]) && isW(t[body + 2], "VERIFY") &&
      isW(t[body + 3], "BY") && (isW(t[body + 4], "JUDGEMENT") || isW(t[body + 4], "INSPECTION")) &&
      closedString(t[body + 5])) {
    grade = Grade::Verbal;
  } else if (n == 2 && isW(t[body], "VERBAL") && closedString(t[body + 1])) {
    addErr(result, t[body].line, t[body].column, Msg::verbalWithoutVerify);
    grade = Grade::Verbal;
  } else if (n == 0 || isW(t[body], "VERBAL")) {
    grade = Grade::Unrecognised;
    recognised = false;
  }
  result.grades.push_back({static_cast<std::int32_t>(statement.line), kind, id.text, grade});
  result.contractLines.back().grade = grade;
  // Both indices below are the size minus one, so they refer to the grade and the ContractLine
  // appended above. Queueing the formula before those two appends would tie it to an earlier line.
  if (grade == Grade::Formal) {
    PackedTokens& kept = state.pendingFormulas().tokens;
    PendingFormula f;
    f.kind = FormulaKind::Line;
    f.line = static_cast<int>(statement.line);
    f.body = kept.keep(t.subspan(body), result.lines);
    f.name = kept.keep({&id, 1}, result.lines);
    f.isAssume = kind == LineKind::Assume;
    f.gradeIndex = static_cast<std::int32_t>(result.grades.size()) - 1;
    f.contractIndex = static_cast<std::int32_t>(result.contractLines.size()) - 1;
    state.pendingFormulas().formulas.push_back(std::move(f));
  }
  return recognised;
}

// Without a STATUS word the cursor does not move and `out` keeps its defaults, which counts as
// success. On false the cursor may already be past STATUS, so the caller has to give up the
// statement.
bool parseDetailStatus(FileResult& result, TokenCursor& c, DetailStatus& out) {
  if (!eatW(c, "STATUS")) return true;
  if (!has(c)) return false;
  if (isW(tk(c), "HYPOTHESIS")) {
    out.status = Status::Hypothesis;
    out.hypothesisLine = tk(c).line;
    out.hypothesisColumn = tk(c).column;
    ++c.pos;
    return true;
  }
  if (!isW(tk(c), "RATIFIED")) return false;
  const Token ratified = tk(c);
  ++c.pos;
  // After an incomplete RATIFIED the cursor stays right behind that word. "STATUS RATIFIED :="
  // therefore goes on as Invalid, whereas in "STATUS RATIFIED BY :=" the leftover BY makes
  // cscDefine refuse the statement after the error is recorded.
  if (c.pos + 1 < c.toks.size() && isW(tk(c), "BY") && isDec(c.toks[c.pos + 1])) {
    c.pos += 2;
    out.status = Status::Ratified;
    return true;
  }
  addErr(result, ratified.line, ratified.column, Msg::ratifiedWithoutDecision);
  out.status = Status::Invalid;
  return true;
}

void recordDetailLine(FileResult& result, BlockState& state, LineKind kind, const Token& name,
                      const Token& detailed, const Statement& statement, const DetailStatus& st) {
  DetailLine d;
  d.kind = kind;
  d.name = name.text;
  d.nameToken = name;
  d.detailed = detailed.text;
  d.detailedToken = detailed;
  d.firstLine = statement.line;
  d.status = st.status;
  d.variant = state.currentVariant;
  // The position is copied only for a hypothesis, so zeros mean that there is no hypothesis clause
  // to point at.
  d.hypothesisLine = st.status == Status::Hypothesis ? st.hypothesisLine : 0;
  d.hypothesisColumn = st.status == Status::Hypothesis ? st.hypothesisColumn : 0;
  d.lastLine = statement.lines.back();
  state.tables().detailLines.push_back(std::move(d));
  if (st.status != Status::Ratified)
    result.pendingApproval.push_back({static_cast<std::int32_t>(statement.line), kind, name.text});
}

// The statements of a BINDING: its BIND rows. END, STATUS and IMPORT are read as in a CSC.
#include <string>

#include "check/handlers.h"
#include "check/tokentests.h"
#include "check/values.h"
#include "testi.h"
#include "tokens.h"

namespace {

// BIND element [STATUS ...] : VERBAL "text", in a BINDING.
bool bindStatement(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  std::size_t pos = 1;
  Token element;
  Token member;
  bool qualified = false;
  if (!parseElem(t, pos, element, member, qualified)) return false;

  BindRow row;
  Token ratifiedWord;
  if (pos < t.size() && isW(t[pos], "STATUS")) {
    ++pos;
    if (pos < t.size() && isW(t[pos], "HYPOTHESIS")) {
      row.status = Status::Hypothesis;
      row.hypothesisLine = t[pos].line;
      row.hypothesisColumn = t[pos].column;
      ++pos;
    } else if (pos < t.size() && isW(t[pos], "RATIFIED")) {
      ratifiedWord = t[pos];
      ++pos;
      if (pos < t.size() && isW(t[pos], "BY")) {
        ++pos;
        if (pos >= t.size() || !isDec(t[pos])) return false;
        row.status = Status::Ratified;
        row.decision = t[pos].text;
        ++pos;
      } else {
        row.status = Status::Invalid;  // anything but the colon after it fails below
      }
    } else {
      return false;
    }
  }
  if (t.size() != pos + 3 || !isS(t[pos], ":") || !isW(t[pos + 1], "VERBAL") ||
      t[pos + 2].kind != TokKind::String || !t[pos + 2].closed)
    return false;

  if (row.status == Status::Invalid)
    addErr(result, ratifiedWord.line, ratifiedWord.column, Msg::ratifiedWithoutDecision);
  row.element = element.text;
  if (qualified) row.member = member.text;
  row.line = st.line;
  row.column = element.column;
  row.lastLine = st.lines.back();
  BlockInfo& b = blockOf(result, state);
  // Contract only with the line's own approval, or with no STATUS of its own under an
  // approved block; never under an invalid header.
  const bool pending = !b.headerValid || (row.status != Status::Ratified &&
                                          (row.status != Status::None || !state.ratified));
  if (pending) {
    std::string shown = row.element;
    if (!row.member.empty()) shown += "." + row.member;
    result.pendingApproval.push_back(
        {static_cast<std::int32_t>(st.line), LineKind::Bind, std::move(shown)});
  }
  b.bindingRows.push_back(std::move(row));
  return true;
}

}  // namespace

bool handleBinding(FileResult& result, BlockState& state, const Statement& statement, bool first) {
  if (first) blockOf(result, state).firstStatementLine = statement.line;
  const Token& t0 = statement.tokens[0];
  if (isW(t0, "END") || isW(t0, "STATUS") || isW(t0, "IMPORT"))
    return handleCsc(result, state, statement, first);
  if (isW(t0, "BIND")) return bindStatement(result, state, statement);
  return false;
}

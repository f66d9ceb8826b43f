// The statements of a VERIFICATION plan: MEANS and SCENARIO ... TRANSLATES lines. END,
// IMPORT, REPEAT and steps are read as in a CSC; a STATUS line is reported.
#include <string>

#include "check/handlers.h"
#include "check/tokentests.h"
#include "check/values.h"
#include "testi.h"
#include "tokens.h"

namespace {

// A MEANS or SCENARIO name of a verification plan: one name per plan.
void enterVerificationName(FileResult& result, BlockState& state, const Token& name) {
  auto it = state.kindTables().otherTable.find(name.text);
  if (it != state.kindTables().otherTable.end()) {
    addErr(result, name.line, name.column, Msg::nameAlreadyUsed,
           {std::to_string(it->second), name.text});
    return;
  }
  state.kindTables().otherTable.emplace(name.text, name.line);
}

// MEANS name OBSERVES element {, element} RESOLUTION number unit [USING name].
bool meansStatement(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  if (t.size() < 4 || !isName(t[1]) || !isW(t[2], "OBSERVES")) return false;
  MeansRow row;
  std::size_t pos = 3;
  for (;;) {
    Token first;
    Token second;
    bool qualified = false;
    if (!parseElem(t, pos, first, second, qualified)) return false;
    row.elements.push_back(
        {first.text, qualified ? second.text : std::string(), first.line, first.column});
    if (pos < t.size() && isS(t[pos], ",")) {
      ++pos;
      continue;
    }
    break;
  }
  if (pos + 3 > t.size() || !isW(t[pos], "RESOLUTION") || !isNum1(t[pos + 1]) ||
      !(isW(t[pos + 2], "ms") || isW(t[pos + 2], "s")))
    return false;
  pos += 3;
  const Token* usingName = nullptr;
  if (pos < t.size()) {
    if (pos + 2 != t.size() || !isW(t[pos], "USING") || !isName(t[pos + 1])) return false;
    usingName = &t[pos + 1];
  }

  enterVerificationName(result, state, t[1]);
  BlockInfo& b = blockOf(result, state);
  row.name = t[1].text;
  row.line = st.line;
  row.column = t[0].column;
  if (usingName != nullptr) {
    row.usingName = usingName->text;
    row.usingLine = usingName->line;
    row.usingColumn = t[0].column;
    Citation c;
    c.kind = CiteKind::Using;
    c.part = usingName->text;
    c.name = b.boundName;
    c.citedVersion = b.boundVersion;
    c.line = st.line;
    c.column = t[0].column;
    b.otherCitations.push_back(std::move(c));
  }
  b.elementRows.push_back(std::move(row));
  return true;
}

// SCENARIO name TRANSLATES target, in a VERIFICATION: names may hold "-" here.
bool translatesStatement(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  if (t.size() != 4 || !isIdTok(t[1]) || !isW(t[2], "TRANSLATES") || !isIdTok(t[3])) return false;
  enterVerificationName(result, state, t[1]);
  if (!state.scenarios.empty()) state.scenarios.back().name = t[1].text;
  TranslateRow row;
  row.name = t[1].text;
  row.target = t[3].text;
  row.line = st.line;
  row.column = t[0].column;
  row.targetLine = t[3].line;
  row.targetColumn = t[3].column;
  blockOf(result, state).translateRows.push_back(std::move(row));
  return true;
}

}  // namespace

bool handleVerification(FileResult& result, BlockState& state, const Statement& statement,
                        bool first) {
  if (first) blockOf(result, state).firstStatementLine = statement.line;
  const Token& t0 = statement.tokens[0];
  if (isW(t0, "END") || isW(t0, "IMPORT") || isW(t0, "REPEAT") || isS(t0, "@"))
    return handleCsc(result, state, statement, first);
  if (isW(t0, "STATUS")) {
    // A plan is never approved: the line is reported and still counts as read.
    addErr(result, t0.line, t0.column, Msg::statusInVerification);
    return true;
  }
  if (isW(t0, "MEANS")) return meansStatement(result, state, statement);
  if (isW(t0, "SCENARIO")) return translatesStatement(result, state, statement);
  return false;
}

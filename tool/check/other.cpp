// The statement handler of BINDING, VERIFICATION and PROFILE blocks: BIND rows, MEANS and
// TRANSLATES lines of a verification plan, and the EXTENSION headers of a profile. The
// statements these blocks share with a CSC go to the CSC handler; the lines of an open
// EXTENSION go to the extension field reader.
#include <string>

#include "check/handlers.h"
#include "check/tokentests.h"
#include "check/values.h"
#include "testi.h"
#include "tokens.h"

namespace {

BlockInfo& blockOf(FileResult& result, const BlockState& state) {
  return result.blocks[static_cast<std::size_t>(state.block)];
}

// A word without "-": an EXTENSION name as its header must give it (a reserved word passes
// here and is reported afterwards).
bool isPlainWord(const Token& t) {
  return t.kind == TokKind::Word && t.text.find('-') == std::string::npos;
}

// EXTENSION Name, in a PROFILE: opens the extension whatever its header looks like.
bool extensionHeader(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  BlockInfo& b = blockOf(result, state);
  ExtensionEntry entry;
  entry.line = t[0].line;
  entry.column = t[0].column;
  const bool wellFormed = t.size() == 2 && isPlainWord(t[1]);
  if (!wellFormed) {
    addErr(result, st.line, t[0].column, Msg::extHeaderInvalid);
  } else {
    const Token& name = t[1];
    entry.name = name.text;
    entry.profile = b.name;
    entry.profileVersion = b.version;
    if (isReservedWord(name.text)) {
      addErr(result, name.line, name.column, Msg::extNameReserved, {name.text});
      entry.hasErrors = true;
      entry.duplicate = true;
    } else if (auto [earlier, fresh] = state.extNames.try_emplace(name.text, entry.line);
               !fresh) {
      addErr(result, name.line, name.column, Msg::extNameUsed,
             {std::to_string(earlier->second), name.text});
      entry.hasErrors = true;
      entry.duplicate = true;
    }
    if (!entry.duplicate && !(b.headerValid && b.status == Status::Ratified))
      result.pendingApproval.push_back({entry.line, "EXTENSION", entry.name});
  }
  b.extensions.push_back(std::move(entry));
  state.inExtension = true;
  state.extIndex = static_cast<std::int64_t>(b.extensions.size()) - 1;
  state.extFields.clear();
  state.extFields.reserve(32);
  state.extFieldTokens.clear();
  state.extFieldTokens.reserve(32);
  return wellFormed;
}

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
    result.pendingApproval.push_back({st.line, "BIND", std::move(shown)});
  }
  b.bindingRows.push_back(std::move(row));
  return true;
}

// A MEANS or SCENARIO name of a verification plan: one name per plan.
void enterVerificationName(FileResult& result, BlockState& state, const Token& name) {
  auto it = state.otherTable.find(name.text);
  if (it != state.otherTable.end()) {
    addErr(result, name.line, name.column, Msg::nameAlreadyUsed,
           {std::to_string(it->second), name.text});
    return;
  }
  state.otherTable.emplace(name.text, name.line);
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

bool handleOther(FileResult& result, BlockState& state, const Statement& statement, bool first) {
  if (first) blockOf(result, state).firstStatementLine = statement.line;
  if (state.inExtension) return handleExtField(result, state, statement);

  const Token& t0 = statement.tokens[0];
  const std::string w = t0.kind == TokKind::Word ? t0.text : std::string();
  const BlockKind kind = state.kind;
  if (kind == BlockKind::Profile) {
    if (w == "END" || w == "STATUS" || w == "PURPOSE")
      return handleCsc(result, state, statement, first);
    if (w == "EXTENSION") return extensionHeader(result, state, statement);
  } else if (kind == BlockKind::Binding) {
    if (w == "END" || w == "STATUS" || w == "IMPORT")
      return handleCsc(result, state, statement, first);
    if (w == "BIND") return bindStatement(result, state, statement);
  } else if (kind == BlockKind::Verification) {
    if (w == "END" || w == "IMPORT" || w == "REPEAT" || isS(t0, "@"))
      return handleCsc(result, state, statement, first);
    if (w == "STATUS") {
      // A plan is never approved: the line is reported and still counts as read.
      addErr(result, t0.line, t0.column, Msg::statusInVerification);
      return true;
    }
    if (w == "MEANS") return meansStatement(result, state, statement);
    if (w == "SCENARIO") return translatesStatement(result, state, statement);
  }
  return false;
}

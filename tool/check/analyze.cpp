#include "check/analyze.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "check/blocks.h"
#include "check/handlers.h"
#include "check/tokentests.h"
#include "lex.h"
#include "testi.h"
#include "tokens.h"

namespace {

// Words that always begin a statement of their own.
constexpr std::array<std::string_view, 33> kStatementOpeners = {
    "CSC",    "ENTITY",   "REFINEMENT", "BINDING", "VERIFICATION", "PROFILE",    "EXTENSION",
    "END",    "STATUS",   "IMPORT",     "PURPOSE", "TYPE",         "CAPABILITY", "EVENT",
    "STATE",  "DEFINE",   "GUARANTEE",  "ASSUME",  "SCENARIO",     "REPEAT",     "OFFERS",
    "USES",   "COMPOSED", "VARIANT",    "BIND",    "MEANS",        "KIND",       "LEVEL",
    "PARAMS", "FORM",     "MEANING",    "REDUCES", "SOURCE",
};

bool isOpenerWord(const Token& t) {
  // Every opener is a capitalised word of three to twelve letters: most other words stop here.
  if (t.kind != TokKind::Word || t.text.size() < 3 || t.text.size() > 12 || t.text[0] < 'A' ||
      t.text[0] > 'V')
    return false;
  return std::find(kStatementOpeners.begin(), kStatementOpeners.end(), t.text) !=
         kStatementOpeners.end();
}

bool isHeaderWord(std::string_view w) {
  return w == "CSC" || w == "REFINEMENT" || w == "ENTITY" || w == "BINDING" || w == "PROFILE" ||
         w == "VERIFICATION";
}

std::string_view trimBlanks(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string_view wordOf(const Token& t) {
  return t.kind == TokKind::Word ? std::string_view(t.text) : std::string_view();
}

// Pass 1: physical lines into statements, and the code of every line (0 blank, 1 comment,
// 2 part of a statement). Continuation is decided from a running bracket depth and the last
// token, so a statement that never closes costs no more than its length.
std::vector<Statement> groupStatements(const LexResult& lx, std::vector<std::uint8_t>& codes) {
  std::vector<Statement> statements;
  OpenTracker tracker;
  bool lastIsContractLine = false;  // the last statement begins with GUARANTEE or ASSUME
  const std::vector<Token>& toks = lx.tokens;
  // Room for every statement up front: the list never moves while it grows.
  std::size_t opening = 0;
  for (std::size_t i = 0; i + 1 < toks.size(); ++i)
    if (toks[i + 1].line != toks[i].line) ++opening;
  statements.reserve(opening + 1);
  std::size_t k = 0;
  std::size_t first = 0;  // the last statement's first token: its tokens run from there to k
  const std::size_t lineCount = lx.lines.size();
  for (std::size_t j = 1; j <= lineCount; ++j) {
    const std::size_t from = k;
    while (k < toks.size() && static_cast<std::size_t>(toks[k].line) == j) ++k;
    auto append = [&](Statement& st) {
      st.lines.push_back(static_cast<std::int64_t>(j));
      st.tokens = StatementTokens(TokenSpan(toks.data() + first, k - first));
      for (std::size_t i = from; i < k; ++i) tracker.add(toks[i]);
    };
    if (j < lx.stringLine.size() && lx.stringLine[j] && !statements.empty()) {
      codes[j] = 2;
      append(statements.back());
      continue;
    }
    if (from == k) {
      codes[j] = trimBlanks(lx.lines[j - 1]).empty() ? 0 : 1;
      continue;
    }
    codes[j] = 2;
    const Token& t = toks[from];
    bool fresh;
    if (statements.empty())
      fresh = true;
    else if (isW(t, "VERBAL") || isW(t, "VERIFY"))
      fresh = !lastIsContractLine;
    else if (isOpenerWord(t) || isS(t, "@"))
      fresh = true;
    else
      fresh = !tracker.isOpen();
    if (fresh) {
      Statement st;
      st.line = static_cast<std::int64_t>(j);
      first = from;
      tracker.reset();
      append(st);
      lastIsContractLine = isW(t, "GUARANTEE") || isW(t, "ASSUME");
      statements.push_back(std::move(st));
    } else {
      append(statements.back());
    }
  }
  return statements;
}

// The skip state of an EXTENSION header found outside a PROFILE.
struct MisplacedExtension {
  bool on = false;
  std::string name = "?";
  std::int64_t line = 0;
};

}  // namespace

FileResult analyze(std::string_view text) {
  FileResult result;
  // Most documents need no normalising: they are lexed as they are, without a copy.
  const bool plain = !text.starts_with("\xEF\xBB\xBF") && text.find('\r') == std::string_view::npos;
  const std::string normalised = plain ? std::string() : normalizeSource(text);
  LexResult lx = lex(plain ? text : std::string_view(normalised));
  result.lineCount = static_cast<std::int64_t>(lx.lines.size());
  result.lineClass.assign(lx.lines.size(), 'v');
  result.lineCodes.assign(lx.lines.size() + 1, 0);

  std::vector<Statement> statements = groupStatements(lx, result.lineCodes);
  result.lines = std::move(lx.lines);
  std::vector<bool> recognised(statements.size(), false);
  // One block and one kept state at most per header statement: reserved, neither list
  // is copied as it grows.
  std::size_t headers = 0;
  for (const Statement& st : statements)
    if (isHeaderWord(wordOf(st.tokens[0]))) ++headers;
  result.blocks.reserve(headers);
  result.deferred.reserve(headers);

  BlockState state;
  BlockNames blockNames;
  blockNames.reserve(32);
  MisplacedExtension skip;

  for (std::size_t i = 0; i < statements.size(); ++i) {
    const Statement& st = statements[i];
    const Token& t = st.tokens[0];
    const std::string_view w = wordOf(t);
    const bool loneEnd = st.tokens.size() == 1 && w == "END";

    if (skip.on) {
      if (loneEnd) {
        skip.on = false;
        continue;
      }
      if (!isHeaderWord(w)) continue;
      addErr(result, skip.line, 0, Msg::extUnclosed, {skip.name});
      skip.on = false;
    }

    if (w == "EXTENSION") {
      if (state.open && state.inExtension) continue;
      if (!(state.open && state.kind == BlockKind::Profile)) {
        addErr(result, st.line, t.column, Msg::extOutsideProfile);
        skip.on = true;
        skip.name = st.tokens.size() > 1 && isName(st.tokens[1]) ? st.tokens[1].text : "?";
        skip.line = t.line;
        if (state.open) {
          if (state.firstAfterHeader)
            blockOf(result, state).firstStatementLine = st.line;
          state.firstAfterHeader = false;
          state.inHeading = false;
          state.scenarioOpen = false;
        }
        continue;
      }
    }

    if (isHeaderWord(w)) {
      if (state.open) closeBlock(result, state, true, st.line - 1);
      openBlock(result, state, blockNames, st);
      recognised[i] = result.blocks.back().headerValid && w != "REFINEMENT";
      continue;
    }

    if (!state.open) {
      if (loneEnd) addErr(result, st.line, t.column, Msg::endWithoutBlock);
      continue;
    }

    const bool first = state.firstAfterHeader;
    state.firstAfterHeader = false;
    if (w != "STATUS" && w != "IMPORT" && w != "PURPOSE") state.inHeading = false;
    bool ok = false;
    if (state.isView) {
      ok = handleView(result, state, st);
    } else {
      if (w == "SCENARIO") {
        state.scenarioOpen = true;
        ScenarioRecord scenario;
        scenario.variant = state.currentVariant;
        scenario.unitsMode = -1;
        state.scenarios.push_back(std::move(scenario));
      } else if (!isS(t, "@") && w != "REPEAT") {
        state.scenarioOpen = false;
      }
      if (state.kind == BlockKind::Binding) {
        ok = handleBinding(result, state, st, first);
      } else if (state.kind == BlockKind::Verification) {
        ok = handleVerification(result, state, st, first);
      } else if (state.kind == BlockKind::Profile) {
        ok = handleProfile(result, state, st, first);
      } else if (state.isEntity) {
        ok = handleEntity(result, state, st, first);
        if (ok && state.open && state.currentVariant > 0 && w != "COMPOSED" && w != "VARIANT") {
          BlockInfo& b = blockOf(result, state);
          ++b.variants[static_cast<std::size_t>(state.currentVariant - 1)].statements;
        }
      } else {
        ok = handleCsc(result, state, st, first);
      }
    }
    recognised[i] = ok;
    if (!ok && state.open && !state.isView && state.kind != BlockKind::Profile && isName(t))
      state.pendingNames.push_back(st);
  }

  if (skip.on) addErr(result, skip.line, 0, Msg::extUnclosed, {skip.name});
  if (state.open) closeBlock(result, state, true, result.lineCount);
  // Every statement has been read and what is kept of one owns its tokens: the lexer's
  // list goes before the lists below are built.
  lx.tokens = std::vector<Token>();
  if (lx.firstUnclosedString > 0) addErr(result, lx.firstUnclosedString, 0, Msg::stringUnclosed);
  if (!result.hasBlock) addErr(result, 0, 0, Msg::noCsc);

  result.statements.reserve(statements.size());
  for (std::size_t i = 0; i < statements.size(); ++i)
    result.statements.push_back(
        {statements[i].line, std::move(statements[i].lines), recognised[i]});
  recount(result);
  sortErrors(result.errors);
  return result;
}

void recount(FileResult& result) {
  result.recognisedCount = 0;
  result.commentCount = 0;
  result.blankCount = 0;
  result.unrecognisedCount = 0;
  result.unrecognisedLines.clear();
  result.reasons.clear();
  result.lineClass.assign(static_cast<std::size_t>(result.lineCount), 'v');

  std::unordered_map<std::int64_t, std::string> reasonOf;  // a later entry replaces
  for (const LineReason& r : result.lineReasons) reasonOf[r.line] = r.reason;
  const std::unordered_set<std::int64_t> extension(result.extensionLines.begin(),
                                                   result.extensionLines.end());

  for (std::int64_t j = 1; j <= result.lineCount; ++j) {
    const std::uint8_t code = result.lineCodes[static_cast<std::size_t>(j)];
    char& cls = result.lineClass[static_cast<std::size_t>(j - 1)];
    if (code == 0) {
      ++result.blankCount;
      cls = 'v';
    } else if (code == 1) {
      ++result.commentCount;
      cls = 'c';
    }
  }

  // The table of statement ends is built once: a later count only checks it.
  bool endsKnown = result.statementEnd.size() == result.statements.size();
  if (!endsKnown) {
    result.statementEnd.clear();
    result.statementEnd.reserve(result.statements.size());
  }
  for (const StatementInfo& st : result.statements) {
    if (!endsKnown) {
      result.statementEnd[st.line] = st.lines.back();
    } else {
      auto known = result.statementEnd.find(st.line);
      if (known == result.statementEnd.end() || known->second != st.lines.back()) {
        endsKnown = false;
        result.statementEnd.clear();
        for (const StatementInfo& s : result.statements) result.statementEnd[s.line] = s.lines.back();
      }
    }
    auto reason = reasonOf.find(st.line);
    const bool unrecognised =
        (!st.recognised && extension.count(st.line) == 0) || reason != reasonOf.end();
    const auto count = static_cast<std::int64_t>(st.lines.size());
    if (!unrecognised) {
      result.recognisedCount += count;
      for (std::int64_t l : st.lines) result.lineClass[static_cast<std::size_t>(l - 1)] = 'r';
      continue;
    }
    result.unrecognisedCount += count;
    const bool shown = reason != reasonOf.end() && !reason->second.empty();
    if (shown) result.reasons[st.line] = reason->second;
    for (std::int64_t l : st.lines) {
      result.lineClass[static_cast<std::size_t>(l - 1)] = 'n';
      std::string text(trimBlanks(result.lines[static_cast<std::size_t>(l - 1)]));
      if (l == st.line && shown) text += " (" + reason->second + ")";
      result.unrecognisedLines.push_back({l, std::move(text)});
    }
  }
}

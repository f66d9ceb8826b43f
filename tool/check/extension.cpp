// The fields of an EXTENSION of a PROFILE (KIND, LEVEL, PARAMS, FORM, MEANING, VERIFY,
// SOURCE, REDUCES TO) and the checks when the extension's END closes it.
#include "check/extension.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

#include "check/handlers.h"
#include "check/tokentests.h"
#include "check/values.h"
#include "formula/types.h"
#include "testi.h"
#include "tokens.h"

namespace {

// REDUCES is left out, so an extension without a reduction closes with no missing-field error.
// closeExt reports missing fields in this order.
constexpr std::array<std::string_view, 7> kRequiredFields = {"KIND",    "LEVEL",  "PARAMS", "FORM",
                                                             "MEANING", "VERIFY", "SOURCE"};

// The reference points into the block's extensions vector and holds only while that vector does
// not grow. extIndex must name an existing entry, as nothing here checks it.
ExtensionEntry& openEntry(FileResult& result, const BlockState& state) {
  BlockInfo& b = blockOf(result, state);
  return b.extensions[static_cast<std::size_t>(state.extIndex)];
}

// The name an extension goes by in messages.
std::string shownName(const ExtensionEntry& e) { return e.name.empty() ? "?" : e.name; }

bool isClosedString(const Token& t) { return t.kind == TokKind::String && t.closed; }

// A check name accepted after V1: "C1" to "C8".
bool isCheckName(const std::string& w) {
  // The length is tested first, so both characters exist when they are read. "C0", "C9" and "C10"
  // all fail.
  return w.size() == 2 && w[0] == 'C' && w[1] >= '1' && w[1] <= '8';
}

// KIND and LEVEL: the keyword and one admitted word.
bool valueField(FileResult& result, BlockState& state, const Statement& st, bool isKind) {
  const TokenSpan t = st.tokens;
  if (t.size() != 2 || t[1].kind != TokKind::Word) return false;
  // Both lookups run whatever the field is; isKind picks the one that counts.
  const std::optional<ExtKind> kind = extKindOf(t[1].text);
  const std::optional<BlockKind> level = blockKindOf(t[1].text);
  const bool admitted = isKind ? kind.has_value() : level && isExtensionLevel(*level);
  if (!admitted) {
    // A wrong word in the right shape still answers true: handleExtField then counts the field as
    // given, and END does not report it missing as well.
    extErr(result, state, t[1].line, t[1].column,
           isKind ? Msg::extKindInvalid : Msg::extLevelInvalid, {t[1].text});
    return true;
  }
  // handleExtField enters the field in extFields only after this returns, so a count of zero means
  // the first such statement. A later one changes nothing in the entry, even if the first word was
  // rejected.
  if (state.kindTables().extFields.count(t[0].text) == 0) {
    ExtensionEntry& e = openEntry(result, state);
    if (isKind)
      e.kind = kind;
    else
      e.level = level;
  }
  return true;
}

// PARAMS ( name : Category-or-Type {, ...} ) [: Type]. The repeated names it finds are
// reported only when the whole statement reads.
bool paramsField(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  // Three tokens at least, so t[2] can be read below without a test of its own.
  if (t.size() < 3 || !isS(t[1], "(")) return false;
  // The parameters are gathered in locals, so returning false halfway leaves the entry untouched.
  std::vector<ExtParam> params;
  std::vector<Token> repeated;
  std::size_t pos = 2;
  if (isS(t[pos], ")")) {
    ++pos;
  } else {
    std::unordered_set<std::string> seen;
    for (;;) {
      if (pos >= t.size() || !isName(t[pos])) return false;
      ExtParam p;
      p.name = t[pos].text;
      // Only the second and later uses are noted: in ( a : Event, a : Type ) that is the second a.
      // The parameter itself still joins params.
      if (!seen.insert(p.name).second) repeated.push_back(t[pos]);
      ++pos;
      if (pos >= t.size() || !isS(t[pos], ":")) return false;
      ++pos;
      if (pos >= t.size()) return false;
      // Categories are tried before types, so a word such as Event is taken as a category and does
      // not reach readTy.
      if (t[pos].kind == TokKind::Word && paramCategoryOf(t[pos].text)) {
        p.category = paramCategoryOf(t[pos].text);
        // Duration is the one category that also gets a type here; the others leave p.ty unset.
        if (p.category == ParamCategory::Duration) p.ty = tyDur();
        ++pos;
      } else {
        std::vector<Token> refs;
        p.ty = readTy(t, pos, refs);
        if (!p.ty) return false;
      }
      params.push_back(std::move(p));
      if (pos < t.size() && isS(t[pos], ",")) {
        ++pos;
        continue;
      }
      if (pos < t.size() && isS(t[pos], ")")) {
        ++pos;
        break;
      }
      return false;
    }
  }
  TyPtr resultTy;
  // With nothing after the closing parenthesis resultTy stays null, which closeExt reports for a
  // FUNCTION.
  if (pos < t.size()) {
    if (!isS(t[pos], ":")) return false;
    ++pos;
    std::vector<Token> refs;
    resultTy = readTy(t, pos, refs);
    // Tokens left over after the result type make the whole statement unrecognised.
    if (!resultTy || pos != t.size()) return false;
  }
  for (const Token& name : repeated)
    addErr(result, name.line, name.column, Msg::nameAlreadyUsed,
           {std::to_string(st.line), name.text});
  if (state.kindTables().extFields.count("PARAMS") == 0) {
    ExtensionEntry& e = openEntry(result, state);
    e.params = std::move(params);
    e.result = std::move(resultTy);
  }
  return true;
}

// FORM, MEANING, SOURCE: the keyword and one closed string.
bool textField(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  if (t.size() != 2 || !isClosedString(t[1])) return false;
  // MEANING and SOURCE are checked for shape only; FORM alone is stored, and only from its first
  // statement.
  if (t[0].text == "FORM" && state.kindTables().extFields.count("FORM") == 0) {
    ExtensionEntry& e = openEntry(result, state);
    const std::string& quoted = t[1].text;
    // Drops the two quotes: the five characters "f x" give substr(1, 3), which is f x. The text is
    // then lexed by itself, so token positions in e.form are not document positions, and closeExt
    // reports at the FORM keyword instead.
    e.formText = quoted.substr(1, quoted.size() - 2);
    e.form = lex(e.formText).tokens;
  }
  return true;
}

// VERIFY V2 JUDGEMENT|INSPECTION "text", or VERIFY V1 check {, check} [; V2 "text"].
// The checks it names are taken only when the whole statement reads.
bool verifyField(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  // This form names no checks, so verifyChecks stays as it was.
  if (t.size() == 4 && isW(t[1], "V2") && (isW(t[2], "JUDGEMENT") || isW(t[2], "INSPECTION")) &&
      isClosedString(t[3]))
    return true;
  if (t.size() < 3 || !isW(t[1], "V1")) return false;
  std::vector<std::string> checks;
  std::vector<Token> unknown;
  std::size_t pos = 2;
  for (;;) {
    if (pos >= t.size() || t[pos].kind != TokKind::Word) return false;
    if (isCheckName(t[pos].text))
      checks.push_back(t[pos].text);
    else
      unknown.push_back(t[pos]);
    ++pos;
    if (pos < t.size() && isS(t[pos], ",")) {
      ++pos;
      continue;
    }
    break;
  }
  // Anything after the checks must be exactly three tokens. For VERIFY V1 C1, C2; V2 "x" there are
  // 8 tokens and pos stops at 5, the semicolon, so 5 + 3 matches.
  if (pos != t.size()) {
    if (t.size() != pos + 3 || !isS(t[pos], ";") || !isW(t[pos + 1], "V2") ||
        !isClosedString(t[pos + 2]))
      return false;
  }
  for (const Token& w : unknown)
    extErr(result, state, w.line, w.column, Msg::extVerifyUnknown, {w.text});
  // There is no first-statement test here: the checks of a repeated VERIFY are added after the
  // earlier ones.
  std::vector<std::string>& kept = openEntry(result, state).verifyChecks;
  kept.insert(kept.end(), checks.begin(), checks.end());
  return true;
}

// REDUCES TO and the tokens of the formula the extension stands for.
bool reducesField(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  if (t.size() < 3 || !isW(t[1], "TO")) return false;
  if (state.kindTables().extFields.count("REDUCES") == 0) {
    ExtensionEntry& e = openEntry(result, state);
    // The size test above guarantees at least one token after TO. The tokens are copied as they
    // stand, not read as a formula here.
    e.reduction.assign(t.begin() + 2, t.end());
    e.reductionLine = t[0].line;
    e.reductionColumn = t[0].column;
    e.reductionStatementLine = st.line;
    e.reduced = true;
  }
  return true;
}

// The checks at the END of the open extension. (Errors go to the result's list, so the
// entry stays where it is while they are added.)
void closeExt(FileResult& result, BlockState& state) {
  const ExtensionEntry& e = openEntry(result, state);
  const std::string name = shownName(e);
  for (std::string_view field : kRequiredFields)
    if (state.kindTables().extFields.count(std::string(field)) == 0)
      extErr(result, state, e.line, 0, Msg::extFieldMissing, {field, name});

  // Asks for a PARAMS statement first, because without one the loop above has already reported the
  // field. An unset kind does not equal Function, so a rejected KIND brings no second error
  // either.
  auto params = state.kindTables().extFieldTokens.find("PARAMS");
  if (params != state.kindTables().extFieldTokens.end() && e.kind == ExtKind::Function &&
      !e.result) {
    const Token& at = params->second.front();
    extErr(result, state, at.line, at.column, Msg::extFunctionWithoutResult, {name});
  }

  auto form = state.kindTables().extFieldTokens.find("FORM");
  if (form != state.kindTables().extFieldTokens.end()) {
    const Token& at = form->second.front();
    // The form has to open with the extension's own name. If it does not, the parameter counts are
    // skipped and only the bad start is reported.
    if (e.form.empty() || e.form.front().text != e.name) {
      extErr(result, state, at.line, at.column, Msg::extFormBadStart, {name});
    } else {
      for (const ExtParam& p : e.params) {
        int count = 0;
        // Starts at 1 to pass over the name. For an extension f with parameter a, the form f a
        // counts 1 and passes, while f a a counts 2 and is an error. Words that isUnitAt takes for
        // units are not counted.
        for (std::size_t i = 1; i < e.form.size(); ++i)
          if (e.form[i].kind == TokKind::Word && e.form[i].text == p.name && !isUnitAt(e.form, i))
            ++count;
        if (count != 1 || e.form.size() == 1)
          extErr(result, state, at.line, at.column, Msg::extParamNotOnceInForm, {p.name});
      }
    }
  }
  // Only the flag is dropped. extFields and extFieldTokens keep their contents, so they must be
  // emptied before another extension is read, or its fields would count as repeated.
  state.inExtension = false;
}

}  // namespace

void extErr(FileResult& result, BlockState& state, std::int64_t line, std::int64_t column,
            std::string_view code, std::string message) {
  addErr(result, line, column, code, std::move(message));
  // Needs a valid extIndex, so call this only while state points at an extension; addErr alone
  // would leave the entry unmarked.
  openEntry(result, state).hasErrors = true;
}

void extErr(FileResult& result, BlockState& state, std::int64_t line, std::int64_t column, Msg m,
            std::initializer_list<std::string_view> args) {
  extErr(result, state, line, column, errorCode(m), testo(m, args));
}

bool handleExtField(FileResult& result, BlockState& state, const Statement& statement) {
  const TokenSpan t = statement.tokens;
  // The statement must have at least one token. A first token that is not a word gives an empty
  // field, which matches no branch and ends as not recognised.
  const std::string field = t[0].kind == TokKind::Word ? t[0].text : std::string();
  // Only a lone END closes the extension; END followed by anything falls through to the
  // unrecognised case.
  if (t.size() == 1 && field == "END") {
    closeExt(result, state);
    return true;
  }
  bool read = false;
  if (field == "KIND" || field == "LEVEL")
    read = valueField(result, state, statement, field == "KIND");
  else if (field == "PARAMS")
    read = paramsField(result, state, statement);
  else if (field == "FORM" || field == "MEANING" || field == "SOURCE")
    read = textField(result, state, statement);
  else if (field == "VERIFY")
    read = verifyField(result, state, statement);
  else if (field == "REDUCES")
    read = reducesField(result, state, statement);
  // An unread statement is not entered in extFields, so a required field written badly can still
  // be reported as missing at END.
  if (!read) return false;

  // Looked up after the reading, so the field functions above still see the table without this
  // statement. The first line is never replaced, and a third KIND also cites the first one.
  auto earlier = state.kindTables().extFields.find(field);
  if (earlier != state.kindTables().extFields.end()) {
    const std::string name = shownName(openEntry(result, state));
    const std::string first = std::to_string(earlier->second);
    if (field == "REDUCES")
      extErr(result, state, t[0].line, t[0].column, Msg::extReducesRepeated, {name, first});
    else
      extErr(result, state, t[0].line, t[0].column, Msg::extFieldRepeated, {field, name, first});
  } else {
    state.kindTables().extFields.emplace(field, statement.line);
    // Keeps the keyword token, whose position closeExt uses for errors about PARAMS and FORM.
    state.kindTables().extFieldTokens.emplace(field, std::vector<Token>{t[0]});
  }
  return true;
}

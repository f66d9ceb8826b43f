// The statement handler of ENTITY blocks: OFFERS and USES connectors, part lines with their
// version and number of copies, COMPOSED OF, VARIANT segments, and the statements an entity
// shares with a CSC.
#include "check/entity.h"

#include <string>

#include "check/decls.h"
#include "check/handlers.h"
#include "check/tokentests.h"
#include "check/variants.h"
#include "testi.h"
#include "tokens.h"

namespace {

// The digits of a bound without leading zeros; "0" when none is left.
std::string stripZeros(const std::string& digits) {
  std::size_t i = digits.find_first_not_of('0');
  return i == std::string::npos ? "0" : digits.substr(i);
}

// VARIANT group = choice: a new segment starts whether or not the line is well written.
bool variantStatement(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  VariantEntry v;
  v.line = t[0].line;
  v.column = t[0].column;
  v.valid = t.size() == 4 && isName(t[1]) && isS(t[2], "=") && isName(t[3]);
  if (v.valid) {
    v.dimension = t[1].text;
    v.choice = t[3].text;
  }
  BlockInfo& b = blockOf(result, state);
  b.variants.push_back(std::move(v));
  state.currentVariant = static_cast<std::int64_t>(b.variants.size());
  state.composedSeen = false;
  if (!b.variants.back().valid) addErr(result, t[0].line, t[0].column, Msg::variantBadlyWritten);
  return b.variants.back().valid;
}

// OFFERS name [VERSION n] and USES name [VERSION n].
bool connectorStatement(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  std::string version;
  if (t.size() < 2 || !isName(t[1]) || !parseVersionTail(t, 2, version)) return false;
  const bool offers = t[0].text == "OFFERS";
  BlockInfo& b = blockOf(result, state);
  KindTables& tables = state.kindTables();
  std::vector<SeenLine>& seen = (offers ? tables.offersSeen : tables.usesSeen)[t[1].text];

  bool repeated = false;
  for (const SeenLine& earlier : seen) {
    const bool sameVersion =
        earlier.version.empty() || version.empty() || earlier.version == version;
    if (sameVersion && canCoexist(b.variants, earlier.variant, state.currentVariant)) {
      addErr(result, t[1].line, t[1].column, Msg::nameAlreadyUsed,
             {std::to_string(earlier.line), t[1].text});
      repeated = true;
      break;
    }
  }
  if (!repeated) seen.push_back({version, st.line, state.currentVariant});

  Citation c;
  c.kind = offers ? CiteKind::Offers : CiteKind::Uses;
  c.name = t[1].text;
  c.citedVersion = version;
  c.line = st.line;
  c.column = t[0].column;
  c.notSearched = repeated;
  c.variant = state.currentVariant;
  b.citations.push_back(std::move(c));
  return true;
}

// The shape of a part line: name : Block [VERSION n] [[ min .. max ]].
struct PartShape {
  std::string version;
  const Token* open = nullptr;  // the "[" of a multiplicity, when written
  const Token* low = nullptr;
  const Token* high = nullptr;
};

bool readPartShape(TokenSpan t, PartShape& shape) {
  if (t.size() < 3 || !isName(t[0]) || !isS(t[1], ":") || !isName(t[2])) return false;
  std::size_t pos = 3;
  if (pos < t.size() && isW(t[pos], "VERSION")) {
    if (pos + 1 >= t.size() || !isUnsigned(t[pos + 1])) return false;
    shape.version = t[pos + 1].text;
    pos += 2;
  }
  if (pos == t.size()) return true;
  if (t.size() != pos + 5 || !isS(t[pos], "[") || !isNum1(t[pos + 1]) || !isS(t[pos + 2], "..") ||
      !isNum1(t[pos + 3]) || !isS(t[pos + 4], "]"))
    return false;
  shape.open = &t[pos];
  shape.low = &t[pos + 1];
  shape.high = &t[pos + 3];
  return true;
}

// The number of copies of a part: two integers, the upper one at least 1 and not below the
// lower one. A faulty pair of integers is reported and still recorded.
void readMultiplicity(FileResult& result, const std::string& part, const PartShape& shape,
                      Citation& c) {
  const std::string& low = shape.low->text;
  const std::string& high = shape.high->text;
  if (low.find('.') != std::string::npos || high.find('.') != std::string::npos) {
    addErr(result, shape.open->line, shape.open->column, Msg::partBadCopies, {part, low, high});
    return;
  }
  c.hasMultiplicity = true;
  c.min = stripZeros(low);
  c.max = stripZeros(high);
  const bool valid = c.max != "0" && !digitsLess(c.max, c.min);
  if (valid)
    c.optional = c.min == "0";
  else
    addErr(result, shape.open->line, shape.open->column, Msg::partBadCopies, {part, low, high});
}

// name : Block [VERSION n] [[ min .. max ]]: one part of the composition.
bool partStatement(FileResult& result, BlockState& state, const Statement& st) {
  const TokenSpan t = st.tokens;
  PartShape shape;
  if (!readPartShape(t, shape)) return false;
  const Token& name = t[0];
  BlockInfo& b = blockOf(result, state);

  // A name may stand again only in a segment that excludes every earlier part of that name.
  std::int64_t clashLine = -1;
  bool declared = false;
  auto decl = state.tables().declTable.find(name.text);
  if (decl != state.tables().declTable.end()) {
    declared = true;
    if (decl->second.kind == DeclKind::Part) {
      for (const SeenLine& earlier : state.kindTables().partsSeen[name.text])
        if (canCoexist(b.variants, earlier.variant, state.currentVariant)) {
          clashLine = earlier.line;
          break;
        }
    } else {
      clashLine = decl->second.line;
    }
  }
  const bool clash = clashLine >= 1;
  if (clash) {
    addErr(result, name.line, name.column, Msg::nameAlreadyUsed,
           {std::to_string(clashLine), name.text});
  } else {
    state.kindTables().partsSeen[name.text].push_back({"", st.line, state.currentVariant});
    if (!declared)
      declare(result, state, name, DeclKind::Part, {});
    else
      state.declList.push_back({name.text, name.line, DeclKind::Part, state.currentVariant});
  }

  Citation c;
  c.kind = CiteKind::Part;
  c.part = name.text;
  c.name = t[2].text;
  c.citedVersion = shape.version;
  c.line = st.line;
  c.column = name.column;
  c.notSearched = clash;
  c.variant = state.currentVariant;
  if (shape.open != nullptr) readMultiplicity(result, name.text, shape, c);
  blockOf(result, state).citations.push_back(std::move(c));
  return true;
}

}  // namespace

bool parseVersionTail(TokenSpan tokens, std::size_t index, std::string& version) {
  if (index >= tokens.size()) return true;
  if (tokens.size() != index + 2 || !isW(tokens[index], "VERSION") ||
      !isUnsigned(tokens[index + 1]))
    return false;
  version = tokens[index + 1].text;
  return true;
}

bool digitsLess(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool handleEntity(FileResult& result, BlockState& state, const Statement& statement, bool first) {
  if (first) blockOf(result, state).firstStatementLine = statement.line;
  const Token& t0 = statement.tokens[0];
  const std::string_view w = t0.kind == TokKind::Word ? std::string_view(t0.text) : "";

  if (w == "SCENARIO" || w == "REPEAT" || w == "GUARANTEE" || w == "STATUS" || w == "IMPORT" ||
      w == "END")
    return handleCsc(result, state, statement, first);
  if (w == "PURPOSE") {
    if (state.currentVariant == 0) return handleCsc(result, state, statement, first);
    addErr(result, t0.line, t0.column, Msg::purposeInVariant);
    return false;
  }
  if (w == "CAPABILITY" || w == "EVENT" || w == "STATE" || w == "DEFINE" || w == "TYPE" ||
      w == "ASSUME") {
    addErr(result, t0.line, t0.column, Msg::notInEntity, {w});
    return false;
  }
  if (w == "VARIANT") return variantStatement(result, state, statement);
  if (w == "COMPOSED") {
    if (statement.tokens.size() != 2 || !isW(statement.tokens[1], "OF") || state.composedSeen)
      return false;
    state.composedSeen = true;
    return true;
  }
  if (w == "OFFERS" || w == "USES") return connectorStatement(result, state, statement);
  if (isS(t0, "@")) {
    if (state.scenarios.empty()) return false;
    return handleCsc(result, state, statement, first);
  }
  return partStatement(result, state, statement);
}

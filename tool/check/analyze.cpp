#include "check/analyze.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <utility>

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

// The first byte picks the few openers to compare with: asked once per line, and a walk
// of the whole list cost a comparison call per word.
[[gnu::always_inline]] constexpr bool isOpenerText(std::string_view w) {
  if (w.size() < 3 || w.size() > 12) return false;
  switch (w[0]) {
    case 'A':
      return sameText(w, "ASSUME");
    case 'B':
      return sameText(w, "BINDING") || sameText(w, "BIND");
    case 'C':
      return sameText(w, "CSC") || sameText(w, "CAPABILITY") || sameText(w, "COMPOSED");
    case 'D':
      return sameText(w, "DEFINE");
    case 'E':
      return sameText(w, "ENTITY") || sameText(w, "EXTENSION") || sameText(w, "END") ||
             sameText(w, "EVENT");
    case 'F':
      return sameText(w, "FORM");
    case 'G':
      return sameText(w, "GUARANTEE");
    case 'I':
      return sameText(w, "IMPORT");
    case 'K':
      return sameText(w, "KIND");
    case 'L':
      return sameText(w, "LEVEL");
    case 'M':
      return sameText(w, "MEANS") || sameText(w, "MEANING");
    case 'O':
      return sameText(w, "OFFERS");
    case 'P':
      return sameText(w, "PROFILE") || sameText(w, "PURPOSE") || sameText(w, "PARAMS");
    case 'R':
      return sameText(w, "REFINEMENT") || sameText(w, "REPEAT") || sameText(w, "REDUCES");
    case 'S':
      return sameText(w, "STATUS") || sameText(w, "STATE") || sameText(w, "SCENARIO") ||
             sameText(w, "SOURCE");
    case 'T':
      return sameText(w, "TYPE");
    case 'U':
      return sameText(w, "USES");
    case 'V':
      return sameText(w, "VERIFICATION") || sameText(w, "VARIANT");
    default: return false;
  }
}

constexpr bool openersAllFound() {
  std::size_t found = 0;
  for (std::string_view w : kStatementOpeners) found += isOpenerText(w) ? 1 : 0;
  return found == kStatementOpeners.size();
}
static_assert(openersAllFound(), "an opener is missing from the switch");

bool isOpenerWord(const Token& t) { return t.kind == TokKind::Word && isOpenerText(t.text); }

bool isHeaderWord(std::string_view w) {
  if (w.size() < 3) return false;
  switch (w[0]) {
    case 'C':
      return sameText(w, "CSC");
    case 'R':
      return sameText(w, "REFINEMENT");
    case 'E':
      return sameText(w, "ENTITY");
    case 'B':
      return sameText(w, "BINDING");
    case 'P':
      return sameText(w, "PROFILE");
    case 'V':
      return sameText(w, "VERIFICATION");
    default: return false;
  }
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Plain loops: find_first_not_of looks each byte up in the set with a call of its own.
std::size_t firstNonBlank(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return b;
}

std::string_view trimBlanks(std::string_view s) {
  const std::size_t b = firstNonBlank(s);
  if (b == s.size()) return {};
  std::size_t e = s.size();
  while (isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string_view wordOf(const Token& t) {
  return t.kind == TokKind::Word ? std::string_view(t.text) : std::string_view();
}

// Physical lines into statements, one statement at a time, and the code of every line (0
// blank, 1 comment, 2 part of a statement). Continuation is decided from a running bracket
// depth and the last token, so a statement that never closes costs no more than its length.
// Only the tokens of the statement being gathered and of the one handed out before are
// held, in two lists used in turn: the lexer writes each token into its place in the list,
// whose texts keep their room from statement to statement, and a statement handed out looks
// at its list until the next but one is read (a copy of it owns its tokens).
class StatementReader {
 public:
  StatementReader(std::string_view text, const TextLines& lines, std::vector<std::uint8_t>& codes)
      : lexer_(text, lines.size()), lines_(lines), codes_(codes) {
    pool_[0].resize(1);
    pool_[1].resize(1);
    more_ = lexer_.next(pool_[0][0]);
  }

  /// Reads the next whole statement into `out`; false when there is none left.
  bool next(Statement& out) {
    for (; j_ <= lines_.size(); ++j_) {
      if (lexer_.inString(j_) && started_) {
        codes_[j_] = 2;
        appendLine();
        continue;
      }
      if (!more_ || static_cast<std::size_t>(look().line) != j_) {
        codes_[j_] = trimBlanks(lines_[j_ - 1]).empty() ? 0 : 1;
        continue;
      }
      codes_[j_] = 2;
      if (!startsStatement(look())) {
        appendLine();
        continue;
      }
      if (!started_) {
        start();
        appendLine();
        continue;
      }
      // Line j_ begins the next statement: the one gathered so far is whole.
      finish(out);
      start();
      appendLine();
      ++j_;
      return true;
    }
    if (!started_) return false;
    finish(out);
    started_ = false;
    return true;
  }

  /// The line where an unclosed string starts; 0 when every string is closed.
  int firstUnclosedString() const { return lexer_.firstUnclosedString(); }

 private:
  // The token read but not yet part of the statement: the one after the statement's tokens
  // (the list being filled always has that place).
  const Token& look() const { return pool_[cur_][count_]; }

  // Whether the line beginning with `t` begins a statement of its own.
  bool startsStatement(const Token& t) const {
    if (!started_) return true;
    if (isW(t, "VERBAL") || isW(t, "VERIFY")) return !lastIsContractLine_;
    if (isOpenerWord(t) || isS(t, "@")) return true;
    return !tracker_.isOpen();
  }

  void start() {
    started_ = true;
    line_ = static_cast<std::int64_t>(j_);
    lastIsContractLine_ = isW(look(), "GUARANTEE") || isW(look(), "ASSUME");
    tracker_.reset();
  }

  // The tokens of line j_ join the statement being gathered.
  void appendLine() {
    lineList_.push_back(static_cast<std::int64_t>(j_));
    std::vector<Token>& list = pool_[cur_];
    // In locals: the lexer writes through a reference the compiler cannot tell from them.
    const std::size_t from = count_;
    const auto line = static_cast<int>(j_);
    std::size_t k = count_;
    bool more = more_;
    Token* at = list.data();
    while (more && at[k].line == line) {
      if (++k == list.size()) {
        list.emplace_back();
        at = list.data();
      }
      more = lexer_.next(at[k]);
    }
    count_ = k;
    more_ = more;
    tracker_.add(TokenSpan(at + from, k - from));
  }

  // Hands out the statement gathered; the token read after it opens the other list.
  void finish(Statement& out) {
    out.line = line_;
    out.lines.swap(lineList_);
    lineList_.clear();
    out.tokens.view(TokenSpan(pool_[cur_].data(), count_));
    const Token& next = look();
    cur_ ^= 1;
    count_ = 0;
    if (more_) pool_[cur_][0] = next;  // a copy into room the text already has
  }

  Lexer lexer_;
  const TextLines& lines_;
  std::vector<std::uint8_t>& codes_;
  std::vector<Token> pool_[2];  // the statement being gathered; the one handed out before
  std::size_t cur_ = 0;         // the list being filled
  std::size_t count_ = 0;       // its tokens so far; the next token read is at this place
  bool more_ = false;           // that next token was read
  std::size_t j_ = 1;  // the line being read
  bool started_ = false;
  bool lastIsContractLine_ = false;  // the last statement begins with GUARANTEE or ASSUME
  OpenTracker tracker_;
  std::int64_t line_ = 0;
  std::vector<std::int64_t> lineList_;
};

// At least as many as the header statements and the contract lines of the text: lines
// whose first word could be a header word, or GUARANTEE or ASSUME.
struct Bounds {
  std::size_t headers = 0;
  std::size_t contractLines = 0;
};

Bounds boundsOf(const TextLines& lines) {
  Bounds n;
  using namespace std::string_view_literals;
  for (const std::string_view line : lines) {
    const std::size_t b = firstNonBlank(line);
    if (b == line.size()) continue;
    const std::string_view rest = line.substr(b);
    // The first byte picks the one word the line could begin with.
    std::string_view word;
    bool contract = false;
    switch (rest[0]) {
      case 'G': word = "GUARANTEE"sv, contract = true; break;
      case 'A': word = "ASSUME"sv, contract = true; break;
      case 'C': word = "CSC"sv; break;
      case 'R': word = "REFINEMENT"sv; break;
      case 'E': word = "ENTITY"sv; break;
      case 'B': word = "BINDING"sv; break;
      case 'P': word = "PROFILE"sv; break;
      case 'V': word = "VERIFICATION"sv; break;
      default: continue;
    }
    if (!rest.starts_with(word)) continue;
    ++(contract ? n.contractLines : n.headers);
  }
  return n;
}

// The skip state of an EXTENSION header found outside a PROFILE.
struct MisplacedExtension {
  bool on = false;
  std::string name = "?";
  std::int64_t line = 0;
};

// What the driver carries from one statement to the next.
struct Walk {
  FileResult& result;
  BlockState state;
  BlockNames blockNames;
  MisplacedExtension skip;
};

// The statements after an EXTENSION header outside a PROFILE are passed over up to its lone
// END or the next block header. Whether `st` is passed over.
bool skipMisplaced(Walk& walk, std::string_view word, bool loneEnd) {
  MisplacedExtension& skip = walk.skip;
  if (!skip.on) return false;
  if (loneEnd) {
    skip.on = false;
    return true;
  }
  if (!isHeaderWord(word)) return true;
  addErr(walk.result, skip.line, 0, Msg::extUnclosed, {skip.name});
  skip.on = false;
  return false;
}

// An EXTENSION header outside a PROFILE: reported, and what follows it is passed over.
void misplacedExtension(Walk& walk, const Statement& st) {
  BlockState& state = walk.state;
  const Token& t = st.tokens[0];
  addErr(walk.result, st.line, t.column, Msg::extOutsideProfile);
  walk.skip.on = true;
  walk.skip.name = st.tokens.size() > 1 && isName(st.tokens[1]) ? st.tokens[1].text : "?";
  walk.skip.line = t.line;
  if (!state.open) return;
  if (state.firstAfterHeader) blockOf(walk.result, state).firstStatementLine = st.line;
  state.firstAfterHeader = false;
  state.inHeading = false;
  state.scenarioOpen = false;
}

// A statement inside an open block, given to the handler of the block's kind. Whether it
// was recognised.
bool blockStatement(Walk& walk, const Statement& st, std::string_view word) {
  FileResult& result = walk.result;
  BlockState& state = walk.state;
  const Token& t = st.tokens[0];
  const bool first = state.firstAfterHeader;
  state.firstAfterHeader = false;
  if (!sameText(word, "STATUS") && !sameText(word, "IMPORT") && !sameText(word, "PURPOSE"))
    state.inHeading = false;
  if (state.isView) return handleView(result, state, st);
  if (sameText(word, "SCENARIO")) {
    state.scenarioOpen = true;
    ScenarioRecord scenario;
    scenario.variant = state.currentVariant;
    scenario.unitsMode = -1;
    state.scenarios.push_back(std::move(scenario));
  } else if (!isS(t, "@") && !sameText(word, "REPEAT")) {
    state.scenarioOpen = false;
  }
  if (state.kind == BlockKind::Binding) return handleBinding(result, state, st, first);
  if (state.kind == BlockKind::Verification) return handleVerification(result, state, st, first);
  if (state.kind == BlockKind::Profile) return handleProfile(result, state, st, first);
  if (!state.isEntity) return handleCsc(result, state, st, first);
  const bool ok = handleEntity(result, state, st, first);
  if (ok && state.open && state.currentVariant > 0 && !sameText(word, "COMPOSED") &&
      !sameText(word, "VARIANT"))
    ++blockOf(result, state).variants[static_cast<std::size_t>(state.currentVariant - 1)].statements;
  return ok;
}

// One statement in text order. Whether it was recognised.
bool readStatement(Walk& walk, const Statement& st) {
  FileResult& result = walk.result;
  BlockState& state = walk.state;
  const Token& t = st.tokens[0];
  const std::string_view word = wordOf(t);
  const bool loneEnd = st.tokens.size() == 1 && sameText(word, "END");
  if (skipMisplaced(walk, word, loneEnd)) return false;
  if (sameText(word, "EXTENSION")) {
    if (state.open && state.inExtension) return false;
    if (!(state.open && state.kind == BlockKind::Profile)) {
      misplacedExtension(walk, st);
      return false;
    }
  }
  if (isHeaderWord(word)) {
    if (state.open) closeBlock(result, state, true, st.line - 1);
    openBlock(result, state, walk.blockNames, st);
    return result.blocks.back().headerValid && !sameText(word, "REFINEMENT");
  }
  if (!state.open) {
    if (loneEnd) addErr(result, st.line, t.column, Msg::endWithoutBlock);
    return false;
  }
  const bool ok = blockStatement(walk, st, word);
  if (!ok && state.open && !state.isView && state.kind != BlockKind::Profile && isName(t))
    state.pendingNames.push_back(st);
  return ok;
}

}  // namespace

FileResult analyze(std::string_view text) {
  return analyze(std::make_shared<const std::string>(text));
}

FileResult analyze(std::shared_ptr<const std::string> text) {
  FileResult result;
  // Most documents need no normalising: their lines are views into the text as loaded.
  const std::string_view raw = *text;
  if (raw.starts_with("\xEF\xBB\xBF") || raw.find('\r') != std::string_view::npos)
    text = std::make_shared<const std::string>(normalizeSource(raw));
  result.lines = TextLines(std::move(text));
  const std::string_view source = result.lines.text();
  const std::size_t lineCount = result.lines.size();
  result.lineCount = static_cast<std::int64_t>(lineCount);
  result.lineClass.assign(lineCount, 'v');
  result.lineCodes.assign(lineCount + 1, 0);
  // Room reserved once: the lists never move while they grow.
  result.statements.reserve(lineCount);
  const Bounds bounds = boundsOf(result.lines);
  result.blocks.reserve(bounds.headers);
  result.deferred.reserve(bounds.headers);
  result.contractLines.reserve(bounds.contractLines);
  result.grades.reserve(bounds.contractLines);
  result.pendingApproval.reserve(bounds.contractLines);

  Walk walk{result, {}, {}, {}};
  walk.blockNames.reserve(32);
  StatementReader reader(source, result.lines, result.lineCodes);
  Statement st;
  while (reader.next(st)) {
    const bool recognised = readStatement(walk, st);
    result.statements.push_back({static_cast<std::int32_t>(st.line),
                                 static_cast<std::int32_t>(st.lines.back()), recognised});
  }

  if (walk.skip.on) addErr(result, walk.skip.line, 0, Msg::extUnclosed, {walk.skip.name});
  if (walk.state.open) closeBlock(result, walk.state, true, result.lineCount);
  if (reader.firstUnclosedString() > 0)
    addErr(result, reader.firstUnclosedString(), 0, Msg::stringUnclosed);
  if (!result.hasBlock) addErr(result, 0, 0, Msg::noCsc);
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

  const std::vector<std::uint8_t>& codes = result.lineCodes;
  for (const StatementInfo& st : result.statements) {
    auto reason = reasonOf.find(st.line);
    const bool unrecognised =
        (!st.recognised && extension.count(st.line) == 0) || reason != reasonOf.end();
    if (!unrecognised) {
      for (std::int64_t l = st.line; l <= st.last; ++l) {
        if (codes[static_cast<std::size_t>(l)] != 2) continue;
        ++result.recognisedCount;
        result.lineClass[static_cast<std::size_t>(l - 1)] = 'r';
      }
      continue;
    }
    const bool shown = reason != reasonOf.end() && !reason->second.empty();
    if (shown) result.reasons[st.line] = reason->second;
    for (std::int64_t l = st.line; l <= st.last; ++l) {
      if (codes[static_cast<std::size_t>(l)] != 2) continue;
      ++result.unrecognisedCount;
      result.lineClass[static_cast<std::size_t>(l - 1)] = 'n';
      std::string text(trimBlanks(result.lines[static_cast<std::size_t>(l - 1)]));
      if (l == st.line && shown) text += " (" + reason->second + ")";
      result.unrecognisedLines.push_back({l, std::move(text)});
    }
  }
}

std::int64_t statementEndOf(const FileResult& result, std::int64_t line) {
  auto it = std::lower_bound(
      result.statements.begin(), result.statements.end(), line,
      [](const StatementInfo& st, std::int64_t l) { return st.line < l; });
  return it != result.statements.end() && it->line == line ? it->last : line;
}

std::vector<std::int64_t> statementLinesOf(const FileResult& result, const StatementInfo& st) {
  std::vector<std::int64_t> out;
  for (std::int64_t l = st.line; l <= st.last; ++l)
    if (result.lineCodes[static_cast<std::size_t>(l)] == 2) out.push_back(l);
  return out;
}

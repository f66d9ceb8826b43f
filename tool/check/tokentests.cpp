/*
 * Answers whether a statement goes on past its last line, and holds small token tests and list
 * helpers. Two things keep a statement open: brackets whose running depth is above zero, and a
 * last token such as "," or AND that needs something after it. OpenTracker carries both from call
 * to call, so it must be reset before it is used for a new statement; declIsOpen gets the same
 * answer by feeding a fresh tracker the whole statement. The other functions keep no state.
 */
#include "check/tokentests.h"

#include <array>

#include "check/decls.h"
#include "tokens.h"
#include "words.h"

namespace {

// One-character brackets change the depth; anything else, strings included, does not.
int bracketStep(const Token& t) {
  if (t.kind != TokKind::Symbol || t.text.size() != 1) return 0;
  switch (t.text[0]) {
    case '(':
    case '[':
    case '{':
      return 1;
    case ')':
    case ']':
    case '}':
      return -1;
    default:
      return 0;
  }
}

}  // namespace

bool lastTokenLeavesOpen(const Token& t) {
  const std::string_view x = t.text;
  if (t.kind == TokKind::Symbol) {
    // ":", ",", "=", "<", ">", "+", "-", "*", "/", "^", ";", ":=", "<>", "<=", ">=", "->"
    if (x.size() == 1) return std::string_view(":,=<>+-*/^;").find(x[0]) != std::string_view::npos;
    return x == ":=" || x == "<>" || x == "<=" || x == ">=" || x == "->";
  }
  // Every word that asks for more is capitalised: most words stop at the first letter.
  if (t.kind != TokKind::Word || x.empty() || x[0] < 'A' || x[0] > 'W') return false;
  // The words match in capitals only: "AND" leaves the statement open, while "and" was already
  // turned away by the range test above.
  switch (x[0]) {
    case 'A':
      return x == "AND";
    case 'O':
      return x == "OR";
    case 'N':
      return x == "NOT";
    case 'I':
      return x == "IN" || x == "IMPLIES";
    case 'T':
      return x == "THEN";
    case 'W':
      return x == "WITHIN";
    default:
      return false;
  }
}

bool declIsOpen(const Statement& statement) {
  OpenTracker tracker;
  for (const Token& t : statement.tokens) tracker.add(t);
  return tracker.isOpen();
}

void OpenTracker::reset() {
  depth_ = 0;
  lastOpens_ = false;
}

void OpenTracker::add(const Token& token) {
  depth_ += bracketStep(token);
  lastOpens_ = lastTokenLeavesOpen(token);
}

void OpenTracker::add(TokenSpan tokens) {
  // An empty run must leave lastOpens_ as it was, and back() may not be called on it.
  if (tokens.empty()) return;
  // Only the last token can leave the run open; every one can change the depth.
  for (const Token& t : tokens) depth_ += bracketStep(t);
  lastOpens_ = lastTokenLeavesOpen(tokens.back());
}

// After "f ( a ," both reasons hold. Adding "b" ends the second, but the depth is still 1; ")"
// then brings it to 0 and the statement is finished.
bool OpenTracker::isOpen() const { return depth_ > 0 || lastOpens_; }

bool isIdTok(std::string_view text) { return !isReservedWord(text); }

bool isIdTok(const Token& token) {
  return token.kind == TokKind::Word && isIdTok(std::string_view(token.text));
}

bool isUnsigned(std::string_view text) { return text.empty() || text[0] != '-'; }

bool isUnsigned(const Token& token) {
  return token.kind == TokKind::Number && isUnsigned(std::string_view(token.text));
}

std::string kindName(DeclKind kind) {
  return isPublicKind(kind) ? std::string(declKindWord(kind)) : std::string();
}

std::int64_t find(const std::vector<std::string>& list, std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<std::int64_t>(i);
  return -1;
}

std::int64_t find(const std::string_view* table, std::size_t count, std::string_view text) {
  for (std::size_t i = 0; i < count; ++i)
    if (table[i] == text) return static_cast<std::int64_t>(i);
  return -1;
}

void ln(std::string& report, std::string_view text) {
  report.append(text);
  report.push_back('\n');
}

bool parseElem(TokenSpan tokens, std::size_t& pos, Token& first, Token& second,
               bool& qualified) {
  if (pos >= tokens.size() || !isName(tokens[pos])) return false;
  first = tokens[pos];
  ++pos;
  qualified = false;
  // Without a point the name stands alone and second is not touched, so a caller must test
  // qualified before reading it.
  if (pos >= tokens.size() || !isS(tokens[pos], ".")) return true;
  ++pos;
  if (pos >= tokens.size() || !isName(tokens[pos])) return false;
  second = tokens[pos];
  qualified = true;
  ++pos;
  return true;
}

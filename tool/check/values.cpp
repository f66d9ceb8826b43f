/*
 * Reads the pieces of a statement by moving one cursor forward over its tokens. parseRef, parseIdx
 * and parseValue take the small pieces, and parseAssign and parseElement join them in written
 * order. parseValue leaves its tokens in the cursor's value, which the next successful call
 * overwrites, so the readers copy them out at once; bare names instead gather in names. Durations
 * and repeat bounds are compared as digit texts, so their length cannot cause an overflow:
 * normTime makes the form that cmpTime relies on.
 */
#include "check/values.h"

#include <algorithm>
#include <unordered_map>

#include "testi.h"
#include "tokens.h"
#include "words.h"

namespace {

bool isUnitWord(const Token& t) { return isW(t, "s") || isW(t, "ms"); }

bool isCycleWord(const Token& t) {
  return t.kind == TokKind::Word &&
         std::find(CycleWords.begin(), CycleWords.end(), t.text) != CycleWords.end();
}

std::size_t dots(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '.'));
}

// The element of kind `kind` that names `ref` (its index is the caller's to take).
StepElement stepElementNaming(StepKind kind, const Assignment& ref) {
  StepElement e;
  e.kind = kind;
  e.name = ref.name;
  e.qualified = ref.qualified;
  e.qualifier = ref.qualifier;
  return e;
}

}  // namespace

bool has(const TokenCursor& c) { return c.pos < c.toks.size(); }

const Token& tk(const TokenCursor& c) { return c.toks[c.pos]; }

bool eatS(TokenCursor& c, std::string_view text) {
  if (!has(c) || !isS(tk(c), text)) return false;
  ++c.pos;
  return true;
}

bool eatW(TokenCursor& c, std::string_view word) {
  if (!has(c) || !isW(tk(c), word)) return false;
  ++c.pos;
  return true;
}

bool isNumS(const Token& t) { return t.kind == TokKind::Number && dots(t.text) <= 1; }

bool isInt(const Token& t) {
  return t.kind == TokKind::Number && t.text[0] != '-' && dots(t.text) == 0;
}

bool isNum1(const Token& t) {
  return t.kind == TokKind::Number && t.text[0] != '-' && dots(t.text) <= 1;
}

bool isDec(const Token& t) {
  // Three characters are the least that can hold "D-" and one digit. Without the size test a bare
  // "D-" would pass, since all_of is true for an empty range.
  if (t.kind != TokKind::Word || t.text.size() < 3 || t.text.compare(0, 2, "D-") != 0) return false;
  return std::all_of(t.text.begin() + 2, t.text.end(),
                     [](char ch) { return ch >= '0' && ch <= '9'; });
}

bool parseRef(TokenCursor& c, Assignment& target) {
  if (!has(c) || !isName(tk(c))) return false;
  const Token first = tk(c);
  ++c.pos;
  if (eatS(c, ".")) {
    if (!has(c) || !isName(tk(c))) return false;
    target.qualified = true;
    target.qualifier = first;
    target.name = tk(c);
    ++c.pos;
    return true;
  }
  // The qualifier is cleared so that a target used before does not keep an old one.
  target.qualified = false;
  target.qualifier = Token{};
  target.name = first;
  return true;
}

bool parseValue(TokenCursor& c) {
  if (!has(c)) return false;
  const Token& t = tk(c);
  const std::size_t start = c.pos;
  switch (t.kind) {
    case TokKind::Number: {
      // A number such as "1.2.3" is refused before the cursor moves, which keeps the promise that
      // a failed parseValue leaves the position alone.
      if (dots(t.text) > 1) return false;
      ++c.pos;
      // A unit counts only on the number's own line: a unit word on the next line is left.
      if (has(c) && isUnitWord(tk(c)) && tk(c).line == t.line) ++c.pos;
      break;
    }
    case TokKind::String:
      if (!t.closed) return false;
      ++c.pos;
      break;
    case TokKind::Word:
      if (const std::string_view w = t.text; w == "true" || w == "false" || w == "ABSENT") {
        ++c.pos;
        break;
      }
      if (!isName(t)) return false;
      // The name stays in the list even if the reader that asked for this value fails later on.
      c.names.push_back(t);
      ++c.pos;
      break;
    default:
      return false;
  }
  // The copy runs from start to the new position, so "5 ms" on one line gives two tokens and other
  // values give one.
  c.value.assign(c.toks.begin() + static_cast<std::ptrdiff_t>(start),
                 c.toks.begin() + static_cast<std::ptrdiff_t>(c.pos));
  return true;
}

bool parseIdx(TokenCursor& c, bool& hasIndex, std::vector<Token>& index) {
  // No bracket is a success too: hasIndex and index stay as the caller set them.
  if (!has(c) || !isS(tk(c), "[")) return true;
  ++c.pos;
  if (!parseValue(c)) return false;
  index = c.value;
  hasIndex = true;
  return eatS(c, "]");
}

bool parseAssign(TokenCursor& c, Assignment& target) {
  if (!parseRef(c, target)) return false;
  // A qualified name takes no index: in "X.a[1] = 2" the "[" is left standing, and the test for
  // "=" then fails.
  if (!target.qualified && !parseIdx(c, target.hasIndex, target.index)) return false;
  if (!eatS(c, "=")) return false;
  if (!parseValue(c)) return false;
  target.value = c.value;
  return true;
}

bool parseElement(TokenCursor& c, StatementSink& sink, std::vector<StepElement>& elements) {
  if (!has(c) || tk(c).kind != TokKind::Word) return false;
  if (isW(tk(c), "VERBAL")) {
    // A remark in words inside a step: read, but no element.
    if (c.pos + 1 >= c.toks.size()) return false;
    const Token& text = c.toks[c.pos + 1];
    if (text.kind != TokKind::String || !text.closed) return false;
    c.pos += 2;
    return true;
  }
  if (isCycleWord(tk(c))) {
    ++c.pos;
    Assignment ref;
    if (!eatS(c, "(") || !parseRef(c, ref) || !eatS(c, ")")) return false;
    elements.push_back(stepElementNaming(StepKind::Phase, ref));
    return true;
  }
  if (!isName(tk(c))) return false;
  Assignment ref;
  if (!parseRef(c, ref)) return false;
  if (!ref.qualified && !parseIdx(c, ref.hasIndex, ref.index)) return false;
  if (eatS(c, "=")) {
    if (!parseValue(c)) return false;
    StepElement e = stepElementNaming(StepKind::Assignment, ref);
    e.hasIndex = ref.hasIndex;
    e.index = ref.index;
    e.value = c.value;
    elements.push_back(std::move(e));
    return true;
  }
  if (ref.hasIndex) return false;  // an index needs an assignment
  StepElement e = stepElementNaming(StepKind::Occurrence, ref);
  if (eatS(c, "(")) {
    std::unordered_map<std::string, std::int64_t> firstUse;
    while (true) {
      // Each turn must start with a name, so "()" and a comma right before ")" are both refused.
      if (!has(c) || !isName(tk(c))) return false;
      const Token argName = tk(c);
      ++c.pos;
      if (!eatS(c, ":")) return false;
      std::vector<Token> argValue;
      if (eatW(c, "_")) {
        // Any value.
      } else {
        if (!parseValue(c)) return false;
        argValue = c.value;
      }
      // emplace keeps the first entry, so a third use of a name still cites the line of the first.
      // A repeated argument is reported but stored like the others, and reading goes on.
      auto [it, fresh] = firstUse.emplace(argName.text, argName.line);
      if (!fresh)
        addErrTo(sink.errors, argName.line, argName.column, Msg::nameAlreadyUsed,
                 {std::to_string(it->second), argName.text});
      e.argNames.push_back(argName);
      e.argValues.push_back(std::move(argValue));
      if (eatS(c, ",")) continue;
      if (eatS(c, ")")) break;
      return false;
    }
  }
  elements.push_back(std::move(e));
  return true;
}

// Expects digits with at most one point and no sign. "1.5" with "s" splits into "1" and "5"; the
// fraction is padded to "500" and moves over, giving "1500" and no fraction. "0.0005" with "s"
// ends as no integer digits and the fraction "5", half a millisecond.
CanonTime normTime(std::string_view number, std::string_view unit) {
  CanonTime t;
  const std::size_t dot = number.find('.');
  std::string intDigits(number.substr(0, dot));
  std::string fracDigits(dot == std::string_view::npos ? std::string_view()
                                                       : number.substr(dot + 1));
  if (unit == "s") {
    while (fracDigits.size() < 3) fracDigits += '0';
    // Seconds become milliseconds by moving the point three places. The padding above makes sure
    // that three digits are there to move.
    intDigits += fracDigits.substr(0, 3);
    fracDigits.erase(0, 3);
  }
  const std::size_t nz = intDigits.find_first_not_of('0');
  // A number that is all zeros ends as an empty text, so zero has one form only.
  intDigits.erase(0, nz == std::string::npos ? intDigits.size() : nz);
  t.intDigits = std::move(intDigits);
  t.fracDigits = std::move(fracDigits);
  return t;
}

// Needs integer digits without leading zeros, as normTime leaves them: then more digits means a
// longer time, and "1500" beats "900" on length alone.
int cmpTime(const CanonTime& a, const CanonTime& b) {
  if (a.intDigits.size() != b.intDigits.size())
    return a.intDigits.size() < b.intDigits.size() ? -1 : 1;
  if (int r = a.intDigits.compare(b.intDigits); r != 0) return r < 0 ? -1 : 1;
  std::string fa = a.fracDigits;
  std::string fb = b.fracDigits;
  const std::size_t n = std::max(fa.size(), fb.size());
  // Fractions are padded to one length, so that "5" and "50" compare as equal.
  fa.resize(n, '0');
  fb.resize(n, '0');
  const int r = fa.compare(fb);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool repeatBoundsOk(std::string_view low, std::string_view high) {
  auto strip = [](std::string_view d) {
    const std::size_t nz = d.find_first_not_of('0');
    return nz == std::string_view::npos ? std::string_view() : d.substr(nz);
  };
  const std::string_view lo = strip(low);
  const std::string_view hi = strip(high);
  // An empty hi means that the maximum was zero, however many zeros were written.
  if (hi.empty() || lo.size() > hi.size()) return false;
  // Texts of equal length sort like numbers; of unequal length they do not. For "2..10" the sizes
  // 1 and 2 decide, where a plain text comparison would put "10" before "2".
  return lo.size() < hi.size() || lo <= hi;
}

/*
 * Judges a written value by the kind of its resolved type, and compares decimal numbers as digit
 * text, so their length never costs precision. valueOk hands over to a recursive check that goes
 * through Optionals. For a number it asks cmpNum about each bound, and cmpNum splits both texts
 * with parts before comparing sign and then magnitude. No state is kept between calls.
 */
#include "formula/values.h"

#include <algorithm>

#include "formula/frame.h"
#include "tokens.h"

namespace {

// -1, 0 or 1 as the text `a` sorts before, equal to or after `b`.
int cmpText(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int cmpMagnitude(const DecimalParts& a, const DecimalParts& b) {
  if (a.intDigits.size() != b.intDigits.size())
    return a.intDigits.size() < b.intDigits.size() ? -1 : 1;
  if (int c = cmpText(a.intDigits, b.intDigits); c != 0) return c;
  std::size_t n = std::max(a.fracDigits.size(), b.fracDigits.size());
  std::string fa = a.fracDigits, fb = b.fracDigits;
  fa.resize(n, '0');
  fb.resize(n, '0');
  return cmpText(fa, fb);
}

// Both parts are empty for "0" and "-0.00" alike, because parts strips the zeros.
bool isZero(const DecimalParts& d) { return d.intDigits.empty() && d.fracDigits.empty(); }

// Both bounds are inclusive. An empty bound has to be skipped, since cmpNum would read it as zero.
bool withinBounds(const Ty& t, const std::string& value) {
  if (!t.lo.empty() && cmpNum(value, t.lo) < 0) return false;
  if (!t.hi.empty() && cmpNum(value, t.hi) > 0) return false;
  return true;
}

bool valueOkAt(const Env& env, const TyPtr& ty, TokenSpan tokens, int depth) {
  if (tokens.empty()) return true;
  TyPtr t = resolveTy(env, ty);
  const Token& first = tokens[0];
  bool unit = tokens.size() >= 2 && (isW(tokens[1], "s") || isW(tokens[1], "ms"));
  bool number = first.kind == TokKind::Number;
  switch (t->kind) {
    case TyKind::Unknown:
    case TyKind::Event:
    case TyKind::Absent:
    case TyKind::Ref:
      return true;
    case TyKind::Boolean:
      return isW(first, "true") || isW(first, "false");
    case TyKind::Integer:
      // The point alone decides, so "3.0" is no Integer although its value is whole.
      return !unit && number && first.text.find('.') == std::string::npos &&
             withinBounds(*t, first.text);
    case TyKind::Real:
      return !unit && number && withinBounds(*t, first.text);
    case TyKind::Duration:
      return unit && number;
    case TyKind::String:
      return first.kind == TokKind::String;
    case TyKind::Enum:
      if (first.kind != TokKind::Word) return false;
      for (const std::string& v : t->values)
        if (v == first.text) return true;
      return false;
    case TyKind::Record:
    case TyKind::Sequence:
      return false;
    case TyKind::Optional:
      if (isW(first, "ABSENT")) return true;
      // A type that holds itself (TYPE T = Optional T) accepts what Unknown accepts.
      if (depth >= kMaxNesting) return true;
      return valueOkAt(env, t->elem, tokens, depth + 1);
  }
  return false;
}

}  // namespace

DecimalParts parts(std::string_view text) {
  DecimalParts d;
  if (!text.empty() && text[0] == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  std::size_t dot = text.find('.');
  // Without a point, dot is npos and the whole text is taken. "-007.50" gives negative, "7" and
  // "5".
  std::string_view whole = text.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  d.intDigits = whole;
  d.fracDigits = frac;
  return d;
}

int cmpNum(std::string_view a, std::string_view b) {
  DecimalParts x = parts(a), y = parts(b);
  bool zx = isZero(x), zy = isZero(y);
  if (zx && zy) return 0;
  // Zeros are settled before signs are compared, so "-0" equals "0"; against zero, the sign of the
  // other number decides.
  if (zx) return y.negative ? 1 : -1;
  if (zy) return x.negative ? -1 : 1;
  if (x.negative != y.negative) return x.negative ? -1 : 1;
  int c = cmpMagnitude(x, y);
  // Between two negatives the larger magnitude is the smaller number: -3 against -2 has magnitude
  // result 1 and returns -1.
  return x.negative ? -c : c;
}

bool valueOk(const Env& env, const TyPtr& ty, TokenSpan tokens) {
  return valueOkAt(env, ty, tokens, 0);
}

/*
 * Reads a JSON text in one pass by recursive descent and builds a tree of nodes. parseValue picks
 * a reader by the first character, and the array and object readers call it again one level
 * deeper. All of them share one State, whose position only moves forward. A failure at any level
 * passes straight up as false or null, and parseStrict then returns no tree. A repeated member
 * name is no failure: its path is noted and reading goes on.
 */
#include "json.h"

#include <charconv>
#include <functional>
#include <unordered_set>

namespace {

// The root is at depth 0, so a value at depth 64 is still read and one at 65 fails.
constexpr int kMaxDepth = 64;
// Objects with more members than this look repeated names up in a hash set.
constexpr std::size_t kLinearKeys = 8;

struct State {
  std::string_view text;
  std::size_t pos = 0;
  std::string repeatedKey;
  // The path of the value being read, grown and cut back as the reader descends; it is
  // only turned into repeatedKey when a repeated name is met.
  std::string path;

  bool atEnd() const { return pos >= text.size(); }
  // Needs a position before the end; callers test atEnd first.
  char peek() const { return text[pos]; }
};

void skipWs(State& st) {
  while (!st.atEnd()) {
    char c = st.peek();
    // Just these four characters count as white space; a form feed stays in place and makes the
    // next step fail.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++st.pos;
  }
}

// Callers pass neither surrogates nor values above 0x10FFFF, so four bytes always suffice. U+20AC,
// for example, takes the three-byte branch and becomes E2 82 AC.
void addUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Four hexadecimal digits; -1 when they are not there.
int hex4(State& st) {
  // The position never exceeds the text size, so this subtraction cannot wrap.
  if (st.text.size() - st.pos < 4) return -1;
  int v = 0;
  for (int k = 0; k < 4; ++k) {
    char c = st.text[st.pos + static_cast<std::size_t>(k)];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    v = v * 16 + d;
  }
  // The position moves only once all four digits have proved valid.
  st.pos += 4;
  return v;
}

// After the opening quote; fills out with the decoded value.
bool parseString(State& st, std::string& out) {
  const std::string_view t = st.text;
  for (;;) {
    // Copy the plain run in one piece.
    std::size_t start = st.pos;
    while (st.pos < t.size()) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
      // taken for control characters by the test below 32.
      auto c = static_cast<unsigned char>(t[st.pos]);
      if (c == '"' || c == '\\' || c < 32) break;
      ++st.pos;
    }
    out.append(t.data() + start, st.pos - start);
    if (st.atEnd()) return false;
    const char c = t[st.pos++];
    if (c == '"') return true;
    if (c != '\\') return false;  // a raw control character
    if (st.atEnd()) return false;
    switch (t[st.pos++]) {
      case '"': out.push_back('"'); break;
      case '/': out.push_back('/'); break;
      case '\\': out.push_back('\\'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        int v = hex4(st);
        if (v < 0) return false;
        if (v >= 0xDC00 && v <= 0xDFFF) return false;  // a low surrogate on its own
        if (v >= 0xD800 && v <= 0xDBFF) {
          if (t.size() - st.pos < 2 || t[st.pos] != '\\' || t[st.pos + 1] != 'u') return false;
          st.pos += 2;
          int low = hex4(st);
          // This also catches the -1 that hex4 returns for missing digits.
          if (low < 0xDC00 || low > 0xDFFF) return false;
          // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          addUtf8(out, 0x10000 + (static_cast<char32_t>(v - 0xD800) << 10) +
                           static_cast<char32_t>(low - 0xDC00));
        } else {
          addUtf8(out, static_cast<char32_t>(v));
        }
        break;
      }
      default: return false;
    }
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The longest text that fits the number grammar; false when none does.
bool parseNumber(State& st, std::string& out) {
  const std::string_view t = st.text;
  const std::size_t start = st.pos;
  std::size_t p = st.pos;
  // Moves p past a run of digits and tells whether there was at least one.
  auto digits = [&] {
    std::size_t from = p;
    while (p < t.size() && isDigit(t[p])) ++p;
    return p > from;
  };
  if (p < t.size() && t[p] == '-') ++p;
  if (p >= t.size()) return false;
  // A leading zero stands alone: for "012" the number ends after "0", and the caller then refuses
  // the "1" it finds there.
  if (t[p] == '0') {
    ++p;
  } else if (t[p] >= '1' && t[p] <= '9') {
    digits();
  } else {
    return false;
  }
  if (p < t.size() && t[p] == '.') {
    ++p;
    // Once the point is taken a digit must follow; "1." fails as a whole and is not cut back to
    // "1".
    if (!digits()) return false;
  }
  if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
    ++p;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    if (!digits()) return false;
  }
  out.assign(t.substr(start, p - start));
  st.pos = p;
  return true;
}

// What follows the word is not looked at here: "truex" matches, and the "x" is refused by whoever
// reads on.
bool matchWord(State& st, std::string_view word) {
  if (st.text.substr(st.pos, word.size()) != word) return false;
  st.pos += word.size();
  return true;
}

// Answers whether the name just appended to keys was already among them.
class KeySeen {
 public:
  explicit KeySeen(const std::vector<std::string>& keys) : keys_(keys) {}

  // Needs at least one name. Up to eight names are compared one by one; the ninth call builds the
  // set from the earlier positions. From then on each call adds only the last position, so it must
  // run after every appended name for as long as the answer matters.
  bool lastIsRepeated() {
    const std::size_t last = keys_.size() - 1;
    if (keys_.size() <= kLinearKeys) {
      for (std::size_t i = 0; i < last; ++i)
        if (keys_[i] == keys_[last]) return true;
      return false;
    }
    if (!set_) {
      set_ = std::make_unique<Set>(0, Hash{&keys_}, Equal{&keys_});
      for (std::size_t i = 0; i < last; ++i) set_->insert(i);
    }
    return !set_->insert(last).second;
  }

 private:
  // The set holds positions in keys, which stay valid while the vector grows.
  struct Hash {
    // Points to the vector itself and not to its elements, so lookups still work after the vector
    // has reallocated.
    const std::vector<std::string>* keys;
    std::size_t operator()(std::size_t i) const { return std::hash<std::string>{}((*keys)[i]); }
  };
  struct Equal {
    const std::vector<std::string>* keys;
    // Positions are equal when their names are: with keys a, b, a, inserting position 2 meets
    // position 0 and is refused.
    bool operator()(std::size_t a, std::size_t b) const { return (*keys)[a] == (*keys)[b]; }
  };
  using Set = std::unordered_set<std::size_t, Hash, Equal>;
  const std::vector<std::string>& keys_;
  std::unique_ptr<Set> set_;
};

StrictNodePtr parseValue(State& st, int depth);

bool parseArray(State& st, StrictNode& node, int depth) {
  skipWs(st);
  if (!st.atEnd() && st.peek() == ']') {
    ++st.pos;
    return true;
  }
  const std::size_t base = st.path.size();
  for (;;) {
    char number[24];
    // Elements are counted from 1 in paths, so the first is "[1]". The buffer holds any 64-bit
    // count, which has at most 20 digits, so the result needs no error check.
    auto res = std::to_chars(number, number + sizeof number, node.items.size() + 1);
    st.path.push_back('[');
    st.path.append(number, res.ptr);
    st.path.push_back(']');
    StrictNodePtr item = parseValue(st, depth + 1);
    // Cuts the path back to this array before the next element adds its own piece.
    st.path.resize(base);
    if (!item) return false;
    node.items.push_back(std::move(item));
    skipWs(st);
    if (st.atEnd()) return false;
    const char c = st.text[st.pos++];
    if (c == ']') return true;
    // After a comma the loop demands another value, so "[1,]" fails on the bracket.
    if (c != ',') return false;
  }
}

bool parseObject(State& st, StrictNode& node, int depth) {
  skipWs(st);
  if (!st.atEnd() && st.peek() == '}') {
    ++st.pos;
    return true;
  }
  const std::size_t base = st.path.size();
  KeySeen seen(node.keys);
  for (;;) {
    skipWs(st);
    if (st.atEnd() || st.peek() != '"') return false;
    ++st.pos;
    // The name is decoded straight into its slot in keys, repeated or not; its value joins values
    // only once read, which keeps the two lists parallel in a finished object.
    std::string& name = node.keys.emplace_back();
    if (!parseString(st, name)) return false;
    skipWs(st);
    if (st.atEnd() || st.peek() != ':') return false;
    ++st.pos;
    // Names directly under the root get no leading point. In {"a":[{"b":1,"b":2}]} the path grows
    // from "a" to "a[1]" to "a[1].b", which is what gets reported.
    if (base > 0) st.path.push_back('.');
    st.path += node.keys.back();
    // Tested before the value is read, so a repeated name is noted ahead of any repeat inside its
    // value. Once one is recorded, later names are no longer checked.
    if (st.repeatedKey.empty() && seen.lastIsRepeated()) st.repeatedKey = st.path;
    StrictNodePtr value = parseValue(st, depth + 1);
    st.path.resize(base);
    if (!value) return false;
    node.values.push_back(std::move(value));
    skipWs(st);
    if (st.atEnd()) return false;
    const char c = st.text[st.pos++];
    if (c == '}') return true;
    if (c != ',') return false;
  }
}

// The recursion is bounded by the depth limit.
StrictNodePtr parseValue(State& st, int depth) {
  if (depth > kMaxDepth) return nullptr;
  skipWs(st);
  if (st.atEnd()) return nullptr;
  auto node = std::make_shared<StrictNode>();
  const char c = st.peek();
  bool ok;
  if (c == '"') {
    ++st.pos;
    node->kind = StrictKind::String;
    ok = parseString(st, node->text);
  } else if (c == '-' || isDigit(c)) {
    node->kind = StrictKind::Number;
    ok = parseNumber(st, node->text);
  } else if (c == 't') {
    node->kind = StrictKind::Boolean;
    ok = matchWord(st, "true");
  } else if (c == 'f') {
    node->kind = StrictKind::Boolean;
    ok = matchWord(st, "false");
  } else if (c == 'n') {
    node->kind = StrictKind::Null;
    ok = matchWord(st, "null");
  } else if (c == '[') {
    ++st.pos;
    node->kind = StrictKind::Array;
    ok = parseArray(st, *node, depth);
  } else if (c == '{') {
    ++st.pos;
    node->kind = StrictKind::Object;
    ok = parseObject(st, *node, depth);
  } else {
    ok = false;
  }
  // On failure the node is dropped together with the children already read.
  return ok ? node : nullptr;
}

}  // namespace

StrictResult parseStrict(std::string_view text) {
  State st;
  st.text = text;
  StrictResult result;
  StrictNodePtr root = parseValue(st, 0);
  // The result is still in its initial state here: a repeated name met before the failure is not
  // passed on.
  if (!root) return result;
  skipWs(st);
  // Anything but white space after the root refuses the whole text, as in "1 2".
  if (!st.atEnd()) return result;
  result.ok = true;
  result.node = std::move(root);
  result.repeatedKey = std::move(st.repeatedKey);
  return result;
}

/*
 * Turns the FileResult of a check into a JSON report, as one string through renderJson or piece by
 * piece through streamJson; both run writeDocument, so the bytes are the same and only the cuts
 * differ. A JsonWriter keeps the layout and the escaping, while the write functions walk the
 * result and leave their text in its buffer, in the order lines, blocks, report, outcome. Separate
 * helpers build JSON values as strings, and fingerprints and detail levels are worked out here
 * too. The report's language code comes from the global `lingua`, which must be set before a
 * report is written.
 */
#include "prog.h"

// The plain SHA-256 functions, marked deprecated in OpenSSL 3, need no providers set up.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>

#include "check/report.h"
#include "check/analyze.h"
#include "testi.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The bytes of `w` that need an escape (below 0x20, '"', '\' or DEL), each marked by its high
// bit. A byte above a marked one may be marked falsely; the lowest mark is always exact.
[[gnu::always_inline]] inline std::uint64_t toEscapeMask(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  // Subtracting one from a zero byte borrows into its high bit, and `& ~x` drops bytes whose high
  // bit was set before. XOR with a repeated character turns the bytes equal to it into zeros,
  // which reduces "equals a quote" to "is zero".
  const auto zeroByte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  // The first term marks bytes below 0x20: 0x0A - 0x20 gives 0xEA, high bit set, while 0x41 - 0x20
  // gives 0x21, not set. `~w` leaves out bytes from 0x80 up, so UTF-8 sequences pass through
  // unescaped.
  return ((w - ones * 0x20) & ~w & highs) | zeroByte(w ^ (ones * '"')) |
         zeroByte(w ^ (ones * '\\')) | zeroByte(w ^ (ones * 0x7F));
}

// Must name the same bytes as toEscapeMask: the byte loops in firstToEscape have no bound of their
// own and rely on this test to stop where the mask found something.
bool toEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == 0x7F; }

// The first byte from `p` that needs an escape, `end` when none; read eight at a time.
[[gnu::always_inline]] inline const char* firstToEscape(const char* p, const char* const end) {
  for (; end - p >= 8; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (const std::uint64_t mask = toEscapeMask(w)) {
      // With the first byte of the text lowest in the word, the lowest mark is the first hit: a
      // quote in the third byte sets bit 23, and 23 >> 3 = 2 gives p + 2. In the other byte order
      // a false mark may stand before the true one, so the bytes are tried singly; a mask other
      // than zero means that one of the eight stops the loop.
      if constexpr (std::endian::native == std::endian::little)
        return p + (std::countr_zero(mask) >> 3);
      while (!toEscape(static_cast<unsigned char>(*p))) ++p;
      return p;
    }
  }
  // The last few bytes, padded with blanks, which need no escape.
  std::uint64_t w = 0x2020202020202020;
  // Copies the 0 to 7 bytes left over the start of the blanks. Reading a whole word from `p`
  // instead would run past `end`.
  std::memcpy(&w, p, static_cast<std::size_t>(end - p));
  const std::uint64_t mask = toEscapeMask(w);
  if (mask == 0) return end;
  if constexpr (std::endian::native == std::endian::little)
    return p + (std::countr_zero(mask) >> 3);
  while (!toEscape(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The one string escaper behind every writer; the save answer spells backspace and form
// feed as \u escapes where the check report uses the short forms. `out` takes
// `append(data, size)`.
template <class Out>
void appendEscaped(Out& out, std::string_view text, bool shortBackspaceFormFeed) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Runs of bytes that need no escape are appended in one piece.
    const char* run = p;
    // `p` now stands on a byte to escape or at `end`. The run before it may be empty, as when two
    // quotes follow each other.
    p = firstToEscape(p, end);
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    char esc[6] = {'\\', 0, '0', '0', kHex[c >> 4], kHex[c & 15]};
    std::size_t len = 2;
    switch (c) {
      case '"': esc[1] = '"'; break;
      case '\\': esc[1] = '\\'; break;
      case 0x09: esc[1] = 't'; break;
      case 0x0A: esc[1] = 'n'; break;
      case 0x0D: esc[1] = 'r'; break;
      default:
        if (shortBackspaceFormFeed && c == 0x08) {
          esc[1] = 'b';
        } else if (shortBackspaceFormFeed && c == 0x0C) {
          esc[1] = 'f';
        } else {
          esc[1] = 'u';
          len = 6;
        }
    }
    out.append(esc, len);
  }
}

std::string quoteJson(std::string_view text, bool shortBackspaceFormFeed) {
  std::string out;
  // Enough for the two quotes and a text without escapes; each escape makes the string longer than
  // this, and it then grows as usual.
  out.reserve(text.size() + 2);
  out += '"';
  appendEscaped(out, text, shortBackspaceFormFeed);
  out += '"';
  return out;
}

// How one container is laid out: what opens it before its first member, what goes between
// members, what closes it, and what stands for it when it has none.
struct Layout {
  // `empty` is a piece of its own because the opener is not written until a first member comes.
  // For the two outer objects it also keeps the line breaks, which `open` and `close` put together
  // would not give exactly.
  std::string_view open, sep, close, empty;
};
constexpr Layout kObject{"{", ", ", "}", "{}"};
constexpr Layout kArray{"[", ", ", "]", "[]"};
constexpr Layout kLinesArray{"[\n    ", ",\n    ", "\n  ]", "[]"};
constexpr Layout kReportObject{"{\n    ", ",\n    ", "\n  }", "{\n    \n  }"};
constexpr Layout kDocument{"{\n  ", ",\n  ", "\n}\n", "{\n}\n"};

// Writes the report through one buffer of a fixed size, handed to `drain` whenever it is
// full and at the end: no value is built as a string of its own, and a report of any size
// takes no more memory than the buffer.
class JsonWriter {
 public:
  // Keeps a reference to `drain`, so the callable must outlive the writer. A `piece` below kLeast
  // is raised to it, and nothing is handed over on destruction: whoever makes a writer must call
  // finish() at the end.
  JsonWriter(const JsonPieces& drain, std::size_t piece)
      : drain_(drain),
        size_(std::max<std::size_t>(piece, kLeast)),
        buf_(std::make_unique_for_overwrite<char[]>(size_)),
        at_(buf_.get()),
        end_(buf_.get() + size_) {
    // A report nests at most seven containers (document, report, coverage list, its row, means,
    // one of them, its promises), so this stack does not grow while one is written.
    frames_.reserve(16);
  }

  // Hands over what is still in the buffer.
  void finish() {
    // An empty buffer is not handed over, so `drain` gets no empty piece. Resetting `at_` makes
    // the whole buffer free again, which room() and appendInPieces() count on.
    if (at_ != buf_.get()) drain_(std::string_view(buf_.get(), static_cast<std::size_t>(at_ - buf_.get())));
    at_ = buf_.get();
  }

  JsonWriter& open(const Layout& layout) {
    // Writes nothing yet. The first item() or key() writes the opener, and close() without one
    // writes the `empty` form: strings() gives [] for no texts and ["a", "b"] for two. The layout
    // is kept by pointer and must outlive the frame; those used here are constants.
    frames_.push_back({&layout, true});
    return *this;
  }
  JsonWriter& close() {
    // A copy, since pop_back ends the frame before its layout is read.
    const Frame f = frames_.back();
    frames_.pop_back();
    return raw(f.first ? f.layout->empty : f.layout->close);
  }
  // Before each element of an array.
  [[gnu::always_inline]] JsonWriter& item() {
    // The reference holds across raw(), which writes to the buffer and leaves `frames_` alone.
    // There must be an open container: back() of an empty stack is undefined.
    Frame& f = frames_.back();
    raw(f.first ? f.layout->open : f.layout->sep);
    f.first = false;
    return *this;
  }
  // Before each member's value; names are plain words of ours and need no escapes.
  [[gnu::always_inline]] JsonWriter& key(std::string_view name) {
    item();
    // The four extra bytes are the two quotes, the colon and the blank, so "riga" takes 8. As
    // room() grants at most kLeast bytes, a name may have no more than 252.
    room(name.size() + 4);
    *at_++ = '"';
    std::memcpy(at_, name.data(), name.size());
    at_ += name.size();
    std::memcpy(at_, "\": ", 3);
    at_ += 3;
    return *this;
  }

  JsonWriter& str(std::string_view text) {
    quote();
    appendEscaped(*this, text, true);
    return quote();
  }
  [[gnu::always_inline]] JsonWriter& num(std::int64_t n) {
    // A 64-bit number takes at most 20 characters with its sign, so to_chars always has room and
    // its error code needs no look.
    room(24);
    at_ = std::to_chars(at_, at_ + 24, n).ptr;
    return *this;
  }
  JsonWriter& flag(bool b) { return raw(b ? "true" : "false"); }
  JsonWriter& null() { return raw("null"); }
  // An empty text stands for "there is none" and becomes null; str() would write it as an empty
  // string. Members that may be absent go through here.
  JsonWriter& nullStr(std::string_view text) { return text.empty() ? null() : str(text); }
  [[gnu::always_inline]] JsonWriter& raw(std::string_view json) {
    append(json.data(), json.size());
    return *this;
  }
  // Lines `from` to `to` of the document as one string, joined by line feeds.
  JsonWriter& lines(const FileResult& result, std::int64_t from, std::int64_t to) {
    const auto count = static_cast<std::int64_t>(result.lines.size());
    quote();
    // Line numbers start at 1. A `from` below 1 begins at the first line and a `to` past the end
    // stops at the last, so a range outside the document gives an empty string.
    for (std::int64_t n = std::max<std::int64_t>(from, 1); n <= to && n <= count; ++n) {
      // The line feed goes in as the two characters of its escape, already in JSON form and
      // therefore through raw(). The test compares with the first line written, so that an empty
      // first line still gets its separator.
      if (n > std::max<std::int64_t>(from, 1)) raw("\\n");
      appendEscaped(*this, result.lines[static_cast<std::size_t>(n - 1)], true);
    }
    return quote();
  }

  JsonWriter& str(std::string_view name, std::string_view text) { return key(name).str(text); }
  JsonWriter& num(std::string_view name, std::int64_t n) { return key(name).num(n); }
  JsonWriter& flag(std::string_view name, bool b) { return key(name).flag(b); }
  JsonWriter& nullStr(std::string_view name, std::string_view text) {
    return key(name).nullStr(text);
  }

  JsonWriter& strings(const std::vector<std::string>& texts) {
    open(kArray);
    for (const std::string& t : texts) item().str(t);
    return close();
  }
  JsonWriter& numbers(const std::vector<std::int64_t>& numbers) {
    open(kArray);
    for (std::int64_t n : numbers) item().num(n);
    return close();
  }

  // For the escaper.
  [[gnu::always_inline]] void append(const char* data, std::size_t size) {
    // A text that exactly fits fills the buffer without handing it over; that happens at the next
    // write that needs room, or in finish().
    if (size <= static_cast<std::size_t>(end_ - at_)) {
      std::memcpy(at_, data, size);
      at_ += size;
      return;
    }
    appendInPieces(data, size);
  }

 private:
  // Fills the buffer, hands it over, and goes on with the rest.
  [[gnu::noinline]] void appendInPieces(const char* data, std::size_t size) {
    // With a buffer of 256 bytes, 200 of them used, a text of 300 puts 56 in, hands over 256, and
    // leaves 244 in the buffer. The cut falls at any byte, even inside a UTF-8 character or an
    // escape, so a receiver must join the pieces before reading them as text.
    for (;;) {
      const auto free = static_cast<std::size_t>(end_ - at_);
      const std::size_t part = std::min(free, size);
      std::memcpy(at_, data, part);
      at_ += part;
      data += part;
      size -= part;
      if (size == 0) return;
      finish();
    }
  }

  // Room for the fixed pieces: a number, a name of ours with its quotes.
  static constexpr std::size_t kLeast = 256;

  struct Frame {
    const Layout* layout;
    bool first;
  };

  // Makes room for `size` bytes, at most kLeast.
  [[gnu::always_inline]] void room(std::size_t size) {
    // One finish() is enough, because the emptied buffer holds at least kLeast bytes. A larger
    // request would write past its end; text of unknown length belongs in append().
    if (size > static_cast<std::size_t>(end_ - at_)) finish();
  }
  [[gnu::always_inline]] JsonWriter& quote() {
    room(1);
    *at_++ = '"';
    return *this;
  }

  const JsonPieces& drain_;
  // Members are initialised in the order declared here: `buf_` is allocated with `size_`, and
  // `at_` and `end_` point into `buf_`. Moving one of them up would read a member not yet set.
  std::size_t size_;
  std::unique_ptr<char[]> buf_;
  char* at_;
  char* end_;
  std::vector<Frame> frames_;
};

// What `write` writes, as one string.
template <class Write>
std::string written(Write write, std::size_t piece = 0) {
  std::string out;
  // Named, not passed as a temporary, because the writer holds a reference to it until finish().
  // With `piece` left at 0 the buffer has the least size, which suits small values.
  const JsonPieces keep = [&out](std::string_view part) { out += part; };
  JsonWriter w(keep, piece);
  write(w);
  w.finish();
  return out;
}

// `k` counts from 1 over all of the block's variants, the invalid ones included, and 0 means no
// variant. An index outside the list makes at() throw. An invalid entry still gives an object,
// with both members null, so that it differs from having none.
void writeVariant(JsonWriter& w, const BlockInfo& block, std::int64_t k) {
  if (k == 0) {
    w.null();
    return;
  }
  const VariantEntry& v = block.variants.at(static_cast<std::size_t>(k - 1));
  w.open(kObject);
  if (v.valid)
    w.str("dimensione", v.dimension).str("scelta", v.choice);
  else
    w.key("dimensione").null().key("scelta").null();
  w.close();
}

// A found block of kind Verification is written as null instead of a status word. Without a block
// pointer the word is written as it stands.
void writeBlockState(JsonWriter& w, const FoundBlock& found) {
  if (found.block && found.block->kind == BlockKind::Verification)
    w.null();
  else
    w.str(found.statusWord);
}

}  // namespace

std::string jstr(std::string_view text) { return quoteJson(text, true); }

std::string jstrSave(std::string_view text) { return quoteJson(text, false); }

// `value` is JSON already and is added unchanged, while `key` is quoted here. The caller says
// which member is `last`, as a comma after it would make the object invalid.
void field(std::string_view key, std::string_view value, bool last, std::string& document) {
  document += "  ";
  document += jstr(key);
  document += ": ";
  document += value;
  document += last ? "\n" : ",\n";
}

// The second of each pair must be JSON already; passing plain text would leave it without quotes.
// No pairs give {}.
std::string jobj(const std::vector<JsonPair>& pairs) {
  std::string out = "{";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ", ";
    out += jstr(pairs[i].first);
    out += ": ";
    out += pairs[i].second;
  }
  return out + "}";
}

std::string jarrInline(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  return out + "]";
}

// Gives the same layout as kLinesArray does in the writer, one item to a line under a member
// indented by two. The items are JSON already and are not escaped again.
std::string jarr(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  std::string out = "[\n    ";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",\n    ";
    out += items[i];
  }
  return out + "\n  ]";
}

std::string jnum(std::int64_t n) { return std::to_string(n); }

std::string jnullStr(std::string_view text) { return text.empty() ? "null" : jstr(text); }

// Takes the levels of DetailLevels, where a negative number means that no level can be given.
std::string jlevel(std::int64_t n) { return n < 0 ? "null" : jnum(n); }

// The result has 71 characters: the prefix of 7, then two lowercase hex digits for each of the 32
// bytes. The bytes are hashed as given, so a different line ending gives a different fingerprint.
std::string fingerprint(std::string_view text) {
  // The plain SHA-256 functions: the digest interface would first set up OpenSSL's providers,
  // which costs a small check several milliseconds, and reads no settings either way.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, text.data(), text.size());
  SHA256_Final(digest, &ctx);
  std::string out = "sha256:";
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool isFingerprint(std::string_view value) {
  // Checks the form alone, not that some text has this fingerprint. Uppercase digits are refused,
  // since fingerprint() writes lowercase and a plain comparison of the two strings would fail.
  constexpr std::string_view kPrefix = "sha256:";
  if (value.size() != kPrefix.size() + 2 * SHA256_DIGEST_LENGTH || !value.starts_with(kPrefix))
    return false;
  return value.substr(kPrefix.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string jstatoBlocco(const FoundBlock& found) {
  return written([&](JsonWriter& w) { writeBlockState(w, found); });
}

std::string lineText(const FileResult& result, std::int64_t from, std::int64_t to) {
  const auto count = static_cast<std::int64_t>(result.lines.size());
  std::string out;
  // Tells whether a line was already added. Asking whether `out` is empty would lose the line feed
  // after an empty first line: "" and "x" must give a line feed followed by x.
  bool any = false;
  for (std::int64_t n = std::max<std::int64_t>(from, 1); n <= to && n <= count; ++n) {
    if (any) out += '\n';
    out += result.lines[static_cast<std::size_t>(n - 1)];
    any = true;
  }
  return out;
}

std::string jvariante(const BlockInfo& block, std::int64_t k) {
  return written([&](JsonWriter& w) { writeVariant(w, block, k); });
}

std::size_t DetailLevels::KeyHash::operator()(const Key& k) const {
  return std::hash<std::string_view>{}(k.second) ^ (std::hash<std::int64_t>{}(k.first) << 1);
}

DetailLevels::DetailLevels(const std::vector<ContractLine>& lines) {
  first_.reserve(lines.size());
  // emplace leaves an existing entry alone, so when a block repeats an id, the first line with it
  // is the one that details lead to.
  for (std::size_t i = 0; i < lines.size(); ++i) first_.emplace(Key{lines[i].block, lines[i].id}, i);
  // Each entry leads to at most one other (the first of the id it details), so the chains
  // form paths that end in a line detailing nothing, in a missing id, or in a loop. Each walk
  // stops at the first entry already known and then numbers its path backwards: every entry
  // is walked once, however long the chains and wherever they join.
  constexpr std::int64_t unknown = -2, onPath = -3;
  // A depth of 0 or more is a finished level and -1 a finished "no level", so `>= -1` below means
  // known. The two working marks lie under that and must stay distinct from it; none is left when
  // the constructor ends.
  depth_.assign(lines.size(), unknown);
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < lines.size(); ++start) {
    std::int64_t reached = 0;
    for (std::size_t at = start;;) {
      // Reached on the first step when an earlier walk already numbered this line; `path` is then
      // empty and nothing is left to do.
      if (depth_[at] >= -1) {
        reached = depth_[at];
        break;
      }
      // Back on this walk's own path: a loop, and every line of the walk leads into it.
      if (depth_[at] == onPath) {
        reached = -1;
        break;
      }
      const ContractLine& c = lines[at];
      if (c.details.empty()) {
        // The end of a chain gets its level at once and is not put on `path`, so the numbering
        // below starts with the line before it.
        reached = depth_[at] = 0;
        break;
      }
      auto it = first_.find(Key{c.block, c.details});
      // The detailed id is looked for in the line's own block only, so the same id in another
      // block does not count.
      if (it == first_.end()) {
        reached = depth_[at] = -1;
        break;
      }
      // Marked before the step to the next line, so that a line detailing itself is met again at
      // once and taken for a loop.
      depth_[at] = onPath;
      path.push_back(at);
      at = it->second;
    }
    // If A details B and B details C, which details nothing, the path is A, B and `reached` starts
    // at 0: B gets 1, then A gets 2. If C detailed a missing id, `reached` would start at -1 and
    // both would get -1.
    for (; !path.empty(); path.pop_back()) {
      reached = reached < 0 ? -1 : reached + 1;
      depth_[path.back()] = reached;
    }
  }
}

std::int64_t DetailLevels::level(std::int64_t blockIndex, const ContractLine& line) const {
  // Works from the block and the detailed id, so the line itself need not be one of those the
  // table was built from. For A detailing B, with B at level 1, the answer is 2.
  if (line.details.empty()) return 0;
  // One step to the first line of the block with the detailed id, then that line's own level.
  auto it = first_.find(Key{blockIndex, line.details});
  // The detailed id does not exist in this block, which gives the same -1 as a loop.
  if (it == first_.end()) return -1;
  const std::int64_t rest = depth_[it->second];
  return rest < 0 ? -1 : rest + 1;
}

// Builds the table for all lines to answer for one. A caller that asks about many lines should
// keep one DetailLevels, as writeBlocks does.
std::int64_t detailLevel(const std::vector<ContractLine>& lines, std::int64_t blockIndex,
                         const ContractLine& line) {
  return DetailLevels(lines).level(blockIndex, line);
}

std::vector<std::size_t> lineOrder(const std::vector<std::int64_t>& lines) {
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lines[a] < lines[b]; });
  return order;
}

namespace {

std::string_view lineKind(char cls) {
  switch (cls) {
    case 'r': return "riconosciuta";
    case 'v': return "vuota";
    case 'c': return "commento";
    // Also takes the 'n' that writeLines uses for a line without a class.
    default: return "non_riconosciuta";
  }
}

std::string_view lineAt(const FileResult& result, std::int64_t n) {
  // Gives an empty view for a number outside the document. Otherwise the view points into `result`
  // and lives no longer than its lines.
  if (n < 1 || n > static_cast<std::int64_t>(result.lines.size())) return {};
  return result.lines[static_cast<std::size_t>(n - 1)];
}

void writeLines(JsonWriter& w, const FileResult& result) {
  w.open(kLinesArray);
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    // The list of classes may be shorter than the list of lines; a line beyond it counts as
    // unrecognised, and nothing is read past the end.
    char cls = i < result.lineClass.size() ? result.lineClass[i] : 'n';
    w.item()
        .open(kObject)
        .num("n", static_cast<std::int64_t>(i) + 1)
        .str("tipo", lineKind(cls))
        .str("testo", result.lines[i])
        .close();
  }
  w.close();
}

void writeFound(JsonWriter& w, const FoundBlock& f) {
  w.open(kObject)
      .nullStr("dove", f.where)
      .nullStr("percorso", f.path)
      .num("riga", f.line)
      .str("versione", f.version)
      .str("stato", f.statusShown)
      .key("stato_blocco");
  writeBlockState(w, f);
  w.num("errori", f.errorCount).num("non_riconosciute", f.unrecognisedCount).close();
}

void writePurpose(JsonWriter& w, const FileResult& result, const BlockInfo& b) {
  // Line numbers start at 1, so 0 is free to say that the block has no purpose.
  if (b.purposeLine == 0) {
    w.null();
    return;
  }
  // A statement may run over several lines. The text covers all of them, while whether it is still
  // to be filled in is judged on the first line alone.
  std::int64_t end = statementEndOf(result, b.purposeLine);
  w.open(kObject)
      .num("riga", b.purposeLine)
      .num("fino", end)
      .key("testo")
      .lines(result, b.purposeLine, end)
      .flag("da_compilare", purposeDaCompilare(lineAt(result, b.purposeLine)))
      .close();
}

void writeDeclarations(JsonWriter& w, const FileResult& result, const BlockInfo& b) {
  w.open(kArray);
  for (const DeclEntry& d : b.declarations) {
    // Rows are left out of the report, so the array may be shorter than the block's list of
    // declarations.
    if (d.kind == DeclKind::Row) continue;
    std::int64_t end = statementEndOf(result, d.line);
    w.item()
        .open(kObject)
        .num("riga", d.line)
        .num("fino", end)
        .str("tipo", declKindWord(d.kind))
        .str("nome", d.name)
        .key("testo")
        .lines(result, d.line, end)
        .key("variante");
    writeVariant(w, b, d.variant);
    w.close();
  }
  w.close();
}

// Which STATUS decides whether a contractual line is contract.
std::string_view statoDi(const BlockInfo& b, const ContractLine& c) {
  // The first test that holds decides, so the order matters: a line with a STATUS of its own still
  // gets the header's answer when the header is invalid, and the profile's when an extension holds
  // it.
  if (!b.headerValid) return "intestazione_non_valida";
  if (c.extensionHold) return "profilo";
  if (c.status != Status::None) return "suo";
  if (c.details.empty()) return "intestazione";
  return "dettaglio";
}

void writeGuarantees(JsonWriter& w, const FileResult& result, const BlockInfo& b,
                     std::int64_t index, const std::vector<const ContractLine*>& lines,
                     const DetailLevels& levels) {
  w.open(kArray);
  for (const ContractLine* line : lines) {
    const ContractLine& c = *line;
    std::string_view decision;
    // A line that is not contract has no decision, and null is written. One ratified by its own
    // STATUS shows its own decision; any other contract line shows that of the block.
    if (c.contract) decision = c.status == Status::Ratified ? c.decision : b.decision;
    // `index` must be the block's position in the result, as the contract lines name their block
    // by that number and the level is looked up with it.
    const std::int64_t level = levels.level(index, c);
    w.item()
        .open(kObject)
        .num("da", c.firstLine)
        .num("a", c.lastLine)
        .str("tipo", lineKindWord(c.kind))
        .str("id", c.id)
        .nullStr("dettaglia", c.details)
        .key("livello");
    // -1 stands for a chain that ends in a missing id or runs in a loop, and is written as null,
    // not as a number.
    if (level < 0)
      w.null();
    else
      w.num(level);
    w.str("grado", gradeReportWord(c.grade))
        .str("stato", c.contract ? "contratto" : "ipotesi")
        .nullStr("decisione", decision)
        .str("stato_di", statoDi(b, c))
        .key("testo")
        .lines(result, c.firstLine, c.lastLine)
        .key("variante");
    writeVariant(w, b, c.variant);
    w.close();
  }
  w.close();
}

// Resolved imports first, then (for an entity) its resolved citations; ordered by line.
void writeCitations(JsonWriter& w, const BlockInfo& b) {
  struct Entry {
    bool imported;
    std::size_t index;
  };
  // The two lists run in step: `lines[k]` is the line of `entries[k]`, so a push to one needs a
  // push to the other.
  std::vector<Entry> entries;
  std::vector<std::int64_t> lines;
  for (std::size_t j = 0; j < b.imports.size(); ++j) {
    // Import and search result belong together by position. An import without a result, or whose
    // block was not found, is left out of the array.
    if (j >= b.otherFound.size() || !b.otherFound[j]->found) continue;
    entries.push_back({true, j});
    lines.push_back(b.imports[j].line);
  }
  if (b.isEntity) {
    for (std::size_t i = 0; i < b.citations.size(); ++i) {
      const Citation& c = b.citations[i];
      // A citation that was not searched is skipped before its result is looked at. The index
      // check keeps a shorter list of results from being read past its end.
      if (c.notSearched || i >= b.found.size() || !b.found[i]->found) continue;
      entries.push_back({false, i});
      lines.push_back(c.line);
    }
  }
  w.open(kArray);
  // The order is stable and the imports were pushed first, so on a shared line an import comes
  // before a citation.
  for (std::size_t k : lineOrder(lines)) {
    const Entry e = entries[k];
    w.item().open(kObject);
    if (e.imported) {
      const Citation& c = b.imports[e.index];
      std::string_view kind = c.kind == CiteKind::Import  ? "IMPORT"
                              : c.kind == CiteKind::Bound ? "LEGATA"
                                                          : "USING";
      w.num("riga", c.line).str("tipo", kind).key("parte");
      // Of the three kinds written here, only a USING names a part. The member is present for the
      // others too, as null, so that the object keeps its shape.
      if (c.kind == CiteKind::Using)
        w.nullStr(c.part);
      else
        w.null();
      w.str("nome", c.name).nullStr("versione_citata", c.citedVersion).key("trovata");
      writeFound(w, b.otherFound[e.index]);
      w.key("variante").null();
    } else {
      const Citation& c = b.citations[e.index];
      w.num("riga", c.line)
          .str("tipo", citeKindWord(c.kind))
          .nullStr("parte", c.part)
          .str("nome", c.name)
          .nullStr("versione_citata", c.citedVersion);
      if (c.kind == CiteKind::Part) {
        // The bounds are decimal digits already, written as JSON numbers of any length.
        w.key("molteplicita");
        if (c.hasMultiplicity)
          w.open(kObject).key("min").raw(c.min).key("max").raw(c.max).close();
        else
          w.null();
      }
      w.key("trovata");
      writeFound(w, b.found[e.index]);
      w.key("variante");
      writeVariant(w, b, c.variant);
    }
    w.close();
  }
  w.close();
}

void writeExtensions(JsonWriter& w, const FileResult& result, const BlockInfo& b) {
  w.open(kArray);
  for (const ExtensionEntry& e : b.extensions) {
    // An extension without a name is not listed.
    if (e.name.empty()) continue;
    w.item()
        .open(kObject)
        .str("nome", e.name)
        .num("da", e.line)
        .num("a", statementEndOf(result, e.line))
        .nullStr("kind", e.kind ? extKindWord(*e.kind) : "")
        .nullStr("level", blockKindWord(e.level))
        .flag("riduzione", e.reduced)
        .close();
  }
  w.close();
}

void writeVariants(JsonWriter& w, const BlockInfo& b) {
  w.open(kArray);
  for (const VariantEntry& v : b.variants) {
    // Invalid variants are dropped here but still count in the index writeVariant takes, so a
    // position in this array is not that index.
    if (!v.valid) continue;
    w.item()
        .open(kObject)
        .num("riga", v.line)
        .str("dimensione", v.dimension)
        .str("scelta", v.choice)
        .close();
  }
  w.close();
}

void writeBlocks(JsonWriter& w, const FileResult& result) {
  // Built once for all blocks, from the full list of contract lines, as each build walks the whole
  // list.
  const DetailLevels levels(result.contractLines);
  // The contractual lines of each block, in the order of the result's list.
  std::vector<std::vector<const ContractLine*>> byBlock(result.blocks.size());
  // Sorting the lines into their blocks in one pass saves going through the whole list for each
  // block. A line whose block number fits no block is left out. The pointers lead into `result`,
  // which does not change meanwhile.
  for (const ContractLine& c : result.contractLines)
    if (c.block >= 0 && static_cast<std::size_t>(c.block) < byBlock.size())
      byBlock[static_cast<std::size_t>(c.block)].push_back(&c);
  w.open(kLinesArray);
  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    const BlockInfo& b = result.blocks[i];
    const bool verification = b.kind == BlockKind::Verification;
    w.item()
        .open(kObject)
        .str("tipo", blockWord(b.kind))
        .str("nome", b.name)
        .nullStr("versione", b.version)
        .flag("intestazione_valida", b.headerValid)
        .num("da", b.firstLine)
        .num("a", b.lastLine)
        .key("stato");
    // As in writeBlockState, a Verification gets null in place of a status.
    if (verification)
      w.null();
    else
      w.str(statusReportWord(b.status));
    w.nullStr("decisione", b.decision).key("scopo");
    writePurpose(w, result, b);
    w.key("dichiarazioni");
    writeDeclarations(w, result, b);
    w.key("garanzie");
    writeGuarantees(w, result, b, static_cast<std::int64_t>(i), byBlock[i], levels);
    w.key("citazioni");
    writeCitations(w, b);
    if (b.kind == BlockKind::Binding || verification)
      w.key("legata").open(kObject).str("nome", b.boundName).str("versione", b.boundVersion).close();
    // Members that depend on the kind of block are absent from the others, not null, so a reader
    // must look at the kind or test for the member.
    if (b.kind == BlockKind::Binding) w.nullStr("nome_proprio", b.asName);
    if (b.kind == BlockKind::Profile) {
      w.key("estensioni");
      writeExtensions(w, result, b);
    }
    if (b.isEntity) {
      w.key("varianti");
      writeVariants(w, b);
    }
    w.close();
  }
  w.close();
}

void writeCounts(JsonWriter& w, const FileResult& result) {
  std::int64_t byGrade[4] = {0, 0, 0, 0};  // verbal, unrecognised, formal, extension
  // The enum value of the grade is the index, in the order noted above. The array has four places:
  // a grade added to the enum needs a fifth here, or this writes past the end. The members below
  // follow another order, so unrecognised, at index 1, comes last of the four.
  for (const GradeEntry& g : result.grades) ++byGrade[static_cast<std::size_t>(g.grade)];
  w.open(kObject)
      .num("righe", result.lineCount)
      .num("riconosciute", result.recognisedCount)
      .num("commenti", result.commentCount)
      .num("vuote", result.blankCount)
      .num("non_riconosciute", result.unrecognisedCount)
      .num("verbale", byGrade[0])
      .num("formale", byGrade[2])
      .num("estensione_dichiarata", byGrade[3])
      .num("non_riconosciuta", byGrade[1])
      .num("forme_mancanti", result.missingFormCount)
      .num("non_eseguite_piano", result.planNotExecutedCount)
      .close();
}

// An unrecognised line carries its statement's reason at its end; the report splits it off.
void writeUnrecognised(JsonWriter& w, const FileResult& result, const UnrecognisedLine& u) {
  std::string_view text = u.text;
  std::string_view reason;
  bool split = false;
  auto it = result.reasons.find(u.line);
  if (it != result.reasons.end()) {
    // For the reason "bad word", the text "foo (bad word)" is split into "foo" and "bad word". If
    // the text does not end in exactly this tail, it is kept whole and the reason is written as
    // null.
    const std::string tail = " (" + it->second + ")";
    if (text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail) {
      text.remove_suffix(tail.size());
      reason = it->second;
      split = true;
    }
  }
  w.open(kObject).num("riga", u.line).str("testo", text).key("motivo");
  if (split)
    w.nullStr(reason);
  else
    w.null();
  w.close();
}

// Opens the array of one member of the report.
JsonWriter& list(JsonWriter& w, std::string_view name) { return w.key(name).open(kArray); }

void writeReport(JsonWriter& w, const FileResult& result) {
  w.open(kReportObject).key("conteggi");
  writeCounts(w, result);
  // Leaves the array open: each list must be closed before the next member. The usual form below,
  // `list(w.close(), ...)`, ends the one before and starts the next in one step, and works for an
  // array without items too.
  list(w, "errori");
  for (const ErrorInfo& e : result.errors)
    w.item()
        .open(kObject)
        .num("riga", e.line)
        .str("codice", e.code)
        .str("messaggio", e.message)
        .nullStr("in", e.in)
        .close();
  // The object of each row was closed inside the loop, so this close() ends the array of errors.
  // One close() too many or too few would put the members that follow into the wrong container.
  list(w.close(), "gradi");
  for (const GradeEntry& g : result.grades)
    w.item()
        .open(kObject)
        .num("riga", g.line)
        .str("tipo", lineKindWord(g.kind))
        .str("id", g.id)
        .str("grado", gradeReportWord(g.grade))
        .close();
  list(w.close(), "undecided");
  for (const UndecidedRow& u : result.undecided)
    w.item().open(kObject).num("riga", u.line).str("nome", u.name).close();
  list(w.close(), "ipotesi");
  for (const PendingApprovalRow& p : result.pendingApproval)
    w.item()
        .open(kObject)
        .num("riga", p.line)
        .str("tipo", lineKindWord(p.kind))
        .str("id", p.id)
        .close();
  list(w.close(), "non_riconosciute");
  for (const UnrecognisedLine& u : result.unrecognisedLines) writeUnrecognised(w.item(), result, u);
  list(w.close(), "tipi_non_dichiarati");
  for (const std::string& t : result.undeclaredTypes) {
    // The names and their lines are kept apart. A type without an entry gets an empty array,
    // written by hand because numbers() needs a list.
    auto it = result.undeclaredTypeLines.find(t);
    w.item().open(kObject).str("nome", t).key("righe");
    if (it == result.undeclaredTypeLines.end())
      w.raw("[]");
    else
      w.numbers(it->second);
    w.close();
  }
  list(w.close(), "non_controllate");
  std::vector<std::int64_t> ncLines;
  for (const NotCheckedRow& r : result.notChecked) ncLines.push_back(r.line);
  // These rows are written by line, not in the order of the result's list, and rows on the same
  // line keep their order.
  for (std::size_t k : lineOrder(ncLines)) {
    const NotCheckedRow& r = result.notChecked[k];
    w.item()
        .open(kObject)
        .num("riga", r.line)
        .str("testo", ncTesto(r))
        .str("tipo", citeKindWord(r.kind))
        .str("nome", r.name)
        .nullStr("motivo", r.reason)
        .close();
  }
  // close() must come first: key() inside the still open array would write a named member among
  // its items.
  w.close().flag("ha_entita", result.hasEntity);
  list(w, "usi");
  for (const UseRow& u : result.uses) {
    w.item()
        .open(kObject)
        .num("riga", u.line)
        .str("testo", u.text)
        .str("parte", u.part)
        .str("nome", u.name)
        .nullStr("versione", u.version)
        .str("esito", u.outcome);
    list(w, "offerta_da");
    for (const UseProvider& p : u.providers)
      w.item().open(kObject).str("parte", p.part).num("riga", p.line).close();
    w.close().key("da_fuori");
    // Zero and negative counts are both written as null, so a number here is at least 1.
    if (u.fromOutside < 1)
      w.null();
    else
      w.num(u.fromOutside);
    w.num("parti_non_controllate", u.partsNotChecked).nullStr("in", u.in).close();
  }
  w.close().flag("ha_composizioni", !result.compositions.empty());
  list(w, "composizioni");
  for (const CompositionRow& c : result.compositions) {
    w.item().open(kObject).num("riga", c.line).str("entita", c.entity).key("nomi");
    // null says that there were too many names to list, which differs from an empty array, where
    // there are none.
    if (c.tooMany)
      w.null();
    else
      w.strings(c.names);
    w.close();
  }
  list(w.close(), "assenze");
  for (const AbsenceRow& a : result.absences)
    w.item()
        .open(kObject)
        .num("riga", a.line)
        .str("codice", a.code)
        .str("senza", a.without)
        .str("messaggio", a.message)
        .nullStr("in", a.in)
        .close();
  w.close().flag("ha_binding", result.hasBinding).flag("ha_verification", result.hasVerification);
  list(w, "forme_mancanti");
  for (const MissingFormRow& m : result.missingForms)
    w.item()
        .open(kObject)
        .num("riga", m.line)
        .str("testo", formaTesto(m))
        .str("blocco", m.text)
        .flag("csc_trovata", m.cscFound)
        .key("elementi")
        .strings(m.names)
        .close();
  list(w.close(), "copertura");
  for (const CoverageRow& c : result.coverage) {
    w.item()
        .open(kObject)
        .num("riga", c.line)
        .str("blocco", c.text)
        .key("righe")
        .strings(coperturaRighe(c))
        .flag("csc_trovata", c.cscFound);
    list(w, "mezzi");
    for (const CoverageMeans& m : c.means)
      w.item()
          .open(kObject)
          .str("nome", m.name)
          .num("riga", m.line)
          .key("promesse")
          .strings(m.covers)
          .close();
    // The first close() ends the means, the last one the coverage row; the strings between them
    // open and close an array of their own.
    w.close().key("non_eseguite").strings(c.notExecuted).close();
  }
  list(w.close(), "da_giudicare");
  for (const JudgeRow& j : result.toBeJudged)
    w.item()
        .open(kObject)
        .num("riga", j.line)
        .str("testo", daGiudicareTesto(j.line, j.text))
        .str("voce", j.text)
        .close();
  list(w.close(), "non_eseguiti");
  for (const NotExecutedRow& r : result.checksNotExecuted)
    w.item()
        .open(kObject)
        .str("nome", nonEsegNome(r.check))
        .key("righe")
        .numbers(r.lines)
        .str("codice", planCheckWord(r.check))
        .close();
  // Ends the last list, then the report object opened at the top, and leaves the document object
  // open for the outcome.
  w.close().close();
}

}  // namespace

namespace {

void writeDocument(JsonWriter& w, const FileResult& result, std::string_view name,
                   std::string_view text, bool strict, int exitCode) {
  const auto errorCount = static_cast<std::int64_t>(result.errors.size());
  // `text` is used for the fingerprint only; the lines come from `result`. The caller must
  // therefore pass the text that was checked, or the two would not belong together.
  w.open(kDocument)
      .str("forma", "vorn-check")
      .num("versione", 5)
      .str("lingua", langCode(lingua))
      .str("file", name)
      .str("impronta", fingerprint(text))
      .key("opzioni")
      .open(kObject)
      .flag("strict", strict)
      .key("dir")
      .strings(result.dirs)
      .close()
      .key("righe");
  writeLines(w, result);
  w.key("blocchi");
  writeBlocks(w, result);
  w.key("rapporto");
  writeReport(w, result);
  // The error count is taken from the list of errors in the result, while the exit code is the
  // caller's and is written unchanged. The last two close() calls end this object and the
  // document, whose closing piece carries the final line feed.
  w.key("esito")
      .open(kObject)
      .num("errori", errorCount)
      .num("codice", exitCode)
      .str("riga", testo(Msg::outcome, {esitoErrori(errorCount) + esitoUnrec(result, strict)}))
      .close()
      .close();
}

}  // namespace

std::string renderJson(const FileResult& result, std::string_view name, std::string_view text,
                       bool strict, int exitCode) {
  // The buffer of 64 KiB only sets how much is added to the string at a time. The whole report
  // stays in memory, which streamJson avoids.
  return written([&](JsonWriter& w) { writeDocument(w, result, name, text, strict, exitCode); },
                 64 << 10);
}

void streamJson(const FileResult& result, std::string_view name, std::string_view text,
                bool strict, int exitCode, const JsonPieces& emit, std::size_t piece) {
  // `emit` is called while the report is being written, with pieces no longer than `piece`, or 256
  // bytes if that is larger. It gets them in order, and a view is good only during the call,
  // because the buffer is filled again afterwards.
  JsonWriter w(emit, piece);
  writeDocument(w, result, name, text, strict, exitCode);
  // Without this the end of the report, still in the buffer, would be lost.
  w.finish();
}

/*
 * Splits each line of a document into runs of text with a colour class, and works out on which
 * lines the names of extensions count as words to colour. The report gives the spans of the
 * profiles' extensions, where VERIFY lines get their context words, and the names each block sees
 * through its imports; with these, one Scanner reads the lines from top to bottom. It must see
 * them all in order, because a string left open on one line goes on in the next. segmentiJson then
 * turns a line's runs into JSON pairs.
 */
#include "edmodello/colori.h"

#include <algorithm>
#include <array>
#include <set>

#include "edazioni/rapporto.h"
#include "edazioni/righe.h"
#include "edazioni/riservate.h"


std::string_view nomeClasse(Classe c) {
  switch (c) {
    case Classe::nessuna: return "";
    case Classe::stringa: return "stringa";
    case Classe::commento: return "commento";
    case Classe::ritirata: return "ritirata";
    case Classe::chiave: return "chiave";
    case Classe::contesto: return "contesto";
    case Classe::estensione: return "estensione";
    case Classe::numero: return "numero";
    case Classe::segno: return "segno";
  }
  return "";
}

// Bytes above 127 are not word bytes, so an accented letter ends a word.
bool inizioParola(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool dentroParola(unsigned char c) { return inizioParola(c) || (c >= '0' && c <= '9'); }

namespace {

bool cifra(unsigned char c) { return c >= '0' && c <= '9'; }

bool ritirata(std::string_view word) {
  static constexpr std::array<std::string_view, 7> withdrawn = {
      "REFINED", "REFINES", "FACE", "LINK", "MAP", "REFINEMENT", "VIEW"};
  return std::find(withdrawn.begin(), withdrawn.end(), word) != withdrawn.end();
}

// A match alone gives no colour: classeParola asks this only on a VERIFY line within an
// extension's span.
bool contesto(std::string_view word) {
  static constexpr std::array<std::string_view, 10> context = {"V1", "V2", "C1", "C2", "C3",
                                                               "C4", "C5", "C6", "C7", "C8"};
  return std::find(context.begin(), context.end(), word) != context.end();
}

// One line being scanned: the finished segments and the run that is still growing.
struct StatoRiga {
  RigaColorata segments;
  std::string run;
  Classe classe = Classe::nessuna;
};

// Ends the current run; only a run with text becomes a segment.
void chiudi(StatoRiga& s) {
  // A moved-from string has no fixed content, so the run must be cleared before it is used again.
  if (!s.run.empty()) s.segments.push_back(Segment{std::move(s.run), s.classe});
  s.run.clear();
}

// Adjacent tokens of one class make one segment.
void emetti(StatoRiga& s, std::string_view text, Classe c) {
  // Plain "a + b" gives the runs "a ", "+" and " b": a space has the class of the plain word
  // beside it and joins its run.
  if (c != s.classe) {
    chiudi(s);
    s.classe = c;
  }
  s.run.append(text);
}

// A number, with a time unit "s" or "ms" (after spaces only) when one follows.
std::size_t fineNumero(std::string_view line, std::size_t p) {
  std::size_t q = p;
  while (q < line.size() && cifra(line[q])) ++q;
  // A '.' belongs to the number only when a digit follows, so "3." gives "3".
  if (q + 1 < line.size() && line[q] == '.' && cifra(line[q + 1])) {
    q += 1;
    while (q < line.size() && cifra(line[q])) ++q;
  }
  std::size_t u = q;
  while (u < line.size() && line[u] == ' ') ++u;
  std::size_t v = u;
  while (v < line.size() && line[v] >= 'a' && line[v] <= 'z') ++v;
  const std::string_view unit = line.substr(u, v - u);
  // The unit must be a whole word: "3.5 ms" is taken whole, while "10 sec" and "5 s_max" stop
  // after the digits.
  if ((unit == "s" || unit == "ms") && (v == line.size() || !dentroParola(line[v]))) return v;
  return q;
}

// A word: letters, digits, '_', and a '-' that a word byte follows.
std::size_t fineParola(std::string_view line, std::size_t p) {
  // The caller has already judged the byte at p. "a-b" is one word; "a->b" and "a--b" stop after
  // "a", which leaves the arrow or the comment to token.
  std::size_t q = p + 1;
  while (q < line.size()) {
    if (dentroParola(line[q])) ++q;
    else if (line[q] == '-' && q + 1 < line.size() && dentroParola(line[q + 1])) q += 2;
    else break;
  }
  return q;
}

// Keeps references to the spans and visible ranges, which must outlive it. n_ and verify_ belong
// to the current line, while aperta_ passes from line to line, so each document needs a Scanner of
// its own.
class Scanner {
 public:
  Scanner(const std::vector<ExtensionSpan>& spans, const std::vector<VisibleExtensions>& visible)
      : spans_(spans), visible_(visible) {
    nomi_.reserve(visible.size());
    for (const VisibleExtensions& v : visible) nomi_.emplace_back(v.nomi.begin(), v.nomi.end());
  }

  RigaColorata riga(std::string_view line, std::int64_t n) {
    StatoRiga s;
    // The line number and verify_ are set before the first token, because classeParola depends on
    // both.
    n_ = n;
    verify_ = rigaVerify(line, n);
    std::size_t p = 0;
    // An open string claims the line up to its closing quote; an empty line leaves it open.
    if (aperta_ && !line.empty()) p = dentroStringa(s, line, 0);
    while (p < line.size()) p = token(s, line, p);
    chiudi(s);
    // An empty line still yields one segment, so the list returned is never empty.
    if (s.segments.empty()) s.segments.push_back(Segment{});
    // The move is needed because segments is a member of s, which a plain return would copy.
    return std::move(s.segments);
  }

 private:
  bool rigaVerify(std::string_view line, std::int64_t n) const {
    const bool inSpan = std::any_of(spans_.begin(), spans_.end(), [n](const ExtensionSpan& e) {
      return e.primo <= n && n <= e.ultimo;
    });
    return inSpan && trimWhiteSpace(line).starts_with("VERIFY");
  }

  bool visibile(std::string_view word) const {
    for (std::size_t i = 0; i < visible_.size(); ++i)
      if (visible_[i].da <= n_ && n_ <= visible_[i].a && nomi_[i].count(word) != 0) return true;
    return false;
  }

  // The order settles words found in several lists: an extension named like a reserved word stays
  // chiave.
  Classe classeParola(std::string_view word) const {
    if (ritirata(word)) return Classe::ritirata;
    if (riservata(word)) return Classe::chiave;
    if (verify_ && contesto(word)) return Classe::contesto;
    if (visibile(word)) return Classe::estensione;
    return Classe::nessuna;
  }

  // Inside a string from p: up to and including the next quote, else the rest of the line.
  std::size_t dentroStringa(StatoRiga& s, std::string_view line, std::size_t p) {
    // There is no escape: the next quote closes the string whatever stands before it.
    const std::size_t z = line.find('"', p);
    if (z == std::string_view::npos) {
      emetti(s, line.substr(p), Classe::stringa);
      aperta_ = true;
      return line.size();
    }
    emetti(s, line.substr(p, z + 1 - p), Classe::stringa);
    aperta_ = false;
    return z + 1;
  }

  // Consumes at least one byte and returns the position after what it took, so the loop in riga
  // comes to an end.
  std::size_t token(StatoRiga& s, std::string_view line, std::size_t p) {
    const unsigned char c = line[p];
    // At the end of the line next is 0, which matches none of the pairs below.
    const unsigned char next = p + 1 < line.size() ? line[p + 1] : 0;
    if (c == '"') {
      emetti(s, line.substr(p, 1), Classe::stringa);
      aperta_ = true;
      // A quote that is the last byte leaves aperta_ true, so the next line begins inside the
      // string.
      return p + 1 < line.size() ? dentroStringa(s, line, p + 1) : line.size();
    }
    // This comes before the signs, or the first '-' would be coloured as one and the comment lost.
    if (c == '-' && next == '-') {
      emetti(s, line.substr(p), Classe::commento);
      return line.size();
    }
    if (inizioParola(c)) {
      const std::size_t q = fineParola(line, p);
      const std::string_view word = line.substr(p, q - p);
      emetti(s, word, classeParola(word));
      return q;
    }
    if (cifra(c)) {
      const std::size_t q = fineNumero(line, p);
      emetti(s, line.substr(p, q - p), Classe::numero);
      return q;
    }
    if ((c == '<' && (next == '=' || next == '>')) || (c == '>' && next == '=') ||
        (c == '-' && next == '>')) {
      emetti(s, line.substr(p, 2), Classe::segno);
      return p + 2;
    }
    constexpr std::string_view signs = "<>-+*/;^";
    // The bytes of a multi-byte UTF-8 character arrive one at a time, all as nessuna, and join the
    // same run, so the character is not split between segments.
    emetti(s, line.substr(p, 1),
           signs.find(static_cast<char>(c)) != std::string_view::npos ? Classe::segno
                                                                       : Classe::nessuna);
    return p + 1;
  }

  const std::vector<ExtensionSpan>& spans_;
  const std::vector<VisibleExtensions>& visible_;
  // std::less<> lets visibile search with a string_view without building a string for each word.
  std::vector<std::set<std::string, std::less<>>> nomi_;  // visible_[i]'s names
  std::int64_t n_ = 0;
  bool verify_ = false;
  bool aperta_ = false;  // a string runs on from an earlier line
};

// The member when it is an array, else nullptr: a PROFILE without one has no extensions.
const Json* lista(const Json& obj, std::string_view key) {
  // A member of another kind counts as absent instead of raising an error.
  const Json* m = member(obj, key);
  return m != nullptr && m->is_array() ? m : nullptr;
}

}  // namespace

ColoriDocumento coloraRigheSu(const std::vector<std::string_view>& lines,
                              const std::vector<ExtensionSpan>& spans,
                              const std::vector<VisibleExtensions>& visible) {
  Scanner scanner(spans, visible);
  ColoriDocumento out;
  out.reserve(lines.size());
  // Lines count from 1, as in the spans and visible ranges they are compared with.
  for (std::size_t i = 0; i < lines.size(); ++i)
    out.push_back(scanner.riga(lines[i], static_cast<std::int64_t>(i) + 1));
  return out;
}

std::int64_t fineEstensione(const Json& block, const Json& extensions, std::size_t i) {
  // With extensions at 10-12 and 20-22 in a block ending at 30, the first reaches 19 and the
  // second 29. The block's last line is left out unless the extension's own end lies there.
  const std::int64_t limit =
      i + 1 < extensions.size() ? num(extensions[i + 1], "da") - 1 : num(block, "a") - 1;
  return std::max(limit, num(extensions[i], "a"));
}

std::vector<ExtensionSpan> estensioniDi(const Json& report) {
  std::vector<ExtensionSpan> spans;
  for (const Json& b : arr(report, "blocchi")) {
    const Json* exts = lista(b, "estensioni");
    // Unlike in profiliDi, the header need not be valid: the VERIFY lines of such a profile still
    // get their context words.
    if (blockType(b) != BlockType::profile || exts == nullptr) continue;
    for (std::size_t i = 0; i < exts->size(); ++i)
      spans.push_back(ExtensionSpan{num((*exts)[i], "da"), fineEstensione(b, *exts, i)});
  }
  return spans;
}

std::vector<ProfileExtensions> profiliDi(const Json& report) {
  std::vector<ProfileExtensions> out;
  for (const Json& b : arr(report, "blocchi")) {
    const Json* exts = lista(b, "estensioni");
    if (blockType(b) != BlockType::profile || exts == nullptr || !flag(b, "intestazione_valida"))
      continue;
    ProfileExtensions p{str(b, "nome"), str(b, "versione"), {}};
    for (const Json& e : *exts) p.nomi.push_back(str(e, "nome"));
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<VisibleExtensions> esteseDi(const Json& report,
                                        const std::vector<ProfileExtensions>& profiles) {
  std::vector<VisibleExtensions> out;
  for (const Json& b : arr(report, "blocchi")) {
    std::vector<std::string> names;
    for (const Json& c : arr(b, "citazioni")) {
      // An import the tool did not find brings no names into view.
      if (citationKind(c) != CitationKind::import || objectAt(c, "trovata") == nullptr) continue;
      const std::string& nome = str(c, "nome");
      const std::string& versione = str(c, "versione_citata");
      // Name and version must both match. Several matching profiles add their names together, and
      // duplicates vanish in the Scanner's sets.
      for (const ProfileExtensions& p : profiles)
        if (p.nome == nome && p.versione == versione) names.insert(names.end(), p.nomi.begin(), p.nomi.end());
    }
    // The names hold only from the first to the last line of the importing block; a block that
    // gains none adds no range.
    if (!names.empty()) out.push_back(VisibleExtensions{num(b, "da"), num(b, "a"), std::move(names)});
  }
  return out;
}

ColoriDocumento coloraRighe(const Json& report, const std::vector<VisibleExtensions>& visible) {
  return coloraRigheSu(righeTesto(report), estensioniDi(report), visible);
}

Json segmentiJson(const RigaColorata& riga) {
  // Built in place: a card has one such list per line.
  Json out = Json::array();
  // get_ref reaches the array inside the JSON value, whose reserve the JSON type itself does not
  // offer.
  auto& segments = out.get_ref<Json::array_t&>();
  segments.reserve(riga.size());
  for (const Segment& s : riga) {
    Json pair = Json::array();
    auto& two = pair.get_ref<Json::array_t&>();
    two.reserve(2);
    two.emplace_back(s.testo);
    // The class goes out by its name, which is an empty string for plain text.
    two.emplace_back(nomeClasse(s.classe));
    segments.push_back(std::move(pair));
  }
  return out;
}

bool haColori(const RigaColorata& riga) {
  return std::any_of(riga.begin(), riga.end(),
                     [](const Segment& s) { return s.classe != Classe::nessuna; });
}

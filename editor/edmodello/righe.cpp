#include "edmodello/righe.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "edazioni/rapporto.h"
#include "edazioni/righe.h"
#include "edmodello/objects.h"
#include "edmodello/testo.h"
#include "edmodello/voci.h"

namespace {

enum class Colore : std::uint8_t { nessuno, verde, giallo, rosso };

std::string_view nomeColore(Colore c) {
  switch (c) {
    case Colore::verde: return "verde";
    case Colore::giallo: return "giallo";
    case Colore::rosso: return "rosso";
    case Colore::nessuno: break;
  }
  return "";
}

bool dichiarazioneDettaglio(const Json& d) {
  const std::string tipo = str(d, "tipo");
  return (tipo == "DEFINE" || tipo == "SCENARIO") && eDettaglio(d);
}

// "REPEAT FOREVER EVERY 2 ms" or "REPEAT 1..3 EVERY 5 s"; null for any other form.
Json ripeteDi(std::string_view s) {
  const std::vector<std::string_view> w = paroleTra(s);
  if (w.size() < 5) return nullptr;
  std::string ogni(w[3]);
  for (std::size_t i = 4; i < w.size(); ++i) ogni.append(" ").append(w[i]);
  Json out = Json::object();
  if (w[1] == "FOREVER" && w[2] == "EVERY") {
    out["sempre"] = true;
    out["ogni"] = std::move(ogni);
    return out;
  }
  const std::string_view count = w[1];
  const std::size_t first = count.find("..");
  if (w[2] != "EVERY" || first == std::string_view::npos) return nullptr;
  std::size_t lastPiece = first + 2;  // the pieces of "1..3" split at ".."; the last one is "a"
  for (std::size_t k = count.find("..", lastPiece); k != std::string_view::npos; k = count.find("..", lastPiece))
    lastPiece = k + 2;
  out["sempre"] = false;
  out["da"] = count.substr(0, first);
  out["a"] = count.substr(lastPiece);
  out["ogni"] = std::move(ogni);
  return out;
}

// For each of `lines` (ascending, no repeats) the index of the first of `ranges`, in the order
// given, that covers it; -1 for none. Each line is settled once: a line that a range has
// taken is skipped by the later ones, so the cost grows with the lines plus the ranges.
std::vector<int> firstCovering(const std::vector<std::int64_t>& lines,
                               const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
  std::vector<int> owner(lines.size(), -1);
  // The next line not yet taken, at or after i.
  std::vector<std::size_t> nextFree(lines.size() + 1);
  for (std::size_t i = 0; i < nextFree.size(); ++i) nextFree[i] = i;
  auto findFree = [&](std::size_t i) {
    std::size_t r = i;
    while (nextFree[r] != r) r = nextFree[r];
    while (nextFree[i] != r) i = std::exchange(nextFree[i], r);
    return r;
  };
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const auto [from, to] = ranges[k];
    auto first = static_cast<std::size_t>(std::lower_bound(lines.begin(), lines.end(), from) -
                                          lines.begin());
    for (std::size_t i = findFree(first); i < lines.size() && lines[i] <= to; i = findFree(i)) {
      owner[i] = static_cast<int>(k);
      nextFree[i] = i + 1;
    }
  }
  return owner;
}

// The working data of one card's lines.
class LineeBlocco {
 public:
  /// `asked`: the lines the card will ask for, ascending, without repeats.
  LineeBlocco(const DatiFile& file, const Json& block, const std::vector<ErroreBlocco>& errors,
              const std::vector<CardFields>& dich, std::vector<std::int64_t> asked)
      : file_(file),
        block_(block),
        garanzie_(requireArr(block, "garanzie")),
        dichiarazioni_(requireArr(block, "dichiarazioni")),
        citations_(block),
        da_(num(block, "da")),
        a_(num(block, "a")),
        primo_(std::max<std::int64_t>(da_, 1)),
        fine_(std::min<std::int64_t>(a_, static_cast<std::int64_t>(file.testi.size()))),
        asked_(std::move(asked)) {
    if (fine_ >= primo_) colori_.assign(static_cast<std::size_t>(fine_ - primo_ + 1), Colore::nessuno);
    coloraRighe(errors);
    intervalliDiEnunciati();
    passiRipetuti();
    // A line belongs to the last declaration that reaches it: the first, counting from the end.
    std::vector<std::pair<std::int64_t, std::int64_t>> fromTheEnd;
    for (auto it = dich.rbegin(); it != dich.rend(); ++it) fromTheEnd.emplace_back(it->da, it->a);
    declarationOf_ = firstCovering(asked_, fromTheEnd);
    for (int& g : declarationOf_)
      if (g >= 0) g = static_cast<int>(dich.size()) - 1 - g;
    statementOf_ = firstCovering(asked_, intervalli_);
    for (std::size_t i = 0; i < garanzie_.size(); ++i)
      guaranteesFrom_[num(garanzie_[i], "da")].push_back(&garanzie_[i]);
  }

  /// The entry of line n (one of the constructor's `asked`), whose report line is `r`.
  Json voce(const Json& r, std::int64_t n, const ColoriDocumento& segments) const;

 private:
  std::string_view testo(std::int64_t n) const {
    return riga(n, file_.testi);
  }

  // A scenario step: a line starting with "@" or "REPEAT".
  bool passo(std::int64_t n) const {
    if (n < 1 || n > static_cast<std::int64_t>(file_.testi.size())) return false;
    const std::string_view s = trimWhiteSpace(testo(n));
    return s.starts_with("@") || s.starts_with("REPEAT");
  }

  // A declaration's last line; a SCENARIO reaches over the step lines that follow it.
  std::int64_t fineDi(const Json& d) const {
    std::int64_t end = num(d, "fino");
    if (str(d, "tipo") == "SCENARIO")
      while (end < a_ && passo(end + 1)) ++end;
    return end;
  }

  void colora(std::int64_t from, std::int64_t to, Colore c) {
    for (std::int64_t n = std::max(from, primo_); n <= std::min(to, fine_); ++n)
      colori_[static_cast<std::size_t>(n - primo_)] = c;
  }

  Colore colore(std::int64_t n) const {
    return n >= primo_ && n <= fine_ ? colori_[static_cast<std::size_t>(n - primo_)] : Colore::nessuno;
  }

  // Later steps overwrite earlier ones: guarantees, the block's own state, details, errors.
  void coloraRighe(const std::vector<ErroreBlocco>& errors) {
    for (const Json& g : garanzie_)
      colora(num(g, "da"), num(g, "a"), approved(g) ? Colore::verde : Colore::giallo);
    if (const BlockType tipo = blockType(block_);
        tipo == BlockType::binding || tipo == BlockType::profile) {
      const Approval stato = approvalAt(block_);
      if (stato == Approval::contract) colora(da_, a_, Colore::verde);
      else if (stato == Approval::hypothesis) colora(da_, a_, Colore::giallo);
    }
    for (const Json& d : dichiarazioni_) {
      if (!dichiarazioneDettaglio(d)) continue;
      const std::int64_t riga = num(d, "riga");
      colora(riga, fineDi(d), file_.dettagliPendenti.count(riga) != 0 ? Colore::giallo : Colore::verde);
    }
    for (const ErroreBlocco& e : errors) colora(e.riga, e.riga, Colore::rosso);
  }

  void intervalliDiEnunciati() {
    if (const Json* scopo = objectAt(block_, "scopo"))
      intervalli_.emplace_back(num(*scopo, "riga"), num(*scopo, "fino"));
    for (const Json& d : dichiarazioni_) intervalli_.emplace_back(num(d, "riga"), fineDi(d));
    for (const Json& g : garanzie_) intervalli_.emplace_back(num(g, "da"), num(g, "a"));
    // The COMPOSED OF section and the part lines right after it are one statement.
    for (std::int64_t n = primo_; n <= fine_; ++n) {
      if (trimWhiteSpace(testo(n)) != "COMPOSED OF") continue;
      std::set<std::int64_t> parti;
      for (const Json& c : requireArr(block_, "citazioni"))
        if (citationKind(c) == CitationKind::part) parti.insert(num(c, "riga"));
      std::int64_t last = n;
      while (parti.count(last + 1) != 0) ++last;
      intervalli_.insert(intervalli_.begin(), {n, last});
      break;
    }
  }

  void passiRipetuti() {
    bool inScenario = false, dopoRepeat = false;
    for (std::int64_t n = primo_; n <= fine_; ++n) {
      const std::string_view s = trimWhiteSpace(testo(n));
      if (s.starts_with("SCENARIO ")) {
        inScenario = true;
        dopoRepeat = false;
      } else if (s.starts_with("REPEAT ")) {
        if (inScenario) dopoRepeat = true;
      } else if (s.starts_with("@")) {
        if (inScenario && dopoRepeat) ripetuti_.insert(n);
      } else if (!s.empty() && !s.starts_with("--")) {
        inScenario = dopoRepeat = false;
      }
    }
  }

  std::pair<std::int64_t, std::int64_t> intervalloDi(std::int64_t n, std::size_t i) const {
    if (n == da_ || statementOf_[i] < 0) return {n, n};
    return intervalli_[static_cast<std::size_t>(statementOf_[i])];
  }

  const DatiFile& file_;
  const Json& block_;
  const Json& garanzie_;
  const Json& dichiarazioni_;
  const BlockCitations citations_;
  std::int64_t da_, a_;
  std::int64_t primo_, fine_;  // the block's lines that the document has
  std::vector<Colore> colori_;
  std::vector<std::pair<std::int64_t, std::int64_t>> intervalli_;
  std::set<std::int64_t> ripetuti_;
  std::vector<std::int64_t> asked_;  // the lines asked for, ascending
  std::vector<int> declarationOf_;   // per line asked for: its declaration in the card, or -1
  std::vector<int> statementOf_;     // per line asked for: its statement in `intervalli_`, or -1
  std::unordered_map<std::int64_t, std::vector<const Json*>> guaranteesFrom_;  // by first line
};

Json LineeBlocco::voce(const Json& r, std::int64_t n, const ColoriDocumento& segments) const {
  const std::string testoRiga = str(r, "testo");
  const std::string_view s = trimWhiteSpace(testoRiga);
  const auto i =
      static_cast<std::size_t>(std::lower_bound(asked_.begin(), asked_.end(), n) - asked_.begin());

  const int g = declarationOf_[i];

  std::string_view nota;
  if (g == -1) {
    if (n == da_ && blockType(block_) == BlockType::csc && approved(block_))
      nota = "contratto";
    else if (s.starts_with("STATUS RATIFIED")) nota = "contratto";
    else if (s.starts_with("OFFERS ") || s.starts_with("USES ")) nota = "banco";
    else if (!s.empty() && !(s == "END" && n == a_)) nota = "testo";
  }
  const bool ratificata = nota == "contratto" && s.starts_with("STATUS RATIFIED BY");
  Colore c = colore(n);
  if (ratificata && c == Colore::nessuno) c = Colore::verde;

  std::string approvata, grado;
  static const std::vector<const Json*> none;
  const auto own = guaranteesFrom_.find(n);
  for (const Json* pg : own == guaranteesFrom_.end() ? none : own->second) {
    const Json& gar = *pg;
    const std::string decisione = str(gar, "decisione");
    if (approved(gar) && !decisione.empty()) approvata = decisione;
    const std::string gr = str(gar, "grado");
    if (gr == "verbale" || gr == "formale" || gr == "estensione_dichiarata") grado = gr;
  }
  if (approvata.empty() && ratificata) approvata = str(block_, "decisione");

  Json e = objectWithRoom(14);
  e["n"] = n;
  e["testo"] = testoRiga;
  e["colore"] = nomeColore(c);
  e["g"] = g;
  e["nota"] = nota;
  if (nota == "testo") {
    const auto [ca, cb] = intervalloDi(n, i);
    e["ca"] = ca;
    e["cb"] = cb;
  }
  if (!approvata.empty()) e["approvata"] = approvata;
  if (n >= 1 && n <= static_cast<std::int64_t>(segments.size()) &&
      haColori(segments[static_cast<std::size_t>(n - 1)]))
    e["seg"] = segmentiJson(segments[static_cast<std::size_t>(n - 1)]);
  if (!grado.empty()) e["grado"] = grado;
  if (auto u = file_.nonRiconosciute.find(n); u != file_.nonRiconosciute.end()) e["nonric"] = u->second;
  if (s.starts_with("REPEAT ")) {
    Json rip = ripeteDi(s);
    if (!rip.is_null()) e["ripete"] = std::move(rip);
  }
  if (ripetuti_.count(n) != 0) e["ripetuto"] = true;
  Json cita = citaRiga(file_.citazioni, citations_, n);
  if (!cita.is_null()) e["cita"] = std::move(cita);
  return e;
}

}  // namespace

Json righeScheda(const DatiFile& file, const Json& block, const std::vector<ErroreBlocco>& errors,
                 const ColoriDocumento& segments, const std::vector<CardFields>& dich) {
  const std::int64_t da = num(block, "da"), a = num(block, "a");
  const auto& righe = file.righe;
  // Lines numbered in order: the block's lines are one slice of them.
  std::size_t from = 0, to = righe.size();
  if (file.righeInOrdine) {
    from = static_cast<std::size_t>(
        std::clamp<std::int64_t>(da - 1, 0, static_cast<std::int64_t>(to)));
    to = static_cast<std::size_t>(std::clamp<std::int64_t>(a, static_cast<std::int64_t>(from),
                                                           static_cast<std::int64_t>(to)));
  }
  std::vector<std::size_t> askedAt;
  std::vector<std::int64_t> numbers;
  for (std::size_t i = from; i < to; ++i) {
    const std::int64_t n = righe[i].first;
    if (n < 1 || n < da || n > a) continue;
    askedAt.push_back(i);
    numbers.push_back(n);
  }
  if (!file.righeInOrdine) std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  const LineeBlocco linee(file, block, errors, dich, std::move(numbers));
  Json out = Json::array();
  for (std::size_t i : askedAt)
    out.push_back(linee.voce(*righe[i].second, righe[i].first, segments));
  return out;
}

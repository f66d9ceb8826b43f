/*
 * Builds the composition part of an entity's entry. The block's citations become parts sorted by
 * line, with their connectors taken from the folder-wide index, which must therefore be filled
 * before the first entry is completed. Composizione then matches offers against uses across the
 * parts and gathers problems as it goes. The final state is chosen from the parts, the unchecked
 * citations and those problems. The same index also answers which entities offer or use a
 * connector.
 */
#include "edmodello/entita.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "edazioni/posti.h"
#include "edtesti.h"

namespace {

struct Parte {
  std::string posto;
  std::string tipo;  // the entity that fills the place
  std::int64_t riga = 0;
  std::vector<std::string> offre;
  std::vector<std::string> usa;
  bool trovata = false;
  std::string molteplicita;
};

// A connector and the place of the part whose type offers (or uses) it.
using Coppia = std::pair<std::string, std::string>;

bool contiene(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The place lines on line n, as the report holds them.
template <class Visit>
void postiSullaRiga(const DatiFile& dati, std::int64_t n, Visit visit) {
  auto one = [&](const Json& line) {
    const PlaceLine p = postoDiRiga(str(line, "testo"));
    if (p.ok) visit(p);
  };
  // With lines in order, line n is element n - 1 and a number outside the list visits nothing.
  // Otherwise the whole list is searched, and a number that occurs twice is visited twice.
  if (dati.righeInOrdine) {
    if (n >= 1 && n <= static_cast<std::int64_t>(dati.righe.size()))
      one(*dati.righe[static_cast<std::size_t>(n - 1)].second);
    return;
  }
  for (const auto& [m, line] : dati.righe)
    if (m == n) one(*line);
}

// Collects parts in two passes, checked citations first and then unchecked ones, and returns them
// by line. Only the first pass asks the index for connectors, so a part from the second stays not
// found with empty lists.
std::vector<Parte> partiDi(const Json& block, const DatiFile& dati, const IndiceEntita& indice) {
  std::vector<Parte> parti;
  for (const Json& c : requireObjArr(block, "citazioni")) {
    if (citationKind(c) != CitationKind::part) continue;
    Parte p{str(c, "parte"), str(c, "nome"), num(c, "riga"), {}, {}, false, ""};
    // Limits 1 and 3 become "1 .. 3"; without them the text comes from the place line itself, and
    // stays empty if none is there.
    if (const Json* m = objectAt(c, "molteplicita")) {
      p.molteplicita = std::to_string(num(*m, "min")) + " .. " + std::to_string(num(*m, "max"));
    } else {
      postiSullaRiga(dati, p.riga, [&](const PlaceLine& l) { p.molteplicita = l.molteplicita; });
    }
    // A name declared by two entities resolves to the first; an unknown one leaves both lists
    // empty, so the part couples with nothing.
    if (const RigaEntita* r = indice.firstNamed(p.tipo)) {
      p.trovata = true;
      p.offre = r->offre;
      p.usa = r->usa;
    }
    parti.push_back(std::move(p));
  }
  // Places whose entity the tool could not check have no citation, yet they are parts.
  std::unordered_set<std::int64_t> taken;
  for (const Parte& p : parti) taken.insert(p.riga);
  const std::int64_t da = num(block, "da"), a = num(block, "a");
  for (const Json& u : requireObjArr(requireObj(*dati.report, "rapporto"), "non_controllate")) {
    const std::int64_t riga = num(u, "riga");
    if (riga < da || riga > a || citationKind(u) != CitationKind::part) continue;
    postiSullaRiga(dati, riga, [&](const PlaceLine& l) {
      // The name is compared first, so an entry for another entity does not claim the line; insert
      // then refuses a line that already has a part, which keeps a place from being listed twice.
      if (l.entita == str(u, "nome") && taken.insert(riga).second)
        parti.push_back(Parte{l.posto, l.entita, riga, {}, {}, false, l.molteplicita});
    });
  }
  std::stable_sort(parti.begin(), parti.end(), [](const Parte& x, const Parte& y) { return x.riga < y.riga; });
  return parti;
}

// Matches the connectors of one entity's parts with each other and with its public ones. It keeps
// references to the name and the lists, so they must outlive it. passaggi() and liberi() append to
// problemi_, so a repeated call would duplicate problems.
class Composizione {
 public:
  Composizione(const std::string& entita, const std::vector<Parte>& parti,
               const std::vector<std::string>& offre, const std::vector<std::string>& usa)
      : entita_(entita), parti_(parti), offre_(offre), usa_(usa) {
    for (const Parte& p : parti_) {
      for (const std::string& c : p.offre) offerte_.emplace_back(c, p.posto);
      for (const std::string& c : p.usa) usate_.emplace_back(c, p.posto);
    }
  }

  Json accoppiamenti() const {
    Json out = Json::array();
    for (const Coppia& x : offerte_)
      for (const Coppia& y : usate_) {
        // If places x and y offer C and z uses it, the pairs are x to z and y to z. A place that
        // both offers and uses C is not coupled with itself.
        if (x.first != y.first || x.second == y.second) continue;
        Json c = Json::object();
        c["csc"] = x.first;
        c["da"] = x.second;
        c["a"] = y.second;
        out.push_back(std::move(c));
      }
    return out;
  }

  Json passaggi() {
    Json out = Json::array();
    passaggiDi(out, offre_, &Parte::offre, "OFFERS", Tx::publicProvidedUnassigned);
    passaggiDi(out, usa_, &Parte::usa, "USES", Tx::publicUsedUnassigned);
    return out;
  }

  Json liberi() {
    Json out = Json::array();
    for (const Parte& p : parti_) {
      liberiDi(out, p, p.offre, usate_, offre_, "OFFERS", "E17", Tx::partProvidesUnused);
      liberiDi(out, p, p.usa, offerte_, usa_, "USES", "E14", Tx::partUsesUnprovided);
    }
    return out;
  }

  const Json& problemi() const { return problemi_; }

 private:
  void problema(std::string_view codice, const std::string& csc, std::string_view lato,
                const std::string& parte, std::string testo) {
    Json p = Json::object();
    p["codice"] = codice;
    p["csc"] = csc;
    p["lato"] = lato;
    p["parte"] = parte;
    p["testo"] = std::move(testo);
    problemi_.push_back(std::move(p));
  }

  // Each public connector on one side goes to every part whose type has it on that side.
  void passaggiDi(Json& out, const std::vector<std::string>& pubblici, std::vector<std::string> Parte::*lista,
            std::string_view lato, Tx unassigned) {
    for (const std::string& c : pubblici) {
      bool assigned = false;
      for (const Parte& p : parti_) {
        if (!contiene(p.*lista, c)) continue;
        assigned = true;
        Json x = Json::object();
        x["csc"] = c;
        x["lato"] = lato;
        x["parte"] = p.posto;
        out.push_back(std::move(x));
      }
      if (!assigned) problema("E16", c, lato, "", tx(unassigned, {c, entita_}));
    }
  }

  // A connector of a part is free when no other place has it on the other side.
  void liberiDi(Json& out, const Parte& p, const std::vector<std::string>& propri,
                const std::vector<Coppia>& altroLato, const std::vector<std::string>& pubblici,
                std::string_view lato, std::string_view codice, Tx message) {
    for (const std::string& c : propri) {
      const bool taken = std::any_of(altroLato.begin(), altroLato.end(), [&](const Coppia& y) {
        // A part's own use of what it offers does not count, so a connector that just one place
        // both offers and uses is free on both sides.
        return y.first == c && y.second != p.posto;
      });
      if (taken) continue;
      const bool pubblico = contiene(pubblici, c);
      Json x = Json::object();
      x["parte"] = p.posto;
      x["csc"] = c;
      x["lato"] = lato;
      x["pubblico"] = pubblico;
      out.push_back(std::move(x));
      // A free connector that the entity itself makes public on the same side is listed, but is no
      // problem: it is passed through to the outside.
      if (!pubblico) problema(codice, c, lato, p.posto, tx(message, {p.posto, c, entita_}));
    }
  }

  const std::string& entita_;
  const std::vector<Parte>& parti_;
  const std::vector<std::string>& offre_;
  const std::vector<std::string>& usa_;
  std::vector<Coppia> offerte_;
  std::vector<Coppia> usate_;
  Json problemi_ = Json::array();
};

}  // namespace

std::vector<std::string> nomi(const Json& block, Side side) {
  std::vector<std::string> out;
  for (const Json& c : requireObjArr(block, "citazioni"))
    if (citedSide(c) == side && !contiene(out, str(c, "nome"))) out.push_back(str(c, "nome"));
  return out;
}

void IndiceEntita::add(RigaEntita row) {
  // The size is read before the append, so it is the new row's position; a later entity of the
  // same name does not replace the first. Appending can move the rows, so a pointer from
  // firstNamed holds only until the next add.
  first_.try_emplace(row.nome, rows_.size());
  for (const std::string& c : row.offre) providers_[c].push_back(row.nome);
  for (const std::string& c : row.usa) users_[c].push_back(row.nome);
  rows_.push_back(std::move(row));
}

const RigaEntita* IndiceEntita::firstNamed(const std::string& nome) const {
  auto it = first_.find(nome);
  return it == first_.end() ? nullptr : &rows_[it->second];
}

const std::vector<std::string>& IndiceEntita::providers(const std::string& csc) const {
  static const std::vector<std::string> none;
  auto it = providers_.find(csc);
  return it == providers_.end() ? none : it->second;
}

const std::vector<std::string>& IndiceEntita::users(const std::string& csc) const {
  static const std::vector<std::string> none;
  auto it = users_.find(csc);
  return it == users_.end() ? none : it->second;
}

void completaEntita(Json& entry, const Json& block, const DatiFile& dati, const IndiceEntita& indice,
                    const std::vector<std::string>& composizione) {
  const std::string nome = str(entry, "nome");
  bool approvata = false;
  for (const Json& g : requireObjArr(block, "garanzie")) approvata = approvata || approved(g);
  const std::vector<std::string> offre = nomi(block, Side::offers), usa = nomi(block, Side::uses);
  const std::vector<Parte> parti = partiDi(block, dati, indice);

  entry["approvata"] = approvata;
  entry["offre"] = Json(offre);
  entry["usa"] = Json(usa);
  Json partiJson = Json::array();
  for (std::size_t i = 0; i < parti.size(); ++i) {
    const Parte& p = parti[i];
    Json x = Json::object();
    x["parte"] = p.posto;
    x["entita"] = p.tipo;
    x["riga"] = p.riga;
    x["trovata"] = p.trovata;
    x["molteplicita"] = p.molteplicita;
    x["offre"] = Json(p.offre);
    x["usa"] = Json(p.usa);
    x["colonna"] = i;
    partiJson.push_back(std::move(x));
  }
  entry["parti"] = std::move(partiJson);

  Composizione comp(nome, parti, offre, usa);
  entry["accoppiamenti"] = comp.accoppiamenti();
  // Calling passaggi before liberi puts the E16 problems ahead of E17 and E14; "problemi" is read
  // last because both calls fill it.
  entry["passaggi"] = comp.passaggi();
  entry["liberi"] = comp.liberi();
  entry["problemi"] = comp.problemi();

  std::vector<std::string> nonTrovate;
  const std::int64_t da = num(block, "da"), a = num(block, "a");
  for (const Json& u : requireObjArr(requireObj(*dati.report, "rapporto"), "non_controllate")) {
    const std::int64_t riga = num(u, "riga");
    // Takes every unchecked citation in the block, not just parts, so a part that partiDi added
    // from this list also appears here and suspends the state.
    if (riga >= da && riga <= a) nonTrovate.push_back(tx(Tx::modelLineError, {std::to_string(riga), str(u, "nome")}));
  }
  entry["non_trovate"] = Json(nonTrovate);

  std::string_view stato = "chiusa";
  std::vector<std::string> messaggi;
  // The first match decides. An entity without parts is not decomposed, whatever else was found;
  // an unchecked name outranks the problems, which were computed without its connectors.
  if (parti.empty()) {
    stato = "non_scomposta";
  } else if (!nonTrovate.empty()) {
    stato = "sospesa";
    messaggi = nonTrovate;
  } else if (!comp.problemi().empty() || !composizione.empty()) {
    stato = "zoppa";
    // The report's own composition texts replace the computed ones, so a problem found by both is
    // not told twice.
    if (!composizione.empty()) {
      messaggi = composizione;
    } else {
      for (const Json& p : comp.problemi()) messaggi.push_back(str(p, "testo"));
    }
  }
  entry["stato"] = stato;
  entry["messaggi"] = Json(messaggi);
}

/*
 * Answers what a line cites by trying the block's found citations first and the report's unchecked
 * ones second. The two indexes are built once and then asked line by line; they hold pointers into
 * the report's JSON, which must outlive them and stay unchanged.
 */
#include "edmodello/cita.h"

#include "edazioni/rapporto.h"


IndiceCitazioni::IndiceCitazioni(const Json& report) {
  const Json& rapporto = requireObj(report, "rapporto");
  // emplace ignores a line already present, so the first element on a line wins.
  for (const Json& e : requireArr(rapporto, "non_controllate")) nonControllate_.emplace(num(e, "riga"), &e);
  for (const Json& u : requireArr(rapporto, "non_riconosciute")) {
    std::string motivo = str(u, "motivo");
    // Assignment overwrites, so the last reason wins; an empty one is skipped and cannot wipe an
    // earlier one.
    if (!motivo.empty()) motivi_[num(u, "riga")] = std::move(motivo);
  }
}

const Json* IndiceCitazioni::nonControllata(std::int64_t n) const {
  auto it = nonControllate_.find(n);
  return it == nonControllate_.end() ? nullptr : it->second;
}

std::string IndiceCitazioni::motivoNonRiconosciuta(std::int64_t n) const {
  auto it = motivi_.find(n);
  return it == motivi_.end() ? std::string() : it->second;
}

BlockCitations::BlockCitations(const Json& block) {
  for (const Json& c : requireArr(block, "citazioni")) {
    const CitationKind kind = citationKind(c);
    if (kind != CitationKind::import && kind != CitationKind::bound &&
        kind != CitationKind::bindingUsed)
      continue;
    if (objectAt(c, "trovata") == nullptr) continue;
    byLine_.try_emplace(num(c, "riga"), &c);
  }
}

const Json* BlockCitations::atLine(std::int64_t n) const {
  auto it = byLine_.find(n);
  return it == byLine_.end() ? nullptr : it->second;
}

Json citaRiga(const IndiceCitazioni& indice, const BlockCitations& block, std::int64_t n) {
  if (const Json* c = block.atLine(n)) {
    // BlockCitations admits only citations whose trovata is an object, so the pointer is not null
    // here.
    const Json& found = *objectAt(*c, "trovata");
    Json out = Json::object();
    out["trovata"] = true;
    out["tipo"] = str(*c, "tipo");
    out["nome"] = str(*c, "nome");
    out["dove"] = str(found, "dove");
    out["stato_blocco"] = str(found, "stato_blocco");
    return out;
  }
  const Json* e = indice.nonControllata(n);
  // The nullptr converts to a JSON null.
  if (e == nullptr) return nullptr;
  std::string motivo = str(*e, "motivo");
  // An import without a reason keeps it empty; the other kinds fall back to the reason noted for
  // the same line.
  if (motivo.empty() && citationKind(*e) != CitationKind::import)
    motivo = indice.motivoNonRiconosciuta(n);
  Json out = Json::object();
  out["trovata"] = false;
  out["tipo"] = str(*e, "tipo");
  out["nome"] = str(*e, "nome");
  out["motivo"] = std::move(motivo);
  return out;
}

Json citaRiga(const Json& report, const Json& block, std::int64_t n) {
  return citaRiga(IndiceCitazioni(report), BlockCitations(block), n);
}

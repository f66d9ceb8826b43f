// Proposal judging and the judging of a whole answer.
#include "refine/judge.h"

#include <algorithm>
#include <optional>

#include "check/kinds.h"
#include "refine/clean.h"
#include "refine/iface.h"
#include "refine/insert.h"
#include "refine/levels.h"
#include "refine/subst.h"

namespace {

// An unknown word gives an empty kind, which equals neither Guarantee nor Assume and so is refused
// in both branches. ASSUME in an entity has a reason of its own.
ItemVerdict kindReason(const Proposal& p, bool entity) {
  const std::optional<LineKind> kind = lineKindOf(p.tipo);
  if (entity) {
    if (kind == LineKind::Assume) return ragione(Reason::tipoAssumeInEntita);
    if (kind != LineKind::Guarantee) return ragione(Reason::tipoNonValidoEntita, {shown(p.tipo)});
  } else if (kind != LineKind::Guarantee && kind != LineKind::Assume) {
    return ragione(Reason::tipoNonValido, {shown(p.tipo)});
  }
  return {};
}

}  // namespace

std::int64_t Verdicts::refused() const {
  auto count = [](const std::vector<ItemVerdict>& list) {
    return std::count_if(list.begin(), list.end(), [](const ItemVerdict& v) { return !v.passa(); });
  };
  return count(proposte) + count(sostituzioni) + count(interfaccia);
}

// The checks run from plain lookups to the trial of a whole copy, and the first failure is the
// verdict. Later checks count on earlier ones: insertOne needs a detailed line that exists in the
// block.
ItemVerdict filterProposal(const Judging& j, const Proposal& p, const NameTable& ids,
                           const NameTable& names) {
  const BlockInfo& b = j.chosen();
  if (ItemVerdict v = kindReason(p, b.isEntity); !v.passa()) return v;
  if (!validId(p.id)) return ragione(Reason::idNonValido, {shown(p.id)});

  // An ENTITY has no base lines to add: every proposal details one of its guarantees.
  if (b.isEntity || !p.dettaglia.empty()) {
    // The lookup uses the unchanged document, so a proposal can't detail another proposal of the
    // same answer.
    ContractLine detailed;
    if (!rowOf(j.analysis, j.block, p.dettaglia, detailed))
      return ragione(b.isEntity ? Reason::dettagliaNonGaranziaEntita
                                : Reason::dettagliaNonGaranziaCsc,
                     {b.name, shown(p.dettaglia)});
    const auto [level, base] = levelOf(j.analysis, j.block, p.dettaglia);
    // A base line has level 0 and its detail level 1, so the new line may reach level 2 and no
    // deeper. Lines whose details form a circle get a level above the number of contract lines, at
    // least 2, and are refused here too.
    if (level > 1)
      return ragione(Reason::dettagliaTroppoInBasso,
                     {shown(p.dettaglia), std::to_string(level), shown(base)});
  }
  for (const DeclEntry& d : b.declarations)
    if (d.name == p.id)
      return ragione(Reason::idGiaUsatoAllaRiga, {std::to_string(d.line), shown(p.id)});
  if (auto it = names.find(p.id); it != names.end())
    return ragione(Reason::idGiaUsatoInterfaccia, {std::to_string(it->second), shown(p.id)});
  if (auto it = ids.find(p.id); it != ids.end())
    return ragione(Reason::idGiaUsatoProposta, {std::to_string(it->second), shown(p.id)});
  // The texts are judged before insertion because composedPair puts them between quotes as they
  // are.
  if (ItemVerdict v = textReason(p.testo, p.verifica, p.verifica_testo); !v.passa()) return v;

  return trialComposed(j, insertOne(j.text, j.analysis, j.block, p), p.id);
}

Verdicts filterAll(const Judging& j, const RefineAnswer& answer) {
  Verdicts out;
  // The tables map a name to its position in the answer's list, counted from one, which refusals
  // quote. Interface lines fill `names` before proposals read it, so this order of loops matters.
  NameTable names;
  std::vector<std::string> types;
  for (std::size_t k = 0; k < answer.interfaccia.size(); ++k) {
    std::string name;
    ItemVerdict v = filterIface(j, answer.interfaccia[k], names, types, name);
    if (v.passa()) names[name] = static_cast<std::int64_t>(k + 1);
    out.interfaccia.push_back(std::move(v));
  }
  NameTable ids;
  for (std::size_t k = 0; k < answer.proposte.size(); ++k) {
    ItemVerdict v = filterProposal(j, answer.proposte[k], ids, names);
    // A refused proposal leaves its id free: if item 1 with id G5 is refused, item 2 may still use
    // G5. If item 1 is valid, item 2 is refused with a reference to position 1.
    if (v.passa()) ids[answer.proposte[k].id] = static_cast<std::int64_t>(k + 1);
    out.proposte.push_back(std::move(v));
  }
  // Replacements have a table of their own, keyed by the id they replace, so they don't clash with
  // the ids of new proposals here.
  NameTable replaced;
  for (std::size_t k = 0; k < answer.sostituzioni.size(); ++k) {
    ItemVerdict v = filterSubst(j, answer.sostituzioni[k], replaced);
    if (v.passa()) replaced[answer.sostituzioni[k].id] = static_cast<std::int64_t>(k + 1);
    out.sostituzioni.push_back(std::move(v));
  }
  return out;
}

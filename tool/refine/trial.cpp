// The full check of a trial copy.
#include "refine/trial.h"

#include "save/contract.h"

bool changesContract(const FileResult& before, const FileResult& after) {
  // The row tables are built only when save's comparison reports nothing; a non-empty result
  // already settles the answer.
  if (!checkContract(before, after).empty()) return true;
  const ContractTable was = contractRows(before);
  const ContractTable now = contractRows(after);
  // The lookup runs one way, from the old rows to the new ones, so an old key with no match means
  // a removed row.
  for (const auto& entry : was.entries())
    if (!now.find(entry.first)) return true;
  return false;
}

bool pendingVerbalLine(const FileResult& after, std::string_view id) {
  for (const ContractLine& c : after.contractLines)
    if (c.id == id && !c.contract && c.grade == Grade::Verbal) return true;
  return false;
}

ItemVerdict trialCheck(const Judging& j, std::string_view copy, Reason unrecognised,
                       FileResult& after) {
  after = analyzeFull(copy, j.context);
  if (!after.errors.empty())
    return ragione(Reason::checkRifiutaRiga, {after.errors[0].code, after.errors[0].message});
  // Lines the document already left unrecognised do not count against the item: with 3 before, 3
  // after passes and 4 is refused.
  if (after.unrecognisedCount > j.analysis.unrecognisedCount) return ragione(unrecognised);
  if (changesContract(j.analysis, after)) return ragione(Reason::rigaContratto);
  return {};
}

ItemVerdict trialComposed(const Judging& j, std::string_view copy, std::string_view id) {
  FileResult after;
  if (ItemVerdict v = trialCheck(j, copy, Reason::rigaCompostaNonRiconosciuta, after); !v.passa())
    return v;
  // Passing `trialCheck` does not prove that the line was read in the wanted form, so `after`,
  // filled by that call, is searched for it.
  if (!pendingVerbalLine(after, id)) return ragione(Reason::rigaCompostaNonRiconosciuta);
  return {};
}

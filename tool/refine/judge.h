// Judging a whole answer before the person sees it: interface lines first (so proposals may
// name what they declare), then proposals, then replacements. Each item is tried alone on a
// copy of the unchanged document; only valid items enter the name tables that later items are
// checked against.
#pragma once

#include <cstdint>
#include <vector>

#include "refine/answer.h"
#include "refine/trial.h"
#include "refine/verdicts.h"

/// One verdict per item, each list in the order of the answer's list.
struct Verdicts {
  std::vector<ItemVerdict> proposte;
  std::vector<ItemVerdict> sostituzioni;
  std::vector<ItemVerdict> interfaccia;

  /// The number of refused items of the three lists together.
  std::int64_t refused() const;
};

/// The verdict on one proposal; `ids` holds the valid proposals before it, `names` the valid
/// interface lines of the answer.
ItemVerdict filterProposal(const Judging& j, const Proposal& p, const NameTable& ids,
                           const NameTable& names);
/// Judges every item of the answer against the document.
Verdicts filterAll(const Judging& j, const RefineAnswer& answer);

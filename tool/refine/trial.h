// The trial of one item: the document with the item alone inserted is checked in full, and
// the item passes only when that copy has no error, no more unrecognised lines than the
// document, and the same contract. Refine never makes contract: only ratify approves lines.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <string>

#include "check/records.h"
#include "check/resolve.h"
#include "refine/verdicts.h"

/// The document every item of an answer is judged against, each item alone: its raw text, its
/// full analysis, the chosen block, and where the full check of a copy looks for cited
/// documents. A view: the parts belong to the caller.
struct Judging {
  const SearchContext& context;
  std::string_view text;
  const FileResult& analysis;
  std::int64_t block;

  const BlockInfo& chosen() const { return analysis.blocks[static_cast<std::size_t>(block)]; }
};

/// A name table of one judging: a name or id to the 1-based position of its item.
using NameTable = std::unordered_map<std::string, std::int64_t>;

/// Whether the new analysis adds, changes or removes a contract line, or changes what an
/// approved block holds, compared with the old one (save's comparison, and removals too).
bool changesContract(const FileResult& before, const FileResult& after);

/// Whether the analysis holds a verbal line `id`, in any block, that waits for approval: the
/// item's own line, found again in its trial copy.
bool pendingVerbalLine(const FileResult& after, std::string_view id);

/// Checks the copy in full (into `after`): "check_rifiuta_riga" with its first error, then
/// `unrecognised` when it has more unrecognised lines than the document, then
/// "riga_contratto" when its contract differs; valid otherwise.
ItemVerdict trialCheck(const Judging& j, std::string_view copy, Reason unrecognised,
                       FileResult& after);

/// The trial of a copy that holds the composed line `id`: `trialCheck` with
/// "riga_composta_non_riconosciuta", the same reason when the copy does not hold the line as a
/// verbal line waiting for approval; valid otherwise.
ItemVerdict trialComposed(const Judging& j, std::string_view copy, std::string_view id);

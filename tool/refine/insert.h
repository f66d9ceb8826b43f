// A proposal of the model becomes two physical lines of the document: the head line with its
// verbal text and, below it, the VERIFY BY line aligned under VERBAL. A new base line goes after
// the block's last contractual line; a detail after the whole detail tree of the line it
// details. Pure functions of a raw text and the analysis of that same text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/records.h"
#include "refine/answer.h"

/// The head line and the verification line of a proposal, without indentation or line end.
std::pair<std::string, std::string> composedPair(const Proposal& p);
/// The text with the proposal as a new base line of block `block`; unchanged when the block
/// offers no place.
std::string insertBase(std::string_view text, const FileResult& analysis, std::int64_t block,
                       const Proposal& p);
/// The text with the proposal inserted: a base line, or a detail after the detail tree of the
/// line it details (which must be a contractual line of the block).
std::string insertOne(std::string_view text, const FileResult& analysis, std::int64_t block,
                      const Proposal& p);
/// The text with every proposal inserted in list order, each placed with the analysis of the
/// text that already holds the earlier ones.
std::string insertProposals(std::string_view text, const FileResult& analysis,
                            std::int64_t block, const std::vector<Proposal>& list);

// Replacements: a verbal line that still waits for approval rewritten with a new text and
// verification. Everything before the first colon of its first physical line is kept byte for
// byte; the whole statement becomes exactly two lines, VERBAL and, aligned under it, VERIFY BY.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/records.h"
#include "ratify.h"
#include "refine/answer.h"
#include "refine/trial.h"
#include "refine/verdicts.h"

/// What is shown of one valid replacement.
struct ReplacementView {
  std::string id;
  std::string testo;
  std::string verifica;
  std::string verifica_testo;
  std::int64_t riga = 0;            // the replaced statement's first line
  std::vector<std::string> adesso;  // its lines now, cleaned, without their indentation
  std::string first;                // the two new lines, without the indentation
  std::string second;
  std::vector<std::string> dettagli;  // the ids of the lines that detail it, at any depth
};

/// The last contractual line of block `block` with id `id`, copied into `row`; false (and
/// `row` untouched) when there is none.
bool rowOf(const FileResult& analysis, std::int64_t block, std::string_view id, ContractLine& row);
/// The row's first physical line up to and including its first colon; empty without a colon.
std::string substPrefix(std::string_view text, const LineSpans& spans, const ContractLine& row);
/// The two lines that replace the row's statement, without line ends.
std::pair<std::string, std::string> substLines(std::string_view text, const LineSpans& spans,
                                               const ContractLine& row, const Replacement& r);
/// The row's physical lines as they are now, without line ends.
std::vector<std::string> nowLines(std::string_view text, const LineSpans& spans,
                                  const ContractLine& row);
/// The text with the statement of the block's line `r.id` replaced (the line must exist).
std::string applySubst(std::string_view text, const FileResult& analysis, std::int64_t block,
                       const Replacement& r);
/// The text with every replacement applied in list order, each finding its line again in the
/// text the earlier ones left.
std::string applySubsts(std::string_view text, const FileResult& analysis, std::int64_t block,
                        const std::vector<Replacement>& list);
/// The verdict on one replacement; `ids` holds the valid replacements judged before it.
ItemVerdict filterSubst(const Judging& j, const Replacement& r, const NameTable& ids);
/// The ids of the block's lines that detail `id`, directly or through other details, in the
/// order of the contractual lines.
std::vector<std::string> detailsOfRow(const FileResult& analysis, std::int64_t block,
                                      std::string_view id);
/// The text without `indent` when that is not empty and the text begins with it.
std::string stripIndent(std::string_view text, std::string_view indent);
/// The view of a replacement that passed `filterSubst` against the same text.
ReplacementView viewOf(std::string_view text, const FileResult& analysis, std::int64_t block,
                       const Replacement& r);

/*
 * Translates between words and enums through constant tables. Where both directions exist they
 * share one table, so a word and its enum cannot drift apart. The public functions pick the table
 * and decide what an unknown word becomes: none, other or, for a side, no value. Matching is
 * exact, including upper and lower case.
 */
#include "edazioni/kinds.h"

#include <array>
#include <utility>

namespace {

// N must equal the number of rows written. An extra row fails to compile, but a missing one leaves
// a value-initialised pair: an empty word tied to the enum's zero value, which for Side is offers.
template <typename Kind, std::size_t N>
using WordTable = std::array<std::pair<Kind, std::string_view>, N>;

constexpr WordTable<CardKind, 5> kCardKindWords = {{{CardKind::purpose, "scopo"},
                                                    {CardKind::guarantee, "promessa"},
                                                    {CardKind::assumption, "ipotesi"},
                                                    {CardKind::event, "evento"},
                                                    {CardKind::state, "stato"}}};
// The same five kinds as kCardKindWords, in the document's spelling; a new card kind needs a row
// in both tables.
constexpr WordTable<CardKind, 5> kCardKindKeywords = {{{CardKind::purpose, "PURPOSE"},
                                                       {CardKind::guarantee, "GUARANTEE"},
                                                       {CardKind::assumption, "ASSUME"},
                                                       {CardKind::event, "EVENT"},
                                                       {CardKind::state, "STATE"}}};
constexpr WordTable<Check, 3> kCheckWords = {
    {{Check::formula, "FORMULA"}, {Check::judgement, "JUDGEMENT"}, {Check::inspection, "INSPECTION"}}};
constexpr WordTable<EventDirection, 2> kDirectionWords = {
    {{EventDirection::in, "IN"}, {EventDirection::out, "OUT"}}};
constexpr WordTable<Side, 2> kSideWords = {{{Side::offers, "OFFERS"}, {Side::uses, "USES"}}};
// Read in one direction only, through citationKindOf. OFFERS and USES stand here and in
// kSideWords, so a change of either word must be made in both.
constexpr WordTable<CitationKind, 6> kCitationWords = {{{CitationKind::offers, "OFFERS"},
                                                        {CitationKind::uses, "USES"},
                                                        {CitationKind::part, "PART"},
                                                        {CitationKind::import, "IMPORT"},
                                                        {CitationKind::bound, "LEGATA"},
                                                        {CitationKind::bindingUsed, "USING"}}};
constexpr WordTable<BlockType, 5> kBlockWords = {{{BlockType::csc, "CSC"},
                                                  {BlockType::entity, "ENTITY"},
                                                  {BlockType::profile, "PROFILE"},
                                                  {BlockType::binding, "BINDING"},
                                                  {BlockType::verification, "VERIFICATION"}}};
// "ipotesi" also stands in kCardKindWords, where it means an assumption; the caller's choice of
// function settles which meaning applies.
constexpr WordTable<Approval, 2> kApprovalWords = {
    {{Approval::hypothesis, "ipotesi"}, {Approval::contract, "contratto"}}};

// Returns nothing for an unknown word, so that each caller can choose its own fallback.
template <typename Kind, std::size_t N>
std::optional<Kind> kindOf(const WordTable<Kind, N>& table, std::string_view word) {
  for (const auto& [kind, w] : table)
    if (w == word) return kind;
  return std::nullopt;
}

// Values such as none have no row and fall through to the empty view. The views refer to string
// literals, so callers may keep them.
template <typename Kind, std::size_t N>
std::string_view wordIn(const WordTable<Kind, N>& table, Kind kind) {
  for (const auto& [k, w] : table)
    if (k == kind) return w;
  return {};
}

}  // namespace

CardKind cardKindOf(std::string_view word) { return kindOf(kCardKindWords, word).value_or(CardKind::none); }
std::string_view wordOf(CardKind kind) { return wordIn(kCardKindWords, kind); }

CardKind cardKindOfKeyword(std::string_view word) {
  return kindOf(kCardKindKeywords, word).value_or(CardKind::none);
}
std::string_view keywordOf(CardKind kind) { return wordIn(kCardKindKeywords, kind); }

Check checkOf(std::string_view word) { return kindOf(kCheckWords, word).value_or(Check::none); }
std::string_view wordOf(Check check) { return wordIn(kCheckWords, check); }

EventDirection eventDirectionOf(std::string_view word) {
  return kindOf(kDirectionWords, word).value_or(EventDirection::none);
}
std::string_view wordOf(EventDirection direction) { return wordIn(kDirectionWords, direction); }

// Side has no value for an unknown word, so the optional goes out as it is and callers must test
// it.
std::optional<Side> sideOf(std::string_view word) { return kindOf(kSideWords, word); }
std::string_view wordOf(Side side) { return wordIn(kSideWords, side); }

CitationKind citationKindOf(std::string_view word) {
  return kindOf(kCitationWords, word).value_or(CitationKind::other);
}

BlockType blockTypeOf(std::string_view word) {
  return kindOf(kBlockWords, word).value_or(BlockType::other);
}

Approval approvalOf(std::string_view word) {
  return kindOf(kApprovalWords, word).value_or(Approval::other);
}

// The close of a round: the accepted items composed into one new text of the document, which
// must pass the full check and keep the contract exactly as it was, and the new text of the
// dialogue file with the round's answers and separate CSCs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msg.h"
#include "refine/answer.h"
#include "refine/trial.h"

/// The new document text with the accepted replacements, then interface lines, then proposals
/// (each list in the answer's order); the empty text when the result has an error, a different
/// number of unrecognised lines, or a different contract.
std::string composeFile(const Judging& j, const std::vector<Proposal>& proposals,
                        const std::vector<Replacement>& replacements,
                        const std::vector<InterfaceLine>& ifaces);
/// The complete new text of the dialogue file after a round.
std::string dialogBody(bool exists, std::string_view oldText, std::string_view date,
                       std::string_view blockName, bool entity,
                       const std::vector<GivenAnswer>& answers,
                       const std::vector<SeparateCsc>& separate);
/// The number, a blank and the word for one or for several.
std::string plural(std::int64_t n, Msg one, Msg many);
/// What goes into the document: replacements, interface lines, proposals (with their lines).
std::string filePart(std::int64_t replacements, std::int64_t proposals, std::int64_t ifaces);
/// What goes into the dialogue file: answers and separate CSCs.
std::string dialogPart(std::int64_t answers, std::int64_t separate);

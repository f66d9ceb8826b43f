// What the editor sends on standard input: the person's answers to the round's questions, or
// the ids of the items the person accepts. Read strictly; every problem is a refusal with
// exit code 2, found before anything is written.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cli.h"
#include "json.h"
#include "refine/answer.h"
#include "refine/round.h"

/// The optional member by which the editor names the round its step is for: an object holding
/// some of the members a round keeps from its start to its end, each as its round file holds it.
inline constexpr std::string_view kExpectedRound = "giro";
/// Whether the round file's text `giroText` holds the round that the object's kExpectedRound
/// names; true when it names none.
bool holdsExpectedRound(const StrictNode& root, std::string_view giroText);

/// Standard input to its end as one JSON object; `member` ("risposte" or "accettate") names
/// what is expected, in the refusal.
Refusable<StrictNodePtr> readStdinJson(std::string_view member);
/// Parses `text` as readStdinJson does with what it read.
Refusable<StrictNodePtr> parseStdinJson(std::string_view text, std::string_view member);
/// The answers of the object, one per answered question, in question order.
Refusable<std::vector<GivenAnswer>> answersFrom(const StrictNode& root,
                                                const std::vector<Question>& questions);
/// The accepted ids of the object checked against the round's items.
Refusable<Accepted> acceptedFrom(const StrictNode& root, const RefineRound& round);

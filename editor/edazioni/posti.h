// The place lines of an entity's COMPOSED OF section: "place : Entity", optionally
// followed by a multiplicity "[min .. max]".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edazioni/rapporto.h"

/// What a place line names.
struct PlaceLine {
  bool ok = false;           // the line is a place line; the strings are empty otherwise
  std::string posto;         // the place name
  std::string entita;        // the entity it holds
  std::string molteplicita;  // "" without one, else "min .. max" with single blanks
};

/// Reads one line (its ending, if any, counts as white space) as a place line.
PlaceLine postoDiRiga(std::string_view line);

/// The lines of `block` (an ENTITY of the report) whose place names an entity that the
/// report lists as not checked ("non_controllate"), in the report's order. These places
/// have no PART citation, yet they are parts of the entity.
std::vector<std::int64_t> righePartiMancanti(std::string_view text, const Json& report, const Json& block);

// What an entity block's lines say about its composition, as the structural edits need it:
// its public connector lines, its COMPOSED OF line and where its common lines end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edazioni/rapporto.h"

/// One OFFERS or USES line of an entity.
struct PublicLine {
  Side lato = Side::offers;
  std::string nome;  // the connector
  std::int64_t riga = 0;
};

/// The OFFERS and USES lines of `block`, by line: its citations, and the lines of
/// connectors that the report could not check (those are listed only among
/// "non_controllate", yet the line is the entity's all the same).
std::vector<PublicLine> publicLines(const Json& report, const Json& block);

/// The block's section line: the first recognised line of the block that says COMPOSED OF
/// (a comment may follow); 0 when there is none.
std::int64_t composedOfLine(const Json& report, const Json& block);

/// Whether `line` comes before the block's first VARIANT line: every line after it belongs
/// to a VARIANT segment, so only lines before it are the entity's common lines.
bool beforeVariants(const Json& block, std::int64_t line);

/// The block's first VARIANT line; 0 when it has none.
std::int64_t firstVariantLine(const Json& block);

// The edits that add to an entity: a new entity file, a public connector (an OFFERS or
// USES line) and a part (a place line of its COMPOSED OF section).
#pragma once

#include <string>
#include <string_view>

#include "edazioni/esito.h"
#include "edazioni/rapporto.h"

/// A purpose the editor can write on one line: not blank, at most 200 code points, and
/// no control character, double quote or DEL.
bool scopoValido(std::string_view sentence);

/// The text of a new entity file: its header, its purpose and END, each ended by "\n".
std::string nuovaEntita(std::string_view name, std::string_view purpose);

/// `text` with the line "  SIDE CONNECTOR" added to `entity` after its heading and its
/// other common OFFERS and USES lines. `side` is "OFFERS" or "USES".
EditResult aggiungiPubblico(std::string_view text, const Json& report, std::string_view entity,
                            std::string_view connector, std::string_view side);

/// `text` with the place line "    PLACE : TYPE" (then " [MULTIPLICITY]" when that is not
/// empty) added at the end of `entity`'s COMPOSED OF section, which is written first when
/// the entity has none.
EditResult aggiungiParte(std::string_view text, const Json& report, std::string_view entity,
                         std::string_view place, std::string_view type,
                         std::string_view multiplicity);

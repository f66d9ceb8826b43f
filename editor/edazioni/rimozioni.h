// The edits that remove from an entity: a public connector's lines and place lines. Each
// line to remove must still say exactly what the report says of it; a line written any
// other way is left to the person, and the refusal opens the text box on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "edazioni/esito.h"
#include "edazioni/rapporto.h"

/// `text` without every line of `entity` that reads "SIDE CONNECTOR". `side` is "OFFERS"
/// or "USES".
EditResult togliPubblico(std::string_view text, const Json& report, std::string_view entity,
                         std::string_view connector, std::string_view side);

/// `text` without the place lines of `places` in `entity` (a place whose entity has no
/// document in the folder too), and without its COMPOSED OF line when no part remains.
EditResult togliParti(std::string_view text, const Json& report, std::string_view entity,
                      const std::vector<std::string>& places);

/// `togliParti` of the one place.
EditResult togliParte(std::string_view text, const Json& report, std::string_view entity,
                      std::string_view place);

// The undo labels: how the page names the last action that "annulla" would revert.
#pragma once

#include <string>

#include "edazioni/rapporto.h"

/// The label of a valid action message, in the current language. `idScritto` is the id a
/// card addition gave its new line ("" when none was recorded).
std::string descrivi(const Json& message, const std::string& idScritto = "");

/// " (provided)" when the message's "lato" is "OFFERS", else " (used)".
std::string lato(const Json& message);

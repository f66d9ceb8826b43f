// The fixed texts sent to the model: the request templates (CSC or ENTITY, English or Italian)
// with their ten placeholders, and the follow-up that carries the person's answers.
#pragma once

#include <string_view>

#include "testi.h"

/// The request template of a CSC in the round's language.
std::string_view requestTemplate(Lang giroLingua);
/// The request template of an ENTITY in the round's language.
std::string_view entityTemplate(Lang giroLingua);
/// The follow-up template of the second request, with its one placeholder {{RISPOSTE}}.
std::string_view followTemplate(Lang giroLingua);

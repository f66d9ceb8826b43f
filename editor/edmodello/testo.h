// Words and sentences of statements as the model reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "edazioni/rapporto.h"

/// The words of the text, split at runs of white space (no empty words).
std::vector<std::string_view> paroleTra(std::string_view s);

/// The text without every `c` at either end.
std::string_view senzaAiBordi(std::string_view s, char c);

/// The purpose a block's entry shows: its "scopo" text without the PURPOSE keyword, the
/// blanks and the double quotes around it; "" when the block has no purpose object.
std::string scopoDi(const Json& block);

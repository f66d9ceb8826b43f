// Words of a statement as the card reads them.
#pragma once

#include <string_view>
#include <vector>

/// The words of the text, split at runs of white space (no empty words).
std::vector<std::string_view> paroleTra(std::string_view s);

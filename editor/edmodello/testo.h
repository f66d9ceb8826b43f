// Small text helpers of the model: blanks are space, tab, LF, VT, FF and CR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// True for a blank byte.
bool spazioBianco(char c);

/// The text without the blanks at both ends.
std::string_view senzaBordi(std::string_view s);

/// The words of the text, split at runs of blanks (no empty words).
std::vector<std::string_view> paroleTra(std::string_view s);

// Version numbers of block headers ("VERSION 0.1").
#pragma once

#include <string>
#include <string_view>

/// 1 to 24 bytes of groups of 1 to 6 digits joined by points: "0.1", "2", "1.10.3".
bool versioneValida(std::string_view text);

/// The number with its last group raised by one ("1.9" gives "1.10"); "" when `text` is
/// not a version number.
std::string versioneSuccessiva(std::string_view text);

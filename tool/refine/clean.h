// Cleaning of every text that comes from outside the tool (the model's answer, a person's
// answers, the model program's error output, document lines) before it is shown, quoted or
// written into JSON: valid UTF-8, no control characters, and for quotations one line of
// bounded length. Lengths count code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The number of code points of a UTF-8 text (every byte that does not continue a sequence).
std::size_t runes(std::string_view text);
/// C0 controls but TAB and LF, DEL and the C1 controls, and the bidirectional embedding,
/// override and isolate controls.
bool isControlRune(char32_t c);
/// Valid UTF-8 in which every invalid byte and every byte of a control character is "?".
std::string sanitize(std::string_view text);
/// The sanitized text on one line (LF shown as "↵"), cut after `n` code points with "…".
std::string shorten(std::string_view text, std::size_t n);
/// shorten with the usual limit of 80 code points.
std::string shown(std::string_view text);

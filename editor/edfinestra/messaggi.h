// The page's action messages as the window controller takes them: read as JSON, then held
// to the exact keys and limits of their action. A message that fails either is dropped
// without an answer, so nothing past this gate ever checks a field's form again.
#pragma once

#include <optional>
#include <string_view>

#include "edazioni/rapporto.h"

/// The message text as a JSON value; nothing when it is longer than 1 MiB, holds a NUL byte,
/// is not one JSON value, holds bytes that are not UTF-8, repeats a key within one object, or
/// nests deeper than any action. Its cost grows in proportion to its length.
std::optional<Json> leggiMessaggio(std::string_view text);

/// True when `message` is an action message: an object whose "azione" names one of the 37
/// actions and that holds exactly that action's keys, each of its kind and within its
/// limits (lengths in bytes of UTF-8).
bool messaggioValido(const Json& message);

/// A line number: 1 to 6 ASCII digits.
bool cifre(std::string_view text);
/// A decision: "D-" and 1 to 6 ASCII digits.
bool decisioneOk(std::string_view text);
/// A line id: every id the tool takes for a line (`validId`), or 1 to 64 bytes, an ASCII letter
/// first, then letters, digits, "_" or "-".
bool idRigaOk(std::string_view text);
/// An item of a refine round: "i", "p" or "s", then 1 to 4 digits not starting with 0.
bool idVoceOk(std::string_view text);

// The checks of a declaration card before a card edit writes it. Each answers with one
// catalogue message in the current language, or "" when the value is acceptable; none
// looks at the document's text, only at the card, the block's report entry and the names
// already taken. Lengths in characters are code points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edazioni/rapporto.h"
#include "edazioni/tipi.h"

/// The block of kind `kind` ("CSC" or "ENTITY") named `name` that a card of `genere` may
/// be written into; nullptr with `error` set when there is no such block, or when the
/// block's kind does not admit that declaration (assumptions, events and states are
/// written only in a CSC).
const Json* preparaScheda(const Json& report, std::string_view kind, std::string_view name,
                          CardKind genere, std::string& error);

/// The names of the block's events and states, report order, duplicates kept; the one
/// declared on `line` is left out (0 leaves out none), so a changed declaration may keep
/// its own name.
std::vector<std::string> nomiUsati(const Json& block, std::int64_t line);

/// The card's fields, checked as its `genere` needs. `kept` is the name an event or a state has
/// in the document ("" for a new one): left as it is, it takes the tool's rule.
std::string validaDich(const CardFields& card, const std::vector<std::string>& taken,
                       std::string_view kept = {});

/// A sentence on one line: not blank, at most `max` characters, no double quote, no
/// control character or DEL.
std::string validaFrase(std::string_view text, std::size_t max);

/// A formula: not blank, at most 400 characters, at most eight lines (separated by LF,
/// the only control character allowed), none of them blank.
std::string validaFormula(std::string_view text);

/// A formula's lines: space and line feed at both ends of the whole go, it is split at
/// every line feed, and each line loses the blanks at its ends.
std::vector<std::string_view> formulaLines(std::string_view formula);

/// An event's or state's name: ASCII letters, digits and "_", a letter first, at most 64
/// bytes, not a reserved word or a time unit, not among `taken`. The name the declaration has
/// (`kept`, "" for a new one), left as it is, needs only to be one the tool takes and not
/// among `taken`.
std::string validaNomeD(std::string_view name, const std::vector<std::string>& taken,
                        std::string_view kept = {});

/// A state's initial value for its type (and, for a Duration, its unit).
std::string validaValore(std::string_view tipoD, std::string_view valore, std::string_view unita);

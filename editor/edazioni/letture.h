// Reading one declaration line back into a card. A reader answers true only when the
// line is written exactly in the form the card itself writes; any other form (a formula
// promise, extra words, a missing quote) is edited in the text box instead. Line texts
// come from the report, without their line ending.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "edazioni/tipi.h"

/// The five types a STATE may have, in the card's order.
inline constexpr std::array<std::string_view, 5> tipiDato = {"Boolean", "Integer", "Real", "String",
                                                              "Duration"};

/// The next word from `pos`: spaces and tabs are skipped, the word runs to the next space,
/// tab or carriage return. `start` is set to its first byte, `pos` just after it. Empty
/// when only blanks remain.
std::string_view parola(std::string_view line, std::size_t& pos, std::size_t& start);

/// After spaces and tabs from `pos`, the rest of the line (trailing white space aside) is
/// one double-quoted text with no other double quote inside: true, and `text` is set to
/// what the quotes hold. False otherwise, `text` untouched.
bool stringaA(std::string_view line, std::size_t pos, std::string& text);

/// Only spaces, tabs and carriage returns from `pos` to the end of the line.
bool soloSpazi(std::string_view line, std::size_t pos);

/// Digits with at most one point, neither first nor last.
bool numeroOk(std::string_view text);

/// `text` without a leading minus sign (a lone "-" stays as it is).
std::string_view senzaSegno(std::string_view text);

/// A one-line PURPOSE followed by a quoted sentence: fills `frase` and `prefisso`.
bool leggiScopo(std::string_view line, CardFields& card);

/// A VERBAL GUARANTEE or ASSUME on `first` with its VERIFY line `second`: fills `nomeD`,
/// `frase`, `come`, `chi` and `prefisso`.
bool leggiPromessa(std::string_view first, std::string_view second, CardFields& card);

/// "EVENT IN name" or "EVENT OUT name": fills `verso`, `nomeD` and `prefisso`.
bool leggiEvento(std::string_view line, CardFields& card);

/// "STATE name : Type INITIAL value": fills `nomeD`, `tipoD`, `valore`, `unita`, `prefisso`.
bool leggiStato(std::string_view line, CardFields& card);

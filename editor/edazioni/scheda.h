// The card's edits: the purpose, and adding, changing or removing one guarantee,
// assumption, event or state of a CSC or an entity. Each takes the document's text and
// its check report and gives the whole new text, or refuses with one message and
// changes nothing. Lines are written in the forms the declaration readers read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edazioni/esito.h"
#include "edazioni/rapporto.h"
#include "edazioni/tipi.h"

/// The block `name` of kind `kind` ("CSC" or "ENTITY") with its purpose set to `sentence`
/// (blanks at both ends dropped): the purpose line rewritten, or written after the header
/// when there is none. A purpose the card cannot rebuild is refused, and the text box
/// opens on it.
EditResult cambiaScopo(std::string_view text, const Json& report, std::string_view kind,
                       std::string_view name, std::string_view sentence);

/// `card` (a guarantee, assumption, event or state) added to the block after the last
/// declaration of its kind, else just before its END. A guarantee or assumption gets a
/// fresh id; when the edit works `writtenId` is set to that id, or to the event's or
/// state's name.
EditResult aggiungiDich(std::string_view text, const Json& report, std::string_view kind,
                        std::string_view name, const CardFields& card, std::string& writtenId);

/// The declaration of `card.genere` that starts on line `riga` with name or id `vecchio`,
/// rewritten from `card`; its indentation and, for a guarantee or assumption, its id and
/// STATUS stay as they were.
EditResult cambiaDich(std::string_view text, const Json& report, std::string_view kind,
                      std::string_view name, std::int64_t riga, std::string_view vecchio,
                      const CardFields& card);

/// The declaration of `genere` that starts on line `riga` with name or id `vecchio`,
/// removed.
EditResult togliDich(std::string_view text, const Json& report, std::string_view kind,
                     std::string_view name, std::int64_t riga, CardKind genere,
                     std::string_view vecchio);

/// The lines of `card`'s declaration, without endings: the first starts with `prefix`,
/// continuation lines with as many spaces as `prefix` has characters.
std::vector<std::string> righeDichiarazione(const CardFields& card, std::string_view prefix);

/// The declaration of `decls` that starts on line `riga`, of `genere`, with name or id
/// `id` ("" for the purpose); nullptr when there is none.
const CardFields* cercaDich(const std::vector<CardFields>& decls, std::int64_t riga,
                            CardKind genere, std::string_view id);

/// A line id cut into its prefix and the number its trailing ASCII digits make.
struct LineId {
  std::string prefix;
  std::int64_t number = 0;
};

/// "g12" gives g and 12. An id without trailing digits, of digits only, or whose digits
/// overflow, is all prefix with number 0.
LineId ultimoNumero(std::string_view id);

/// A free id for a new guarantee or assumption of `block`: the
/// prefix the block's first numbered guarantee uses (else the first letter of `name`,
/// lower-cased), for an assumption the prefix of its first numbered assumption (else the
/// guarantees' prefix followed by "-a"); then the smallest number from 1 that gives an id
/// no line of the block has taken.
std::string nuovoId(const Json& block, CardKind genere, std::string_view name);

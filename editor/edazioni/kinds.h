// The kinds the page and the report name by a word, held as enums once read. The words
// themselves (a card's "genere", a check's "come", an event's "verso", a public line's
// "lato") stay on the wire as they are; the edits and the model compare only the enums.
// Names stay apart from the tool's own kinds (its `Direction`, `Status`), so that one
// program may link both.
#pragma once

#include <optional>
#include <string_view>

/// What a declaration card holds. Page words: "scopo", "promessa", "ipotesi", "evento",
/// "stato"; `none` stands for any other word, or for a card not filled in.
enum class CardKind { none, purpose, guarantee, assumption, event, state };

/// How a guarantee or assumption is checked: "FORMULA", "JUDGEMENT" or "INSPECTION";
/// `none` for any other word.
enum class Check { none, formula, judgement, inspection };

/// An event's direction: "IN" or "OUT"; `none` for any other word.
enum class EventDirection { none, in, out };

/// The side an entity takes on a CSC: "OFFERS" or "USES".
enum class Side { offers, uses };

/// What a citation cites, as the report's "tipo" of a "citazioni" or "non_controllate"
/// entry says: "OFFERS", "USES", "PART", "IMPORT", "LEGATA" (the connector a BINDING or
/// VERIFICATION is bound to) or "USING" (the BINDING a MEANS line names); `other` for any
/// other word.
enum class CitationKind { other, offers, uses, part, import, bound, bindingUsed };

/// A block's kind, as the report's "tipo" says: "CSC", "ENTITY", "PROFILE", "BINDING" or
/// "VERIFICATION"; `other` for any other word.
enum class BlockType { other, csc, entity, profile, binding, verification };

/// The approval state of a block or a line, as the report's "stato" says: "ipotesi" or
/// "contratto"; `other` for every other word ("senza_stato", "non_valido").
enum class Approval { other, hypothesis, contract };

/// The kind the page word `word` names; `none` when it names none.
CardKind cardKindOf(std::string_view word);
/// The page word of `kind` ("" for `none`).
std::string_view wordOf(CardKind kind);

/// The kind the keyword `word` declares: "PURPOSE", "GUARANTEE", "ASSUME", "EVENT" or
/// "STATE", as a line of the document starts and as the report's "tipo" names it; `none`
/// for any other word.
CardKind cardKindOfKeyword(std::string_view word);
/// The keyword of `kind` ("" for `none`).
std::string_view keywordOf(CardKind kind);

/// The check the keyword `word` names; `none` when it names none.
Check checkOf(std::string_view word);
/// The keyword of `check` ("" for `none`).
std::string_view wordOf(Check check);

/// The direction the keyword `word` names; `none` when it names none.
EventDirection eventDirectionOf(std::string_view word);
/// The keyword of `direction` ("" for `none`).
std::string_view wordOf(EventDirection direction);

/// The side the keyword `word` names; nothing when it names none.
std::optional<Side> sideOf(std::string_view word);
/// The keyword of `side`.
std::string_view wordOf(Side side);

/// The citation kind the report word `word` names; `other` when it names none.
CitationKind citationKindOf(std::string_view word);

/// The block kind the keyword `word` names; `other` when it names none.
BlockType blockTypeOf(std::string_view word);

/// The state the report word `word` names; `other` when it names neither.
Approval approvalOf(std::string_view word);

/// A guarantee or an assumption: the two kinds written as contract lines with an id.
inline bool isContractLine(CardKind kind) {
  return kind == CardKind::guarantee || kind == CardKind::assumption;
}

/// An event or a state: the two kinds a CSC declares by name.
inline bool isNamedDeclaration(CardKind kind) {
  return kind == CardKind::event || kind == CardKind::state;
}

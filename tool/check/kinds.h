// The kinds a check tells apart: of blocks, of STATUS clauses, of the degree of a contractual
// line, of the lines that cite other blocks, of declarations and of extensions. Each is an
// enum; the words that stand for them in documents and reports are turned into kinds and
// back only here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The kind of a block, from the word its header starts with (a REFINEMENT VIEW is `View`).
enum class BlockKind : std::uint8_t { Csc, Entity, Binding, Verification, Profile, View };

/// The header word of a kind: "CSC", "ENTITY", "BINDING", "VERIFICATION", "PROFILE" or "VIEW".
std::string_view blockKindWord(BlockKind kind);
/// How a kind is shown in messages: its header word, "REFINEMENT VIEW" for `View`.
std::string_view blockWord(BlockKind kind);
/// The header word of a kind, empty for none.
std::string_view blockKindWord(std::optional<BlockKind> kind);
/// The kind a header word opens; nothing for any other word.
std::optional<BlockKind> blockKindOf(std::string_view word);
/// Whether an extension may be used at a block of this kind (its LEVEL): a CSC, an ENTITY, a
/// BINDING or a VERIFICATION.
constexpr bool isExtensionLevel(BlockKind k) {
  return k == BlockKind::Csc || k == BlockKind::Entity || k == BlockKind::Binding ||
         k == BlockKind::Verification;
}

/// The STATUS of a block or a line: none written, HYPOTHESIS, RATIFIED BY D-n, or a STATUS
/// written in no valid form.
enum class Status : std::uint8_t { None, Hypothesis, Ratified, Invalid };

/// The reports' word for a status: "senza_stato", "ipotesi", "contratto" or "non_valido".
std::string_view statusReportWord(Status status);

/// The degree of a contractual line.
enum class Grade : std::uint8_t {
  Verbal,        // a VERBAL line
  Unrecognised,  // a formula that could not be read
  Formal,        // a checked formula of the language
  Extension,     // a checked formula that uses a declared extension
};

/// The reports' word for a grade: "verbale", "non_riconosciuta", "formale" or
/// "estensione_dichiarata".
std::string_view gradeReportWord(Grade grade);
/// Whether a line of this grade is a checked formula (with or without extensions).
constexpr bool isFormula(Grade g) { return g == Grade::Formal || g == Grade::Extension; }

/// What a citation is: a connector (OFFERS, USES), a PART, an IMPORT PROFILE, the CSC a
/// BINDING or VERIFICATION is bound to ("LEGATA"), or the BINDING a MEANS line names (USING).
enum class CiteKind : std::uint8_t { Offers, Uses, Part, Import, Bound, Using };

/// The report's word for a kind: "OFFERS", "USES", "PART", "IMPORT", "LEGATA" or "USING".
std::string_view citeKindWord(CiteKind kind);

/// What a declared name of a block is. A distinct type from the formula checker's symbol
/// kinds.
enum class DeclKind : std::uint8_t {
  Capability,
  Event,
  State,
  Define,
  Row,  // the id of a GUARANTEE or ASSUME line
  Scenario,
  Part,
  Type,
  Value,    // a value of a TYPE enumeration
  ExtName,  // a name an extension of kind DECLARATION declares
};

/// The word of a declaration kind: "CAPABILITY", "EVENT", "STATE", "DEFINE", "ROW",
/// "SCENARIO", "PART", "TYPE", "VALUE" or "EXTNAME".
std::string_view declKindWord(DeclKind kind);
/// The kind a word names; nothing for any other word.
std::optional<DeclKind> declKindOf(std::string_view word);
/// Whether names of this kind are what a connector offers to others: a CAPABILITY, an EVENT
/// or a STATE.
constexpr bool isPublicKind(DeclKind k) {
  return k == DeclKind::Capability || k == DeclKind::Event || k == DeclKind::State;
}

/// What a line is that waits for approval or counts in the contract: a GUARANTEE or ASSUME
/// line, a DEFINE or SCENARIO with DETAILS, an EXTENSION of a PROFILE or a BIND line.
enum class LineKind : std::uint8_t { Guarantee, Assume, Define, Scenario, Extension, Bind };

/// The word of a line kind: "GUARANTEE", "ASSUME", "DEFINE", "SCENARIO", "EXTENSION" or
/// "BIND".
std::string_view lineKindWord(LineKind kind);
/// The kind a word names; nothing for any other word.
std::optional<LineKind> lineKindOf(std::string_view word);
/// "KIND id", as reports and messages name a line.
std::string lineLabel(LineKind kind, std::string_view id);

/// The direction of an EVENT.
enum class Direction : std::uint8_t { In, Out };

/// The word of a direction: "IN" or "OUT".
std::string_view directionWord(Direction direction);
/// The direction a word names; nothing for any other word.
std::optional<Direction> directionOf(std::string_view word);

/// A check of the plan that the tool does not execute: the scenarios, the coverage of the
/// triggers, the consistency of assumptions and guarantees, the consistency of the details.
enum class PlanCheck : std::uint8_t { Scenarios, TriggerCoverage, AssumeGuarantee, Details };

/// The reports' code of a check: "storie", "copertura_inneschi",
/// "coerenza_presupposti_promesse" or "coerenza_dettagli".
std::string_view planCheckWord(PlanCheck check);
/// The check a code names; nothing for any other word.
std::optional<PlanCheck> planCheckOf(std::string_view word);

/// What an EXTENSION declares, from the word after KIND.
enum class ExtKind : std::uint8_t { Pattern, Scope, Function, Declaration, Relation, ScenarioForm };

/// The KIND word of an extension: "PATTERN", "SCOPE", "FUNCTION", "DECLARATION", "RELATION"
/// or "SCENARIO-FORM".
std::string_view extKindWord(ExtKind kind);
/// The kind a KIND word names; nothing for any other word.
std::optional<ExtKind> extKindOf(std::string_view word);

/// What an extension's parameter stands for, when a category is written in place of a type.
enum class ParamCategory : std::uint8_t {
  Name,
  Type,
  Event,
  Condition,
  Expression,
  Duration,
  Property
};

/// The category a word names ("Name", "Type", "Event", "Condition", "Expression", "Duration"
/// or "Property"); nothing for any other word.
std::optional<ParamCategory> paramCategoryOf(std::string_view word);

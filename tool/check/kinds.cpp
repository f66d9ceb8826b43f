/*
 * Translates between enumeration values and the words that stand for them in documents and
 * reports. Each two-way pair of functions shares one WordTable, read by wordOf from value to word
 * and by kindOf from word to value, so a changed row affects both directions at once. Parameter
 * categories are only read from words, while status, grade and citation words are only written,
 * through switches.
 */
#include "check/kinds.h"

#include "wordtable.h"

namespace {

// VIEW stands alone here, so blockKindOf looks up the single word; blockWord supplies the two-word
// name.
constexpr WordTable<BlockKind, 6> kBlockWords = {{
    {BlockKind::Csc, "CSC"},
    {BlockKind::Entity, "ENTITY"},
    {BlockKind::Binding, "BINDING"},
    {BlockKind::Verification, "VERIFICATION"},
    {BlockKind::Profile, "PROFILE"},
    {BlockKind::View, "VIEW"},
}};

// DEFINE and SCENARIO are also in kLineWords with a different enumeration, so the word alone does
// not tell which table applies.
constexpr WordTable<DeclKind, 10> kDeclWords = {{
    {DeclKind::Capability, "CAPABILITY"},
    {DeclKind::Event, "EVENT"},
    {DeclKind::State, "STATE"},
    {DeclKind::Define, "DEFINE"},
    {DeclKind::Row, "ROW"},
    {DeclKind::Scenario, "SCENARIO"},
    {DeclKind::Part, "PART"},
    {DeclKind::Type, "TYPE"},
    {DeclKind::Value, "VALUE"},
    {DeclKind::ExtName, "EXTNAME"},
}};

constexpr WordTable<LineKind, 6> kLineWords = {{
    {LineKind::Guarantee, "GUARANTEE"},
    {LineKind::Assume, "ASSUME"},
    {LineKind::Define, "DEFINE"},
    {LineKind::Scenario, "SCENARIO"},
    {LineKind::Extension, "EXTENSION"},
    {LineKind::Bind, "BIND"},
}};

constexpr WordTable<Direction, 2> kDirectionWords = {{
    {Direction::In, "IN"},
    {Direction::Out, "OUT"},
}};

constexpr WordTable<PlanCheck, 4> kPlanCheckWords = {{
    {PlanCheck::Scenarios, "storie"},
    {PlanCheck::TriggerCoverage, "copertura_inneschi"},
    {PlanCheck::AssumeGuarantee, "coerenza_presupposti_promesse"},
    {PlanCheck::Details, "coerenza_dettagli"},
}};

// SCENARIO-FORM has to arrive as one word token, because valueField accepts exactly one word after
// KIND.
constexpr WordTable<ExtKind, 6> kExtKindWords = {{
    {ExtKind::Pattern, "PATTERN"},
    {ExtKind::Scope, "SCOPE"},
    {ExtKind::Function, "FUNCTION"},
    {ExtKind::Declaration, "DECLARATION"},
    {ExtKind::Relation, "RELATION"},
    {ExtKind::ScenarioForm, "SCENARIO-FORM"},
}};

// A word listed here is taken as a category in PARAMS before any type is tried, so a new row also
// takes that word away from type names there.
constexpr WordTable<ParamCategory, 7> kCategoryWords = {{
    {ParamCategory::Name, "Name"},
    {ParamCategory::Type, "Type"},
    {ParamCategory::Event, "Event"},
    {ParamCategory::Condition, "Condition"},
    {ParamCategory::Expression, "Expression"},
    {ParamCategory::Duration, "Duration"},
    {ParamCategory::Property, "Property"},
}};

}  // namespace

std::string_view blockKindWord(BlockKind kind) { return wordOf(kBlockWords, kind); }

std::string_view blockKindWord(std::optional<BlockKind> kind) {
  // No kind gives an empty view, so callers need no test before printing it.
  return kind ? blockKindWord(*kind) : std::string_view();
}

std::string_view blockWord(BlockKind kind) {
  return kind == BlockKind::View ? "REFINEMENT VIEW" : blockKindWord(kind);
}

std::string_view statusReportWord(Status status) {
  switch (status) {
    case Status::None:
      return "senza_stato";
    case Status::Hypothesis:
      return "ipotesi";
    case Status::Ratified:
      return "contratto";
    // Invalid leaves the switch for the shared return below, which also covers a value outside the
    // enumeration. Having no default lets compilers warn when a new enumerator is not handled.
    case Status::Invalid:
      break;
  }
  return "non_valido";
}

std::string_view gradeReportWord(Grade grade) {
  switch (grade) {
    case Grade::Verbal:
      return "verbale";
    case Grade::Unrecognised:
      return "non_riconosciuta";
    case Grade::Formal:
      return "formale";
    case Grade::Extension:
      // Extension takes the final return in the same way as Invalid above.
      break;
  }
  return "estensione_dichiarata";
}

std::string_view citeKindWord(CiteKind kind) {
  switch (kind) {
    case CiteKind::Offers:
      return "OFFERS";
    case CiteKind::Uses:
      return "USES";
    case CiteKind::Part:
      return "PART";
    case CiteKind::Import:
      return "IMPORT";
    case CiteKind::Bound:
      return "LEGATA";
    case CiteKind::Using:
      return "USING";
  }
  // Reached only by a value that is none of the enumerators listed above; it gives an empty view.
  return {};
}

std::optional<BlockKind> blockKindOf(std::string_view word) { return kindOf(kBlockWords, word); }

std::string_view declKindWord(DeclKind kind) { return wordOf(kDeclWords, kind); }

std::optional<DeclKind> declKindOf(std::string_view word) { return kindOf(kDeclWords, word); }

std::string_view lineKindWord(LineKind kind) { return wordOf(kLineWords, kind); }

std::optional<LineKind> lineKindOf(std::string_view word) { return kindOf(kLineWords, word); }

// Joins keyword and id with one space: Guarantee and "G1" give "GUARANTEE G1". An empty id leaves
// the trailing space.
std::string lineLabel(LineKind kind, std::string_view id) {
  std::string label(lineKindWord(kind));
  label += ' ';
  label += id;
  return label;
}

std::string_view directionWord(Direction direction) { return wordOf(kDirectionWords, direction); }

std::optional<Direction> directionOf(std::string_view word) {
  return kindOf(kDirectionWords, word);
}

std::string_view planCheckWord(PlanCheck check) { return wordOf(kPlanCheckWords, check); }

std::optional<PlanCheck> planCheckOf(std::string_view word) {
  return kindOf(kPlanCheckWords, word);
}

std::string_view extKindWord(ExtKind kind) { return wordOf(kExtKindWords, kind); }

std::optional<ExtKind> extKindOf(std::string_view word) { return kindOf(kExtKindWords, word); }

std::optional<ParamCategory> paramCategoryOf(std::string_view word) {
  return kindOf(kCategoryWords, word);
}

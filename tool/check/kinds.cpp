#include "check/kinds.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<BlockKind, std::string_view>, 6> kBlockWords = {{
    {BlockKind::Csc, "CSC"},
    {BlockKind::Entity, "ENTITY"},
    {BlockKind::Binding, "BINDING"},
    {BlockKind::Verification, "VERIFICATION"},
    {BlockKind::Profile, "PROFILE"},
    {BlockKind::View, "VIEW"},
}};

}  // namespace

std::string_view blockKindWord(BlockKind kind) {
  for (const auto& [k, word] : kBlockWords)
    if (k == kind) return word;
  return {};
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
  return {};
}

std::optional<BlockKind> blockKindOf(std::string_view word) {
  for (const auto& [k, w] : kBlockWords)
    if (w == word) return k;
  return std::nullopt;
}

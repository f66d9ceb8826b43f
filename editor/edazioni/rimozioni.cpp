#include "edazioni/rimozioni.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "edazioni/blocchi.h"
#include "edazioni/composizione.h"
#include "edazioni/posti.h"
#include "edazioni/righe.h"
#include "edtesti.h"

namespace {

// The refusal for a line the edit cannot remove: the text box opens on it.
EditResult notRemovable(std::string_view entity, std::int64_t line) {
  return refused(tx(Tx::lineNotRemovable, {std::to_string(line), entity}),
                 TextBoxRef{"entita", std::string(entity), line, line});
}

}  // namespace

EditResult togliPubblico(std::string_view text, const Json& report, std::string_view entity,
                         std::string_view connector, std::string_view side) {
  const Json* block = bloccoEntita(report, entity);
  if (block == nullptr) return refused(tx(Tx::entityNotInFile, {entity}));
  // A word that names no side matches no line, and is refused as a line not there.
  const std::optional<Side> lato = sideOf(side);
  std::vector<std::int64_t> gone;
  for (const PublicLine& l : publicLines(report, *block))
    if (l.lato == lato && l.nome == connector) gone.push_back(l.riga);
  if (gone.empty())
    return refused(
        tx(lato == Side::offers ? Tx::doesNotProvide : Tx::doesNotUse, {entity, connector}));
  for (std::int64_t n : gone) {
    const std::vector<std::string> words = paroleDi(text, n);
    if (words.size() != 2 || sideOf(words[0]) != lato || words[1] != connector)
      return notRemovable(entity, n);
  }
  return edited(togliRighe(text, gone));
}

EditResult togliParti(std::string_view text, const Json& report, std::string_view entity,
                      const std::vector<std::string>& places) {
  const Json* block = bloccoEntita(report, entity);
  if (block == nullptr) return refused(tx(Tx::entityNotInFile, {entity}));
  const DocumentLines doc = righeDi(text);
  std::size_t remaining = 0;
  std::vector<std::pair<std::int64_t, std::string>> noted;  // line, place
  auto note = [&](std::int64_t line, const std::string& place) {
    if (std::find(places.begin(), places.end(), place) == places.end())
      ++remaining;
    else
      noted.emplace_back(line, place);
  };
  // A place whose entity has no document in the folder is no PART citation: the report lists
  // its line among the citations it could not check. It is taken out like any other place.
  const std::vector<std::int64_t> unchecked = righePartiMancanti(text, report, *block);
  for (std::int64_t n : unchecked)
    note(n, postoDiRiga(withoutLineEnd(doc.lines[static_cast<std::size_t>(n - 1)])).posto);
  for (const Json& c : arr(*block, "citazioni")) {
    const std::int64_t n = num(c, "riga");
    if (citationKind(c) == CitationKind::part &&
        std::find(unchecked.begin(), unchecked.end(), n) == unchecked.end())
      note(n, str(c, "parte"));
  }
  for (const std::string& place : places) {
    const bool found =
        std::any_of(noted.begin(), noted.end(), [&](const auto& p) { return p.second == place; });
    if (!found) return refused(tx(Tx::partMissing, {entity, place}));
  }

  std::vector<std::int64_t> gone;
  for (const auto& [n, place] : noted) {
    const bool exists = n >= 1 && n <= static_cast<std::int64_t>(doc.lines.size());
    const PlaceLine line =
        exists ? postoDiRiga(withoutLineEnd(doc.lines[static_cast<std::size_t>(n - 1)]))
               : PlaceLine{};
    if (!line.ok || line.posto != place) return notRemovable(entity, n);
    gone.push_back(n);
  }
  if (remaining == 0) {
    if (const std::int64_t section = composedOfLine(report, *block); section >= 1)
      gone.push_back(section);
  }
  return edited(togliRighe(text, gone));
}

EditResult togliParte(std::string_view text, const Json& report, std::string_view entity,
                      std::string_view place) {
  return togliParti(text, report, entity, {std::string(place)});
}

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
  std::vector<std::int64_t> gone;
  for (const PublicLine& l : publicLines(report, *block))
    if (l.lato == side && l.nome == connector) gone.push_back(l.riga);
  if (gone.empty())
    return refused(tx(side == "OFFERS" ? Tx::doesNotProvide : Tx::doesNotUse, {entity, connector}));
  for (std::int64_t n : gone) {
    const std::vector<std::string> words = paroleDi(text, n);
    if (words.size() != 2 || words[0] != side || words[1] != connector)
      return notRemovable(entity, n);
  }
  return edited(togliRighe(text, gone));
}

EditResult togliParti(std::string_view text, const Json& report, std::string_view entity,
                      const std::vector<std::string>& places) {
  const Json* block = bloccoEntita(report, entity);
  if (block == nullptr) return refused(tx(Tx::entityNotInFile, {entity}));
  std::size_t remaining = righePartiMancanti(text, report, *block).size();
  std::vector<std::pair<std::int64_t, const std::string*>> noted;  // line, place
  for (const Json& c : arr(*block, "citazioni")) {
    if (str(c, "tipo") != "PART") continue;
    const std::string& place = str(c, "parte");
    if (std::find(places.begin(), places.end(), place) == places.end())
      ++remaining;
    else
      noted.emplace_back(num(c, "riga"), &place);
  }
  for (const std::string& place : places) {
    const bool found =
        std::any_of(noted.begin(), noted.end(), [&](const auto& p) { return *p.second == place; });
    if (!found) return refused(tx(Tx::partMissing, {entity, place}));
  }

  const DocumentLines doc = righeDi(text);
  std::vector<std::int64_t> gone;
  for (const auto& [n, place] : noted) {
    const bool exists = n >= 1 && n <= static_cast<std::int64_t>(doc.lines.size());
    const PlaceLine line =
        exists ? postoDiRiga(withoutLineEnd(doc.lines[static_cast<std::size_t>(n - 1)]))
               : PlaceLine{};
    if (!line.ok || line.posto != *place) return notRemovable(entity, n);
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

/*
 * Works out from the check report where an entity's connector lines, its COMPOSED OF line and its
 * first VARIANT line stand. All positions are document line numbers starting at 1, which leaves 0
 * free to mean that a single line was not found.
 */
#include "edazioni/composizione.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "edazioni/righe.h"

std::vector<PublicLine> publicLines(const Json& report, const Json& block) {
  std::vector<PublicLine> lines;
  for (const Json& c : arr(block, "citazioni")) {
    if (const std::optional<Side> side = citedSide(c))
      lines.push_back({*side, str(c, "nome"), num(c, "riga")});
  }
  const std::int64_t from = num(block, "da");
  const std::int64_t to = num(block, "a");
  if (const Json* rapporto = objectAt(report, "rapporto")) {
    for (const Json& u : arr(*rapporto, "non_controllate")) {
      const std::optional<Side> side = citedSide(u);
      const std::int64_t n = num(u, "riga");
      // "non_controllate" belongs to the whole report, so the block's own line range picks out its
      // entries.
      if (side && n >= from && n <= to) lines.push_back({*side, str(u, "nome"), n});
    }
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const PublicLine& x, const PublicLine& y) { return x.riga < y.riga; });
  return lines;
}

std::int64_t composedOfLine(const Json& report, const Json& block) {
  const std::int64_t from = num(block, "da");
  const std::int64_t to = num(block, "a");
  for (const Json& l : arr(report, "righe")) {
    const std::int64_t n = num(l, "n");
    if (n < from || n > to || str(l, "tipo") != "riconosciuta") continue;
    std::string_view text = str(l, "testo");
    // When there is no comment, find gives npos and substr keeps the whole line.
    text = text.substr(0, text.find("--"));
    const std::vector<std::string> words = paroleRiga(text);
    if (words.size() == 2 && words[0] == "COMPOSED" && words[1] == "OF") return n;
  }
  return 0;
}

std::int64_t firstVariantLine(const Json& block) {
  std::int64_t first = 0;
  for (const Json& v : arr(block, "varianti"))
    if (num(v, "riga") >= 1 && (first == 0 || num(v, "riga") < first)) first = num(v, "riga");
  return first;
}

bool beforeVariants(const Json& block, std::int64_t line) {
  const std::int64_t first = firstVariantLine(block);
  return first == 0 || line < first;
}

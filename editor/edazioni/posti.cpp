/*
 * Parses a place line into names and optional bounds, then uses that parser to find the unchecked
 * report entries that sit on such lines inside one block. The report gives line numbers and cited
 * names while the text gives the lines, so both must describe the same state of the document. A
 * line that does not fit yields a default PlaceLine, whose false `ok` makes the search skip it.
 */
#include "edazioni/posti.h"

#include <algorithm>

#include "edazioni/righe.h"

PlaceLine postoDiRiga(std::string_view line) {
  std::string_view left = line;
  std::string multiplicity;
  if (line.find('[') != std::string_view::npos) {
    std::string_view t = line;
    while (!t.empty() && isWhiteSpace(t.back())) t.remove_suffix(1);
    if (!t.ends_with(']') || std::count(t.begin(), t.end(), '[') != 1 ||
        std::count(t.begin(), t.end(), ']') != 1)
      return {};
    // `t` is a prefix of `line`, so this offset fits both. For "w : Wheel [1..4]", `left` keeps "w
    // : Wheel " and the bounds become "1 .. 4".
    const std::size_t open = t.find('[');
    left = line.substr(0, open);
    const std::string_view inside = t.substr(open + 1, t.size() - open - 2);
    const std::size_t dots = inside.find("..");
    if (dots == std::string_view::npos) return {};
    const std::string_view low = trimWhiteSpace(inside.substr(0, dots));
    const std::string_view high = trimWhiteSpace(inside.substr(dots + 2));
    if (low.empty() || high.empty() || low.find(' ') != std::string_view::npos ||
        high.find(' ') != std::string_view::npos)
      return {};
    multiplicity.append(low).append(" .. ").append(high);
  }
  std::vector<std::string> words = paroleRiga(left);
  if (words.size() != 3 || words[1] != ":") return {};
  return PlaceLine{true, std::move(words[0]), std::move(words[2]), std::move(multiplicity)};
}

std::vector<std::int64_t> righePartiMancanti(std::string_view text, const Json& report, const Json& block) {
  std::vector<std::int64_t> found;
  const Json* rapporto = objectAt(report, "rapporto");
  if (rapporto == nullptr) return found;
  const Json& unchecked = arr(*rapporto, "non_controllate");
  if (unchecked.empty()) return found;
  const DocumentLines doc = righeDi(text);
  const std::int64_t from = num(block, "da");
  const std::int64_t to = num(block, "a");
  const auto count = static_cast<std::int64_t>(doc.lines.size());
  for (const Json& item : unchecked) {
    const std::int64_t m = num(item, "riga");
    // A missing "riga" reads as 0 and is dropped here; the check against `count` keeps the index
    // valid when the block's range runs past the text.
    if (m < from || m > to || m < 1 || m > count) continue;
    // Compared with the cited name: "testo" may carry the reason after it.
    const PlaceLine place = postoDiRiga(withoutLineEnd(doc.lines[static_cast<std::size_t>(m - 1)]));
    if (place.ok && place.entita == str(item, "nome")) found.push_back(m);
  }
  return found;
}

#include "edazioni/casella.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "edazioni/righe.h"
#include "edtesti.h"

namespace {

// The pieces of `text` between its line feeds ("" gives one empty piece).
std::vector<std::string_view> splitAtLineFeeds(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t lf = text.find('\n', from);
    if (lf == std::string_view::npos) {
      pieces.push_back(text.substr(from));
      return pieces;
    }
    pieces.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
}

// A byte that no line of a document may hold. Tab, line feed and carriage return are
// allowed, the carriage return only as part of a line end: anywhere else the tool would
// keep it inside a line.
bool cannotBeWritten(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b == '\r') return i + 1 == text.size() || text[i + 1] != '\n';
  return (b < 0x20 && b != '\t' && b != '\n') || b == 0x7F;
}

}  // namespace

std::string_view senzaFine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

EditResult sostituisciTesto(std::string_view text, std::int64_t da, std::int64_t a,
                            std::string_view prima, std::string_view testo) {
  const DocumentLines doc = righeDi(text);
  const auto count = static_cast<std::int64_t>(doc.lines.size());
  const std::string range[] = {std::to_string(da), std::to_string(a)};
  if (da < 1 || a < da || a > count || a - da >= 200)
    return refused(tx(Tx::boxLinesGone, {range[0], range[1]}));

  const std::vector<std::string_view> shown = splitAtLineFeeds(prima);
  bool same = static_cast<std::int64_t>(shown.size()) == a - da + 1;
  for (std::int64_t n = da; same && n <= a; ++n)
    same = senzaFine(doc.lines[static_cast<std::size_t>(n - 1)]) ==
           senzaFine(shown[static_cast<std::size_t>(n - da)]);
  if (!same) return refused(tx(Tx::boxLinesChanged, {range[0], range[1]}));

  for (std::size_t i = 0; i < testo.size(); ++i)
    if (cannotBeWritten(testo, i)) return refused(tx(Tx::textBadCharacter));

  if (trimWhiteSpace(testo).empty()) {
    std::vector<std::int64_t> numbers;
    for (std::int64_t n = da; n <= a; ++n) numbers.push_back(n);
    return edited(togliRighe(text, numbers));
  }
  std::vector<std::string> lines;
  for (std::string_view piece : splitAtLineFeeds(testo)) lines.emplace_back(senzaFine(piece));
  if (lines.back().empty()) lines.pop_back();  // a final line feed ends the last line, it adds none
  std::optional<std::string> replaced = sostituisciRighe(text, da, a, lines);
  if (!replaced) return refused(tx(Tx::boxLinesGone, {range[0], range[1]}));
  return edited(std::move(*replaced));
}

EditResult sostituisciNelBlocco(std::string_view text, const Json* block, std::string_view name,
                                std::int64_t da, std::int64_t a, std::string_view prima,
                                std::string_view testo) {
  if (block == nullptr) return refused(tx(Tx::blockNotInFile, {name}));
  if (da < num(*block, "da") || a > num(*block, "a"))
    return refused(tx(Tx::boxLinesOutsideBlock, {std::to_string(da), std::to_string(a), name}));
  return sostituisciTesto(text, da, a, prima, testo);
}

// Replacements of pending lines.
#include "refine/subst.h"

#include <unordered_map>

#include "check/analyze.h"
#include "refine/clean.h"
#include "refine/rawtext.h"

// The scan does not stop at a match, so when an id occurs twice in the block the later line wins.
// The copy is made once, after the scan, which is why a miss leaves the caller's row as it was.
bool rowOf(const FileResult& analysis, std::int64_t block, std::string_view id,
           ContractLine& row) {
  const ContractLine* found = nullptr;
  for (const ContractLine& c : analysis.contractLines)
    if (c.block == block && c.id == id) found = &c;
  if (!found) return false;
  row = *found;
  return true;
}

// Only the first colon counts: "  GUARANTEE g1: VERBAL \"a: b\"" gives "  GUARANTEE g1:", and the
// colon inside the text plays no part. The row's line numbers are not tested here, so callers
// check them against the text first.
std::string substPrefix(std::string_view text, const LineSpans& spans, const ContractLine& row) {
  const std::string_view line = rawLineText(text, spans, row.firstLine);
  const std::size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(line.substr(0, colon + 1));
}

std::pair<std::string, std::string> substLines(std::string_view text, const LineSpans& spans,
                                               const ContractLine& row, const Replacement& r) {
  const std::string prefix = substPrefix(text, spans, row);
  const std::string_view ws = leadingWs(prefix);
  std::string first = prefix + " VERBAL \"" + r.testo + "\"";
  std::string second(ws);
  // One space more than the prefix holds after its indentation, so that VERIFY starts under
  // VERBAL. With "  GUARANTEE g1:" the prefix is 15 characters and the indentation 2: 15 - 2 + 1 =
  // 14 spaces after the 2 copied ones put VERIFY at offset 16, where VERBAL stands after the
  // prefix and its space.
  second.append(runes(prefix) - runes(ws) + 1, ' ');
  second += "VERIFY BY " + r.verifica + " \"" + r.verifica_testo + "\"";
  return {std::move(first), std::move(second)};
}

std::vector<std::string> nowLines(std::string_view text, const LineSpans& spans,
                                  const ContractLine& row) {
  std::vector<std::string> out;
  for (std::int64_t n = row.firstLine; n <= row.lastLine; ++n)
    out.emplace_back(rawLineText(text, spans, n));
  return out;
}

std::string applySubst(std::string_view text, const FileResult& analysis, std::int64_t block,
                       const Replacement& r) {
  ContractLine row;
  const LineSpans spans = rawLines(text);
  const auto lines = static_cast<std::int64_t>(spans.starts.size());
  // Judging accepts only a replacement whose line is there.
  if (!rowOf(analysis, block, r.id, row) || row.firstLine < 1 || row.lastLine > lines ||
      row.lastLine < row.firstLine)
    return std::string(text);
  const std::string eol = refEol(spans, row.firstLine - 1);
  const auto [first, second] = substLines(text, spans, row, r);
  const auto last = static_cast<std::size_t>(row.lastLine - 1);
  const auto from = static_cast<std::size_t>(spans.starts[static_cast<std::size_t>(row.firstLine - 1)]);
  const auto after = static_cast<std::size_t>(spans.ends[last]) + spans.eols[last].size();
  std::string out;
  out.reserve(text.size() + first.size() + second.size());
  out.append(text.substr(0, from));
  // Both new lines get the line end, also when the old statement closed the text without one.
  out.append(first).append(eol).append(second).append(eol);
  out.append(text.substr(after));
  return out;
}

std::string applySubsts(std::string_view text, const FileResult& analysis, std::int64_t block,
                        const std::vector<Replacement>& list) {
  // The callback works on the text and analysis it is handed, not on the outer ones: a three-line
  // statement that becomes two moves each later line up by one, and old line numbers would cut in
  // the wrong place.
  return editInOrder(text, analysis, list,
                     [block](std::string_view t, const FileResult& a, const Replacement& item) {
                       return applySubst(t, a, block, item);
                     });
}

// The tests run from the cheapest to the dearest and the first failure is the verdict. The trial
// comes last because it needs a row that was found, lies inside the text and has a prefix.
ItemVerdict filterSubst(const Judging& j, const Replacement& r, const NameTable& ids) {
  if (!validId(r.id)) return ragione(Reason::idNonValido, {shown(r.id)});
  ContractLine row;
  if (!rowOf(j.analysis, j.block, r.id, row))
    return ragione(j.chosen().isEntity ? Reason::sostituisceNonGaranziaEntita
                                       : Reason::sostituisceNonGaranziaCsc,
                   {j.chosen().name, shown(r.id)});
  const std::string line = std::to_string(row.firstLine);
  if (row.contract) return ragione(Reason::sostituisceContratto, {shown(r.id), line});
  if (row.grade != Grade::Verbal) return ragione(Reason::sostituisceNonVerbale, {shown(r.id), line});
  if (auto it = ids.find(r.id); it != ids.end())
    return ragione(Reason::idGiaSostituito, {std::to_string(it->second), shown(r.id)});
  if (ItemVerdict v = textReason(r.testo, r.verifica, r.verifica_testo); !v.passa()) return v;

  const LineSpans spans = rawLines(j.text);
  const auto lines = static_cast<std::int64_t>(spans.starts.size());
  // The range tests stand before substPrefix, which reads the row's first line without checking
  // it.
  if (row.firstLine < 1 || row.lastLine > lines || substPrefix(j.text, spans, row).empty())
    return ragione(Reason::rigaCompostaNonRiconosciuta);
  const auto composed = substLines(j.text, spans, row, r);
  const std::vector<std::string> now = nowLines(j.text, spans, row);
  // The comparison is byte for byte, so the same words in another layout, or on more than two
  // lines, still count as a change.
  if (now.size() == 2 && now[0] == composed.first && now[1] == composed.second)
    return ragione(Reason::rigaUgualeAQuellaDiAdesso);

  return trialComposed(j, applySubst(j.text, j.analysis, j.block, r), r.id);
}

std::vector<std::string> detailsOfRow(const FileResult& analysis, std::int64_t block,
                                      std::string_view id) {
  std::unordered_map<std::string_view, std::vector<std::string_view>> children;
  for (const ContractLine& c : analysis.contractLines)
    if (c.block == block && !c.details.empty()) children[c.details].push_back(c.id);
  // The starting id is marked as seen, as is each child when queued, so lines that detail each
  // other in a circle end the walk instead of looping.
  std::unordered_map<std::string_view, bool> in{{id, true}};
  std::vector<std::string_view> queue{id};
  // The queue grows inside the loop, so it is walked by index: a push may move its elements.
  for (std::size_t k = 0; k < queue.size(); ++k) {
    auto it = children.find(queue[k]);
    if (it == children.end()) continue;
    for (std::string_view child : it->second)
      if (in.emplace(child, true).second) queue.push_back(child);
  }
  std::vector<std::string> out;
  // A second pass gives document order instead of the order of the walk.
  for (const ContractLine& c : analysis.contractLines)
    if (c.block == block && c.id != id && in.count(c.id)) out.push_back(c.id);
  return out;
}

std::string stripIndent(std::string_view text, std::string_view indent) {
  if (!indent.empty() && text.substr(0, indent.size()) == indent) text.remove_prefix(indent.size());
  return std::string(text);
}

// When the row is not found or lies outside the text, the view carries only the replacement's own
// fields, with riga 0 and no lines.
ReplacementView viewOf(std::string_view text, const FileResult& analysis, std::int64_t block,
                       const Replacement& r) {
  ReplacementView view;
  view.id = r.id;
  view.testo = r.testo;
  view.verifica = r.verifica;
  view.verifica_testo = r.verifica_testo;
  ContractLine row;
  const LineSpans spans = rawLines(text);
  const auto lines = static_cast<std::int64_t>(spans.starts.size());
  if (!rowOf(analysis, block, r.id, row) || row.firstLine < 1 || row.lastLine > lines)
    return view;
  view.riga = row.firstLine;
  const std::string prefix = substPrefix(text, spans, row);
  const std::string indent(leadingWs(prefix));
  const auto [first, second] = substLines(text, spans, row, r);
  view.first = stripIndent(first, indent);
  view.second = stripIndent(second, indent);
  view.dettagli = detailsOfRow(analysis, block, r.id);
  for (const std::string& line : nowLines(text, spans, row))
    view.adesso.push_back(stripIndent(sanitize(line), indent));
  return view;
}

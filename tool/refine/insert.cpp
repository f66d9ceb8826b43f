// Proposal insertion into the raw text.
#include "refine/insert.h"

#include <unordered_map>

#include "check/analyze.h"
#include "refine/clean.h"
#include "refine/rawtext.h"

namespace {

// Signed, so it can be compared directly with the line numbers of the analysis.
std::int64_t lineCount(const LineSpans& spans) {
  return static_cast<std::int64_t>(spans.starts.size());
}

// The piece "ws head eol ws verification eol".
std::string pairPiece(const std::pair<std::string, std::string>& pair, std::string_view ws,
                      std::string_view eol) {
  std::string out;
  out.append(ws).append(pair.first).append(eol);
  out.append(ws).append(pair.second).append(eol);
  return out;
}

// When an id occurs twice in the block the first line wins. The pointer leads into the analysis
// and lasts no longer than it.
const ContractLine* firstWithId(const FileResult& analysis, std::int64_t block,
                                std::string_view id) {
  for (const ContractLine& c : analysis.contractLines)
    if (c.block == block && c.id == id) return &c;
  return nullptr;
}

// The greatest last line of the line `root` and of every line that details it, directly or
// through other details, within the block. One pass over the lines builds the tree.
std::int64_t treeEnd(const FileResult& analysis, std::int64_t block, const ContractLine& root) {
  // Maps an id to the lines that detail it. The keys are views into the analysis, which must
  // outlive this walk.
  std::unordered_map<std::string_view, std::vector<const ContractLine*>> children;
  for (const ContractLine& c : analysis.contractLines)
    if (c.block == block && !c.details.empty()) children[c.details].push_back(&c);
  std::unordered_map<std::string_view, bool> seen{{root.id, true}};
  std::vector<std::string_view> queue{root.id};
  std::int64_t last = root.lastLine;
  for (std::size_t k = 0; k < queue.size(); ++k) {
    auto it = children.find(queue[k]);
    if (it == children.end()) continue;
    for (const ContractLine* c : it->second) {
      // An id already seen is skipped, which also ends the walk when details form a circle.
      if (!seen.emplace(c->id, true).second) continue;
      last = std::max<std::int64_t>(last, c->lastLine);
      queue.push_back(c->id);
    }
  }
  return last;
}

}  // namespace

std::pair<std::string, std::string> composedPair(const Proposal& p) {
  std::string head = p.tipo + " " + p.id;
  if (!p.dettaglia.empty()) head += " DETAILS " + p.dettaglia;
  head += " STATUS HYPOTHESIS: ";
  std::string first = head + "VERBAL \"" + p.testo + "\"";
  // The padding is as wide as the head, which puts VERIFY under VERBAL. For tipo GUARANTEE, id G2
  // and no detail, the head takes 32 characters, so 32 spaces come first.
  std::string second = std::string(runes(head), ' ') + "VERIFY BY " + p.verifica + " \"" +
                       p.verifica_testo + "\"";
  return {std::move(first), std::move(second)};
}

std::string insertBase(std::string_view text, const FileResult& analysis, std::int64_t block,
                       const Proposal& p) {
  const LineSpans spans = rawLines(text);
  const auto pair = composedPair(p);
  const ContractLine* lastRow = nullptr;
  for (const ContractLine& c : analysis.contractLines)
    if (c.block == block && (!lastRow || c.lastLine > lastRow->lastLine)) lastRow = &c;

  // The pair goes after the row's last line, so a row spanning several lines isn't split, while
  // indentation and line ending come from its first line.
  if (lastRow && lastRow->lastLine <= lineCount(spans)) {
    const std::string eol = refEol(spans, lastRow->firstLine - 1);
    const std::string_view ws = leadingWs(rawLineText(text, spans, lastRow->firstLine));
    return insertAfterLine(text, spans, lastRow->lastLine, pairPiece(pair, ws, eol), eol);
  }

  // The block's first base line: before its first SCENARIO, else before END.
  const BlockInfo& b = analysis.blocks[static_cast<std::size_t>(block)];
  // `bound` is the line the new pair must stay above: the block's last line, or the earliest
  // SCENARIO when there is one.
  std::int64_t bound = b.lastLine;
  for (const DeclEntry& d : b.declarations)
    if (d.kind == DeclKind::Scenario) bound = std::min(bound, d.line);
  if (bound < 2 || bound > lineCount(spans)) return std::string(text);
  std::int64_t after = bound - 1;
  while (after >= 1 && isBlankLine(rawLineText(text, spans, after))) --after;
  if (after < 1) return std::string(text);

  const std::string eol = refEol(spans, bound - 1);
  std::string ws = "  ";
  if (b.purposeLine >= 1 && b.purposeLine <= lineCount(spans))
    ws = leadingWs(rawLineText(text, spans, b.purposeLine));
  return insertAfterLine(text, spans, after, eol + pairPiece(pair, ws, eol), eol);
}

std::string insertOne(std::string_view text, const FileResult& analysis, std::int64_t block,
                      const Proposal& p) {
  if (p.dettaglia.empty()) return insertBase(text, analysis, block, p);
  const LineSpans spans = rawLines(text);
  const ContractLine* detailed = firstWithId(analysis, block, p.dettaglia);
  // Judging refuses a proposal that details no line of the block before it gets here.
  if (!detailed || detailed->firstLine < 1 || detailed->firstLine > lineCount(spans))
    return std::string(text);
  // Going after the whole tree puts a second detail of the same line below the first and its own
  // details, rather than between them.
  const std::int64_t last = std::min(treeEnd(analysis, block, *detailed), lineCount(spans));
  // The new pair takes the indentation of the line it details, so a detail is not set deeper than
  // its parent.
  const std::string_view ws = leadingWs(rawLineText(text, spans, detailed->firstLine));
  const std::string eol = refEol(spans, detailed->firstLine - 1);
  return insertAfterLine(text, spans, last, pairPiece(composedPair(p), ws, eol), eol);
}

std::string insertProposals(std::string_view text, const FileResult& analysis,
                            std::int64_t block, const std::vector<Proposal>& list) {
  // Each insertion adds at least two lines, so line numbers from the first analysis would be stale
  // for the next proposal.
  return editInOrder(text, analysis, list,
                     [block](std::string_view t, const FileResult& a, const Proposal& item) {
                       return insertOne(t, a, block, item);
                     });
}

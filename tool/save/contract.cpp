/*
 * Compares the approved content of an old text and a new one, and returns a message for the first
 * approval that the new text adds or alters, or an empty string when there is none. Each parsed
 * text is flattened into rows whose key is block, line kind and id joined by bars, and whose value
 * is the decision and the source text. checkContract looks up the new rows in the old ones first,
 * then compares the ratified blocks by header, version and declarations. Rows and blocks are
 * matched by key, so moving them within the text changes nothing.
 */
#include "save/contract.h"

#include <algorithm>

#include "check/analyze.h"
#include "testi.h"

namespace {

// Keeps the decision and the text apart inside one value: without it, decision "D1" with text "2x"
// would equal "D12" with "x". checkContract also cuts at it to get the decision back for a
// message.
constexpr char kDecisionEnd = '\x01';
constexpr char kChoiceSep = '\0';

// Null for an index out of range, which includes the -1 of findBlockByKey, so the two calls can be
// nested without a test between them.
const BlockInfo* blockAt(const FileResult& result, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(result.blocks.size())) return nullptr;
  return &result.blocks[static_cast<std::size_t>(index)];
}

std::string lineKey(const BlockInfo& block, LineKind kind, std::string_view id) {
  std::string key = blockKey(block);
  key += '|';
  key += lineKindWord(kind);
  key += '|';
  key += id;
  return key;
}

// `variant` counts from 1, so 2 reads variants[1]; zero or less means no variant and gives an
// empty segment. A number past the end or an invalid entry gives "?", which differs from both.
std::string segmentOf(const BlockInfo& block, std::int64_t variant) {
  if (variant <= 0) return {};
  if (variant > static_cast<std::int64_t>(block.variants.size())) return "?";
  const VariantEntry& v = block.variants[static_cast<std::size_t>(variant - 1)];
  if (!v.valid) return "?";
  std::string out = v.dimension;
  out += kChoiceSep;
  out += v.choice;
  return out;
}

std::vector<std::string> splitAtBar(std::string_view key) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (;;) {
    std::size_t bar = key.find('|', from);
    pieces.emplace_back(key.substr(from, bar == std::string_view::npos ? bar : bar - from));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  // Callers read pieces 0 to 2 without a test, so a key with fewer bars is padded with empty
  // strings.
  pieces.resize(std::max<std::size_t>(pieces.size(), 3));
  return pieces;
}

// The whole text when `stop` is absent, so an id without "#" passes unchanged while "total#1"
// becomes "total".
std::string upTo(std::string_view text, char stop) {
  return std::string(text.substr(0, text.find(stop)));
}

// contractLineUnapproved and contractLineChanged name the line by kind, id and block label.
std::string lineMessage(Msg id, std::string_view key) {
  std::vector<std::string> p = splitAtBar(key);
  return testo(id, {p[1], upTo(p[2], '#'), blockLabel(p[0])});
}

}  // namespace

// The kind goes first so that blocks of different kinds with one name get different keys;
// blockLabel drops it again at the first blank, turning "V a AS b" into "a AS b".
std::string blockKey(const BlockInfo& block) {
  std::string key;
  if (block.kind == BlockKind::View) {
    key = "V ";
  } else if (block.kind == BlockKind::Entity) {
    key = "E ";
  } else if (block.kind == BlockKind::Csc) {
    key = "C ";
  } else {
    key = std::string(blockKindWord(block.kind)) + " ";
  }
  key += block.name;
  if (!block.asName.empty()) key += " AS " + block.asName;
  return key;
}

std::string blockLabel(std::string_view key) {
  std::size_t blank = key.find(' ');
  return std::string(blank == std::string_view::npos ? key : key.substr(blank + 1));
}

// Blocks with an invalid header are passed over, and of several with one key the first is
// returned.
std::int64_t findBlockByKey(const FileResult& result, std::string_view key) {
  for (std::size_t i = 0; i < result.blocks.size(); ++i)
    if (result.blocks[i].headerValid && blockKey(result.blocks[i]) == key)
      return static_cast<std::int64_t>(i);
  return -1;
}

std::string statusOf(const BlockInfo& block) {
  return block.status == Status::Ratified ? "R " + block.decision : "-";
}

std::string declText(const FileResult& result, std::int64_t first, std::int64_t last) {
  std::string out;
  bool any = false;
  const std::int64_t count = static_cast<std::int64_t>(result.lines.size());
  for (std::int64_t n = std::max<std::int64_t>(first, 1); n <= last && n <= count; ++n) {
    // Tests the flag and not whether `out` is empty, so that a blank first line still gets its
    // line break.
    if (any) out += '\n';
    out += result.lines[static_cast<std::size_t>(n - 1)];
    any = true;
  }
  return out;
}

ContractTable contractRows(const FileResult& result) {
  ContractTable table;
  for (const ContractLine& c : result.contractLines) {
    const BlockInfo* block = blockAt(result, c.block);
    if (!c.contract || !block) continue;
    // A ratified line carries its own decision; otherwise the block's stands for it, so a new
    // decision on the block changes these rows too.
    const std::string& decision = c.status == Status::Ratified ? c.decision : block->decision;
    table.add(lineKey(*block, c.kind, c.id),
              decision + kDecisionEnd + declText(result, c.firstLine, c.lastLine));
  }
  for (const ContractLine& c : result.detailPairs) {
    const BlockInfo* block = blockAt(result, c.block);
    if (!c.contract || !block) continue;
    // Detail pairs have no decision of their own here: the value starts with the separator, and
    // only the text can differ.
    table.add(lineKey(*block, c.kind, c.id),
              std::string(1, kDecisionEnd) + declText(result, c.firstLine, c.lastLine));
  }
  for (const BlockInfo& block : result.blocks) {
    if (block.kind != BlockKind::Binding || !block.headerValid) continue;
    // A bound line is known by its element and how many lines of the block bound that
    // element before it, contract or not.
    std::unordered_map<std::string, std::int64_t> seen;
    for (const BindRow& row : block.bindingRows) {
      std::string element = row.member.empty() ? row.element : row.element + "." + row.member;
      // Counted before the row may be skipped, so an element bound twice gets "#0" and "#1" even
      // when the first row is no contract.
      const std::int64_t number = seen[element]++;
      const std::string* decision = nullptr;
      if (row.status == Status::Ratified) {
        decision = &row.decision;
      } else if (row.status == Status::None && block.status == Status::Ratified) {
        // Only a row without any status inherits from a ratified block; one with another status is
        // left out.
        decision = &block.decision;
      }
      if (!decision) continue;
      table.add(
          lineKey(block, LineKind::Bind, element + "#" + std::to_string(number)),
          *decision + kDecisionEnd + declText(result, row.line, std::max(row.line, row.lastLine)));
    }
  }
  return table;
}

// Uses the keys contractRows gives to contractLines, so a row from a detail pair or a binding
// finds no piece and its variant is not compared.
PieceTable contractPieces(const FileResult& result) {
  PieceTable table;
  for (const ContractLine& c : result.contractLines) {
    const BlockInfo* block = blockAt(result, c.block);
    if (!c.contract || !block) continue;
    table.add(lineKey(*block, c.kind, c.id), {segmentOf(*block, c.variant), c.firstLine});
  }
  return table;
}

// The result is compared as a list, so a changed order of declarations counts as a change too. An
// index without a block gives an empty list.
std::vector<std::string> fixedDecls(const FileResult& result, std::int64_t index) {
  std::vector<std::string> out;
  const BlockInfo* block = blockAt(result, index);
  if (!block) return out;
  for (const DeclEntry& d : block->declarations) {
    if (d.kind == DeclKind::Row)
      continue;  // ids of contract lines: an approved block may gain some
    const std::int64_t last = statementEndOf(result, d.line);
    out.push_back(std::string(declKindWord(d.kind)) + "|" + d.name + "|" +
                  declText(result, d.line, last));
  }
  return out;
}

bool holdsContract(const FileResult& result) {
  if (!contractRows(result).empty()) return true;
  // A ratified block counts even when it yields no rows.
  return std::any_of(result.blocks.begin(), result.blocks.end(), [](const BlockInfo& b) {
    return b.headerValid && b.status == Status::Ratified;
  });
}

std::string checkContract(const FileResult& oldResult, const FileResult& newResult) {
  const ContractTable oldRows = contractRows(oldResult);
  const ContractTable newRows = contractRows(newResult);
  const PieceTable oldPieces = contractPieces(oldResult);
  const PieceTable newPieces = contractPieces(newResult);
  // Walks the new rows only: a row found in the old text alone gives no message here.
  for (const auto& [key, value] : newRows.entries()) {
    const std::string* before = oldRows.find(key);
    if (!before) return lineMessage(Msg::contractLineUnapproved, key);
    if (*before != value) return lineMessage(Msg::contractLineChanged, key);
    const ContractPiece* was = oldPieces.find(key);
    const ContractPiece* now = newPieces.find(key);
    // Reached only when decision and text are equal, so this catches a line that moved to another
    // variant unchanged. The piece's line number serves the message and is not compared.
    if (was && now && was->segment != now->segment) {
      std::vector<std::string> p = splitAtBar(key);
      return testo(Msg::contractLineVariantChanged,
                   {std::to_string(now->line), p[1], p[2], upTo(value, kDecisionEnd)});
    }
  }
  for (const BlockInfo& block : newResult.blocks) {
    if (!block.headerValid || block.status != Status::Ratified) continue;
    const std::string key = blockKey(block);
    const BlockInfo* old = blockAt(oldResult, findBlockByKey(oldResult, key));
    // statusOf includes the decision, so a block ratified before under another decision is refused
    // like one never ratified.
    if (!old || old->status != Status::Ratified || statusOf(*old) != statusOf(block))
      return testo(Msg::contractBlockUnapproved, {block.name});
    if (old->version != block.version) return testo(Msg::contractVersionChanged, {block.name});
    // Compared with the first block of the key in the new text, as the old side is.
    const BlockInfo* now = blockAt(newResult, findBlockByKey(newResult, key));
    // A binding is compared by its header line alone, since its bound lines are already among the
    // rows; a profile is compared over its whole span as well. `now` is never null, because
    // `block` itself has this key and a valid header.
    if (block.kind == BlockKind::Binding || block.kind == BlockKind::Profile) {
      if (declText(oldResult, old->firstLine, old->firstLine) !=
          declText(newResult, block.firstLine, block.firstLine))
        return testo(Msg::contractHeaderChanged, {block.name});
      if (block.kind == BlockKind::Profile &&
          declText(oldResult, old->firstLine, old->lastLine) !=
              declText(newResult, now->firstLine, now->lastLine))
        return testo(Msg::contractProfileChanged, {block.name});
    } else if (fixedDecls(oldResult, findBlockByKey(oldResult, key)) !=
               fixedDecls(newResult, findBlockByKey(newResult, key))) {
      return testo(Msg::contractDeclarationsChanged, {block.name});
    }
  }
  return {};
}

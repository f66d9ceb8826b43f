// Contract protection: what of a document is contract, recorded under keys that stay the same
// when lines move, so that the contract of the text on disk can be compared with that of a
// new text before the new text is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/records.h"

/// Entries by key in the order they were first recorded; a later entry of a key is ignored.
template <class Value>
class KeyedTable {
 public:
  /// Records the entry unless the key is already there; true when it was recorded.
  bool add(std::string key, Value value) {
    if (index_.count(key) != 0) return false;
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
  }
  /// The value recorded under the key, or null.
  const Value* find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<std::string, Value>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

/// The contract table: key to the decision, U+0001 and the lines' text.
using ContractTable = KeyedTable<std::string>;
/// Where a contract line stands: its VARIANT segment (empty outside every segment) and line.
struct ContractPiece {
  std::string segment;
  std::int64_t line = 0;
};
using PieceTable = KeyedTable<ContractPiece>;

/// The key that identifies a block across two texts: a kind prefix, the name, and the AS name.
std::string blockKey(const BlockInfo& block);
/// The name (with " AS " and the AS name) of a block key.
std::string blockLabel(std::string_view key);
/// The first block with a valid header and that key; -1 when there is none.
std::int64_t findBlockByKey(const FileResult& result, std::string_view key);
/// "-" for a block that is not RATIFIED, else "R " and its decision.
std::string statusOf(const BlockInfo& block);
/// The analysed lines first..last (1-based, inclusive, out-of-range numbers skipped) joined
/// with line feeds.
std::string declText(const FileResult& result, std::int64_t first, std::int64_t last);
/// Every line of the analysis that is contract, under its key.
ContractTable contractRows(const FileResult& result);
/// The VARIANT segment of every contract line of the CSC and ENTITY statements.
PieceTable contractPieces(const FileResult& result);
/// The declarations of a block other than the ids of its contract lines, with their text.
std::vector<std::string> fixedDecls(const FileResult& result, std::int64_t block);
/// Whether a text holds contract: a contract line, or a RATIFIED block with a valid header.
bool holdsContract(const FileResult& result);
/// Compares the contract of the old text with that of the new text: the empty text when the
/// new text keeps it, else the refusal message (without the command's prefix).
std::string checkContract(const FileResult& oldResult, const FileResult& newResult);

// Hand-written JSON in a fixed layout, the fingerprint of a document's bytes, and the
// check report that the editor reads ("vorn-check" version 5).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/records.h"

using JsonPair = std::pair<std::string, std::string>;  // key (plain), value (JSON text)

/// The text as a JSON string literal; bytes pass through, control bytes and DEL escaped.
std::string jstr(std::string_view text);
/// The save answer's string literal: like jstr, but backspace and form feed as \u escapes.
std::string jstrSave(std::string_view text);
/// Appends one top-level member line ("  key: value,\n") to `document`.
void field(std::string_view key, std::string_view value, bool last, std::string& document);
/// A one-line object from the pairs in the order given.
std::string jobj(const std::vector<JsonPair>& pairs);
/// A one-line array.
std::string jarrInline(const std::vector<std::string>& items);
/// A multi-line array whose elements are indented by four blanks, or "[]".
std::string jarr(const std::vector<std::string>& items);
std::string jnum(std::int64_t n);
/// "null" for the empty text, else the quoted text.
std::string jnullStr(std::string_view text);
/// "null" for a negative level, else the number.
std::string jlevel(std::int64_t n);
/// "sha256:" and the 64 lower-case hex digits of the SHA-256 of the bytes as given.
std::string fingerprint(std::string_view text);
/// Whether `value` has the form of a fingerprint: "sha256:" and 64 lower-case hex digits.
bool isFingerprint(std::string_view value);

/// "null" for a found VERIFICATION block (it never reports a state), else its quoted state.
std::string jstatoBlocco(const FoundBlock& found);
/// Lines `from` to `to` (1-based, inclusive) of the normalised text joined by line feeds;
/// numbers outside the document are skipped.
std::string lineText(const FileResult& result, std::int64_t from, std::int64_t to);
/// null for k = 0; else the dimension and choice of the block's k-th VARIANT entry (both null
/// when that entry is not valid).
std::string jvariante(const BlockInfo& block, std::int64_t k);

/// The depths of contractual lines in their DETAILS chains, for one list of lines. Every
/// chain is walked once when it is built, so a report over many lines costs one look-up a
/// line; the ids of `lines` are kept by reference, so the list must outlive it.
class DetailLevels {
 public:
  explicit DetailLevels(const std::vector<ContractLine>& lines);
  /// 0 for a line that details nothing; n when n DETAILS steps lead to such a line within
  /// the block; -1 when the chain breaks off (an id missing in the block) or goes round.
  std::int64_t level(std::int64_t blockIndex, const ContractLine& line) const;

 private:
  using Key = std::pair<std::int64_t, std::string_view>;  // block, id
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  std::unordered_map<Key, std::size_t, KeyHash> first_;  // the first entry of each id
  std::vector<std::int64_t> depth_;  // each entry's own level, as `level` gives it in its block
};
/// One-off form of `DetailLevels::level`.
std::int64_t detailLevel(const std::vector<ContractLine>& lines, std::int64_t blockIndex,
                         const ContractLine& line);

/// Indices of the items ordered by their line; equal lines keep their order in the list.
std::vector<std::size_t> lineOrder(const std::vector<std::int64_t>& lines);

/// The whole JSON check report of a completed result. `name` is the file name shown, `text`
/// the document exactly as loaded (only its fingerprint is written), `exitCode` the code the
/// check ends with.
std::string renderJson(const FileResult& result, std::string_view name, std::string_view text,
                       bool strict, int exitCode);
/// Takes each piece of a report written in pieces, in order.
using JsonPieces = std::function<void(std::string_view)>;
/// The same report handed to `emit` in pieces of at most `piece` bytes (256 or more) as it is
/// produced, so that it is never held whole; the last piece is handed over before it returns.
void streamJson(const FileResult& result, std::string_view name, std::string_view text,
                bool strict, int exitCode, const JsonPieces& emit, std::size_t piece = 256 << 10);

// The search for the block that a citation names: first in the document itself, then in the
// file named after the block in the document's folder, then in each --dir folder. A file
// found there is read, analysed and completed without searching further files, at most once
// per pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/records.h"
#include "sys.h"

/// What loading one candidate file gave.
enum class LoadOutcome : std::uint8_t {
  Skipped = 0,  // nothing there under exactly that name (or a device name)
  NotFile = 1,  // a folder, a FIFO, a device: never read
  NotReadable = 2,
  NotUtf8 = 3,
  Loaded = 4,
};

/// One candidate file as the pass loaded it. Only a loaded file has a result; its blocks are
/// shared read-only with the found-block records made from it.
struct Candidate {
  LoadOutcome outcome = LoadOutcome::Skipped;
  std::shared_ptr<const FileResult> result;
};

/// The first block with a valid header of each kind, name and (for a BINDING) AS name
/// of one result, as `findCitedBlock` answers, built once.
class BlockLookup {
 public:
  explicit BlockLookup(const FileResult& result);
  /// The index of the block, or -1.
  std::int64_t find(BlockKind kind, std::string_view name, std::string_view asName) const;

 private:
  struct Key {
    BlockKind kind;
    std::string_view name, asName;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  // The views point into the result's blocks, which outlive the lookup.
  std::unordered_map<Key, std::int64_t, KeyHash> first_;
};

/// The analyses of other documents for a whole run of a command that checks one text again and
/// again (refine judges every item on a copy of its document): a document is read and analysed
/// once per run, keyed by its real path and the catalogue language (its messages are in that
/// language). The run's own document, the one file it may change, is never kept.
class AnalysisMemo {
 public:
  /// A memo that never keeps the document at `ownPath`.
  explicit AnalysisMemo(const std::string& ownPath);
  /// The analysis kept for `path`, or null; `key` is set to where a new one goes (empty when
  /// the file is not to be kept).
  std::shared_ptr<const FileResult> find(const std::string& path, std::string& key) const;
  void store(const std::string& key, std::shared_ptr<const FileResult> result);
  /// How many documents were analysed and kept.
  std::size_t size() const { return kept_.size(); }

 private:
  std::string own_;
  std::unordered_map<std::string, std::shared_ptr<const FileResult>> kept_;
};

/// Copies of the document's own blocks for the found-block records, by block index. What
/// those records read of a block (kind, status, header, extensions, symbols, lines) is
/// settled when the first phase ends, so one copy per block serves both passes of a check.
using OwnBlockCopies = std::unordered_map<std::size_t, std::shared_ptr<const BlockHead>>;

/// The caches of one pass: the candidate files by the path as the search built it (two
/// spellings of one file are two entries), the folder listings that the letter-case test
/// reads, and the found-block records already made. The pass that creates it drops it at
/// its end, so a file changed on disk during the pass is seen as it was first read.
class SearchPass {
 public:
  SearchPass() = default;
  /// A pass that takes its copies of the document's blocks from `shared` and adds to it.
  /// With `lists` false its records leave out the found block's citations and public names
  /// (only the checks of an ENTITY's citations read them).
  explicit SearchPass(OwnBlockCopies& shared, AnalysisMemo* memo = nullptr, bool lists = true)
      : shared_(&shared), memo_(memo), lists_(lists) {}

  std::unordered_map<std::string, Candidate> candidates;

  /// The analyses kept for the run, or null.
  AnalysisMemo* memo() const { return memo_; }
  /// The block lookup of a result that does not change during the pass.
  const BlockLookup& lookup(const FileResult& result);
  /// Whether the path's last component is listed by its folder exactly as spelled; true
  /// when the folder cannot be listed or its listing broke off.
  bool nameIsExact(const std::string& path);
  /// The record of block `index` of `result`, found at `where` (empty: the document itself)
  /// through `path`, made once per pass. `result` must not change during the pass.
  const FoundBlock& foundFrom(const std::shared_ptr<const FileResult>& owner,
                              const FileResult& result, std::size_t index, const std::string& where,
                              const std::string& path) {
    return *records(owner, result, index, where, path).plain;
  }
  /// The shared record of a found block, as `foundFrom` makes it; with `otherVersion` the
  /// same block marked as found in a version other than the cited one.
  FoundRef found(const std::shared_ptr<const FileResult>& owner, const FileResult& result,
                 std::size_t index, const std::string& where, const std::string& path,
                 bool otherVersion);
  /// The shared record of a search that found nothing usable, for `reason`.
  FoundRef notFound(const std::string& reason);

 private:
  struct Listing {
    ListOutcome outcome = ListOutcome::Listed;
    std::unordered_map<std::string, bool> names;
  };
  // The two records of one found block; the second is made when first asked for.
  struct Records {
    FoundRef plain, otherVersion;
  };
  Records& records(const std::shared_ptr<const FileResult>& owner, const FileResult& result,
                   std::size_t index, const std::string& where, const std::string& path);
  std::unordered_map<std::string, Listing> listings_;
  std::unordered_map<std::string, Records> found_;  // by path, where, block index
  // The blocks found in the document itself, by index: most citations find these.
  const FileResult* own_ = nullptr;
  std::vector<Records> ownFound_;
  std::unordered_map<std::string, FoundRef> notFound_;  // by reason
  std::unordered_map<const FileResult*, BlockLookup> lookups_;
  OwnBlockCopies ownCopies_;
  OwnBlockCopies* shared_ = nullptr;
  AnalysisMemo* memo_ = nullptr;
  bool lists_ = true;
};

/// Looks up the block that `citation` names, for the document `result` (its path `file` as
/// given, `dirs` the extra folders in order). With `external` false the search stays inside
/// the document. Never changes `result`; the caller stores the answer, a record
/// shared with the other citations that found the same.
FoundRef searchCite(const FileResult& result, const std::string& file,
                      const std::vector<std::string>& dirs, const Citation& citation,
                      SearchPass& pass, bool external);
/// The first block of `result` with a valid header, that kind and name, and (for a BINDING)
/// that AS name; -1 when none. The version plays no part.
std::int64_t findCitedBlock(const FileResult& result, BlockKind kind, std::string_view name,
                            std::string_view asName);
/// Describes block `index` of `result` as found at `where` through `path`; `owner`, when
/// set, owns `result` and is kept alive by the copy of the block instead of copying it.
/// `copy`, when set, is a copy of the block already made, which the record shares. With
/// `lists` false, `offers`, `uses` and `publicNames` stay empty.
FoundBlock foundFrom(const std::shared_ptr<const FileResult>& owner, const FileResult& result,
                     std::size_t index, const std::string& where, const std::string& path,
                     std::shared_ptr<const BlockHead> copy = nullptr, bool lists = true);
/// What a found-block record keeps of a block of the document itself: its header part (the
/// symbols shared), the only part read through the record. The lists the document keeps
/// completing are left out.
std::shared_ptr<const BlockHead> foundCopy(const BlockInfo& b);
/// Reads, checks and analyses one candidate file (completed without external search), or
/// takes its analysis from the pass's memo.
Candidate loadCandidate(const std::string& path, SearchPass& pass);

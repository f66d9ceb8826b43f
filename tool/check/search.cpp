/*
 * Finds the block a citation names and describes it in a record that citations can share. A search
 * tries the document's own blocks, then one candidate file per folder, and a block in the wrong
 * version is kept only as a fallback while the search goes on. The pass caches candidates, folder
 * listings, lookups and records, so the results it is given must stay alive and unchanged while it
 * runs. A memo can carry analyses from one pass to the next. Candidate files are completed without
 * external search, which keeps one lookup from spreading through further files.
 */
#include "check/search.h"

#include <algorithm>
#include <utility>

#include "check/analyze.h"
#include "check/report.h"
#include "check/second.h"
#include "new.h"
#include "testi.h"

namespace {

// What a citation of each kind looks for: the kind of the block, and whether the AS name
// counts.
struct Target {
  BlockKind kind;
  bool byAsName = false;
};

// OFFERS and USES both fall to the default and look for a CSC. Only a USING citation also compares
// the AS name.
Target targetOf(const Citation& c) {
  switch (c.kind) {
    case CiteKind::Part:
      return {BlockKind::Entity, false};
    case CiteKind::Import:
      return {BlockKind::Profile, false};
    case CiteKind::Using:
      return {BlockKind::Binding, true};
    default:
      return {BlockKind::Csc, false};
  }
}

// A citation without a version accepts whichever version was found; otherwise the texts must be
// identical, so 1 does not fit 1.0.
bool versionFits(const Citation& c, const FoundBlock& fb) {
  return c.citedVersion.empty() || c.citedVersion == fb.version;
}

std::string linesOf(const FileResult& result, std::int64_t first, std::int64_t last) {
  const auto count = static_cast<std::int64_t>(result.lines.size());
  last = std::min(last, count);
  std::string text;
  for (std::int64_t i = std::max<std::int64_t>(first, 1); i <= last; ++i) {
    if (i > std::max<std::int64_t>(first, 1)) text += '\n';
    text += result.lines[static_cast<std::size_t>(i - 1)];
  }
  return text;
}

}  // namespace

// One empty record that lives until the program ends, so the reference can be held freely.
const FoundBlock& FoundRef::notSearched() {
  static const FoundBlock none;
  return none;
}

// The factors keep equal strings from cancelling out: without them, a name equal to its AS name
// would leave just the kind.
std::size_t BlockLookup::KeyHash::operator()(const Key& k) const {
  const std::hash<std::string_view> h;
  return static_cast<std::size_t>(k.kind) ^ (h(k.name) * 31) ^ (h(k.asName) * 961);
}

BlockLookup::BlockLookup(const FileResult& result) {
  first_.reserve(result.blocks.size());
  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    const BlockInfo& b = result.blocks[i];
    if (!b.headerValid) continue;
    const std::string_view as = b.kind == BlockKind::Binding ? std::string_view(b.asName) : "";
    // `emplace` keeps an existing entry, so of two blocks with the same key at indexes 2 and 5 the
    // lookup answers 2.
    first_.emplace(Key{b.kind, b.name, as}, static_cast<std::int64_t>(i));
  }
}

std::int64_t BlockLookup::find(BlockKind kind, std::string_view name,
                               std::string_view asName) const {
  // Matches the constructor, which stores an empty AS name for all kinds but BINDING; without this
  // such a lookup could miss.
  if (kind != BlockKind::Binding) asName = "";
  auto it = first_.find(Key{kind, name, asName});
  return it == first_.end() ? -1 : it->second;
}

// Keyed by the address of the result. Loaded results are held by `candidates`, so their addresses
// are not reused while the pass lives.
const BlockLookup& SearchPass::lookup(const FileResult& result) {
  auto it = lookups_.find(&result);
  if (it == lookups_.end()) it = lookups_.emplace(&result, BlockLookup(result)).first;
  return it->second;
}

bool SearchPass::nameIsExact(const std::string& path) {
  // A folder that keeps letter cases apart spells an existing path as it lists it. Listing it
  // would cost each check time in proportion to the folder, as much as the check itself
  // where a folder holds a few thousand documents.
  if (caseKeepsNameApart(path)) return true;
  const std::string folder = folderOfArg(path);
  auto it = listings_.find(folder);
  if (it == listings_.end()) {
    Listing listing;
    std::vector<std::string> names;
    listing.outcome = listFolder(folder, names);
    for (std::string& n : names) listing.names.emplace(std::move(n), true);
    it = listings_.emplace(folder, std::move(listing)).first;
  }
  const Listing& listing = it->second;
  // Without a complete listing the spelling cannot be disproved, so the path is accepted and
  // loading decides.
  if (listing.outcome != ListOutcome::Listed) return true;
  return listing.names.count(lastComponent(path)) != 0;
}

// Blocks of the document go to a vector by index, the rest to a map by text key. The first result
// seen with empty `where` and `path` becomes the document of this pass.
SearchPass::Records& SearchPass::records(const std::shared_ptr<const FileResult>& owner,
                                         const FileResult& result, std::size_t index,
                                         const std::string& where, const std::string& path) {
  Records* slot = nullptr;
  if (where.empty() && path.empty() && (!own_ || own_ == &result)) {
    own_ = &result;
    // Sized for all blocks at the first call, so later calls do not move slots already handed out
    // by reference.
    if (ownFound_.size() <= index) ownFound_.resize(std::max(result.blocks.size(), index + 1));
    slot = &ownFound_[index];
  } else {
    // The null separators keep the parts apart: path "ab" with an empty `where` and path "a" with
    // `where` "b" would otherwise share a key.
    std::string key = path;
    key += '\0';
    key += where;
    key += '\0';
    key += std::to_string(index);
    slot = &found_[key];
  }
  if (!slot->plain.made()) {
    std::shared_ptr<const BlockHead> copy;
    if (!owner) {
      // Only blocks without an owner are copied, once per index. With a shared store, the copy
      // made in one pass is found again by the next.
      std::shared_ptr<const BlockHead>& kept = (shared_ ? *shared_ : ownCopies_)[index];
      if (!kept) kept = foundCopy(result.blocks[index]);
      copy = kept;
    }
    // The leading `::` selects the free function; the member of the same name would call back into
    // this one.
    FoundBlock fb = ::foundFrom(owner, result, index, where, path, std::move(copy), lists_);
    // The text of a block found in another file, as that file's lines read.
    if (!where.empty()) fb.blockText = linesOf(result, fb.block->firstLine, fb.block->lastLine);
    slot->plain = FoundRef(std::move(fb));
  }
  return *slot;
}

FoundRef SearchPass::found(const std::shared_ptr<const FileResult>& owner,
                           const FileResult& result, std::size_t index, const std::string& where,
                           const std::string& path, bool otherVersion) {
  Records& r = records(owner, result, index, where, path);
  if (!otherVersion) return r.plain;
  if (!r.otherVersion.made()) {
    // Works on a copy, because the plain record may already be shared by citations that accept
    // this version.
    FoundBlock fb = *r.plain;
    fb.otherVersion = true;
    r.otherVersion = FoundRef(std::move(fb));
  }
  return r.otherVersion;
}

FoundRef SearchPass::notFound(const std::string& reason) {
  FoundRef& slot = notFound_[reason];
  if (!slot.made()) {
    FoundBlock fb;
    fb.searched = true;
    fb.reason = reason;
    slot = FoundRef(std::move(fb));
  }
  return slot;
}

// Gives by a plain walk the same answer as `BlockLookup::find`, so a change to the matching rules
// must be made in both.
std::int64_t findCitedBlock(const FileResult& result, BlockKind kind, std::string_view name,
                            std::string_view asName) {
  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    const BlockInfo& b = result.blocks[i];
    if (b.kind != kind || !b.headerValid || b.name != name) continue;
    if (kind == BlockKind::Binding && b.asName != asName) continue;
    return static_cast<std::int64_t>(i);
  }
  return -1;
}

// The cast slices the block down to its header base; the rest of the block is not copied.
std::shared_ptr<const BlockHead> foundCopy(const BlockInfo& b) {
  return std::make_shared<const BlockHead>(static_cast<const BlockHead&>(b));
}

FoundBlock foundFrom(const std::shared_ptr<const FileResult>& owner, const FileResult& result,
                     std::size_t index, const std::string& where, const std::string& path,
                     std::shared_ptr<const BlockHead> copy, bool lists) {
  const BlockInfo& b = result.blocks[index];
  FoundBlock fb;
  fb.searched = true;
  fb.found = true;
  fb.where = where;
  fb.path = path;
  fb.line = b.firstLine;
  fb.version = b.version;
  fb.statusShown = statusText(b);
  fb.statusWord = statusReportWord(b.status);
  // The counts are those of the moment of the call. For a document still being completed, a record
  // made earlier keeps the lower number.
  fb.errorCount = static_cast<std::int64_t>(result.errors.size());
  fb.unrecognisedCount = result.unrecognisedCount;
  fb.variants = b.variants;
  // A block of a loaded file is shared with the file's result, which never changes again;
  // a block of the document is copied, since the document is still being completed.
  if (owner) {
    // The pointer aims at the block but shares ownership of the whole result, so the file's
    // analysis lives as long as a record refers to it.
    fb.whole = std::shared_ptr<const BlockInfo>(owner, &b);
    fb.block = fb.whole;
  } else if (copy)
    fb.block = std::move(copy);
  else
    fb.block = foundCopy(b);
  if (!lists) return fb;
  for (const Citation& c : b.citations) {
    if (c.notSearched) continue;
    // Variants count from 1, and 0 means the citation belongs to none. With two variants, a
    // citation of variant 3 is left out, as is one whose variant is not valid.
    if (c.variant > 0) {
      const auto k = static_cast<std::size_t>(c.variant);
      if (k > b.variants.size() || !b.variants[k - 1].valid) continue;
    }
    if (c.kind == CiteKind::Offers)
      fb.offers.push_back(c);
    else if (c.kind == CiteKind::Uses)
      fb.uses.push_back(c);
  }
  for (const DeclEntry& d : b.declarations) {
    if (!isPublicKind(d.kind)) continue;
    PublicName pn;
    pn.kind = d.kind;
    auto params = b.eventParams.find(d.name);
    if (params != b.eventParams.end()) pn.paramNames = params->second;
    // Assignment replaces an earlier entry, so when a public name is declared twice the last
    // declaration counts here.
    fb.publicNames[d.name] = std::move(pn);
  }
  return fb;
}

AnalysisMemo::AnalysisMemo(const std::string& ownPath) : own_(realPath(ownPath)) {}

// A miss with a nonempty key invites a `store` under that key. For the run's own document, or a
// path that does not resolve, the key stays empty and `store` then does nothing.
std::shared_ptr<const FileResult> AnalysisMemo::find(const std::string& path,
                                                     std::string& key) const {
  key.clear();
  std::string real = realPath(path);
  if (real.empty() || real == own_) return nullptr;
  key = std::move(real);
  key += '\n';
  key += langCode(lingua);
  auto it = kept_.find(key);
  return it == kept_.end() ? nullptr : it->second;
}

void AnalysisMemo::store(const std::string& key, std::shared_ptr<const FileResult> result) {
  if (!key.empty()) kept_.emplace(key, std::move(result));
}

// The tests run from name to content: a device name is refused before the path is queried, and
// whatever is not a regular file is refused before it is opened, since reading a FIFO could block.
Candidate loadCandidate(const std::string& path, SearchPass& pass) {
  Candidate c;
  if (isDeviceName(lastComponent(path))) return c;
  const PathInfo info = pathInfo(path);
  if (!info.exists) {
    // The difference steers the search: a file that is absent lets it move on to the next folder,
    // while one that cannot be examined stops it.
    c.outcome = info.absent ? LoadOutcome::Skipped : LoadOutcome::NotReadable;
    return c;
  }
  // On a folder that ignores letter case the file may answer to another spelling.
  if (!pass.nameIsExact(path)) return c;
  if (!info.isFile) {
    c.outcome = LoadOutcome::NotFile;
    return c;
  }
  std::string memoKey;
  if (pass.memo()) {
    if (auto kept = pass.memo()->find(path, memoKey)) {
      c.outcome = LoadOutcome::Loaded;
      c.result = std::move(kept);
      return c;
    }
  }
  std::string text;
  if (!readWholeFile(path, text)) {
    c.outcome = LoadOutcome::NotReadable;
    return c;
  }
  if (firstInvalidUtf8(text) >= 0) {
    c.outcome = LoadOutcome::NotUtf8;
    return c;
  }
  auto result = std::make_shared<FileResult>(analyze(std::make_shared<const std::string>(std::move(text))));
  // With external search off, two files that cite each other cannot load one another endlessly.
  // The result is complete before it is shared as read-only.
  finishAll(*result, "", {}, false);
  c.outcome = LoadOutcome::Loaded;
  c.result = std::move(result);
  if (pass.memo()) pass.memo()->store(memoKey, c.result);
  return c;
}

FoundRef searchCite(const FileResult& result, const std::string& file,
                      const std::vector<std::string>& dirs, const Citation& citation,
                      SearchPass& pass, bool external) {
  const Target target = targetOf(citation);
  const std::string_view asName = target.byAsName ? std::string_view(citation.part) : "";

  bool haveFallback = false;
  FoundRef fallback;
  const std::int64_t own = pass.lookup(result).find(target.kind, citation.name, asName);
  if (own >= 0) {
    const auto index = static_cast<std::size_t>(own);
    const FoundRef fb = pass.found(nullptr, result, index, "", "", false);
    if (versionFits(citation, *fb)) return fb;
    // The wrong version does not end the search. If the document holds version 1 and the citation
    // asks for 2, a file with version 2 still wins; failing that, this record is returned.
    fallback = pass.found(nullptr, result, index, "", "", true);
    haveFallback = true;
  }
  // Ends the search with the fallback if there is one. The reason goes on a copy, because the
  // fallback record is shared with other citations.
  auto giveUp = [&](const std::string& reason) {
    if (!haveFallback) return pass.notFound(reason);
    if (reason.empty()) return fallback;
    FoundBlock fb = *fallback;
    fb.reason = reason;
    return FoundRef(std::move(fb));
  };
  // A cited name becomes part of a path only when it is a plain name: no separator, no dot.
  if (!external || !validName(citation.name)) return giveUp("");

  const std::string fileName = citation.name + ".csc";
  std::vector<std::pair<std::string, std::string>> candidates;  // (path, shown)
  candidates.emplace_back(folderOfArg(file) + fileName, fileName);
  for (const std::string& d : dirs) {
    std::string p = joinShown(d, fileName);
    candidates.emplace_back(p, p);
  }

  std::string missing;
  for (const auto& [path, shown] : candidates) {
    // Failed loads are cached too, so several citations of one missing name touch the disk once.
    auto it = pass.candidates.find(path);
    if (it == pass.candidates.end())
      it = pass.candidates.emplace(path, loadCandidate(path, pass)).first;
    const Candidate& cand = it->second;
    // `Skipped` goes on to the next folder. The three failures end the search at once, so a file
    // that exists but cannot be used is not hidden by a namesake in a later folder.
    switch (cand.outcome) {
      case LoadOutcome::Skipped:
        continue;
      case LoadOutcome::NotFile:
        return giveUp(testo(Msg::citedNotAFile, {shown}));
      case LoadOutcome::NotReadable:
        return giveUp(testo(Msg::citedNotReadable, {shown}));
      case LoadOutcome::NotUtf8:
        return giveUp(testo(Msg::citedNotUtf8, {shown}));
      case LoadOutcome::Loaded:
        break;
    }
    const FileResult& other = *cand.result;
    const std::int64_t j = pass.lookup(other).find(target.kind, citation.name, asName);
    if (j < 0) {
      // Only the first file that lacks the block is named, in search order; later ones do not
      // replace it.
      if (missing.empty())
        missing = testo(Msg::fileLacksBlock,
                        {shown, std::string(blockKindWord(target.kind)) + " " + citation.name});
      continue;
    }
    const auto index = static_cast<std::size_t>(j);
    const FoundRef fb = pass.found(cand.result, other, index, shown, path, false);
    if (versionFits(citation, *fb)) return fb;
    // The first mismatch stays the fallback, so the document's own block comes before those of
    // files, and earlier folders before later ones.
    if (!haveFallback) {
      fallback = pass.found(cand.result, other, index, shown, path, true);
      haveFallback = true;
    }
  }
  if (haveFallback) return fallback;
  // The reason is empty when no candidate file was there at all.
  return pass.notFound(missing);
}

/*
 * Stores each distinct name once in chunks of characters and numbers names in order of arrival,
 * with lookups through a hash index of those numbers. Chunks are only added, so text handed out
 * earlier stays put.
 */
#include "names.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::size_t hashText(std::string_view s) { return textHash(s); }

}  // namespace

NameId Names::find(std::string_view name) const {
  return index_.find(hashText(name), [&](std::uint32_t p) { return views_[p] == name; });
}

NameId Names::intern(std::string_view name) {
  const std::size_t hash = hashText(name);
  const NameId found = index_.find(hash, [&](std::uint32_t p) { return views_[p] == name; });
  if (found != kNoName) return found;
  if (name.size() > room_) {
    // A name longer than a chunk gets a chunk of its own.
    const std::size_t size = std::max(kChunk, name.size());
    chunks_.push_back(std::make_unique<char[]>(size));
    next_ = chunks_.back().get();
    room_ = size;
  }
  // An empty name that comes first finds `next_` still null, and memcpy may not be given a null
  // pointer even for zero bytes. Its view is then simply empty.
  if (!name.empty()) std::memcpy(next_, name.data(), name.size());
  views_.emplace_back(next_, name.size());
  next_ += name.size();
  room_ -= name.size();
  const auto id = static_cast<NameId>(views_.size() - 1);
  index_.add(hash, id, [&](std::uint32_t p) { return hashText(views_[p]); });
  return id;
}

std::span<const NameId> NameLists::of(NameId key) const {
  const std::uint32_t at = position(key);
  if (at == kNoName) return {};
  return {items_.data() + entries_[at].from, entries_[at].count};
}

// Names kept once per analysis. A document declares and reads the same few thousand names
// over and over; tables keyed by a small number instead of a string are a fraction of the
// size, and the text of each name sits once in one arena.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

using NameId = std::uint32_t;
constexpr NameId kNoName = static_cast<NameId>(-1);

/// An open-addressing index from keys to positions 0..n-1 of an array its owner keeps. The
/// owner hashes and compares; the index keeps only positions.
class SlotIndex {
 public:
  /// The position whose key `same` accepts, among those hashed to `hash`; kNoName if none.
  template <class Same>
  std::uint32_t find(std::size_t hash, Same same) const {
    if (slots_.empty()) return kNoName;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint32_t at = slots_[i];
      if (at == kNoName) return kNoName;
      if (same(at)) return at;
    }
  }
  /// Adds position `at` (not yet present) under `hash`; `hashOf` gives the hash of every
  /// position already added, for growing.
  template <class HashOf>
  void add(std::size_t hash, std::uint32_t at, HashOf hashOf) {
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<std::uint32_t> old(std::max<std::size_t>(8, slots_.size() * 2), kNoName);
      old.swap(slots_);
      for (std::uint32_t p : old)
        if (p != kNoName) place(hashOf(p), p);
    }
    place(hash, at);
    ++count_;
  }
  void clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  void place(std::size_t hash, std::uint32_t at) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != kNoName) i = (i + 1) & mask;
    slots_[i] = at;
  }
  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

/// The names of one analysis, each kept once: a number for each, and its text back.
class Names {
 public:
  Names() = default;
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;

  /// The number of `name`, given it now if it has none.
  NameId intern(std::string_view name);
  /// The number of `name`, or kNoName when it was never given one.
  NameId find(std::string_view name) const;
  /// The text of a number given out here; it stays valid as long as this table.
  std::string_view text(NameId id) const { return views_[id]; }
  std::size_t size() const { return views_.size(); }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* next_ = nullptr;  // the free room of the last chunk
  std::size_t room_ = 0;
  std::vector<std::string_view> views_;
  SlotIndex index_;
};

/// Lists of names by name (what each DEFINE reads), kept flat: one array of numbers, and a
/// (from, count) slice for each key. Setting a key again replaces its list.
class NameLists {
 public:
  NameLists() = default;
  explicit NameLists(std::shared_ptr<Names> names) : names_(std::move(names)) {}

  template <class Range>
  void set(std::string_view key, const Range& values) {
    const NameId id = names().intern(key);
    const auto from = static_cast<std::uint32_t>(items_.size());
    for (const auto& v : values) items_.push_back(names().intern(v));
    const auto count = static_cast<std::uint32_t>(items_.size()) - from;
    const std::uint32_t at = position(id);
    if (at != kNoName) {
      entries_[at].from = from;
      entries_[at].count = count;
      return;
    }
    entries_.push_back({id, from, count});
    index_.add(hashId(id), static_cast<std::uint32_t>(entries_.size() - 1),
               [&](std::uint32_t p) { return hashId(entries_[p].key); });
  }
  /// The list of `key`; empty when it has none.
  std::span<const NameId> of(NameId key) const;
  /// Whether `key` has a list.
  bool has(NameId key) const { return position(key) != kNoName; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  /// The table the numbers belong to; null while nothing was set.
  const Names* table() const { return names_.get(); }

 private:
  struct Entry {
    NameId key;
    std::uint32_t from;
    std::uint32_t count;
  };
  static std::size_t hashId(NameId id) { return id * std::size_t{0x9E3779B97F4A7C15u} >> 16; }
  std::uint32_t position(NameId key) const {
    return index_.find(hashId(key), [&](std::uint32_t p) { return entries_[p].key == key; });
  }
  Names& names() {
    if (!names_) names_ = std::make_shared<Names>();
    return *names_;
  }
  std::shared_ptr<Names> names_;
  std::vector<Entry> entries_;
  std::vector<NameId> items_;
  SlotIndex index_;
};

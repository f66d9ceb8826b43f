// Names kept once per analysis. A document declares and reads the same few thousand names
// over and over; tables keyed by a small number instead of a string are a fraction of the
// size, and the text of each name sits once in one arena.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

using NameId = std::uint32_t;

/// A hash of a short text, inline: names are a few bytes long, and a general byte hash
/// behind a call cost several times as much. Reads the text in at most two 8-byte words
/// per 16 bytes (overlapping at the end), so every byte counts.
inline std::size_t textHash(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  const auto load64 = [](const unsigned char* at) {
    std::uint64_t v;
    std::memcpy(&v, at, 8);
    return v;
  };
  const auto load32 = [](const unsigned char* at) {
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return static_cast<std::uint64_t>(v);
  };
  std::uint64_t h = n * 0x9E3779B97F4A7C15ull;
  const auto mix = [&h](std::uint64_t v) {
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  if (n > 8) {
    while (n > 8) {
      mix(load64(p));
      p += 8;
      n -= 8;
    }
    mix(load64(p + n - 8));  // the last 8 bytes, partly read already
  } else if (n >= 4) {
    mix(load32(p) << 32 | load32(p + n - 4));
  } else if (n > 0) {
    mix(std::uint64_t{p[0]} << 16 | std::uint64_t{p[n / 2]} << 8 | p[n - 1]);
  }
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}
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

/// A table by name whose copies share one store until one of them changes it; keyed by the
/// number of the name in `Names`, looked up by the text. An entry stays where it is while
/// others are added (a reference to one survives later additions), and the store grows by
/// chunks, not by one node per entry.
template <class V>
class IdTable {
 public:
  struct Entry {
    V second;
    NameId first = kNoName;
  };
  using const_iterator = const Entry*;

  IdTable() = default;
  explicit IdTable(std::shared_ptr<Names> names) : names_(std::move(names)) {}

  const_iterator find(std::string_view name) const {
    if (!store_ || !names_) return end();
    return store_->find(names_->find(name));
  }
  const_iterator end() const { return nullptr; }
  /// The number of `name` among the table's names; kNoName when it has none. Tables that
  /// share their names (`table()`) share the numbers: one hash serves a lookup in each.
  NameId idOf(std::string_view name) const { return names_ ? names_->find(name) : kNoName; }
  /// The entry of a number from `idOf`, or end().
  const_iterator findId(NameId id) const { return store_ ? store_->find(id) : end(); }
  std::size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }
  std::size_t size() const { return store_ ? store_->count : 0; }
  bool empty() const { return size() == 0; }
  const V& at(std::string_view name) const {
    const Entry* e = find(name);
    if (!e) throw std::out_of_range("IdTable::at");
    return e->second;
  }
  V& operator[](std::string_view name) {
    const NameId id = names().intern(name);
    Store& s = own();
    if (Entry* e = s.find(id)) return e->second;
    return s.add(id).second;
  }
  /// The entry of `name`, to change in place; null when there is none.
  V* findToChange(std::string_view name) {
    if (!store_ || !names_) return nullptr;
    return findToChangeId(names_->find(name));
  }
  /// As findToChange, by a number from `idOf`.
  V* findToChangeId(NameId id) {
    if (!store_ || !store_->find(id)) return nullptr;
    return &own().find(id)->second;
  }
  /// Room for `n` entries in one chunk, when nothing is in the table yet.
  void reserve(std::size_t n) {
    if (empty()) own().chunks.emplace_back().reserve(n);
  }
  /// The names the keys are numbers of; null while nothing was added.
  const std::shared_ptr<Names>& table() const { return names_; }
  /// Empties this copy; the others keep what they share.
  void clear() { store_.reset(); }
  /// A copy that shares the table as it stands now, its spare room given back first: later
  /// changes here leave the copy as it is.
  IdTable shared() {
    if (store_ && store_.use_count() == 1) store_->trim();
    return *this;
  }

 private:
  // Entries in chunks that never move; a position is (chunk << kShift) | offset.
  static constexpr unsigned kShift = 26;
  struct Store {
    std::vector<std::vector<Entry>> chunks;
    std::size_t count = 0;
    SlotIndex index;

    Entry& at(std::uint32_t pos) { return chunks[pos >> kShift][pos & ((1u << kShift) - 1)]; }
    const Entry& at(std::uint32_t pos) const {
      return chunks[pos >> kShift][pos & ((1u << kShift) - 1)];
    }
    static std::size_t hashId(NameId id) { return id * std::size_t{0x9E3779B97F4A7C15u} >> 16; }
    Entry* find(NameId id) {
      return const_cast<Entry*>(static_cast<const Store*>(this)->find(id));
    }
    const Entry* find(NameId id) const {
      if (id == kNoName) return nullptr;
      const std::uint32_t p = index.find(hashId(id), [&](std::uint32_t q) { return at(q).first == id; });
      return p == kNoName ? nullptr : &at(p);
    }
    Entry& add(NameId id) {
      if (chunks.empty() || chunks.back().size() == chunks.back().capacity()) {
        chunks.emplace_back();
        chunks.back().reserve(std::max<std::size_t>(4, count));
      }
      std::vector<Entry>& last = chunks.back();
      last.push_back({V{}, id});
      const auto pos = static_cast<std::uint32_t>(((chunks.size() - 1) << kShift) | (last.size() - 1));
      ++count;
      index.add(hashId(id), pos, [&](std::uint32_t q) { return hashId(at(q).first); });
      return last.back();
    }
    void trim() {
      if (!chunks.empty()) chunks.back().shrink_to_fit();
    }
  };

  Names& names() {
    if (!names_) names_ = std::make_shared<Names>();
    return *names_;
  }
  Store& own() {
    if (!store_)
      store_ = std::make_shared<Store>();
    else if (store_.use_count() > 1)
      store_ = std::make_shared<Store>(*store_);
    return *store_;
  }
  std::shared_ptr<Names> names_;
  std::shared_ptr<Store> store_;
};

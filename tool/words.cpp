#include "words.h"

#include <cstddef>
#include <cstdint>

namespace {

// The reserved words in one open-addressing table built at compile time, so that a lookup
// is one hash and a short probe, and the process needs no start-up step for it.
constexpr std::size_t kSlots = 512;  // a power of two, under a third full

// From the length and three bytes only: most names asked about are not reserved, and a
// lookup should not walk them whole.
constexpr std::uint32_t hashWord(std::string_view s) {
  if (s.empty()) return 0;
  const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  std::uint32_t h = static_cast<std::uint32_t>(s.size()) * 0x9E3779B1u;
  h ^= at(0) * 0x85EBCA6Bu;
  h ^= at(s.size() - 1) * 0xC2B2AE35u;
  h ^= at(s.size() / 2) * 0x27D4EB2Fu;
  return h ^ (h >> 15);
}

struct ReservedSet {
  std::array<std::string_view, kSlots> slots{};
  std::array<bool, kSlots> used{};
  std::size_t size = 0;
  std::size_t longest = 0;  // the longest word: longer texts are not looked up
  std::size_t maxProbe = 0;

  constexpr void insert(std::string_view w) {
    std::size_t i = hashWord(w) & (kSlots - 1);
    std::size_t probe = 0;
    while (used[i]) {
      // A word in two tables breaks the compile-time evaluation.
      if (slots[i] == w) throw "reserved word listed twice";
      i = (i + 1) & (kSlots - 1);
      ++probe;
    }
    used[i] = true;
    slots[i] = w;
    ++size;
    if (w.size() > longest) longest = w.size();
    if (probe > maxProbe) maxProbe = probe;
  }

  constexpr bool contains(std::string_view w) const {
    if (w.size() > longest) return false;
    std::size_t i = hashWord(w) & (kSlots - 1);
    while (used[i]) {
      if (slots[i] == w) return true;
      i = (i + 1) & (kSlots - 1);
    }
    return false;
  }
};

constexpr ReservedSet buildReservedSet() {
  ReservedSet set;
  for (auto w : Keywords) set.insert(w);
  for (auto w : ReservedLater) set.insert(w);
  for (auto w : ReservedOut) set.insert(w);
  for (auto w : ReservedLower) set.insert(w);
  return set;
}

constexpr ReservedSet reservedSet = buildReservedSet();
static_assert(reservedSet.size == 136);
static_assert(reservedSet.maxProbe <= 4, "the hash spreads the reserved words badly");

constexpr bool cycleWordsAreReserved() {
  for (auto w : CycleWords)
    if (!reservedSet.contains(w)) return false;
  return true;
}
static_assert(cycleWordsAreReserved());

}  // namespace

bool isReservedWord(std::string_view text) { return reservedSet.contains(text); }

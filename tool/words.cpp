#include "words.h"

#include <cstddef>
#include <cstdint>

namespace {

// The reserved words in one open-addressing table built at compile time, so that a lookup
// is one hash and a short probe, and the process needs no start-up step for it.
constexpr std::size_t kSlots = 512;  // a power of two, under a third full

constexpr std::uint32_t hashWord(std::string_view s) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

struct ReservedSet {
  std::array<std::string_view, kSlots> slots{};
  std::array<bool, kSlots> used{};
  std::size_t size = 0;

  constexpr void insert(std::string_view w) {
    std::size_t i = hashWord(w) & (kSlots - 1);
    while (used[i]) {
      // A word in two tables breaks the compile-time evaluation.
      if (slots[i] == w) throw "reserved word listed twice";
      i = (i + 1) & (kSlots - 1);
    }
    used[i] = true;
    slots[i] = w;
    ++size;
  }

  constexpr bool contains(std::string_view w) const {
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

constexpr bool cycleWordsAreReserved() {
  for (auto w : CycleWords)
    if (!reservedSet.contains(w)) return false;
  return true;
}
static_assert(cycleWordsAreReserved());

}  // namespace

bool isReservedWord(std::string_view text) { return reservedSet.contains(text); }

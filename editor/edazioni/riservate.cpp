/*
 * Keeps the words in a hash set built on the first call.
 */
#include "edazioni/riservate.h"

#include <unordered_set>

bool riservata(std::string_view word) {
  static const std::unordered_set<std::string_view> words(paroleRiservate.begin(), paroleRiservate.end());
  return words.count(word) != 0;
}

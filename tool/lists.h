// Small helpers over the lists the tool keeps in the order they were written.
#pragma once

#include <algorithm>
#include <iterator>

/// Whether `list` holds an element equal to `value`.
template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Word tables: each value of a kind beside the word that stands for it in documents, reports
// or stored files, looked up either way.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

template <typename Kind, std::size_t N>
using WordTable = std::array<std::pair<Kind, std::string_view>, N>;

/// The word of `kind`; empty when the table lacks it.
template <typename Kind, std::size_t N>
constexpr std::string_view wordOf(const WordTable<Kind, N>& table, Kind kind) {
  for (const auto& [k, word] : table)
    if (k == kind) return word;
  return {};
}

/// The kind `word` stands for; nothing for a word the table lacks.
template <typename Kind, std::size_t N>
constexpr std::optional<Kind> kindOf(const WordTable<Kind, N>& table, std::string_view word) {
  for (const auto& [k, w] : table)
    if (w == word) return k;
  return std::nullopt;
}

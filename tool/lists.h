// Small helpers over the lists the tool keeps in the order they were written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

/// Whether `list` holds an element equal to `value`.
template <typename List, typename Value>
bool contains(const List& list, const Value& value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

/// A list that grows by chunks of `kChunk` elements once its first chunk is full: growing
/// never copies what is already there, so a long list never holds its old and its new room
/// at once, and at most one chunk's room stays unused.
template <typename T>
class ChunkedList {
 public:
  static constexpr std::size_t kChunk = 1024;

  ChunkedList() = default;
  ChunkedList(std::initializer_list<T> values) {
    for (const T& v : values) push_back(v);
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    const_iterator(const ChunkedList* list, std::size_t at) : list_(list), at_(at) {}
    const T& operator*() const { return (*list_)[at_]; }
    const T* operator->() const { return &(*list_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    const ChunkedList* list_ = nullptr;
    std::size_t at_ = 0;
  };

  void push_back(T value) { emplace_back() = std::move(value); }
  /// A new element at the end, made in place.
  T& emplace_back() {
    // The first chunk grows as a vector does (most lists are short); later ones are made
    // whole.
    if (chunks_.empty() || chunks_.back().size() == kChunk) {
      chunks_.emplace_back();
      if (chunks_.size() > 1) chunks_.back().reserve(kChunk);
    }
    ++size_;
    return chunks_.back().emplace_back();
  }
  T& operator[](std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// Gives back the last chunk's spare room (its elements may move).
  void shrink_to_fit() {
    if (!chunks_.empty()) chunks_.back().shrink_to_fit();
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  std::vector<std::vector<T>> chunks_;
  std::size_t size_ = 0;
};

// A document's lines as views into one text, kept once and shared by every copy.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The text cut at line feeds, as `splitLinesLf` cuts it: a final line feed adds no empty
/// line. Copies share the text; line i is a view that lives as long as any copy.
class TextLines {
 public:
  TextLines() = default;
  explicit TextLines(std::shared_ptr<const std::string> text);
  explicit TextLines(std::string text);
  /// The given lines joined by line feeds (fixtures write lines this way).
  TextLines(std::initializer_list<std::string_view> lines);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1] + 1;
    return std::string_view(text_->data() + from, ends_[i] - from);
  }
  /// The whole text the lines were cut from.
  std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }

  class Iterator {
   public:
    Iterator(const TextLines* lines, std::size_t i) : lines_(lines), i_(i) {}
    std::string_view operator*() const { return (*lines_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const TextLines* lines_;
    std::size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

  friend bool operator==(const TextLines& a, const TextLines& b);

 private:
  void cut();

  std::shared_ptr<const std::string> text_;
  std::vector<std::size_t> ends_;  // where each line ends (its line feed, or the text's end)
};

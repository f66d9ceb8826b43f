#include "formula/packed.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr unsigned char kKindBits = 0x07;
constexpr unsigned char kClosed = 0x08;
constexpr unsigned char kOverLines = 0x10;

std::uint32_t narrow(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("token store full");
  return static_cast<std::uint32_t>(n);
}

}  // namespace

PackedTokens::Run PackedTokens::keep(TokenSpan tokens) {
  const Run run{narrow(toks_.size()), narrow(tokens.size())};
  for (const Token& t : tokens) {
    toks_.push_back({narrow(bytes_.size()), t.line, t.column});
    const bool overLines = t.endLine != t.line;
    bytes_ += static_cast<char>(static_cast<unsigned char>(t.kind) | (t.closed ? kClosed : 0) |
                                (overLines ? kOverLines : 0));
    if (overLines) bytes_.append(reinterpret_cast<const char*>(&t.endLine), sizeof t.endLine);
    bytes_ += t.text;
  }
  narrow(bytes_.size());
  return run;
}

std::string_view PackedTokens::textAt(std::uint32_t i, std::size_t& header) const {
  const std::size_t from = toks_[i].at;
  const std::size_t to = i + 1 < toks_.size() ? toks_[i + 1].at : bytes_.size();
  header = static_cast<unsigned char>(bytes_[from]) & kOverLines ? 1 + sizeof(int) : 1;
  return std::string_view(bytes_).substr(from + header, to - from - header);
}

Token PackedTokens::at(std::uint32_t i) const {
  const Packed& p = toks_[i];
  const auto flags = static_cast<unsigned char>(bytes_[p.at]);
  std::size_t header = 0;
  Token t;
  t.text = textAt(i, header);
  t.line = p.line;
  t.column = p.column;
  t.endLine = p.line;
  if (flags & kOverLines) std::memcpy(&t.endLine, bytes_.data() + p.at + 1, sizeof t.endLine);
  t.kind = static_cast<TokKind>(flags & kKindBits);
  t.closed = (flags & kClosed) != 0;
  return t;
}

std::vector<Token> PackedTokens::unpack(Run run) const {
  std::vector<Token> out;
  out.reserve(run.count);
  for (std::uint32_t i = 0; i < run.count; ++i) out.push_back(at(run.from + i));
  return out;
}

std::string_view PackedTokens::text(Run run, std::uint32_t i) const {
  std::size_t header = 0;
  return textAt(run.from + i, header);
}

TokKind PackedTokens::kind(Run run, std::uint32_t i) const {
  return static_cast<TokKind>(static_cast<unsigned char>(bytes_[toks_[run.from + i].at]) &
                              kKindBits);
}

void PackedTokens::clear() {
  std::string().swap(bytes_);
  std::vector<Packed>().swap(toks_);
}

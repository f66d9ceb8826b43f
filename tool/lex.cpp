#include "lex.h"

std::int64_t firstInvalidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int need;
    char32_t v;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      v = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      v = b & 0x07;
    } else {
      return static_cast<std::int64_t>(i);
    }
    if (i + static_cast<std::size_t>(need) >= n) return static_cast<std::int64_t>(i);
    for (int k = 1; k <= need; ++k) {
      unsigned char c = s[i + k];
      if (c < 0x80 || c > 0xBF) return static_cast<std::int64_t>(i);
      v = (v << 6) | (c & 0x3F);
    }
    if (need == 2 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) return static_cast<std::int64_t>(i);
    if (need == 3 && (v < 0x10000 || v > 0x10FFFF)) return static_cast<std::int64_t>(i);
    i += static_cast<std::size_t>(need) + 1;
  }
  return -1;
}

#include "edmodello/testo.h"

#include "edazioni/righe.h"

std::vector<std::string_view> paroleTra(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t p = 0;
  while (p < s.size()) {
    while (p < s.size() && isWhiteSpace(s[p])) ++p;
    std::size_t q = p;
    while (q < s.size() && !isWhiteSpace(s[q])) ++q;
    if (q > p) words.push_back(s.substr(p, q - p));
    p = q;
  }
  return words;
}

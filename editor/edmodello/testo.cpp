#include "edmodello/testo.h"

bool spazioBianco(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view senzaBordi(std::string_view s) {
  while (!s.empty() && spazioBianco(s.front())) s.remove_prefix(1);
  while (!s.empty() && spazioBianco(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> paroleTra(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t p = 0;
  while (p < s.size()) {
    while (p < s.size() && spazioBianco(s[p])) ++p;
    std::size_t q = p;
    while (q < s.size() && !spazioBianco(s[q])) ++q;
    if (q > p) words.push_back(s.substr(p, q - p));
    p = q;
  }
  return words;
}

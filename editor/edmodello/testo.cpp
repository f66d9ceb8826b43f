/*
 * Cuts statement text through views into the caller's buffer, so what paroleTra and senzaAiBordi
 * return is valid only while that text lives; scopoDi alone returns a copy of its own.
 */
#include "edmodello/testo.h"

#include "edazioni/righe.h"

std::vector<std::string_view> paroleTra(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t p = 0;
  while (p < s.size()) {
    while (p < s.size() && isWhiteSpace(s[p])) ++p;
    std::size_t q = p;
    while (q < s.size() && !isWhiteSpace(s[q])) ++q;
    // After trailing white space q equals p, so "a b " gives two words.
    if (q > p) words.push_back(s.substr(p, q - p));
    p = q;
  }
  return words;
}

std::string_view senzaAiBordi(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

std::string scopoDi(const Json& block) {
  const Json* scopo = objectAt(block, "scopo");
  if (scopo == nullptr) return "";
  std::string_view t = trimWhiteSpace(str(*scopo, "testo"));
  if (t.starts_with("PURPOSE")) t.remove_prefix(7);
  return std::string(senzaAiBordi(trimWhiteSpace(t), '"'));
}

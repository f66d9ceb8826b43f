/*
 * Reads declaration lines back into a CardFields, accepting only the plain shapes a form can hold.
 * Each reader moves a position along the line, checks the words in order and returns false at the
 * first mismatch. Some fields may be filled by then, so a card is meaningful only after true. The
 * start of the line is kept as written in prefisso.
 */
#include "edazioni/letture.h"

#include <algorithm>

#include "edazioni/righe.h"

namespace {

bool allDigits(std::string_view s) {
  // The empty test is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// The next word, for readers that need no start.
std::string_view nextWord(std::string_view line, std::size_t& pos) {
  std::size_t start = 0;
  return parola(line, pos, start);
}

}  // namespace

std::string_view parola(std::string_view line, std::size_t& pos, std::size_t& start) {
  // A position past the end is pulled back, so the result is an empty word instead of a substr
  // that throws.
  pos = std::min(pos, line.size());
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  // Words end only at a blank or a carriage return, so punctuation stays attached: "g1:" is one
  // word.
  start = pos;
  while (pos < line.size() && !isBlank(line[pos]) && line[pos] != '\r') ++pos;
  return line.substr(start, pos - start);
}

bool stringaA(std::string_view line, std::size_t pos, std::string& text) {
  pos = std::min(pos, line.size());
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  std::string_view rest = line.substr(pos);
  while (!rest.empty() && isWhiteSpace(rest.back())) rest.remove_suffix(1);
  // Requiring two characters stops a lone quote from serving as both the opening and the closing
  // one.
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return false;
  const std::string_view inner = rest.substr(1, rest.size() - 2);
  // Rejects lines such as "a" -- "b", which begin and end with a quote but hold more than one
  // string.
  if (inner.find('"') != std::string_view::npos) return false;
  text = inner;
  return true;
}

bool soloSpazi(std::string_view line, std::size_t pos) {
  for (std::size_t i = pos; i < line.size(); ++i)
    if (!isBlank(line[i]) && line[i] != '\r') return false;
  return true;
}

bool numeroOk(std::string_view text) {
  // Accepts 5 and 1.5; refuses .5, 5. and 1.2.3.
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  if (std::count(text.begin(), text.end(), '.') > 1) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || c == '.'; });
}

std::string_view senzaSegno(std::string_view text) {
  // A lone "-" is returned whole, so the digit checks that follow refuse it. Only one sign is
  // removed: "--5" becomes "-5" and fails too.
  return text.size() > 1 && text.front() == '-' ? text.substr(1) : text;
}

bool leggiScopo(std::string_view line, CardFields& card) {
  std::size_t pos = 0;
  if (cardKindOfKeyword(nextWord(line, pos)) != CardKind::purpose) return false;
  if (!stringaA(line, pos, card.frase)) return false;
  card.prefisso = line.substr(0, line.find('"'));
  return true;
}

bool leggiPromessa(std::string_view first, std::string_view second, CardFields& card) {
  std::size_t pos = 0;
  if (!isContractLine(cardKindOfKeyword(nextWord(first, pos)))) return false;

  // The id: "g1:" with its colon attached, or "g1 STATUS HYPOTHESIS:".
  const std::string_view idWord = nextWord(first, pos);
  std::string_view id;
  // A bare ":" is too short for this branch, and the other one refuses it for its colon.
  if (idWord.size() >= 2 && idWord.back() == ':') {
    id = idWord.substr(0, idWord.size() - 1);
    if (id.find(':') != std::string_view::npos) return false;
  } else {
    if (idWord.empty() || idWord.find(':') != std::string_view::npos) return false;
    id = idWord;
    // Each call consumes a word, and || runs left to right, so the two words must come in this
    // order.
    if (nextWord(first, pos) != "STATUS" || nextWord(first, pos) != "HYPOTHESIS:") return false;
  }

  std::size_t verbalStart = 0;
  if (parola(first, pos, verbalStart) != "VERBAL") return false;
  if (!stringaA(first, pos, card.frase)) return false;
  // For GUARANTEE g1: VERBAL "x" this keeps everything up to VERBAL, including the indentation,
  // the id and any STATUS.
  card.prefisso = first.substr(0, verbalStart);
  card.nomeD = id;

  pos = 0;
  if (nextWord(second, pos) != "VERIFY" || nextWord(second, pos) != "BY") return false;
  const Check how = checkOf(nextWord(second, pos));
  // FORMULA is a known check but is refused here like an unknown word, so such a promise gets no
  // card from this reader.
  if (how != Check::judgement && how != Check::inspection) return false;
  card.come = how;
  return stringaA(second, pos, card.chi);
}

bool leggiEvento(std::string_view line, CardFields& card) {
  std::size_t pos = 0;
  if (cardKindOfKeyword(nextWord(line, pos)) != CardKind::event) return false;
  const EventDirection side = eventDirectionOf(nextWord(line, pos));
  if (side == EventDirection::none) return false;
  const std::string_view name = nextWord(line, pos);
  // Anything after the name, even a comment, makes the line unreadable as a card.
  if (name.empty() || !soloSpazi(line, pos)) return false;
  card.verso = side;
  card.nomeD = name;
  // Only blanks can precede the keyword, so the first E is the one of EVENT and the prefix is the
  // indentation.
  card.prefisso = line.substr(0, line.find('E'));
  return true;
}

bool leggiStato(std::string_view line, CardFields& card) {
  std::size_t pos = 0;
  if (cardKindOfKeyword(nextWord(line, pos)) != CardKind::state) return false;
  const std::size_t colon = line.find(':', pos);
  if (colon == std::string_view::npos) return false;
  // Cutting at the colon and trimming lets "x: Integer" and "x : Integer" give the same name.
  const std::string_view name = trimWhiteSpace(line.substr(pos, colon - pos));
  if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) return false;

  pos = colon + 1;
  const std::string_view type = nextWord(line, pos);
  if (std::find(tipiDato.begin(), tipiDato.end(), type) == tipiDato.end()) return false;
  if (nextWord(line, pos) != "INITIAL") return false;
  card.nomeD = name;
  card.tipoD = type;
  card.prefisso = line.substr(0, line.find('S'));

  if (type == "String") return stringaA(line, pos, card.valore);
  if (type == "Duration") {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    // The unit may touch the number: "500ms" and "500 ms" both give 500 and ms. A sign is not
    // scanned, so "-5 s" leaves an empty number and is refused.
    std::size_t end = pos;
    while (end < line.size() && (isDigit(line[end]) || line[end] == '.')) ++end;
    const std::string_view number = line.substr(pos, end - pos);
    const std::string_view unit = trimWhiteSpace(line.substr(end));
    if (!numeroOk(number) || (unit != "s" && unit != "ms")) return false;
    card.valore = number;
    card.unita = unit;
    return true;
  }
  const std::string_view value = nextWord(line, pos);
  if (!soloSpazi(line, pos)) return false;
  bool ok = false;
  // Integer takes -12 but not 1.5; the last branch takes both.
  if (type == "Boolean") ok = value == "true" || value == "false";
  else if (type == "Integer") ok = allDigits(senzaSegno(value));
  else ok = numeroOk(senzaSegno(value));  // Real
  if (ok) card.valore = value;
  return ok;
}

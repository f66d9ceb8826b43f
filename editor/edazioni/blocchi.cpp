#include "edazioni/blocchi.h"

#include <algorithm>
#include <vector>

namespace {

bool isWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
         b >= 0x80;
}

// The line's first word, read as the tool's lexer reads a word: letters, digits and
// underscores, with a hyphen inside when a word character follows it.
std::string_view firstWord(std::string_view line) {
  std::size_t p = 0;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  std::size_t e = p;
  while (e < line.size() &&
         (isWordByte(line[e]) || (line[e] == '-' && e + 1 < line.size() && isWordByte(line[e + 1]))))
    ++e;
  return line.substr(p, e - p);
}

// A blank line or one holding only a comment: neither opens a statement.
bool opensNoStatement(std::string_view line) {
  std::size_t p = line.find_first_not_of(" \t");
  return p == std::string_view::npos || line.substr(p).starts_with("--");
}

// Follows the strings of one line (they have no escapes and may span lines); `inString`
// says whether the line starts, and then ends, inside one.
void followStrings(std::string_view line, bool& inString) {
  for (std::size_t p = 0; p < line.size(); ++p) {
    if (inString) {
      if (line[p] == '"') inString = false;
    } else if (line[p] == '"') {
      inString = true;
    } else if (line[p] == '-' && p + 1 < line.size() && line[p + 1] == '-') {
      return;
    }
  }
}

const Json* findBlock(const Json& report, std::string_view kind, std::string_view name) {
  for (const Json& b : arr(report, "blocchi"))
    if (str(b, "tipo") == kind && str(b, "nome") == name && flag(b, "intestazione_valida")) return &b;
  return nullptr;
}

}  // namespace

const Json* bloccoEntita(const Json& report, std::string_view name) {
  return findBlock(report, "ENTITY", name);
}

const Json* bloccoDi(const Json& report, std::string_view kind, std::string_view name) {
  return findBlock(report, kind, name);
}

std::int64_t dopoIntestazione(const Json& report, const Json& block) {
  const std::int64_t header = num(block, "da");
  std::int64_t end = header;
  if (const Json* scopo = objectAt(block, "scopo")) end = std::max(end, num(*scopo, "fino"));

  if (header < 1) return end;
  const std::vector<std::string_view> texts = righeTesto(report);
  const std::int64_t blockEnd = num(block, "a");
  const auto count = static_cast<std::int64_t>(texts.size());
  const std::int64_t last = blockEnd > header ? std::min(blockEnd, count) : count;
  bool inString = false;
  followStrings(riga(header, texts), inString);
  std::int64_t runEnd = header;
  for (std::int64_t n = header + 1; n <= last; ++n) {
    const std::string_view line = riga(n, texts);
    if (!inString) {
      if (opensNoStatement(line)) continue;
      const std::string_view w = firstWord(line);
      if (w != "STATUS" && w != "IMPORT" && w != "PURPOSE") break;
    }
    runEnd = n;  // a heading statement, or a line of one that a string carries on
    followStrings(line, inString);
  }
  return std::max(end, runEnd);
}

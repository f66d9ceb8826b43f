#include "edazioni/nuovaversione.h"

#include <algorithm>
#include <cstdint>

#include "edazioni/blocchi.h"
#include "edazioni/dichiarazioni.h"
#include "edazioni/righe.h"
#include "edazioni/versioni.h"
#include "edtesti.h"

namespace {

constexpr std::string_view kRatified = "STATUS RATIFIED BY";
constexpr std::string_view kHypothesis = "STATUS HYPOTHESIS";

// Where the first occurrence of `key` as a whole word starts: at the line's start or after
// a blank, and followed by a blank. So the VERSION of "ENTITY SubVERSIONer VERSION 0.1"
// is the third word, never a piece of the name.
std::size_t findWord(std::string_view line, std::string_view key) {
  for (std::size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
    const std::size_t after = at + key.size();
    if ((at == 0 || isBlank(line[at - 1])) && after < line.size() && isBlank(line[after]))
      return at;
  }
  return std::string_view::npos;
}

// The end of the token that starts at `from`.
std::size_t tokenEnd(std::string_view line, std::size_t from, bool stopAtColon) {
  std::size_t end = from;
  while (end < line.size() && !isBlank(line[end]) && line[end] != '\r' && line[end] != '\n' &&
         !(stopAtColon && line[end] == ':'))
    ++end;
  return end;
}

// The header's STATUS RATIFIED line as a bare hypothesis: its indentation, the clause, its
// ending; whatever followed the clause goes with it.
std::string hypothesisLine(std::string_view line) {
  const std::size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
  std::string out(line.substr(0, indent));
  out += kHypothesis;
  out += lineEnd(line) == "\r\n" ? "\r\n" : "\n";
  return out;
}

// `line` with its clause "STATUS RATIFIED BY D-n" turned into "STATUS HYPOTHESIS"; the rest
// of the line stays. "" when the line has no such clause.
std::string backToHypothesis(std::string_view line) {
  const std::size_t at = line.find(kRatified);
  if (at == std::string_view::npos) return {};
  std::size_t p = at + kRatified.size();
  while (p < line.size() && isBlank(line[p])) ++p;
  p = tokenEnd(line, p, true);
  std::string out(line.substr(0, at));
  out += kHypothesis;
  out += line.substr(p);
  return out;
}

}  // namespace

std::string validaCommento(std::string_view sentence) {
  if (trimWhiteSpace(sentence).empty()) return tx(Tx::versionWriteChange);
  if (codePointCount(sentence) > 200) return tx(Tx::versionTooLong);
  for (char c : sentence) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return tx(Tx::versionOneLine);
  }
  return {};
}

std::string sostituisciDopo(std::string_view line, std::string_view key,
                            std::string_view replacement, bool stopAtColon) {
  const std::size_t at = findWord(line, key);
  if (at == std::string_view::npos) return {};
  std::size_t from = at + key.size();
  while (from < line.size() && isBlank(line[from])) ++from;
  const std::size_t end = tokenEnd(line, from, stopAtColon);
  if (end == from) return {};
  std::string out(line.substr(0, from));
  out += replacement;
  out += line.substr(end);
  return out;
}

EditResult nuovaVersione(std::string_view text, const Json& report, std::string_view kind,
                         std::string_view name, std::string_view version, std::string_view sentence,
                         const std::vector<std::string>& ids) {
  const Json* block = bloccoDi(report, kind, name);
  if (block == nullptr) return refused(tx(Tx::blockNotInFile, {name}));
  if (!versioneValida(version)) return refused(tx(Tx::versionNumberForm));
  if (version == str(*block, "versione")) return refused(tx(Tx::versionNumberSame, {version}));
  if (std::string message = validaCommento(sentence); !message.empty()) return refused(message);

  std::vector<std::int64_t> chosen;
  const std::vector<const Json*> own = righeApprovateSue(*block);
  for (const std::string& id : ids) {
    std::int64_t first = 0;
    for (const Json* item : own)
      if (str(*item, "id") == id) first = num(*item, "da");  // the last one of that id
    if (first == 0) return refused(tx(Tx::lineNotApprovedOwn, {id, name}));
    if (std::find(chosen.begin(), chosen.end(), first) == chosen.end()) chosen.push_back(first);
  }

  DocumentLines doc = righeDi(text);
  const auto count = static_cast<std::int64_t>(doc.lines.size());
  const std::int64_t h = num(*block, "da");
  if (h < 1 || h > count) return refused(tx(Tx::headerNotFound, {name}));
  std::string& header = doc.lines[static_cast<std::size_t>(h - 1)];
  std::string renumbered = sostituisciDopo(header, "VERSION", version, false);
  if (renumbered.empty()) return refused(tx(Tx::headerVersionNotFound, {name}));
  header = std::move(renumbered);

  if (kind == "CSC" && approved(*block)) {
    const std::int64_t last = std::min(num(*block, "a"), count);
    std::int64_t n = h + 1;
    while (n <= last &&
           !trimWhiteSpace(doc.lines[static_cast<std::size_t>(n - 1)]).starts_with(kRatified))
      ++n;
    if (n > last) return refused(tx(Tx::headerStatusLineNotFound, {name}));
    std::string& status = doc.lines[static_cast<std::size_t>(n - 1)];
    status = hypothesisLine(status);
  }

  for (std::int64_t c : chosen) {
    std::string changed =
        c >= 1 && c <= count ? backToHypothesis(doc.lines[static_cast<std::size_t>(c - 1)]) : "";
    if (changed.empty()) return refused(tx(Tx::statusNotInLine, {std::to_string(c), name}));
    doc.lines[static_cast<std::size_t>(c - 1)] = std::move(changed);
  }

  std::string comment = "-- VERSION ";
  comment.append(version).append(": ").append(trimWhiteSpace(sentence));
  comment += lineEnd(doc.lines[static_cast<std::size_t>(h - 1)]) == "\r\n" ? "\r\n" : "\n";
  doc.lines.insert(doc.lines.begin() + (h - 1), std::move(comment));
  return edited(doc.text());
}

// What the tool's and the editor's message catalogues share: the language, the placeholder
// engine and the lookup of a template. Each program keeps its own table of texts
// (tool/testi, editor/edtesti) and names its messages by its own keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Lang : std::uint8_t { English = 0, Italian = 1 };

/// The process-wide catalogue language (English at start).
extern Lang lingua;

/// "en" or "it"; the empty text for any other value.
std::string_view langCode(Lang lang);

/// One message of a table: its Italian and its English template.
struct CatalogueEntry {
  std::string_view it;  // lengths known at compile time: no scan per message
  std::string_view en;
};

/// The raw template of entry `id` of `table` in `lang` (English for any value but Italian);
/// the empty text past the table's end.
template <std::size_t N>
constexpr std::string_view templateIn(const CatalogueEntry (&table)[N], std::size_t id, Lang lang) {
  if (id >= N) return {};
  return lang == Lang::Italian ? table[id].it : table[id].en;
}

/// The placeholder engine: $1..$9 from `args` (missing ones give nothing), $$ gives $, any
/// other $ stays; arguments are copied as they are, never expanded again.
std::string compone(std::string_view tmpl, const std::string_view* args, std::size_t n);
std::string compone(std::string_view tmpl, const std::vector<std::string>& args);
/// The same text appended to `out`.
void componeInto(std::string& out, std::string_view tmpl, const std::string_view* args,
                 std::size_t n);

/// Reads `tmpl` as the placeholder engine does, with `n` arguments: `plain(run)` for each run of
/// text to copy as it is, `arg(k)` for each place of argument k (0-based, below `n`).
template <class Plain, class Arg>
void walkTemplate(std::string_view tmpl, std::size_t n, Plain plain, Arg arg) {
  // Runs of plain bytes are handed on whole, between the '$' found.
  std::size_t i = 0;
  while (i < tmpl.size()) {
    const std::size_t d = tmpl.find('$', i);
    if (d == std::string_view::npos) {
      plain(tmpl.substr(i));
      return;
    }
    if (d > i) plain(tmpl.substr(i, d - i));
    i = d + 1;
    if (i == tmpl.size()) {
      plain("$");
      return;
    }
    const char c = tmpl[i];
    if (c == '$') {
      plain("$");
      ++i;
    } else if (c >= '1' && c <= '9') {
      const auto k = static_cast<std::size_t>(c - '0');
      if (k <= n) arg(k - 1);
      ++i;
    } else {
      plain("$");  // the next byte is read as an ordinary byte
    }
  }
}

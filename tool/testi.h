// The bilingual message catalogue: every text the tool prints comes from here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "msg.h"  // generated from voci.tsv: enum class Msg and kVociCount

enum class Lang : std::uint8_t { English = 0, Italian = 1 };

/// The process-wide catalogue language (English at start).
extern Lang lingua;

/// The template of `id` in the current language with $1..$9 replaced by `args`.
std::string testo(Msg id, std::initializer_list<std::string_view> args = {});
std::string testo(Msg id, const std::vector<std::string>& args);
/// The same text appended to `out`.
void testoInto(std::string& out, Msg id, std::initializer_list<std::string_view> args = {});

/// The placeholder engine: $1..$9 from `args` (missing ones give nothing), $$ gives $.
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

/// The raw template of `id` in `lang`, with no substitution.
std::string_view modello(Msg id, Lang lang);

/// "en" or "it"; the empty text for any other value.
std::string_view langCode(Lang lang);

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

/// The raw template of `id` in `lang`, with no substitution.
std::string_view modello(Msg id, Lang lang);

/// "en" or "it"; the empty text for any other value.
std::string_view langCode(Lang lang);

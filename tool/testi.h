// The bilingual message catalogue: every text the tool prints comes from here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"  // Lang, lingua, compone: shared with the editor's catalogue
#include "msg.h"        // generated from voci.tsv: enum class Msg and kVociCount

/// The template of `id` in the current language with $1..$9 replaced by `args`.
std::string testo(Msg id, std::initializer_list<std::string_view> args = {});
std::string testo(Msg id, const std::vector<std::string>& args);
/// The same text appended to `out`.
void testoInto(std::string& out, Msg id, std::initializer_list<std::string_view> args = {});

/// The raw template of `id` in `lang`, with no substitution.
std::string_view modello(Msg id, Lang lang);

// The editor's bilingual message catalogue: every text for people that the editor
// program itself produces comes from editor/edtesti.tsv, addressed by key.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "edtesti_tx.h"  // generated from edtesti.tsv: enum class Tx, kTxCount

/// The editor's catalogue language; English is the default.
enum class Lingua : std::uint8_t { English = 0, Italian = 1 };

/// The process-wide catalogue language, read by every `tx` call.
Lingua lingua();
void impostaLingua(Lingua l);

/// Message `id` in the current language with $1..$9 replaced by `args`.
std::string tx(Tx id, std::initializer_list<std::string_view> args = {});
std::string tx(Tx id, const std::vector<std::string>& args);

/// The placeholder rules: $1..$9 from `args` (a missing one gives nothing), $$ gives $,
/// any other $ stays; arguments are copied as they are, never expanded again.
std::string componi(std::string_view tmpl, const std::string_view* args, std::size_t n);
std::string componi(std::string_view tmpl, const std::vector<std::string>& args);

/// The raw template of `id` in `l`, with no substitution.
std::string_view modelloTx(Tx id, Lingua l);

/// "en" or "it": the word that names a language to the tool, in the settings and to the page.
std::string_view parolaLingua(Lingua l);

// The editor's bilingual message catalogue: every text for people that the editor
// program itself produces comes from editor/edtesti.tsv, addressed by key.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"   // Lang, lingua, compone: shared with the tool's catalogue
#include "edtesti_tx.h"  // generated from edtesti.tsv: enum class Tx, kTxCount

/// Message `id` in the current language `lingua` with $1..$9 replaced by `args`.
std::string tx(Tx id, std::initializer_list<std::string_view> args = {});
std::string tx(Tx id, const std::vector<std::string>& args);

/// The editor's placeholder rules are the tool's: `compone`.
inline std::string componi(std::string_view tmpl, const std::vector<std::string>& args) {
  return compone(tmpl, args);
}

/// The raw template of `id` in `lang`, with no substitution.
std::string_view modello(Tx id, Lang lang);

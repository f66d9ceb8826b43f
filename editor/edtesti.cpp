/*
 * Looks up message templates in a table fixed at compile time, by key and language; both `tx`
 * overloads fill the current language's template through `compone`.
 */
#include "edtesti.h"

namespace {

constexpr CatalogueEntry voci[kTxCount] = {
#include "edtesti_voci.inc"
};

}  // namespace

std::string_view modello(Tx id, Lang lang) {
  return templateIn(voci, static_cast<std::size_t>(id), lang);
}

std::string tx(Tx id, std::initializer_list<std::string_view> args) {
  return compone(modello(id, lingua), args.begin(), args.size());
}

std::string tx(Tx id, const std::vector<std::string>& args) {
  return compone(modello(id, lingua), args);
}

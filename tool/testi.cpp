/*
 * Fetches message templates from a table compiled into the program and fills in their arguments.
 * Each testo form reads lingua when called, so a language change affects only later calls.
 */
#include "testi.h"

namespace {

constexpr CatalogueEntry voci[kVociCount] = {
#include "voci.inc"
};

}  // namespace

std::string_view modello(Msg id, Lang lang) {
  // The id's number serves as the index into voci.
  return templateIn(voci, static_cast<std::size_t>(id), lang);
}

std::string testo(Msg id, std::initializer_list<std::string_view> args) {
  return compone(modello(id, lingua), args.begin(), args.size());
}

void testoInto(std::string& out, Msg id, std::initializer_list<std::string_view> args) {
  componeInto(out, modello(id, lingua), args.begin(), args.size());
}

std::string testo(Msg id, const std::vector<std::string>& args) {
  return compone(modello(id, lingua), args);
}

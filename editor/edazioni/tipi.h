// Records that the edits share with the window controller.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "edazioni/kinds.h"

/// One declaration card: the purpose, a promise (GUARANTEE), an assumption (ASSUME), an
/// event or a state, read from the document or sent by the page. Every member has a default,
/// so a card can be written with the fields it needs alone.
struct CardFields {
  CardKind genere = CardKind::none;
  std::int64_t da = 0;  // first line
  std::int64_t a = 0;   // last line
  std::string nomeD{};  // a promise's or assumption's id; an event's or state's name
  std::string frase{};  // the purpose or VERBAL sentence, or the formula
  Check come = Check::none;
  std::string chi{};  // the VERIFY sentence
  EventDirection verso = EventDirection::none;
  std::string tipoD{};     // "Boolean", "Integer", "Real", "String", "Duration"
  std::string valore{};    // a state's initial value as written (a Duration's number alone)
  std::string unita{};     // "s", "ms"
  bool contratto = false;  // approved line
  std::string prefisso{};  // the first line up to the declaration's own words, kept on rewrite
};

/// The lines on which the page opens its text box after an edit refused to rewrite them.
/// The controller owns one per action (empty before it runs); `da` 0 means none was set.
struct TextBoxRef {
  std::string tipo;  // the block's page word: "entita", "csc"
  std::string nome;  // the block's name
  std::int64_t da = 0;
  std::int64_t a = 0;
};

/// Points the text box at lines `da`..`a` of block `nome`.
inline void riferisci(TextBoxRef& rif, std::string tipo, std::string nome, std::int64_t da,
                      std::int64_t a) {
  rif = TextBoxRef{std::move(tipo), std::move(nome), da, a};
}

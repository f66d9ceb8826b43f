// Stand-in for the workbench model until it lands: the same names and signature.
#pragma once

#include <string>
#include <vector>

#include "edazioni/rapporto.h"
#include "edtesti.h"

// A document's name with the tool's report on it; eseguiAzione takes the report's "impronta" as
// the text an action expects to find.
struct LoadedFile {
  std::string file;
  Json report;
};

inline Json buildBanco(const std::string& titoloCartella, const std::vector<LoadedFile>& caricati) {
  Json model = Json::object();
  model["forma"] = "vorn-editor-banco";
  model["versione"] = 1;
  model["cartella"] = titoloCartella;
  model["lingua"] = parolaLingua(lingua());
  // These three lists stay empty whatever the reports hold.
  model["riservate"] = Json::array();
  model["profili"] = Json::array();
  model["senza_connettore"] = Json::array();
  Json entita = Json::array(), csc = Json::array();
  for (const LoadedFile& f : caricati)
    for (const Json& b : arr(f.report, "blocchi")) {
      // A block without a valid header is left out, though its document's other blocks still
      // count.
      if (!flag(b, "intestazione_valida")) continue;
      Json e = Json::object();
      e["nome"] = str(b, "nome");
      e["file"] = f.file;
      // A document with one ENTITY and two CSC blocks adds one entry here and two below, all
      // naming the same file; a PROFILE adds none.
      if (str(b, "tipo") == "ENTITY") entita.push_back(e);
      if (str(b, "tipo") == "CSC") csc.push_back(e);
    }
  model["entita"] = entita;
  model["csc"] = csc;
  return model;
}

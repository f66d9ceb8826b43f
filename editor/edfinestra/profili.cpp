// Profiles: each one the editor creates lives in a document of its own, named after it, and
// removing a profile removes that document. Both are decided on the loaded reports.
#include "edazioni/aggiunte.h"
#include "edazioni/riservate.h"
#include "edazioni/righe.h"
#include "edfinestra/finestra.h"
#include "edlinea.h"
#include "edtesti.h"

std::string nomeBlocco(const std::string& nome) {
  if (!nomeValido(nome) || riservata(nome)) return tx(Tx::nameInvalidOrKeyword, {nome});
  return "";
}

std::string Finestra::creaProfilo(const Json& m) {
  const std::string& nome = str(m, "nome");
  const std::string scopo(trimWhiteSpace(str(m, "scopo")));
  if (std::string error = nomeBlocco(nome); !error.empty()) return error;
  if (std::string error = documentNameRefusal(nome); !error.empty()) return error;
  if (!scopoValido(scopo)) return tx(Tx::purposeForm);
  for (const LoadedFile& f : caricati)
    for (const Json& b : arr(f.report, "blocchi"))
      if (blockType(b) == BlockType::profile && str(b, "nome") == nome) return tx(Tx::profileExists, {nome});
  const std::string file = nome + ".csc";
  if (esisteVoce(file)) return tx(Tx::cscFileExists, {nome});
  return salva(file, "nuovo",
               "PROFILE " + nome + " VERSION 0.1\n  STATUS HYPOTHESIS\n  PURPOSE \"" + scopo + "\"\nEND\n");
}

std::string Finestra::togliProfilo(const Json& m) {
  const std::string& nome = str(m, "nome");
  std::string documento;
  for (const LoadedFile& f : caricati)
    for (const Json& b : arr(f.report, "blocchi")) {
      if (blockType(b) == BlockType::profile && str(b, "nome") == nome) documento = f.file;
      for (const Json& c : arr(b, "citazioni"))
        if (citationKind(c) == CitationKind::import && str(c, "nome") == nome)
          return tx(Tx::profileImported, {nome, str(b, "tipo"), str(b, "nome")});
    }
  if (documento.empty()) return tx(Tx::profileNotFound, {nome});
  for (const LoadedFile& f : caricati) {
    if (f.file != documento) continue;
    // Only a document that is the profile alone goes.
    for (const Json& b : arr(f.report, "blocchi")) {
      if (blockType(b) != BlockType::profile) return tx(Tx::profileFileHasMore, {documento});
      if (approved(b)) return tx(Tx::profileApprovedNotRemovable, {nome});
    }
  }
  return togliFile(documento);
}

// Profiles: each one the editor creates lives in a document of its own, named after it, and
// removing a profile removes that document. Both are decided on the loaded reports.
#include "edazioni/aggiunte.h"
#include "edazioni/riservate.h"
#include "edazioni/righe.h"
#include "edfile.h"
#include "edfinestra/finestra.h"
#include "edlinea.h"
#include "edtesti.h"

namespace {

// True when the block imports the profile `nome`.
bool importa(const Json& block, const std::string& nome) {
  for (const Json& c : arr(block, "citazioni"))
    if (citationKind(c) == CitationKind::import && str(c, "nome") == nome) return true;
  return false;
}

}  // namespace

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
  if (danglingLink(file)) return tx(Tx::linkToNothing, {file});
  if (esisteVoce(file)) return tx(Tx::cscFileExists, {nome});
  if (std::string error = beforeWrite(file, ToolRun::creates); !error.empty()) return error;
  return salva(file, "nuovo",
               "PROFILE " + nome + " VERSION 0.1\n  STATUS HYPOTHESIS\n  PURPOSE \"" + scopo + "\"\nEND\n");
}

std::string Finestra::togliProfilo(const Json& m) {
  const std::string& nome = str(m, "nome");
  std::string documento;
  for (const LoadedFile& f : caricati)
    for (const Json& b : arr(f.report, "blocchi")) {
      if (blockType(b) == BlockType::profile && str(b, "nome") == nome) documento = f.file;
      if (importa(b, nome)) return tx(Tx::profileImported, {nome, str(b, "tipo"), str(b, "nome")});
    }
  if (documento.empty()) return tx(Tx::profileNotFound, {nome});
  // Only a document that is the profile alone goes: another profile beside it would go too.
  for (const LoadedFile& f : caricati) {
    if (f.file != documento) continue;
    for (const Json& b : arr(f.report, "blocchi"))
      if (blockType(b) != BlockType::profile) return tx(Tx::profileFileHasMore, {documento});
    if (blocchiDi(documento) >= 2) return tx(Tx::fileHasMore, {documento});
    for (const Json& b : arr(f.report, "blocchi"))
      if (approved(b)) return tx(Tx::profileApprovedNotRemovable, {nome});
  }
  // The documents that imported it as drawn: one whose line another program has broken since
  // would import a removed profile.
  std::vector<std::string> letti;
  for (const LoadedFile& f : mostrati)
    for (const Json& b : arr(f.report, "blocchi"))
      if (importa(b, nome)) letti.push_back(f.file);
  if (std::string error = comeMostrati(letti); !error.empty()) return error;
  return togliFile(documento);
}

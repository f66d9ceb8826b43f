// The entity tree's own actions: a new entity in a file of its own, a CSC from the tool's
// template with its purpose, and removing an entity's or a CSC's file. Decisions about who
// holds or uses what are taken on the workbench model of the loaded reports.
#include <algorithm>
#include <utility>

#include "edazioni/aggiunte.h"
#include "edazioni/righe.h"
#include "edazioni/rimozioni.h"
#include "edazioni/scheda.h"
#include "edfinestra/finestra.h"
#include "edtesti.h"

std::optional<Json> Finestra::entitaJ(std::string_view nome) const {
  Json model = buildBanco(titoloCartella, caricati);
  for (Json& e : model["entita"])
    if (str(e, "nome") == nome) return std::move(e);
  return std::nullopt;
}

namespace {

// The files of the entities of `model`, `nome` itself aside, that hold a place of `nome`.
std::vector<std::string> holderFiles(const Json& model, const std::string& nome) {
  std::vector<std::string> out;
  for (const Json& e : arr(model, "entita")) {
    if (str(e, "nome") == nome) continue;
    for (const Json& p : arr(e, "parti"))
      if (str(p, "entita") == nome) out.push_back(str(e, "file"));
  }
  return out;
}

// The files of the entities of `model` that offer or use the CSC `nome`.
std::vector<std::string> userFiles(const Json& model, const std::string& nome) {
  std::vector<std::string> out;
  for (const Json& e : arr(model, "entita"))
    for (const char* lista : {"offre", "usa"})
      for (const Json& c : arr(e, lista))
        if (c.is_string() && c.get_ref<const std::string&>() == nome) out.push_back(str(e, "file"));
  return out;
}

}  // namespace

const Json* parteDi(const std::optional<Json>& entita, std::string_view posto) {
  if (!entita) return nullptr;
  for (const Json& p : arr(*entita, "parti"))
    if (str(p, "parte") == posto) return &p;
  return nullptr;
}

std::string Finestra::azioneNuovaEntita(const Json& m) {
  const std::string& nome = str(m, "nome");
  std::string error = creaEntita(nome, str(m, "scopo"));
  if (error.empty()) daSelezionare = nome;
  return error;
}

std::string Finestra::azioneCscNuova(const Json& m) {
  const std::string& nome = str(m, "nome");
  const std::string scopo(trimWhiteSpace(str(m, "scopo")));
  const bool esisteva = esisteCsc(nome);
  if (!scopo.empty() && !scopoValido(scopo)) return tx(Tx::purposeFormLong);
  if (std::string error = assicuraCsc(nome); !error.empty()) return error;
  if (scopo.empty() || esisteva) return "";
  // The new file's report, for the purpose edit. The file stays whatever follows.
  if (std::string error = rileggi(); !error.empty()) return error;
  std::string error = modificaScheda("csc", nome, [&](std::string_view text, const Json& report) {
    return cambiaScopo(text, report, "CSC", nome, scopo);
  });
  if (!error.empty()) return tx(Tx::purposeNotWritten, {nome, error});
  return "";
}

std::string Finestra::azioneTogliEntita(const Json& m) {
  const std::string& nome = str(m, "entita");
  const std::string file = fileDiEntita(nome);
  if (file.empty()) return tx(Tx::entityNotInFolder, {nome});
  if (blocchiDi(file) >= 2) return tx(Tx::fileHasMore, {file});
  // Before the containers are written: the removal at the end would be refused.
  if (std::string error = roundHeldRefusal(file); !error.empty()) return error;

  // The other entities that hold a place of this one lose those places; nothing is written
  // before every one of them is known to allow it.
  std::vector<std::pair<std::string, std::vector<std::string>>> contenitori;
  const Json model = buildBanco(titoloCartella, caricati);
  for (const Json& e : arr(model, "entita")) {
    std::vector<std::string> posti;
    for (const Json& p : arr(e, "parti"))
      if (str(p, "entita") == nome) posti.push_back(str(p, "parte"));
    if (str(e, "nome") == nome) {
      if (flag(e, "approvata")) return tx(Tx::approvedLinesNotRemovable, {nome});
      continue;  // its own places go with its file
    }
    if (posti.empty()) continue;
    if (flag(e, "approvata")) return tx(Tx::placeApprovedLinesKeep, {str(e, "nome"), posti[0], nome});
    contenitori.emplace_back(str(e, "nome"), std::move(posti));
  }

  // The containers as drawn count as well as those scanned now: one whose place line another
  // program has broken since would keep a place for a removed entity.
  std::vector<std::string> letti = holderFiles(modelloMostrato(), nome);
  for (std::string& f : holderFiles(model, nome)) letti.push_back(std::move(f));
  letti.push_back(file);
  if (std::string error = comeMostrati(letti); !error.empty()) return error;
  // Written or removed: whether the person may is checked with the plan, before the first.
  for (const auto& contenitore : contenitori) planWrite(fileDiEntita(contenitore.first));
  planWrite(file, true);

  for (const auto& [contenitore, posti] : contenitori) {
    // Each change sees the ones before it, a second container of the same file too.
    if (std::string error = rileggi(); !error.empty()) return rimettiScritti(error);
    // Named captures: clang before 16 cannot capture structured bindings.
    std::string error = modificaEntita(
        contenitore, [&chi = contenitore, &quali = posti](std::string_view text, const Json& report) {
          return togliParti(text, report, chi, quali);
        });
    if (!error.empty()) return rimettiScritti(error);
  }
  if (std::string error = togliFile(file); !error.empty()) return rimettiScritti(error);
  action.notaEsito = tx(contenitori.empty() ? Tx::noteConnectorsStay : Tx::notePlacesRemoved);
  return "";
}

std::string Finestra::azioneTogliCsc(const Json& m) {
  const std::string& nome = str(m, "nome");
  const std::string file = fileDiCsc(nome);
  if (file.empty()) return tx(Tx::connectorNotInFolder, {nome});
  if (blocchiDi(file) >= 2) return tx(Tx::fileHasMore, {file});
  const Json model = buildBanco(titoloCartella, caricati);
  for (const Json& c : arr(model, "csc")) {
    if (str(c, "nome") != nome) continue;
    if (flag(c, "approvata")) return tx(Tx::approvedLinesNotRemovable, {nome});
    // Providers first, then the users that do not also provide it.
    std::vector<std::string> utenti;
    for (const char* lista : {"offerta_da", "usata_da"})
      for (const Json& u : arr(c, lista))
        if (u.is_string() && std::find(utenti.begin(), utenti.end(), u.get<std::string>()) == utenti.end())
          utenti.push_back(u.get<std::string>());
    if (!utenti.empty()) return tx(Tx::usedByDisconnect, {nome, elenco(utenti)});
  }
  // Its users as drawn: one whose line another program has broken since would cite a
  // removed connector.
  if (std::string error = comeMostrati(userFiles(modelloMostrato(), nome)); !error.empty()) return error;
  std::string error = togliFile(file);
  if (error.empty()) action.notaEsito = tx(Tx::noteNoEntityUsed);
  return error;
}

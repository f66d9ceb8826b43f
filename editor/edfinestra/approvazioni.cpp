// Approvals. The editor never writes an approval itself: it makes sure the file is still the
// text the page showed and free of errors, then lets the tool's `ratify` approve, one run per
// chosen line or one for a whole block, each guarded by the text the run must find, and records
// what the runs wrote, as their answers give it, for the undo.
#include <algorithm>
#include <exception>
#include <vector>

#include "edazioni/blocchi.h"
#include "edfinestra/finestra.h"
#include "edmodello/edmodello.h"
#include "edtesti.h"

namespace {

const Json& rapportoDi(const Json& report) {
  static const Json vuoto = Json::object();
  const Json* r = objectAt(report, "rapporto");
  return r != nullptr ? *r : vuoto;
}

// The lines a person may approve in the block: its own pending contractual lines, and the
// pending definitions and scenarios of the whole file (a DETAILS line goes by its own name).
bool approvabile(const Json& report, const Json& block, const std::string& id) {
  for (const Json& g : arr(block, "garanzie"))
    if (str(g, "id") == id && !approved(g)) return true;
  for (const Json& h : arr(rapportoDi(report), "ipotesi")) {
    const std::string& tipo = str(h, "tipo");
    if (str(h, "id") == id && (tipo == "DEFINE" || tipo == "SCENARIO")) return true;
  }
  return false;
}

// The fingerprint that ends the answer of a ratify run given "--expect"; "" for none.
std::string improntaScritta(const std::string& out) {
  const std::size_t at = out.rfind("sha256:");
  if (at == std::string::npos) return "";
  std::string impronta = out.substr(at, 71);
  const bool esadecimale = std::all_of(impronta.begin() + 7, impronta.end(),
                                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  return impronta.size() == 71 && esadecimale ? impronta : "";
}

std::string notaContata(std::size_t n) {
  return n == 1 ? tx(Tx::approvedOneLine) : tx(Tx::approvedLines, {std::to_string(n)});
}

}  // namespace

std::string Finestra::azioneApprovaRighe(const Json& m) { return approva(m, false); }

std::string Finestra::azioneApprovaIntero(const Json& m) { return approva(m, true); }

std::string Finestra::azioneApprovaBlocco(const Json& m) { return approvaBlocco(m); }

std::string Finestra::daApprovare(const std::string& file, std::string& testo, std::optional<Json>& report) {
  if (!leggiTutto(file, testo)) return cannotReadDocument(file);
  const std::string impronta = improntaDi(testo);
  // The person approves what the page showed: a newer text, even one the re-scan already
  // knows, was never seen.
  if (std::string error = cambiatoDopo(file, impronta); !error.empty()) return error;
  std::string error;
  report = tool.leggiFile(file, tool.digestCartella(), error);
  if (!report) return error;
  if (str(*report, "impronta") != impronta) return tx(Tx::changedWhileReading, {file});
  const Json& rapporto = rapportoDi(*report);
  if (!arr(rapporto, "errori").empty() || !arr(rapporto, "non_riconosciute").empty())
    return tx(Tx::approveErrorsFirst);
  // The runs that follow write only this file: the plan is checked before the first.
  return beforeWrite(file, ToolRun::replaces);
}

RunResult Finestra::ratifica(const std::string& file, std::vector<std::string> args) {
  // The tool approves only the text this action expects, checked again at its write.
  args.insert(args.begin() + 2, {"--expect", action.attese[file]});
  RunResult run = tool.eseguiVorn(args, "");
  if (run.code == 0)
    if (std::string impronta = improntaScritta(run.out); !impronta.empty()) action.attese[file] = impronta;
  return run;
}

std::string Finestra::approva(const Json& m, bool intero) {
  const std::string& tipo = str(m, "tipo");
  const std::string& nome = str(m, "nome");
  const std::string& decisione = str(m, "decisione");
  const std::string file = fileDiScheda(tipo, nome);
  if (file.empty()) return tx(Tx::notInFolder, {nome});
  std::string testo;
  std::optional<Json> report;
  if (std::string error = daApprovare(file, testo, report); !error.empty()) return error;
  const Json* block = bloccoDi(*report, parolaTipo(tipo), nome);
  if (block == nullptr) return tx(Tx::blockNotInFile, {nome});
  const std::vector<std::string> base = {"ratify", perIlTool(file), "--dir", ".", "--csc", nome};

  if (intero) {
    const Json preview = ::intero(*block);
    if (!preview.is_object()) return tx(Tx::headerAlreadyApproved, {nome});
    const std::size_t diventano = arr(preview, "diventano").size();
    const std::size_t restano = arr(preview, "restano").size();
    std::vector<std::string> args = base;
    args.push_back(decisione);
    RunResult run = ratifica(file, args);
    registra(file, testo);
    if (run.code != 0) return fallimento(run);
    action.notaEsito = notaContata(diventano) + tx(Tx::noteDecision, {decisione});
    if (restano == 1)
      action.notaEsito += tx(Tx::pendingOneLine);
    else if (restano >= 2)
      action.notaEsito += tx(Tx::pendingLines, {std::to_string(restano)});
  } else {
    std::vector<std::string> ids;
    for (const Json& r : arr(m, "righe"))
      if (std::find(ids.begin(), ids.end(), r.get<std::string>()) == ids.end())
        ids.push_back(r.get<std::string>());
    for (const std::string& id : ids)
      if (!approvabile(*report, *block, id)) return tx(Tx::lineGoneOrApproved, {id, nome});
    std::vector<std::string> approvate;
    for (const std::string& id : ids) {
      std::vector<std::string> args = base;
      args.push_back(id);
      args.push_back(decisione);
      RunResult run = ratifica(file, args);
      if (run.code == 0) {
        approvate.push_back(id);
        continue;
      }
      // What was approved stays written, and the undo takes all of it back.
      registra(file, testo);
      if (approvate.empty()) return fallimento(run);
      return tx(Tx::approvedPartly, {elenco(approvate), id, fallimento(run)});
    }
    registra(file, testo);
    action.notaEsito = notaContata(approvate.size()) + tx(Tx::noteDecision, {decisione});
  }
  if (std::string nota = restaPerProfilo(file, tipo, nome); !nota.empty()) action.notaEsito += "; " + nota;
  return "";
}

std::string Finestra::restaPerProfilo(const std::string& file, const std::string& tipo,
                                      const std::string& nome) {
  // Only a note: whatever goes wrong here leaves the approval's outcome as it is.
  try {
    std::string error;
    std::optional<Json> report = tool.leggiFile(file, tool.digestCartella(), error);
    if (!report) return "";
    const Json* block = bloccoDi(*report, parolaTipo(tipo), nome);
    if (block == nullptr) return "";
    const Json& garanzie = arr(*block, "garanzie");
    if (std::none_of(garanzie.begin(), garanzie.end(), [](const Json& g) { return !approved(g); }))
      return "";
    for (const Json& c : arr(*block, "citazioni")) {
      const Json* trovata = objectAt(c, "trovata");
      if (citationKind(c) == CitationKind::import && trovata != nullptr &&
          str(*trovata, "stato").find("HYPOTHESIS") != std::string::npos)
        return tx(Tx::pendingUntilProfile, {str(c, "nome")});
    }
  } catch (const std::exception&) {
  }
  return "";
}

std::string Finestra::approvaBlocco(const Json& m) {
  const std::string& file = str(m, "file");
  const std::string& decisione = str(m, "decisione");
  if (!fileNoto(file)) return tx(Tx::fileNotInFolder, {file});
  std::string testo;
  std::optional<Json> report;
  if (std::string error = daApprovare(file, testo, report); !error.empty()) return error;
  // Which block that is, and whether it can be approved, is the tool's to say.
  const bool forme = str(m, "modo") == "forme";
  std::vector<std::string> args = {"ratify", perIlTool(file), "--dir", ".", "--csc", str(m, "csc")};
  if (forme) args.push_back("--all");
  args.push_back(decisione);
  RunResult run = ratifica(file, args);
  registra(file, testo);
  if (run.code != 0) return fallimento(run);
  action.notaEsito = tx(forme ? Tx::formsApproved : Tx::profileApproved, {decisione});
  return "";
}

// The folder's reports: every document checked by the tool, or taken from the cache while it
// and every document its check read are byte for byte what they were; and the controller's
// lookups in the reports last loaded.
#include <cerrno>
#include <string>

#include "edazioni/blocchi.h"
#include "edfile.h"
#include "edfinestra/finestra.h"
#include "edricordi.h"
#include "edtesti.h"
#include "sys.h"

std::vector<std::string> FolderTool::commandLine(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {programma, "--lang", std::string(langCode(lingua))};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

RunResult FolderTool::eseguiVorn(const std::vector<std::string>& args, std::string_view input) {
  return lanciaSincrono(commandLine(args), input);
}

std::string FolderTool::digestCartella() {
  lastRead = fingerprints.read(langCode(lingua));
  return lastRead.documents.digest;
}

std::optional<Json> FolderTool::leggiFile(const std::string& name, const std::string& digest, std::string& error) {
  // The cache weighs states it was shown; a digest of no state read here gets a fresh check.
  const bool known = digest == lastRead.documents.digest && lastRead.unreadable.empty();
  if (known)
    if (std::optional<Json> cached = daMemoria(memo, lastRead.documents, name)) return cached;
  RunResult run = eseguiVorn(argomentiCheck(perIlTool(name)), "");
  if (run.code != 0 && run.code != 1) {
    // A document another person keeps private: he is the one who can let this one read it.
    const FileAt at = DocumentPlace(name).real();
    const int err = readBarAt(at).err;
    if (err == EACCES || err == EPERM) {
      error = unreadableSentence(at);
      return std::nullopt;
    }
    // The text is the tool's own, only framed here, in the window's language.
    error = name + ": " + senzaAcapiFinali(shownError(run.err, run.signalNumber)) + " " +
            tx(Tx::toolExitCode, {std::to_string(run.code)});
    return std::nullopt;
  }
  CheckOutput output = leggiUscita(programma, name, run.out, run.code);
  if (!output.ok) {
    error = output.message;
    return std::nullopt;
  }
  // Remembered as the report of the state the check started in: what changes from here on is
  // weighed by the next state's lookup, without reading the folder after every run.
  if (known) ricorda(memo, digest, name, output.report);
  return std::move(output.report);
}

std::optional<Json> FolderTool::finishAccept(const std::string& name, bool* done) {
  RunResult run = eseguiVorn({"refine", "--json", "--finish", perIlTool(name)}, "");
  if (done) *done = run.code == 0;
  Json answer = Json::parse(run.out, nullptr, false);
  if (run.code != 0 || answer.is_discarded() || !answer.is_object()) return std::nullopt;
  return answer;
}

void FolderTool::finishInterrupted() {
  // Finishing never changes a document, only its dialogue and round files: the digest holds.
  const std::map<std::string, std::string>& now = lastRead.documents.fingerprints;
  std::map<std::string, std::string> looked = now;
  for (const std::string& name : lastRead.rounds) {
    auto before = scanned.find(name);
    auto fp = now.find(name);
    if (before != scanned.end() && fp != now.end() && before->second == fp->second) continue;
    // A write still under way (or a tool that did not answer) is asked about again at the
    // next scan, until the tool has settled it.
    bool done = false;
    // What the tool finished, and the folder holds since, is said at the window's next draw.
    if (std::optional<Json> answer = finishAccept(name, &done))
      if (const Json* scritto = objectAt(*answer, "scritto"))
        finished.push_back(tx(Tx::scanFinishedWrite, {name, writtenNote(*scritto)}));
    if (!done) looked.erase(name);
  }
  scanned = std::move(looked);
}

std::vector<std::string> FolderTool::takeFinished() {
  std::vector<std::string> out;
  out.swap(finished);
  return out;
}

std::vector<LoadedFile> FolderTool::scansiona(const std::string& cartella, std::string& error) {
  error.clear();
  // What tool runs killed before their move left in the folder, as the tool's next write would.
  sweepDeadTempFiles("");
  const std::string digest = digestCartella();
  if (!lastRead.unreadable.empty()) {
    error = tx(Tx::folderUnreadable, {cartella, lastRead.unreadable});
    return {};
  }
  finishInterrupted();
  const std::string firma = lastRead.signature;
  const std::vector<std::string> names = lastRead.names;
  std::vector<LoadedFile> files;
  for (const std::string& name : names) {
    std::optional<Json> report = leggiFile(name, digest, error);
    if (!report) return {};
    files.push_back(LoadedFile{name, std::move(*report)});
  }
  ultimaFirma = firma;
  return files;
}

std::string Finestra::rileggi() {
  // A folder renamed is followed; one gone (removed, or its drive) is looked for again at its
  // path, where a folder made again or restored is the one shown and written from now on.
  if (!percorsoCartella.empty() && currentFolderGone() && eCartella(percorsoCartella))
    enterFolder(percorsoCartella);
  std::string error;
  std::vector<LoadedFile> files = tool.scansiona(titoloCartella, error);
  if (error.empty()) caricati = std::move(files);
  // A round whose file went since, or holds another round, is held no longer.
  guardaGiri(false);
  return error;
}

std::string Finestra::fileDiEntita(std::string_view name) const {
  for (const LoadedFile& f : caricati)
    if (bloccoEntita(f.report, name) != nullptr) return f.file;
  return "";
}

std::string Finestra::fileDiCsc(std::string_view name) const {
  for (const LoadedFile& f : caricati)
    if (bloccoDi(f.report, "CSC", name) != nullptr) return f.file;
  return "";
}

std::string Finestra::fileDiScheda(const std::string& tipo, const std::string& nome) const {
  return tipo == "entita" ? fileDiEntita(nome) : fileDiCsc(nome);
}

const char* parolaTipo(const std::string& tipo) { return tipo == "entita" ? "ENTITY" : "CSC"; }

std::string senzaAcapiFinali(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return std::string(text);
}

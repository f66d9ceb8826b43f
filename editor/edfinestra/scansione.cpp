// The folder's reports: every document checked by the tool, or taken from the cache while
// the folder is byte for byte what it was.
#include <string>

#include "edazioni/blocchi.h"
#include "edfinestra/finestra.h"
#include "edtesti.h"

RunResult Finestra::eseguiVorn(const std::vector<std::string>& args, std::string_view input) {
  std::vector<std::string> argv = {programma, "--lang", std::string(langCode(lingua))};
  argv.insert(argv.end(), args.begin(), args.end());
  return lanciaSincrono(argv, input);
}

std::string Finestra::digestCartella() const { return ::digestCartella(langCode(lingua)); }

std::optional<Json> Finestra::leggiFile(const std::string& name, const std::string& digest, std::string& error) {
  if (std::optional<Json> cached = daMemoria(memo, digest, name)) return cached;
  RunResult run = eseguiVorn(argomentiCheck(perIlTool(name)), "");
  if (run.code != 0 && run.code != 1) {
    // "codice" in both languages: the text is the tool's own, only framed here.
    error = name + ": " + senzaAcapiFinali(shownError(run.err, run.signalNumber)) + " (codice " +
            std::to_string(run.code) + ")";
    return std::nullopt;
  }
  CheckOutput output = leggiUscita(programma, name, run.out, run.code);
  if (!output.ok) {
    error = output.message;
    return std::nullopt;
  }
  // Cached only when no document changed while the tool read them.
  ricorda(memo, digestCartella(), digest, name, output.report);
  return std::move(output.report);
}

std::vector<LoadedFile> Finestra::scansiona(std::string& error) {
  error.clear();
  const std::string firma = firmaCartella();
  const std::string digest = digestCartella();
  std::vector<LoadedFile> files;
  for (const std::string& name : documenti()) {
    std::optional<Json> report = leggiFile(name, digest, error);
    if (!report) return {};
    files.push_back(LoadedFile{name, std::move(*report)});
  }
  ultimaFirma = firma;
  return files;
}

std::string Finestra::rileggi() {
  std::string error;
  std::vector<LoadedFile> files = scansiona(error);
  if (error.empty()) caricati = std::move(files);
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

std::string senzaAcapiFinali(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return std::string(text);
}

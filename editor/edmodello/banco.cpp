/*
 * Turns the loaded check reports into the one JSON model the page draws. A first pass checks the
 * members that several entries share; then entity and profile facts are gathered from all files,
 * because the colours and entries of one file can depend on blocks of another. With those
 * complete, one walk makes the ENTITY and CSC entries and a second the PROFILE, BINDING and
 * VERIFICATION ones, and the found blocks are joined to their connectors by name. A ReportError
 * raised inside nelFile becomes a BancoError naming the file.
 */
#include "edmodello/banco.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "edazioni/riservate.h"
#include "edmodello/colori.h"
#include "edmodello/csc.h"
#include "edmodello/datifile.h"
#include "edmodello/entita.h"
#include "edmodello/legati.h"
#include "edmodello/objects.h"
#include "edmodello/profili.h"
#include "edmodello/scheda.h"
#include "edmodello/testo.h"
#include "edtesti.h"

// The base class is initialised before the members, so the message is built from file before file_
// takes the string over.
BancoError::BancoError(std::string file, const ReportError& cause)
    : std::runtime_error(tx(Tx::modelReportUnreadable, {file, cause.key()})),
      file_(std::move(file)),
      key_(cause.key()),
      expected_(cause.expected()) {}

namespace {

// What every entry of one file reads: its colours, and the cards' data once a card needs it.
struct FileDelBanco {
  const LoadedFile* loaded;
  ColoriDocumento colori;
  std::optional<DatiFile> dati;

  // The first call builds the data from the report and later calls return the same object, so the
  // entries of both walks share it.
  const DatiFile& datiFile() {
    if (!dati) dati.emplace(loaded->report);
    return *dati;
  }
};

bool intestazioneValida(const Json& block) { return requireBool(block, "intestazione_valida"); }

// The members that several files' entries read of every report, checked file by file first,
// so that a fault is laid at the door of the file that holds it.
void verificaRapporto(const Json& report) {
  // The results are dropped: these calls are made for the error they throw.
  for (const Json& b : requireObjArr(report, "blocchi")) intestazioneValida(b);
  requireObjArr(report, "righe");
  const Json& rapporto = requireObj(report, "rapporto");
  requireObjArr(rapporto, "errori");
  requireObjArr(rapporto, "non_controllate");
}

// "nome" to "scheda" of an ENTITY or CSC entry. The report's composition errors (E14, E16,
// E17) go to `composizione` as texts instead of "errori".
Json testa(FileDelBanco& f, const Json& block, std::vector<std::string>& composizione) {
  const Json& report = f.loaded->report;
  const std::int64_t da = num(block, "da"), a = num(block, "a");
  const std::vector<ErroreBlocco> errors = erroriIn(report, da, a);
  Json errori = Json::array();
  for (const ErroreBlocco& e : errors) {
    if (e.codice == "E14" || e.codice == "E16" || e.codice == "E17") {
      composizione.push_back(tx(Tx::modelLineError, {std::to_string(e.riga), e.messaggio}));
      continue;
    }
    Json x = Json::object();
    x["riga"] = e.riga;
    x["codice"] = e.codice;
    x["messaggio"] = e.messaggio;
    errori.push_back(std::move(x));
  }
  const Json* scopo = objectAt(block, "scopo");
  // Room for the members that completaEntita or completaCsc, and then the CSC's blocks, add.
  Json h = objectWithRoom(24);
  h["nome"] = str(block, "nome");
  h["file"] = f.loaded->file;
  h["riga"] = da;
  h["scopo"] = scopoDi(block);
  h["scopo_da_compilare"] = scopo != nullptr && flag(*scopo, "da_compilare");
  h["errori"] = std::move(errori);
  // The card gets the unfiltered errors, the composition ones included.
  h["scheda"] = scheda(f.datiFile(), block, errors, f.colori);
  return h;
}

Json riservate() {
  Json out = Json::array();
  for (std::string_view w : paroleRiservate) out.push_back(w);
  return out;
}

}  // namespace

Json buildBanco(const std::string& titoloCartella, const std::vector<LoadedFile>& caricati) {
  // Nine members follow: five here, four once the walks are done.
  Json model = objectWithRoom(9);
  model["forma"] = "vorn-editor-banco";
  model["versione"] = 1;
  model["cartella"] = titoloCartella;
  model["lingua"] = langCode(lingua);
  model["riservate"] = riservate();

  // Files are checked in the order given, so the first faulty one is the one named, before any
  // entry is built.
  for (const LoadedFile& f : caricati) nelFile(f.file, [&] { verificaRapporto(f.report); });

  IndiceEntita indice;
  std::vector<ProfileExtensions> profiles;
  // Profiles of all files are collected before any line is coloured, since a block may import a
  // profile declared in another file.
  for (const LoadedFile& f : caricati)
    nelFile(f.file, [&] {
      for (const Json& b : f.report.at("blocchi"))
        if (str(b, "tipo") == "ENTITY" && intestazioneValida(b))
          indice.add(RigaEntita{str(b, "nome"), nomi(b, "OFFERS"), nomi(b, "USES")});
      for (ProfileExtensions& p : profiliDi(f.report)) profiles.push_back(std::move(p));
    });

  // Every member the index reads was checked file by file above.
  const FolderIndex folder(caricati);
  // Each element points at its LoadedFile in caricati, which must stay in place while files is in
  // use. The walks take the elements by reference, so that data built on demand is kept.
  std::vector<FileDelBanco> files;
  files.reserve(caricati.size());
  for (const LoadedFile& f : caricati)
    files.push_back(FileDelBanco{&f, coloraRighe(f.report, esteseDi(f.report, profiles)), std::nullopt});

  Json entita = Json::array(), csc = Json::array();
  for (FileDelBanco& f : files)
    nelFile(f.loaded->file, [&] {
      for (const Json& b : f.loaded->report.at("blocchi")) {
        const std::string& tipo = str(b, "tipo");
        // A block with an invalid header gets no entry here or in the next walk.
        if (!intestazioneValida(b) || (tipo != "ENTITY" && tipo != "CSC")) continue;
        std::vector<std::string> composizione;
        Json entry = testa(f, b, composizione);
        if (tipo == "ENTITY") {
          completaEntita(entry, b, f.datiFile(), indice, composizione);
          entita.push_back(std::move(entry));
        } else {
          completaCsc(entry, b, indice);
          csc.push_back(std::move(entry));
        }
      }
    });

  Json profili = Json::array(), senzaConnettore = Json::array();
  std::map<std::string, Json> legati;  // BINDING and VERIFICATION entries by connector name
  for (FileDelBanco& f : files)
    nelFile(f.loaded->file, [&] {
      for (const Json& b : f.loaded->report.at("blocchi")) {
        if (!intestazioneValida(b)) continue;
        const std::string& tipo = str(b, "tipo");
        if (tipo == "PROFILE") {
          profili.push_back(voceProfilo(f.loaded->file, f.datiFile(), b, folder, f.colori));
        } else if (tipo == "BINDING" || tipo == "VERIFICATION") {
          Json e = voceBlocco(f.loaded->file, f.datiFile(), b, folder, f.colori);
          if (e.at("trovata").get<bool>()) {
            // try_emplace leaves an array already there alone, so a connector's second block is
            // appended after its first, in file and block order.
            legati.try_emplace(str(b, "nome"), Json::array()).first->second.push_back(std::move(e));
          } else {
            senzaConnettore.push_back(std::move(e));
          }
        }
      }
    });

  for (Json& c : csc) {
    auto it = legati.find(str(c, "nome"));
    // The list is copied, not moved, so that CSC entries sharing a name each get the whole of it.
    // A connector with no blocks gets an empty array, which keeps the member present.
    c["blocchi"] = it != legati.end() ? it->second : Json::array();
  }

  model["profili"] = std::move(profili);
  model["senza_connettore"] = std::move(senzaConnettore);
  model["entita"] = std::move(entita);
  model["csc"] = std::move(csc);
  return model;
}

// The window controller's state: one value of each, for the life of the window. Start-up,
// the folder scan and drawing fill the first group; the page actions use the second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edazioni/rapporto.h"
#include "edazioni/tipi.h"
#include "edfinestra/cartella.h"
#include "edmodello/edmodello.h"
#include "edvorn.h"

/// One file changed by one tool run of an action: what the undo needs to put it back.
struct UndoRecord {
  std::string file;      // the bare name, as given to the tool
  std::string prima;     // the whole text before the run; empty for a created file
  std::string impronta;  // fingerprint of the text the run left (of the removed text after a removal)
  bool creato = false;
  bool tolto = false;
};

struct StatoFinestra {
  // The open folder.
  std::string programma;            // the tool beside the program
  std::string titoloCartella;       // the folder as given, the window title's suffix
  std::vector<LoadedFile> caricati;  // the documents of the last successful scan, by name
  ReportCache memo;                 // reports of the folder as it was in one state
  FolderFingerprints fingerprints;  // each document's fingerprint while its file is unchanged
  FolderState lastRead;             // the folder as `digestCartella` read it last
  std::string ultimaFirma;          // the folder signature at the start of the last scan
  std::string ultimoTesto;          // the model text last drawn
  bool paginaPronta = false;        // the page has said it is ready
  bool uscitaSegnata = false;       // the window lost activation; no re-check since
  std::int64_t numDisegno = 0;      // page draws so far
  std::string daSelezionare;        // the entity the next draw selects

  // The current action: emptied before each one, read after it.
  std::vector<std::string> scritti;   // files written or created, in order
  std::vector<std::string> tolti;     // files removed
  std::string notaEsito;              // a note added to the success text
  std::string idScritto;              // the id a new card line got
  bool dentroDopo = false;            // the page opens the inside view after the draw
  std::optional<Json> completaEsito;  // the outcome's "completa" member
  std::vector<UndoRecord> modifiche;  // one record per tool run that changed a file
  TextBoxRef rifCasella;              // the lines a refused edit asks the text box to open

  // The one level of undo.
  std::vector<UndoRecord> ultima;  // the files of the last action that changed any
  std::string descrUltima;         // its label
  bool ultimaVersione = false;     // it was a new version: put back from the tool's undo file

  // The refine run beside the window.
  int refTempo = 0;         // its step: 0 show again, 1 first call, 2 answers
  bool refFermato = false;  // the person asked to stop it
};

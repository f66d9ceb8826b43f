// The window controller's state: one value of each, for the life of the window. Start-up,
// the folder scan and drawing fill the first group; the page actions use the second, made
// fresh for each action.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edazioni/rapporto.h"
#include "edazioni/tipi.h"
#include "edfile.h"
#include "edfinestra/cartella.h"
#include "edfinestra/scansione.h"
#include "edmodello/edmodello.h"
#include "edvorn.h"

/// Whether two texts of a document's round file hold the same round: what a round keeps from its
/// start to its end is the same in both.
bool sameRound(std::string_view held, std::string_view now);

/// One file changed by one tool run of an action: what the undo needs to put it back.
struct UndoRecord {
  std::string file;      // the bare name, as given to the tool
  std::string prima;     // the whole text before the run; empty for a created file
  std::string impronta;  // fingerprint of the text the run left (of the removed text after a removal)
  bool creato = false;
  bool tolto = false;
  bool attempted = false;  // an undo of it failed: its tool run may have put the text back all the same
  // A companion an undo put back, whose copy that run left beside it could not be removed: the
  // text the run found, by which the next try knows the copy as its own.
  std::optional<std::string> copiaRimasta{};
};

/// The files one action counts on. Its whole plan is checked against the page's last draw and
/// the disk before the action's first write, so that a refusal writes nothing.
struct ActionPlan {
  std::vector<std::string> written;  // written or removed: each as drawn
  std::vector<std::string> read;     // only read, the files of the blocks it relies on too: each as drawn
  std::vector<std::string> created;  // created: each absent as drawn
  std::vector<std::string> removed;  // of `written`, those it removes
  bool checked = false;              // the whole plan was found as drawn, before the first write
};

/// What stood at a document's undo copy (FILE.prima) before an action's first tool run on the
/// document: what its runs left there is compared with it.
struct CopyBefore {
  CompanionKind kind = CompanionKind::Missing;
  std::string bytes;
};

/// What one action leaves for its outcome, its success text and the undo. A fresh value is
/// made for every message handed to the dispatcher, so nothing of one action reaches the next.
struct ActionState {
  std::vector<std::string> scritti;   // files written or created, in order
  std::vector<std::string> tolti;     // files removed
  std::string notaEsito;              // a note added to the success text
  std::string notaAnnulla;            // why its undo would be refused now, added after the note
  std::string idScritto;              // the id a new card line got
  bool dentroDopo = false;            // the page opens the inside view after the draw
  std::optional<Json> completaEsito;  // the outcome's "completa" member
  std::vector<UndoRecord> modifiche;  // one record per tool run that changed a file
  TextBoxRef rifCasella;              // the lines a refused edit asks the text box to open
  // The fingerprint each document must have at this action's next write of it: as the page
  // was last drawn from it, then as this action's own write left it.
  std::map<std::string, std::string> attese;
  // The documents it made, with the kind of block each was made for (an entity, a connector).
  std::map<std::string, BlockType> made;
  // The undo copies its tool runs may write, by their path, as they were before the first.
  std::map<std::string, CopyBefore> copies;
  // Its plan. A decision that reads a document notes it here, even through a const lookup.
  mutable ActionPlan plan;
};

struct StatoFinestra {
  // The open folder.
  FolderTool tool;                   // the tool's runs and the folder's reports
  std::string titoloCartella;        // the folder as given, the window title's suffix
  std::string percorsoCartella;      // the same made absolute at the start: looked at again
                                     // when the folder followed is gone
  std::vector<LoadedFile> caricati;  // the documents of the last successful scan, by name
  std::string ultimoTesto;           // the model text last drawn
  std::string ultimiDocumenti;       // the documents list drawn beside it
  std::vector<LoadedFile> mostrati;  // the reports the page was last drawn from
  bool paginaPronta = false;         // the page has said it is ready
  bool uscitaSegnata = false;        // the window lost activation; no re-check since
  std::int64_t numDisegno = 0;       // page draws so far
  bool avvisoAperto = false;         // a warning shows since the last draw
  std::string daSelezionare;         // the entity the next draw selects

  // The current action: made fresh before each one, read after it.
  ActionState action;

  // The one level of undo.
  std::vector<UndoRecord> ultima;  // the files of the last action that changed any
  std::string descrUltima;         // its label
  bool ultimaVersione = false;     // it was a new version: put back from the tool's undo file

  // The refine run beside the window.
  int refTempo = 0;         // its step: 0 show again, 1 first call, 2 answers
  bool refFermato = false;  // the person asked to stop it
  std::string refFile;      // the document whose round it is
  std::string refBlock;     // the block the page asked it for
  bool refOwn = false;      // it runs this window's round: the hold follows it
  bool refTaken = false;    // it resumes a round this window took for it
  bool refGoesOn = false;   // it goes on with this window's own round, which the page had left
  Json refAnswers;          // the answers it carries, handed back when it fails

  // The rounds this window runs, held for every other window to see.
  RoundHolds giri{sameRound};
};

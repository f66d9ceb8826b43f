// The window controller: everything between the page and the tool. It owns the state of the
// open folder (stato.h), with the state of the current action in one value made fresh for
// each, reaches the window only through the host (edfin.h) and the tool only through
// `tool` (scansione.h: the synchronous runs and the folder's reports) and the one
// asynchronous run.
//
// One concern per file of editor/edfinestra/, each a group of member functions declared
// here: avvio.cpp (start-up and the host's callbacks), scansione.cpp (the folder's reports
// and their lookups), disegno.cpp (what the page is shown), ingresso.cpp (the page's
// messages), azioni.cpp (the dispatcher and its table of actions), modifiche.cpp (document
// changes through the tool), annulla.cpp (the one level of undo), then one file per family of
// actions (entitacsc.cpp, connettori.cpp, annidamento.cpp, schede.cpp, profili.cpp,
// blocchicsc.cpp, approvazioni.cpp).
// Every one of them runs on the UI thread, one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edazioni/esito.h"
#include "edfile.h"
#include "edfin.h"
#include "edfinestra/cartella.h"
#include "edfinestra/stato.h"
#include "edproc.h"

/// What the tool's run that writes a document does to it: replaces its text (a save or an
/// approval), removes it, creates it, or puts it back from its undo copy once removed.
enum class ToolRun : std::uint8_t { replaces, removes, creates, recreates };

class Finestra : public StatoFinestra {
 public:
  /// `corsa` is the window's one asynchronous tool run; its end reaches the UI thread
  /// through `host`.
  Finestra(Host& h, AsyncRun& c) : host(h), corsa(c) {}
  Finestra(const Finestra&) = delete;
  Finestra& operator=(const Finestra&) = delete;

  // Start-up and the host's callbacks (avvio.cpp).

  /// Opens the window on the options' folder, selecting the options' entity at the first
  /// draw, and returns once it has closed: "" then, else the start error's text.
  std::string apriFinestra(const EditorOptions& options);
  /// The page is ready: the first time, draws the folder.
  void allaCaricata();
  /// Re-activation after a deactivation re-checks the folder when its signature changed.
  void alCambioFuoco(bool active);
  /// The window has closed: stops the asynchronous run, waiting for it a bounded time.
  void allaChiusa();

  // The folder's reports (scansione.cpp; the runs and the scan are `tool`'s, scansione.h).

  /// Re-scans and, on success, replaces `caricati`; the scan's error text or "".
  std::string rileggi();
  /// The first loaded file declaring the ENTITY (or CSC) `name` with a valid header, or "".
  std::string fileDiEntita(std::string_view name) const;
  std::string fileDiCsc(std::string_view name) const;
  /// `fileDiEntita` when `tipo` is "entita", else `fileDiCsc`.
  std::string fileDiScheda(const std::string& tipo, const std::string& nome) const;

  // What the page is shown (disegno.cpp).

  /// The outcome of the last action as the next draw tells it to the page.
  Json esitoJson(bool ok, const std::string& testo) const;
  /// Sends the model text with its outcome to the page, and beside it `testoDocumenti`.
  void disegna(const std::string& modello, const Json& esito);
  /// Notes the reports of `caricati` as those the page now shows.
  void ricordaMostrate();
  /// The model the page was last drawn from.
  Json modelloMostrato() const;
  /// Re-scans and redraws; without an outcome an unchanged model only gets the time of the
  /// check, and a failed scan only a warning (with the outcome too when it is a refusal).
  void rinfresca(const std::optional<Json>& esito = std::nullopt);

  // Page messages (ingresso.cpp).

  /// One page message: dropped without an answer unless it is a valid action message;
  /// the language and the stop request here, every other action through the dispatcher,
  /// after which the page is drawn with the outcome.
  void alMessaggio(const std::string& text);
  /// Runs one host callback; whatever it throws is shown as a warning, never let through.
  void alRiparo(const std::function<void()>& callback);
  /// The success text of the action just carried out (`action`): the files written and
  /// removed, then the note.
  std::string testoRiuscita() const;

  // The refine panel (completa.cpp).

  /// "completa_avvia", "completa_riprendi" or "completa_risposte": the step started as the
  /// asynchronous run, or its report sent at once when the block is in no loaded file.
  void passoRefine(const Json& messaggio);
  /// Starts step `tempo` (0 show again, 1 first call, 2 answers) with the tool's `args`;
  /// a run that cannot start is reported at once.
  void avviaRefine(int tempo, const std::vector<std::string>& args, std::string_view input);
  /// The asynchronous run has ended (on the UI thread).
  void fineRefine(const ChildOutcome& fine);
  /// Sends the page the report of a step that has ended (`altrove`: not run, its round held by
  /// another window): the hold follows the round the step ran on, the round closed elsewhere
  /// and a hold that cannot be taken are said.
  void consegnaRefine(int tempo, int codice, const std::string& out, const std::string& err,
                      bool altrove = false);
  /// After a step of this window's on the round of the document at `place`: the hold follows
  /// the round file the step left in its place, and the round is known as closed elsewhere when
  /// another round, or none, stands there.
  OwnRound followRound(const DocumentPlace& place);
  /// Looks again at the rounds this window runs (with `onlyChanged`, only where the names of
  /// their round files show a change: the host's look every moment) and tells the page of each
  /// found closed elsewhere now, at once.
  void guardaGiri(bool onlyChanged);
  /// The refusal of a removal of the document `file` whose round a running window holds, this
  /// one or another: gone from under it, its next step would find no document. "" otherwise.
  std::string roundHeldRefusal(const std::string& file) const;
  /// The refusal of a step that would close or answer the round of `nome` (in `file`) that
  /// another window still runs, with the page told so; "" when no other window holds it.
  std::string roundElsewhere(const std::string& nome, const std::string& file);
  /// The refusal of a step that would answer, write or close the round of `nome` (in `file`)
  /// that this window started and that was closed elsewhere since, with the page told that
  /// the round is over; "" otherwise.
  std::string roundClosedElsewhere(const std::string& nome, const std::string& file);
  /// The refusal of the accept of the page's round on `nome` in `file`, which was closed
  /// elsewhere: nothing written, the round let go, and its work handed back to the page.
  std::string handBackClosed(const std::string& nome, const std::string& file);
  /// The text of the round file of a round this window runs on the block `nome`, whatever
  /// document it is beside; "" when none.
  std::string roundOnBlock(const std::string& nome) const;
  /// Puts into the tool's `input` the round this window runs on the document at `place`.
  void expectRound(Json& input, const DocumentPlace& place) const;
  void aggiornaCompleta(const Json& report);
  /// "completa_scrivi": the accepted items written, the round closed; what the tool changed
  /// is recorded for the undo whatever it answered.
  std::string scriviCompleta(const Json& messaggio);
  /// "completa_chiudi": the round closed without writing.
  std::string chiudiCompleta(const Json& messaggio);

  // The dispatcher (azioni.cpp).

  /// Re-scans the folder, then carries out the action named by "azione": "" or the
  /// failure text. It first notes in `action.attese` the texts the page was last drawn from.
  std::string eseguiAzione(const Json& messaggio);

  // Document changes, always a run of the tool (modifiche.cpp). Each returns "" or the
  // text to show; a run that changed a file adds to `action.scritti` or `action.tolti` and
  // `action.modifiche`.

  /// An edit of a file's text given its check report: the new text, or a refusal.
  using Modifica = std::function<EditResult(std::string_view testo, const Json& report)>;

  /// An edit worked out on a file's text, not yet written: an action decides every refusal
  /// this way before it writes or creates any file.
  struct PreparedEdit {
    std::string error;  // the refusal, or ""
    std::string file;
    std::string before;       // the text the edit was worked out on
    std::string fingerprint;  // its fingerprint, the write's guard
    std::string after;        // the edited text

    static PreparedEdit refusal(std::string error) {
      PreparedEdit edit;
      edit.error = std::move(error);
      return edit;
    }
  };

  /// Writes `testo` over `file` guarded by `guardia` (the fingerprint of the text it
  /// replaces, or "nuovo" for a file that must not exist). `primaLetta`, when given, is the
  /// text read under that fingerprint; otherwise the file is read for the undo.
  std::string salva(const std::string& file, const std::string& guardia, const std::string& testo,
                    const std::string* primaLetta = nullptr);
  /// Notes, before the action's first tool run on `file`, what stands at its undo copy.
  void noteCopy(const std::string& file);
  /// The undo copies noted (noteCopy) that hold something else now: what the action's runs, and
  /// those that put its files back, left there.
  std::vector<std::string> copiesChanged() const;
  /// Refuses, with the text naming `file`, a write of `file` whose text now has fingerprint
  /// `impronta` when that is not the text the action expects (`action.attese`); "" otherwise.
  std::string cambiatoDopo(const std::string& file, const std::string& impronta) const;
  /// Refuses, naming the first, a document among `files` that the action's decision read and
  /// that is no longer the text the page was drawn from, in the scan the decision used or on
  /// disk now; "" when none. Each becomes part of the action's plan, checked again before its
  /// first write: a document the action only reads is guarded by no write.
  std::string comeMostrati(const std::vector<std::string>& files) const;
  /// Refuses, naming it, a file that held the entity `nome` when the page was drawn or holds it
  /// now and is not as drawn (`comeMostrati`): an entity the action relies on.
  std::string entityAsDrawn(const std::string& nome) const;
  /// True when the action's plan (`action.plan`) holds `file`, whatever its part in it.
  bool inPlan(const std::string& file) const;
  /// Makes `file` one the action's plan writes (it may have held it as only read), `removes`:
  /// removes; true when the plan did not write or create it yet.
  bool planWrite(const std::string& file, bool removes = false) const;
  /// Refuses, naming it, a file the action creates that the page was drawn with, or that the
  /// folder holds now; "" otherwise.
  std::string absentAsDrawn(const std::string& file) const;
  /// Refuses, naming the first, a file of the action's whole plan that is not as drawn: one it
  /// creates that exists, one it writes or reads that is not the text drawn (`comeMostrati`).
  std::string checkPlan() const;
  /// Asked by every write of an action, made by the tool's run `run`, before it runs: the first
  /// checks the whole plan with `file` in it; a later one checks `file` when the plan did not hold it.
  std::string beforeWrite(const std::string& file, ToolRun run);
  /// Removes `file` through the tool, provided it is the text the action expects.
  std::string togliFile(const std::string& file);
  /// Creates NOME.csc from the tool's CSC template.
  std::string creaCsc(const std::string& nome);
  /// Why `assicuraCsc(nome)` would refuse, decided without writing; "" when it would not. A CSC
  /// the folder holds is refused when its file is not as drawn (`comeMostrati`).
  std::string cscRefusal(const std::string& nome) const;
  /// Makes sure a CSC `nome` exists in the folder, creating its file when none does.
  std::string assicuraCsc(const std::string& nome);
  /// Why `creaEntita(nome, scopo)` would refuse, decided without writing; "" when it would not.
  std::string entityRefusal(const std::string& nome, const std::string& scopo) const;
  /// Creates NOME.csc holding only a new entity with that purpose.
  std::string creaEntita(const std::string& nome, const std::string& scopo);
  /// Why a citation of the block `nome` of kind `kind` (an entity or a CSC) written into
  /// `file` would not be found by the check, which looks in `file` itself and in the
  /// folder's NOME.csc; "" when it would be, or when the folder has no such block yet.
  std::string citationRefusal(const std::string& file, BlockType kind, const std::string& nome) const;
  /// True when no file NOME.csc, no CSC and no entity of the folder has the name.
  bool nomeLibero(const std::string& nome) const;
  /// True when a loaded report holds a CSC `nome` with a valid header.
  bool esisteCsc(const std::string& nome) const;
  /// Works out `modifica` on `file` as it is now, provided that is the text the action expects
  /// and its report describes exactly the text on disk; nothing is written, and `file` joins
  /// the action's plan.
  PreparedEdit prepareEdit(const std::string& file, const Modifica& modifica);
  /// Writes a prepared edit, guarded by the fingerprint of the text it was worked out on;
  /// its refusal when it has one.
  std::string writeEdit(const PreparedEdit& edit);
  /// Applies `modifica` to `file`, provided its report describes exactly the text on disk.
  std::string modificaFile(const std::string& file, const Modifica& modifica);
  /// `modificaFile` on the file of the entity `entita`.
  std::string modificaEntita(const std::string& entita, const Modifica& modifica);
  /// `modificaFile` on the file of the entity (`tipo` "entita") or CSC `nome`.
  std::string modificaScheda(const std::string& tipo, const std::string& nome, const Modifica& modifica);
  /// True when `file`, as the page sent it, names a loaded document.
  bool fileNoto(const std::string& file) const;
  /// Records what this action's approvals wrote in `file`, whose text was `prima`: the text
  /// their answers said they left (`action.attese`), never one read afterwards.
  void registra(const std::string& file, const std::string& prima);

  // The one level of undo (annulla.cpp).

  /// Puts back every file the last recorded action changed: "" or why not.
  std::string annullaUltima();
  /// Puts back what the current, failing action has written: its failure text `error`, with
  /// what was put back (the files by name) or why not; `error` alone when it had written nothing.
  std::string rimettiScritti(const std::string& error);
  /// Why the undo of `records` (an action's, just done) would be refused before its first write
  /// as things are now, in a note for the action's outcome; "" when it would not.
  std::string undoRefusalNow(const std::vector<UndoRecord>& records) const;
  /// The "annulla" action.
  std::string azioneAnnulla(const Json& messaggio);

  // Entities and CSCs (entitacsc.cpp).

  /// The model's entry of the entity `nome`, from `caricati` as they are now.
  std::optional<Json> entitaJ(std::string_view nome) const;
  std::string azioneNuovaEntita(const Json& messaggio);
  std::string azioneCscNuova(const Json& messaggio);
  std::string azioneTogliEntita(const Json& messaggio);
  std::string azioneTogliCsc(const Json& messaggio);

  // Public connectors, parts, pass-throughs and couplings (connettori.cpp).

  /// The line "  LATO CSC" to add to the entity's file, worked out and not written; refused
  /// as well when that file could not find the CSC.
  PreparedEdit prepareSide(const std::string& entita, const std::string& csc, const std::string& lato);
  /// The line "  LATO CSC" to remove from the entity's file, worked out and not written.
  PreparedEdit prepareRemoval(const std::string& entita, const std::string& csc, const std::string& lato);
  /// The line "  LATO CSC" added to (or removed from) the entity's file.
  std::string mettiLato(const std::string& entita, const std::string& csc, const std::string& lato);
  std::string togliLato(const std::string& entita, const std::string& csc, const std::string& lato);
  std::string azionePubblico(const Json& messaggio);
  std::string azioneTogliPubblico(const Json& messaggio);
  std::string azioneConnettore(const Json& messaggio);
  std::string azioneParte(const Json& messaggio);
  std::string azioneTogliParte(const Json& messaggio);
  std::string azionePassa(const Json& messaggio);
  std::string azioneScollegaPassaggio(const Json& messaggio);
  std::string azioneCollega(const Json& messaggio);
  std::string azioneScollegaAccoppiamento(const Json& messaggio);

  // Nesting and moving entities (annidamento.cpp).

  /// Why the entity `parte` cannot fill a place of `contenitore`: it holds the container, at
  /// any depth, or a document that walk reads, as drawn or as now, is not as drawn
  /// (`comeMostrati`); "" otherwise.
  std::string circleRefusal(const std::string& contenitore, const std::string& parte) const;
  /// Why `entita` cannot go into `contenitore` (entry `contenitoreJ`) as `posto`, or "". A
  /// place that keeps the name it has (`tenuto`, "" for a new one) keeps the tool's rule.
  std::string controlliInterno(const std::optional<Json>& contenitoreJ, const std::string& posto,
                               const std::string& entita, const std::string& contenitore,
                               const std::string& tenuto = {}) const;
  /// The place line "    POSTO : ENTITA [MOLTEPLICITA]" added to the container's file.
  std::string scriviPosto(const std::string& contenitore, const std::string& posto, const std::string& entita,
                          const std::string& molteplicita);
  std::string azioneMettiDentro(const Json& messaggio);
  std::string azioneSposta(const Json& messaggio);
  std::string azionePortaFuori(const Json& messaggio);

  // The card, the text box, block text and new versions (schede.cpp).

  /// "scheda_scopo", "scheda_aggiungi", "scheda_cambia" and "scheda_togli".
  std::string azioneScheda(const Json& messaggio);
  std::string azioneCasella(const Json& messaggio);
  std::string scriviBlocco(const Json& messaggio);
  std::string azioneNuovaVersione(const Json& messaggio);

  // Profiles (profili.cpp) and the blocks that follow a CSC (blocchicsc.cpp).

  std::string creaProfilo(const Json& messaggio);
  std::string togliProfilo(const Json& messaggio);
  std::string creaBlocco(const Json& messaggio);

  // Approvals through the tool's ratify (approvazioni.cpp).

  std::string azioneApprovaRighe(const Json& messaggio);
  std::string azioneApprovaIntero(const Json& messaggio);
  std::string azioneApprovaBlocco(const Json& messaggio);
  /// Approves the chosen lines, or with `intero` the whole CSC, of the message's block,
  /// provided its file is still the text the page showed.
  std::string approva(const Json& messaggio, bool intero);
  /// Approves the concrete forms or the profile the message names.
  std::string approvaBlocco(const Json& messaggio);
  /// Runs the tool's `args` ("ratify", FILE, ...) guarded by the text the action expects in
  /// `file`; an approval written becomes that text.
  RunResult ratifica(const std::string& file, std::vector<std::string> args);
  /// Message 90 when the block keeps pending lines because a profile it imports is not
  /// approved yet; "" otherwise, and on any failure.
  std::string restaPerProfilo(const std::string& file, const std::string& tipo, const std::string& nome);

 protected:
  /// Queues a script in the page; its answer is not waited for and not read.
  void valuta(const std::string& script) { host.valuta(script, "", nullptr); }
  /// The model of `caricati` as compact text; false, with the reason shown as a warning,
  /// when a report cannot be made into a model.
  bool testoModello(std::string& text);
  /// Every document of `caricati` with the number of blocks its report holds, as compact
  /// text: `[{"file":"Notes.csc","blocchi":0},...]`, in name order.
  std::string testoDocumenti() const;
  /// The "lingua" action: the language changed and remembered, the page redrawn.
  void cambiaLingua(const std::string& parola);
  /// Puts back `registrati` (several records of one file first made one): "" or why not.
  /// `restano` gets the records not put back, `creati` the files they had created; after a
  /// failure part way, `fatti` the files put back before it and `mancano` those left as they were.
  std::string rimetti(const std::vector<UndoRecord>& registrati, bool versione, std::vector<UndoRecord>& restano,
                      std::vector<std::string>& creati, std::vector<std::string>& fatti,
                      std::vector<std::string>& mancano);
  /// Recreates or puts back `file` from the tool's undo file.
  std::string dallaCopia(const std::string& file, const std::string& guardia);
  // Adds `note` (nothing when empty) to what the action's success text says after its files.
  void addNote(const std::string& note);
  /// Removes through the tool the companion file `file` that an action created, provided it
  /// holds the text of fingerprint `guardia`.
  std::string togliCompagno(const std::string& file, const std::string& guardia);
  /// The text to show for a failed tool run.
  std::string fallimento(const RunResult& run) const;
  /// The number of blocks of a loaded file.
  std::size_t blocchiDi(const std::string& file) const;
  /// Reads `file` into `testo` and its report into `report`, and refuses an approval of a
  /// text other than the one shown, or of a file with errors or unrecognised lines.
  std::string daApprovare(const std::string& file, std::string& testo, std::optional<Json>& report);

  Host& host;
  AsyncRun& corsa;
};

/// The names of the dispatcher's actions ("azione"), in the order of its table.
std::vector<std::string_view> actionNames();

/// `text` as a JSON string literal for a script: quotes, backslashes, control characters
/// and the two JavaScript line separators escaped; bytes that are not UTF-8 become U+FFFD.
std::string letterale(std::string_view text);

/// The script "fn(" + each argument as a literal, joined by ", " + ");".
std::string chiamata(std::string_view fn, std::initializer_list<std::string_view> args);

/// The local time now as "HH:mm:ss".
std::string oraTesto();

/// Compact JSON, members in order; bytes that are not UTF-8 become U+FFFD.
std::string compatto(const Json& value);

/// `text` without the line feeds at its end.
std::string senzaAcapiFinali(std::string_view text);

/// True when the folder has an entry `name` of any kind (a dangling link too).
bool esisteVoce(const std::string& name);
/// True when the file `name` stands where it really is: a link stays when the tool removes the
/// document it leads to, and that document is gone while the link leads nowhere.
bool realFileExists(const std::string& name);

/// Why the person may not make the file `file`: its folder does not let him make it, or replace
/// the undo copy of a document that stood there, in the words the tool refuses it with; "" when
/// he may.
std::string creationBarred(const std::string& file);
/// Why the person cannot read the file at `at`: its owner, whom to ask, and the system's reason,
/// as the tool says it.
std::string unreadableSentence(const FileAt& at);
/// Why the document `file` could not be read: unreadableSentence when it cannot be opened.
std::string cannotReadDocument(const std::string& file);
/// Why the tool's run `run` of `file` would refuse at the document or its undo copy (FILE.prima),
/// beyond its folder's rule (writesBarred, creationBarred) and what stands at the copy
/// (companionSentence): the copy cannot be read, the document has another name, or the copy
/// cannot take the run's record (a mark holds it, or no new copy could keep everyone's access;
/// with the document gone, the copy judged as a file of its own). "" when it would not.
std::string runBarred(const std::string& file, ToolRun run);
/// The sentence naming what stands at `file`, where a new document would go, when it is a folder,
/// a FIFO, a device or a socket: whenever it came, it is no document; "" for anything else.
std::string notADocument(const std::string& file);
/// The sentence naming the file that goes with a document at `path` when it is `kind`, a kind
/// no companion is ever read or written as (a symbolic link, a file of more than one link, no
/// regular file); "" for a plain file, a missing one or one that cannot be read.
std::string companionSentence(const std::string& path, CompanionKind kind);

/// True when the tool run ended without an answer (killed): what it wrote is known only from
/// the files. A run that answered, refusing, wrote nothing.
bool senzaRisposta(const RunResult& run);

/// The names joined by ", ", each once, in the order it first comes.
std::string elenco(const std::vector<std::string>& names);

/// The header word of a card's block: "ENTITY" for the page's "entita", else "CSC".
const char* parolaTipo(const std::string& tipo);

/// The part `posto` of a model entity entry; nullptr for no entity or no such part.
const Json* parteDi(const std::optional<Json>& entita, std::string_view posto);
/// The pointer would outlive a temporary entry.
const Json* parteDi(const std::optional<Json>&& entita, std::string_view posto) = delete;

/// "" when `nome` can name a new block (a valid name, no reserved word), else why not.
std::string nomeBlocco(const std::string& nome);

/// "" when a new document `nome`.csc fits a folder whose names take at most `limit` bytes, with
/// its undo, dialogue and round files beside it; else the refusal.
std::string nameLengthRefusal(const std::string& nome, std::size_t limit);
/// "" unless no new document may be named `nome`: a device name of Windows (so that the folder
/// stays usable there), or a name too long for the open folder; then the refusal `vorn new`
/// gives too.
std::string documentNameRefusal(const std::string& nome);

// The refine panel ("Completa"): one step of a round per run of `vorn refine --json`. The
// three steps that may call the model run beside the window, one at a time, and their end
// goes to the page as a report; writing the accepted items and closing the round are
// ordinary actions with a synchronous run. The round itself lives in the tool's round file:
// nothing of it is kept here.
#include "edfinestra/finestra.h"
#include "edtesti.h"
#include "sys.h"

namespace {

// The code of a run that ended on the stop the person asked for.
constexpr int kFermato = 130;

Json statoCompleta(const char* stato) {
  Json esito = Json::object();
  esito["stato"] = stato;
  return esito;
}

// The round file of the document at `place`, beside its real file.
FileAt roundFile(const DocumentPlace& place) { return place.companion(".giro"); }

// The tool's answer when its output is a JSON object.
std::optional<Json> oggetto(const std::string& out) {
  Json answer = Json::parse(out, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
  return answer;
}

// The tool's answer when it is one of the refine protocol.
std::optional<Json> rispostaGiro(const std::string& out) {
  std::optional<Json> answer = oggetto(out);
  if (!answer) return std::nullopt;
  auto forma = answer->find("forma");
  if (forma == answer->end() || !forma->is_string() || forma->get_ref<const std::string&>() != "vorn-giro")
    return std::nullopt;
  return answer;
}

// The outcome that hands the tool's unsaved work to the page, when the tool answered with it:
// after the file changed, after the dialogue could not be written, after a write cut short
// and a change of the file, when the accepted lines may be in it already, or after a console
// run's write that a kill stopped before it wrote anything.
std::optional<Json> copyOutcome(int code, const std::optional<Json>& answer) {
  const Json* errore = answer ? member(*answer, "errore") : nullptr;
  if (code != 1 || errore == nullptr || !errore->is_string() ||
      (*errore != "file_cambiato" && *errore != "dialogo_non_scritto" && *errore != "scrittura_interrotta" &&
       *errore != "scrittura_mancata"))
    return std::nullopt;
  Json copia = statoCompleta("copia");
  copia["uscita"] = *answer;
  return copia;
}

// What a round keeps from its start to its end, whatever step it is at: when it started, on
// which block, the document and dialogue it started from, its model, language and questions.
constexpr const char* kRoundMarks[] = {"data", "csc_scelta", "impronta_csc", "impronta_dialogo",
                                       "modello", "lingua", "domande"};

// The marks of the round in the round file's text `text`; null when it holds no round.
Json marksOf(std::string_view text) {
  const Json round = Json::parse(text, nullptr, false);
  if (!round.is_object() || round.value("forma", Json()) != "vorn-giro-stato") return nullptr;
  Json marks = Json::object();
  for (const char* mark : kRoundMarks) {
    if (!round.contains(mark)) return nullptr;
    marks[mark] = round.at(mark);
  }
  return marks;
}

// The block the round file of the document at `place` is on, as it names it; `nome` when it
// names none or cannot be read.
std::string blockOfRound(const DocumentPlace& place, const std::string& nome) {
  std::string text;
  if (readCompanion(roundFile(place).shown(), &text) != CompanionKind::Plain) return nome;
  const Json round = Json::parse(text, nullptr, false);
  const Json* block = round.is_object() ? member(round, "csc_scelta") : nullptr;
  return block != nullptr && block->is_string() && !block->get_ref<const std::string&>().empty()
             ? block->get<std::string>()
             : nome;
}

// Why the hold of this window's round on the document at `place` is not taken, in words.
std::string holdBarText(const RoundHolds& giri, const DocumentPlace& place) {
  int err = 0;
  switch (giri.bar(place, err)) {
    case HoldBar::OtherLock:
      if (giri.holder(place) == RoundHolder::Window) return tx(Tx::holdTakenByWindow);
      return tx(Tx::holdLockedByOther, {roundFile(place).shown()});
    case HoldBar::ToolLocks:
      return tx(Tx::holdMeetsToolLocks);
    case HoldBar::System:
      if (err == EACCES || err == EPERM || err == EROFS) return tx(Tx::holdReadOnly);
      return errText(err != 0 ? err : EIO);
    case HoldBar::None:
      break;
  }
  return errText(EIO);
}

}  // namespace

std::string writtenNote(const Json& scritto) {
  std::string nota;
  for (const auto& [chiave, id] : {std::pair{"csc", Tx::noteLines}, std::pair{"dialogo", Tx::noteDialogue}}) {
    auto it = scritto.find(chiave);
    if (it == scritto.end() || !it->is_string()) continue;
    if (!nota.empty()) nota += "; ";
    nota += tx(id, {it->get<std::string>()});
  }
  return nota.empty() ? tx(Tx::noteNothingWritten) : nota;
}

bool sameRound(std::string_view held, std::string_view now) {
  const Json a = marksOf(held);
  return !a.is_null() && a == marksOf(now);
}

void Finestra::passoRefine(const Json& m) {
  const std::string& azione = str(m, "azione");
  const std::string& nome = str(m, "nome");
  refFermato = false;
  refGoesOn = false;
  refOwn = false;
  refTaken = false;
  // What the person typed, handed back by any failure of the step that carries it.
  refAnswers = azione == "completa_risposte" ? m.at("risposte") : Json(nullptr);
  const std::string file = fileDiScheda(str(m, "tipo"), nome);
  // A block in no file ends as a first call does: there is no round of it to close.
  if (file.empty()) return consegnaRefine(1, 255, "", tx(Tx::notInFolder, {nome}));
  const std::string perTool = perIlTool(file);
  refFile = file;
  refBlock = nome;
  const DocumentPlace place(file);
  const FileAt giro = roundFile(place);
  // The round this window runs on the document, its hold tried again. One closed elsewhere is
  // forgotten once the page starts or resumes a round; answers never go to what stands there.
  OwnRound own = giri.own(place);
  if (own == OwnRound::Elsewhere && azione != "completa_risposte") {
    giri.release(place);
    own = OwnRound::None;
  }
  // Answers go only to the round this window runs: where it runs one on this block under
  // another name (the document renamed since, another round made under the new one), what
  // stands beside the document now is not the page's.
  if (own == OwnRound::Elsewhere ||
      (own == OwnRound::None && azione == "completa_risposte" && !roundOnBlock(nome).empty()))
    return consegnaRefine(1, 1, "", tx(Tx::roundClosedElsewhere, {nome, giro.shown()}));
  RoundHolder holder = giri.holder(place);
  // Resumed here, the round is this window's from now on: held first, then looked at, so that
  // of two windows resuming it at once neither takes it unseen.
  if (azione == "completa_riprendi" && own == OwnRound::None && holder != RoundHolder::Window &&
      giri.take(place) != OwnRound::None) {
    refTaken = true;
    holder = giri.holder(place);
    if (holder == RoundHolder::Window) {
      giri.release(place);
      refTaken = false;
    }
  }
  // A round that another window still runs is its own: neither shown nor answered here.
  if (azione != "completa_avvia" && holder == RoundHolder::Window)
    return consegnaRefine(azione == "completa_risposte" ? 2 : 0, 1, "",
                          tx(Tx::roundHeldElsewhere, {blockOfRound(place, nome), giro.shown()}), true);
  std::vector<std::string> args = {"refine", "--json", perTool, "--csc", nome};
  // This window's own round, which the page left for another card: it goes on where it stood,
  // when it is on this block.
  if (azione == "completa_avvia" && holder == RoundHolder::ThisWindow) {
    refGoesOn = true;
    refOwn = true;
    args.push_back("--show");
    return avviaRefine(0, args, "");
  }
  // Any other step runs on a round this window takes as its own; a first call only on the one
  // it makes, since a round file there already is another round's, which it will only report.
  refOwn = azione != "completa_avvia" || kindAt(giro) == EntryKind::Absent;
  if (azione == "completa_risposte") {
    Json input = Json::object();
    input["risposte"] = m.at("risposte");
    expectRound(input, place);
    return avviaRefine(2, {"refine", "--json", "--answers", perTool}, compatto(input));
  }
  if (azione == "completa_riprendi") {
    args.push_back("--show");
    return avviaRefine(0, args, "");
  }
  if (m.contains("modello")) {
    args.push_back("--modello");
    args.push_back(str(m, "modello"));
  }
  avviaRefine(1, args, "");
}

void Finestra::avviaRefine(int tempo, const std::vector<std::string>& args, std::string_view input) {
  refFermato = false;
  refTempo = tempo;
  std::string error;
  if (!corsa.avviaAsincrono(tool.commandLine(args), input, [this](const ChildOutcome& fine) { fineRefine(fine); }, error))
    consegnaRefine(tempo, 255, "", error);
}

void Finestra::fineRefine(const ChildOutcome& fine) {
  // A child that died of the interrupt without handling it still ended on the stop.
  const bool fermato = fine.interrupted && refFermato;
  consegnaRefine(refTempo, fermato ? kFermato : fine.code, fine.out,
                 fermato ? fine.err : shownError(fine.err, fine.signalNumber));
}

void Finestra::consegnaRefine(int tempo, int codice, const std::string& out, const std::string& err,
                              bool altrove) {
  std::optional<Json> answer = rispostaGiro(out);
  std::string errore = err;
  std::string notHeld;  // why this window's round is not held, said under the panel's head
  // The hold follows this window's round: taken on the round file a first call made, on the
  // one each later step left in its place, and let go where no round was made or resumed.
  if (refOwn) {
    const DocumentPlace place(refFile);
    const Json* prossimo = answer ? member(*answer, "prossimo") : nullptr;
    if (tempo == 1 && (codice != 0 || (prossimo != nullptr && *prossimo == "nessuno"))) {
      giri.release(place);
    } else if (refTaken && codice != 0) {
      giri.release(place);  // a round resumed for a page that does not show it
    } else {
      const OwnRound own = tempo == 1 ? giri.take(place) : followRound(place);
      // A round gone with its step: closed by the step itself, which handed its work back or
      // finished its write; else closed elsewhere, and a step that failed for it has no round
      // for the page to close.
      const bool ended = copyOutcome(codice, answer).has_value() ||
                         (codice == 0 && answer && objectAt(*answer, "scritto") != nullptr);
      if (own == OwnRound::Elsewhere && ended) {
        giri.release(place);
      } else if (own == OwnRound::Elsewhere && codice != 0) {
        tempo = 1;
        errore = tx(Tx::roundClosedElsewhere, {refBlock, roundFile(place).shown()});
      }
      if (own == OwnRound::Unheld) {
        // One who may write neither the round file nor the document never holds it: no later
        // step tries again.
        int barErr = 0;
        const bool forGood = giri.bar(place, barErr) == HoldBar::System &&
                             (barErr == EACCES || barErr == EPERM || barErr == EROFS);
        notHeld = tx(forGood ? Tx::roundNotHeldForGood : Tx::roundNotHeld,
                     {refBlock, roundFile(place).shown(), holdBarText(giri, place)});
      }
    }
  }
  refOwn = false;
  refTaken = false;
  guardaGiri(false);
  Json report = Json::object();
  report["tempo"] = tempo;
  report["codice"] = codice;
  report["errore"] = senzaAcapiFinali(errore);
  report["fermato"] = refFermato;
  // The round a first call found open: in another window that still runs, left by one that was
  // closed, or under another program's lock, which no window takes and says nothing of who
  // runs it.
  const Json* giroAperto = answer ? member(*answer, "errore") : nullptr;
  if (giroAperto != nullptr && *giroAperto == "giro_aperto") {
    const RoundHolder holder = giri.holder(DocumentPlace(refFile));
    altrove = altrove || holder == RoundHolder::Window;
    if (holder == RoundHolder::Other) report["segnato"] = true;
  }
  report["uscita"] = answer ? std::move(*answer) : Json(nullptr);
  if (altrove) report["altrove"] = true;
  // Its own round goes on only where it is on the block the page asked for.
  if (refGoesOn && codice == 0) report["propria"] = true;
  if (!notHeld.empty()) report["presa"] = notHeld;
  // The answers of a step that did not take them come back to the page as the person gave them.
  if (codice != 0 && refAnswers.is_array()) report["risposte"] = refAnswers;
  refGoesOn = false;
  refAnswers = nullptr;
  // A step that finished a write cut short wrote the document: the card shows it as it is now.
  const Json* uscita = member(report, "uscita");
  const bool finished = uscita != nullptr && uscita->is_object() &&
                        (objectAt(*uscita, "scritto") != nullptr || member(*uscita, "scrittura_finita") != nullptr);
  aggiornaCompleta(report);
  if (finished && paginaPronta) rinfresca();
}

void Finestra::guardaGiri(bool onlyChanged) {
  // While a step runs, the tool may be writing its round file anew: a round is followed to a new
  // file that holds it, and found closed only once the step is over.
  const std::vector<ClosedRound> closed = giri.releaseGone(onlyChanged, !corsa.asincronoInCorso());
  if (!paginaPronta) return;
  // Said at once, on the panel that shows the round; its next step hands back what it carries.
  for (const ClosedRound& round : closed) {
    const Json marks = marksOf(round.round);
    const Json* block = marks.is_null() ? nullptr : member(marks, "csc_scelta");
    if (block == nullptr || !block->is_string()) continue;
    Json report = Json::object();
    report["nome"] = *block;
    report["chiuso_altrove"] = tx(Tx::roundClosedElsewhere, {block->get<std::string>(), round.shown});
    aggiornaCompleta(report);
  }
}

OwnRound Finestra::followRound(const DocumentPlace& place) {
  const OwnRound own = giri.own(place);
  // A round this window never knew as its own, which its step ran on all the same.
  if (own == OwnRound::None && kindAt(roundFile(place)) != EntryKind::Absent) return giri.take(place);
  return own;
}

void Finestra::aggiornaCompleta(const Json& report) {
  ++numDisegno;
  valuta(chiamata("vornCompleta", {compatto(report)}));
}

std::string Finestra::scriviCompleta(const Json& m) {
  const std::string& nome = str(m, "nome");
  const std::string file = fileDiScheda(str(m, "tipo"), nome);
  if (file.empty()) return tx(Tx::notInFolder, {nome});
  // Lines go only to the round this window runs on this document, by what it holds.
  if (const OwnRound own = giri.own(DocumentPlace(file));
      own == OwnRound::Elsewhere || (own == OwnRound::None && !roundOnBlock(nome).empty()))
    return handBackClosed(nome, file);
  if (std::string altrove = roundElsewhere(nome, file); !altrove.empty()) return altrove;
  const FileAt dialogoAt = DocumentPlace(file).companion(".dialogo");
  const std::string& dialogo = dialogoAt.shown();
  std::string primaFile, primaDialogo;
  if (!leggiTutto(file, primaFile)) return tx(Tx::cannotRead, {file});
  // The dialogue is read as a plain file of its own, never through a link: anything else at
  // its name refuses the accept before the tool runs.
  const CompanionKind dialogoPrima = readCompanion(dialogo, &primaDialogo);
  if (std::string what = companionSentence(dialogo, dialogoPrima); !what.empty())
    return tx(Tx::writingNothing, {what});
  // Most often another person's file: he is the one who can let this one read it.
  if (dialogoPrima == CompanionKind::Unreadable) {
    const ReadBar bar = readBarAt(dialogoAt);
    return bar.owner ? tx(Tx::cannotReadOwned, {dialogo, userName(*bar.owner)}) : tx(Tx::cannotRead, {dialogo});
  }
  const bool cerano = dialogoPrima == CompanionKind::Plain;

  Json input = Json::object();
  input["accettate"] = m.at("accettate");
  expectRound(input, DocumentPlace(file));
  RunResult run = tool.eseguiVorn({"refine", "--json", "--accept", perIlTool(file)}, compatto(input));
  std::optional<Json> answer = oggetto(run.out);
  // A tool killed half way through its writes left them recorded: finished now, when that
  // needs nobody, the accept is done after all.
  if (senzaRisposta(run))
    if (std::optional<Json> finished = tool.finishAccept(file)) {
      answer = std::move(finished);
      run.code = 0;
    }

  // What the run wrote is undoable: all it changed when it wrote (an accept whose round file
  // stayed says what it wrote too) or was killed half way, and the document of an accept whose
  // dialogue alone failed. Any other refusal wrote nothing, and a change found then is another
  // writer's.
  const Json* errore = answer ? member(*answer, "errore") : nullptr;
  const Json* scritto = answer ? objectAt(*answer, "scritto") : nullptr;
  const bool scrisse =
      run.code == 0 || senzaRisposta(run) || scritto != nullptr ||
      (errore != nullptr && errore->is_string() && *errore == "dialogo_non_scritto");
  // A written accept says the fingerprint it wrote, and the undo is keyed on that: a read made
  // now may find another program's save already. A run killed half way, and an accept whose
  // dialogue alone failed, say none: then the document is read.
  std::string impronta = scritto != nullptr ? str(*answer, "impronta") : "";
  std::string ora;
  if (impronta.empty() && scrisse && leggiTutto(file, ora)) impronta = improntaDi(ora);
  if (!impronta.empty() && impronta != improntaDi(primaFile)) {
    action.scritti.push_back(file);
    action.modifiche.push_back(UndoRecord{file, primaFile, impronta, false, false});
  }
  if (scrisse && readCompanion(dialogo, &ora) == CompanionKind::Plain && (!cerano || ora != primaDialogo)) {
    action.scritti.push_back(dialogo);
    action.modifiche.push_back(UndoRecord{dialogo, primaDialogo, improntaDi(ora), !cerano, false});
  }

  // Written, even where its round file stayed (which the tool's words say): the round is over,
  // and held no longer. One whose accept failed stays this window's, unless it was closed
  // elsewhere: then nothing went to what stands there, and the work comes back.
  std::optional<Json> copia = copyOutcome(run.code, answer);
  if (scritto != nullptr)
    giri.release(DocumentPlace(file));
  else if (followRound(DocumentPlace(file)) == OwnRound::Elsewhere && !scrisse && !copia)
    return handBackClosed(nome, file);
  if (scritto != nullptr) {
    action.notaEsito = writtenNote(*scritto);
    action.completaEsito = statoCompleta("chiuso");
    return run.code == 0 ? "" : fallimento(run);
  }
  if (copia) {
    action.completaEsito = std::move(*copia);
  } else {
    action.completaEsito = statoCompleta("riprova");
  }
  return fallimento(run);
}

std::string Finestra::chiudiCompleta(const Json& m) {
  const std::string& nome = str(m, "nome");
  const std::string file = fileDiScheda(str(m, "tipo"), nome);
  if (file.empty()) return tx(Tx::notInFolder, {nome});
  if (std::string chiuso = roundClosedElsewhere(nome, file); !chiuso.empty()) return chiuso;
  if (std::string altrove = roundElsewhere(nome, file); !altrove.empty()) return altrove;
  const DocumentPlace place(file);
  // The panel closes whatever the tool says: the round is over for the page, and for the hold,
  // let go first so that the tool finds no window still running it.
  giri.release(place);
  const RunResult run = tool.eseguiVorn({"refine", "--json", "--cancel", perIlTool(file)}, "");
  // Only the work of an accept that a kill interrupted, and that could not be finished, comes
  // back to copy.
  const std::optional<Json> answer = oggetto(run.out);
  std::optional<Json> copia = copyOutcome(run.code, answer);
  action.completaEsito = copia ? std::move(*copia) : statoCompleta("chiuso");
  if (run.code != 0) return fallimento(run);
  // The same interrupted accept, finished by the closing.
  const Json* scritto = answer ? objectAt(*answer, "scritto") : nullptr;
  action.notaEsito = scritto != nullptr ? writtenNote(*scritto) : tx(Tx::roundClosed);
  return "";
}

std::string Finestra::roundElsewhere(const std::string& nome, const std::string& file) {
  const DocumentPlace place(file);
  if (giri.holder(place) != RoundHolder::Window) return "";
  // Closed or written here, its answers would be lost to the window that holds it.
  action.completaEsito = statoCompleta("altrove");
  return tx(Tx::roundHeldElsewhere, {blockOfRound(place, nome), roundFile(place).shown()});
}

std::string Finestra::roundClosedElsewhere(const std::string& nome, const std::string& file) {
  const DocumentPlace place(file);
  if (giri.own(place) != OwnRound::Elsewhere) return "";
  // Whatever stands there now is not the round the page shows: nothing goes to it, and the
  // round is over for the page.
  giri.release(place);
  action.completaEsito = statoCompleta("chiuso");
  return tx(Tx::roundClosedElsewhere, {nome, roundFile(place).shown()});
}

std::string Finestra::handBackClosed(const std::string& nome, const std::string& file) {
  const DocumentPlace place(file);
  // The answers as this window's round held them; the page adds the lines it accepted.
  std::string text = giri.roundText(place);
  if (text.empty()) text = roundOnBlock(nome);
  const Json round = Json::parse(text, nullptr, false);
  giri.release(place);
  Json esito = statoCompleta("chiuso_altrove");
  const Json* risposte = round.is_object() ? member(round, "risposte") : nullptr;
  esito["risposte"] = risposte != nullptr && risposte->is_array() ? *risposte : Json::array();
  action.completaEsito = std::move(esito);
  return tx(Tx::roundClosedElsewhere, {nome, roundFile(place).shown()});
}

std::string Finestra::roundOnBlock(const std::string& nome) const {
  for (const std::string& text : giri.roundTexts()) {
    const Json marks = marksOf(text);
    if (!marks.is_null() && marks.at("csc_scelta") == nome) return text;
  }
  return "";
}

void Finestra::expectRound(Json& input, const DocumentPlace& place) const {
  // The round this window runs, by what it keeps from start to end: the tool writes nothing to
  // another that stands in its file.
  Json marks = marksOf(giri.roundText(place));
  if (!marks.is_null()) input["giro"] = std::move(marks);
}

std::string Finestra::roundHeldRefusal(const std::string& file) const {
  const DocumentPlace place(file);
  switch (giri.holder(place)) {
    case RoundHolder::ThisWindow:
      return tx(Tx::roundRemovalHere, {file, roundFile(place).shown()});
    case RoundHolder::Window:
      return tx(Tx::roundRemovalElsewhere, {file, roundFile(place).shown()});
    case RoundHolder::Nobody:
    case RoundHolder::Other:
      break;
  }
  return "";
}

// Document changes. The editor never writes a document itself: every creation, change and
// removal is a run of the tool, guarded by the fingerprint of the text the page was drawn from
// (or, after the action's own write, of the text that write left), and each run that changed a
// file is recorded for the undo.
#include <algorithm>
#include <cerrno>
#include <set>

#include "edazioni/aggiunte.h"
#include "edazioni/blocchi.h"
#include "edazioni/riservate.h"
#include "edfile.h"
#include "edfinestra/finestra.h"
#include "edlinea.h"
#include "edtesti.h"
#include "namerule.h"
#include "safe.h"
#include "sys.h"
#include "testi.h"

namespace {

// The guard of a file that must not exist yet.
const std::string kNuovo = "nuovo";

bool esisteNonCartella(const std::string& name) {
  const FileKind kind = fileStatus(name).kind;
  return kind != FileKind::Missing && kind != FileKind::Folder;
}

// Why the person may not make the write of `file` that the tool's run `run` makes: the undo copy
// it keeps beside the file is no plain file of its own, the file is read-only to him, or its
// folder does not let him make, replace or remove it or its copy, or the run would refuse at the
// document or its copy (runBarred). As the tool would refuse it, before the first write.
std::string planBarred(const std::string& file, ToolRun run) {
  const DocumentPlace place(file);
  const std::string copy = place.companion(".prima").shown();
  if (std::string what = companionSentence(copy, readCompanion(copy)); !what.empty())
    return tx(Tx::writingNothing, {what});
  if (run == ToolRun::creates) return creationBarred(file);
  if (std::string why = writesBarred(place, {".prima"}); !why.empty()) return why;
  if (std::string why = runBarred(file, run); !why.empty()) return tx(Tx::writingNothing, {why});
  return "";
}

// Why the person may not make the writes of a plan, each as planBarred judges it, so that the
// action refuses before its first write rather than at the file it meets it on.
std::string mayWriteAll(const ActionPlan& plan) {
  for (const std::string& file : plan.written) {
    const bool removes = std::find(plan.removed.begin(), plan.removed.end(), file) != plan.removed.end();
    if (std::string error = planBarred(file, removes ? ToolRun::removes : ToolRun::replaces); !error.empty())
      return error;
  }
  for (const std::string& file : plan.created)
    if (std::string error = planBarred(file, ToolRun::creates); !error.empty()) return error;
  return "";
}

}  // namespace

bool esisteVoce(const std::string& name) { return pathExistsNoFollow(name); }

std::string unreadableSentence(const FileAt& at) {
  const ReadBar bar = readBarAt(at);
  const std::string why = errText(bar.err != 0 ? bar.err : EIO);
  return bar.owner ? tx(Tx::cannotReadOwnedWhy, {at.shown(), userName(*bar.owner), why})
                   : tx(Tx::cannotReadWhy, {at.shown(), why});
}

std::string cannotReadDocument(const std::string& file) {
  const DocumentPlace place(file);
  // One that opens and still cannot be read has no owner to ask.
  if (readBarAt(place.real()).err == 0) return tx(Tx::cannotRead, {file});
  return unreadableSentence(place.real());
}

std::string runBarred(const std::string& file, ToolRun run) {
  // A new document's run writes its copy only to note that an earlier one went, and goes on
  // without it.
  if (run == ToolRun::creates) return "";
  const DocumentPlace place(file);
  const FileAt copy = place.companion(".prima");
  if (readCompanion(copy.shown()) == CompanionKind::Unreadable) return unreadableSentence(copy);
  const EntryKind document = kindAt(place.real());
  if (run == ToolRun::replaces && document == EntryKind::HardLinks) return tx(Tx::documentHardLinks, {file});
  HeldFile held;
  if (!held.open(copy)) return "";
  // As the tool judges the copy its run replaces: a mark holds it for every writer; beside the
  // document, the new copy takes an access planned from both; with the document gone, the copy
  // is replaced as a file of its own.
  const bool alone = document != EntryKind::Plain && document != EntryKind::HardLinks;
  const AccessVerdict verdict = held.writeVerdict(copy);
  const std::string why = alone || verdict.bar == AccessBar::Immutable || verdict.bar == AccessBar::AppendOnly
                              ? accessRefusal(verdict, copy.shown())
                              : companionWriteBarred(copy, place);
  return why.empty() ? "" : tx(Tx::copyUnwritable, {copy.shown(), file, why});
}

std::string creationBarred(const std::string& file) {
  // The undo copy of a document that stood there is written too, when there is one.
  const std::string why = writesBarred(DocumentPlace(file), {"", ".prima"});
  return why.empty() ? "" : testo(Msg::saveCannotCreate, {file, why});
}

std::string notADocument(const std::string& file) {
  const EntryKind kind = kindAt(FileAt(folderOfArg(file), lastComponent(file), file));
  if (kind != EntryKind::Folder && kind != EntryKind::Fifo && kind != EntryKind::Other) return "";
  return tx(Tx::nameTakenBy, {file, companionKindWords(kind)});
}

std::string companionSentence(const std::string& path, CompanionKind kind) {
  switch (kind) {
    case CompanionKind::Link:
      return tx(Tx::companionLink, {path});
    case CompanionKind::HardLinks:
      return tx(Tx::companionHardLinks, {path});
    case CompanionKind::Other:
      return tx(Tx::companionNotFile, {path});
    case CompanionKind::Missing:
    case CompanionKind::Plain:
    case CompanionKind::Unreadable:
      break;
  }
  return "";
}

bool realFileExists(const std::string& name) { return pathExistsNoFollow(DocumentPlace(name).realPath()); }

bool senzaRisposta(const RunResult& run) { return run.signalNumber != 0; }

std::string Finestra::fallimento(const RunResult& run) const {
  std::string text = senzaAcapiFinali(shownError(run.err, run.signalNumber));
  // A refusal must never read as success, even from a tool that said nothing.
  if (text.empty()) text = tx(Tx::toolEndedCode, {std::to_string(run.code)});
  return text;
}

void Finestra::noteCopy(const std::string& file) {
  const std::string copy = DocumentPlace(file).companion(".prima").shown();
  if (action.copies.count(copy) != 0) return;
  CopyBefore before;
  before.kind = readCompanion(copy, &before.bytes);
  action.copies.emplace(copy, std::move(before));
}

std::vector<std::string> Finestra::copiesChanged() const {
  std::vector<std::string> changed;
  for (const auto& [copy, before] : action.copies) {
    std::string bytes;
    const CompanionKind kind = readCompanion(copy, &bytes);
    if (kind != before.kind || bytes != before.bytes) changed.push_back(copy);
  }
  return changed;
}

std::string Finestra::salva(const std::string& file, const std::string& guardia, const std::string& testo,
                            const std::string* primaLetta) {
  std::string prima;
  if (guardia != kNuovo) {
    // An unreadable file is refused: its undo would put an empty text back.
    if (primaLetta != nullptr)
      prima = *primaLetta;
    else if (!leggiTutto(file, prima))
      return cannotReadDocument(file);
  }
  noteCopy(file);
  RunResult run = tool.eseguiVorn({"save", perIlTool(file), "--expect", guardia}, testo);
  std::string now;
  // A run killed after its move has written the file all the same: that stays undoable. A run
  // the tool refused wrote nothing, whatever the file holds now: another writer may have put
  // this very text there, and it is theirs.
  const bool written = run.code == 0 || (senzaRisposta(run) && leggiTutto(file, now) && now == testo &&
                                         (guardia == kNuovo || now != prima));
  if (written) {
    action.scritti.push_back(file);
    action.attese[file] = improntaDi(testo);
    action.modifiche.push_back(UndoRecord{file, std::move(prima), improntaDi(testo), guardia == kNuovo, false});
  }
  return run.code == 0 ? "" : fallimento(run);
}

std::string Finestra::cambiatoDopo(const std::string& file, const std::string& impronta) const {
  auto it = action.attese.find(file);
  if (it == action.attese.end() || it->second != impronta) return tx(Tx::changedSinceRead, {file});
  return "";
}

std::string Finestra::comeMostrati(const std::vector<std::string>& files) const {
  std::set<std::string> seen;
  for (const std::string& file : files) {
    if (!seen.insert(file).second) continue;
    // Read by the decision: checked again with the whole plan before the first write.
    if (!inPlan(file)) action.plan.read.push_back(file);
    std::string scanned;
    for (const LoadedFile& f : caricati)
      if (f.file == file) scanned = str(f.report, "impronta");
    std::string text;
    const std::string now = leggiTutto(file, text) ? improntaDi(text) : "";
    if (std::string error = cambiatoDopo(file, scanned); !error.empty()) return error;
    if (std::string error = cambiatoDopo(file, now); !error.empty()) return error;
  }
  return "";
}

bool Finestra::inPlan(const std::string& file) const {
  const ActionPlan& p = action.plan;
  for (const std::vector<std::string>* list : {&p.written, &p.read, &p.created})
    if (std::find(list->begin(), list->end(), file) != list->end()) return true;
  return false;
}

std::string Finestra::absentAsDrawn(const std::string& file) const {
  const bool scanned =
      std::any_of(caricati.begin(), caricati.end(), [&file](const LoadedFile& f) { return f.file == file; });
  const bool drawn = action.attese.count(file) != 0 || scanned;
  if (std::string what = notADocument(file); !what.empty()) return what;
  // A link left where a document went is no document the folder shows, nor one another program made.
  if (!drawn && danglingLink(file)) return tx(Tx::linkToNothing, {file});
  // Drawn, or there now: made by another program, or this action counts on a file it cannot see.
  if (drawn || esisteVoce(file)) return tx(Tx::changedSinceRead, {file});
  return "";
}

std::string Finestra::checkPlan() const {
  for (const std::string& file : action.plan.created)
    if (std::string error = absentAsDrawn(file); !error.empty()) return error;
  std::vector<std::string> files = action.plan.written;
  files.insert(files.end(), action.plan.read.begin(), action.plan.read.end());
  if (std::string error = comeMostrati(files); !error.empty()) return error;
  return mayWriteAll(action.plan);
}

bool Finestra::planWrite(const std::string& file, bool removes) const {
  ActionPlan& p = action.plan;
  // A removal leaves the document's other names be: only a rewrite is refused for them.
  if (removes && std::find(p.removed.begin(), p.removed.end(), file) == p.removed.end()) p.removed.push_back(file);
  if (std::find(p.written.begin(), p.written.end(), file) != p.written.end() ||
      std::find(p.created.begin(), p.created.end(), file) != p.created.end())
    return false;
  // A file first only read is written after all: who may write it is checked too.
  std::erase(p.read, file);
  p.written.push_back(file);
  return true;
}

std::string Finestra::beforeWrite(const std::string& file, ToolRun run) {
  ActionPlan& p = action.plan;
  const bool creates = run == ToolRun::creates;
  const bool added = !inPlan(file);
  const bool nowWritten = creates ? added : planWrite(file, run == ToolRun::removes);
  if (creates && added) p.created.push_back(file);
  if (!p.checked) {
    if (std::string error = checkPlan(); !error.empty()) return error;
    p.checked = true;
    return "";
  }
  // A file the plan did not hold, or held as only read, is checked on its own: an action's
  // later write never goes unchecked, and its caller puts back what was written before.
  if (!nowWritten) return "";
  if (added)
    if (std::string error = creates ? absentAsDrawn(file) : comeMostrati({file}); !error.empty()) return error;
  return planBarred(file, run);
}

std::string Finestra::entityAsDrawn(const std::string& nome) const {
  std::vector<std::string> files;
  for (const std::vector<LoadedFile>* stato : {&mostrati, &caricati})
    for (const LoadedFile& f : *stato)
      if (bloccoEntita(f.report, nome) != nullptr) {
        files.push_back(f.file);
        break;
      }
  return comeMostrati(files);
}

std::string Finestra::togliFile(const std::string& file) {
  if (std::string error = roundHeldRefusal(file); !error.empty()) return error;
  if (std::string error = beforeWrite(file, ToolRun::removes); !error.empty()) return error;
  std::string text;
  if (!leggiTutto(file, text)) return cannotReadDocument(file);
  std::string impronta = improntaDi(text);
  if (std::string error = cambiatoDopo(file, impronta); !error.empty()) return error;
  // The file that goes is the real one: a link to it stays, leading to nothing.
  const std::string real = DocumentPlace(file).realPath();
  noteCopy(file);
  RunResult run = tool.eseguiVorn({"save", perIlTool(file), "--remove", "--expect", impronta}, "");
  // A run killed after the deletion has removed the file all the same: that stays undoable.
  if (run.code == 0 || (senzaRisposta(run) && !realFileExists(file))) {
    action.tolti.push_back(real);
    action.attese.erase(file);
    action.modifiche.push_back(UndoRecord{file, std::move(text), std::move(impronta), false, true});
  }
  return run.code == 0 ? "" : fallimento(run);
}

std::string Finestra::creaCsc(const std::string& nome) {
  if (std::string error = beforeWrite(nome + ".csc", ToolRun::creates); !error.empty()) return error;
  noteCopy(nome + ".csc");
  RunResult run = tool.eseguiVorn({"new", nome}, "");
  if (run.code != 0) return fallimento(run);
  // The template's text is the tool's: the record has neither text nor fingerprint, and the
  // action's next write of the file expects it as read now.
  std::string text;
  if (leggiTutto(nome + ".csc", text)) action.attese[nome + ".csc"] = improntaDi(text);
  action.scritti.push_back(nome + ".csc");
  action.modifiche.push_back(UndoRecord{nome + ".csc", "", "", true, false});
  action.made[nome + ".csc"] = BlockType::csc;
  return "";
}

std::string nameLengthRefusal(const std::string& nome, std::size_t limit) {
  constexpr std::string_view kExtension = ".csc";
  const std::size_t longest = longestCompanionedName(limit);
  if (nome.size() + kExtension.size() <= longest) return "";
  return tx(Tx::nameTooLongForFolder,
            {nome, std::to_string(longest > kExtension.size() ? longest - kExtension.size() : 0)});
}

std::string documentNameRefusal(const std::string& nome) {
  if (nomeDispositivoWindows(nome)) return tx(Tx::nameReservedByWindows, {nome});
  // The folder is the open one, the current folder.
  return nameLengthRefusal(nome, nameLimit(""));
}

std::string Finestra::cscRefusal(const std::string& nome) const {
  // One that exists is taken by the tool's rule; only a new one keeps the forms' rule.
  if (!validName(nome) || !esisteCsc(nome)) {
    if (!nomeValido(nome)) return tx(Tx::nameInvalid, {nome});
    if (riservata(nome)) return tx(Tx::nameKeyword, {nome});
  }
  // A line that will cite it counts on its file as drawn: removed meanwhile, it cites nothing.
  if (esisteCsc(nome)) return comeMostrati({fileDiCsc(nome)});
  if (std::string error = documentNameRefusal(nome); !error.empty()) return error;
  if (danglingLink(nome + ".csc")) return tx(Tx::linkToNothing, {nome + ".csc"});
  if (esisteVoce(nome + ".csc")) return tx(Tx::cscFileExistsWithout, {nome});
  return "";
}

std::string Finestra::assicuraCsc(const std::string& nome) {
  if (std::string error = cscRefusal(nome); !error.empty()) return error;
  return esisteCsc(nome) ? "" : creaCsc(nome);
}

std::string Finestra::entityRefusal(const std::string& nome, const std::string& scopo) const {
  if (!nomeValido(nome)) return tx(Tx::nameInvalid, {nome});
  if (riservata(nome)) return tx(Tx::nameKeyword, {nome});
  if (std::string error = documentNameRefusal(nome); !error.empty()) return error;
  if (!scopoValido(scopo)) return tx(Tx::purposeForm);
  if (!nomeLibero(nome)) return tx(Tx::nameUsedInFolder, {nome});
  return "";
}

std::string Finestra::creaEntita(const std::string& nome, const std::string& scopo) {
  if (std::string error = entityRefusal(nome, scopo); !error.empty()) return error;
  if (std::string error = beforeWrite(nome + ".csc", ToolRun::creates); !error.empty()) return error;
  // Said by an outcome that names it as made, whether the run answered or was killed after it.
  action.made[nome + ".csc"] = BlockType::entity;
  return salva(nome + ".csc", kNuovo, nuovaEntita(nome, scopo));
}

std::string Finestra::citationRefusal(const std::string& file, BlockType kind, const std::string& nome) const {
  // The check looks for a cited block in the citing document, then in the folder's NAME.csc.
  std::string elsewhere;
  for (const LoadedFile& f : caricati)
    for (const Json& b : arr(f.report, "blocchi")) {
      if (blockType(b) != kind || str(b, "nome") != nome || !flag(b, "intestazione_valida")) continue;
      if (f.file == file || f.file == nome + ".csc") return "";
      if (elsewhere.empty()) elsewhere = f.file;
    }
  // A block the folder does not hold yet is no citation of this kind: whoever creates it
  // gives it a file of its own, or refuses.
  if (elsewhere.empty()) return "";
  return tx(Tx::citationNotFound, {file, nome, elsewhere});
}

bool Finestra::nomeLibero(const std::string& nome) const {
  if (esisteNonCartella(nome + ".csc") || esisteCsc(nome)) return false;
  for (const LoadedFile& f : caricati)
    if (bloccoEntita(f.report, nome) != nullptr) return false;
  return true;
}

bool Finestra::esisteCsc(const std::string& nome) const { return !fileDiCsc(nome).empty(); }

Finestra::PreparedEdit Finestra::prepareEdit(const std::string& file, const Modifica& modifica) {
  PreparedEdit out;
  out.file = file;
  // An edit worked out is a write planned: its file is checked with the whole plan.
  planWrite(file);
  if (!leggiTutto(file, out.before)) return PreparedEdit::refusal(cannotReadDocument(file));
  out.fingerprint = improntaDi(out.before);
  if (std::string error = cambiatoDopo(file, out.fingerprint); !error.empty()) return PreparedEdit::refusal(error);
  std::optional<Json> report = tool.leggiFile(file, tool.digestCartella(), out.error);
  if (!report) return out;
  // The edit works on exactly the text its report describes.
  if (str(*report, "impronta") != out.fingerprint) return PreparedEdit::refusal(tx(Tx::changedWhileReading, {file}));
  EditResult edit = modifica(out.before, *report);
  if (!edit.ok()) {
    if (edit.casella.da > 0) action.rifCasella = edit.casella;
    return PreparedEdit::refusal(std::move(edit.error));
  }
  out.after = std::move(edit.text);
  return out;
}

std::string Finestra::writeEdit(const PreparedEdit& edit) {
  if (!edit.error.empty()) return edit.error;
  if (std::string error = beforeWrite(edit.file, ToolRun::replaces); !error.empty()) return error;
  return salva(edit.file, edit.fingerprint, edit.after, &edit.before);
}

std::string Finestra::modificaFile(const std::string& file, const Modifica& modifica) {
  return writeEdit(prepareEdit(file, modifica));
}

std::string Finestra::modificaEntita(const std::string& entita, const Modifica& modifica) {
  std::string file = fileDiEntita(entita);
  if (file.empty()) return tx(Tx::entityNotInFolder, {entita});
  return modificaFile(file, modifica);
}

std::string Finestra::modificaScheda(const std::string& tipo, const std::string& nome, const Modifica& modifica) {
  std::string file = fileDiScheda(tipo, nome);
  if (file.empty()) return tx(Tx::notInFolder, {nome});
  return modificaFile(file, modifica);
}

bool Finestra::fileNoto(const std::string& file) const {
  // Any length a file name of the folder may have: the file must be one of those loaded.
  if (!nomeFileAccettabile(file) || !file.ends_with(".csc")) return false;
  for (const LoadedFile& f : caricati)
    if (f.file == file) return true;
  return false;
}

void Finestra::registra(const std::string& file, const std::string& prima) {
  // Read now, the file may hold another writer's text already: the undo must not take it back.
  auto it = action.attese.find(file);
  if (it == action.attese.end() || it->second == improntaDi(prima)) return;
  action.scritti.push_back(file);
  action.modifiche.push_back(UndoRecord{file, prima, it->second, false, false});
}

std::size_t Finestra::blocchiDi(const std::string& file) const {
  for (const LoadedFile& f : caricati)
    if (f.file == file) return arr(f.report, "blocchi").size();
  return 0;
}

// The one level of undo: the files the last action changed, put back through the tool once
// none of them has been touched since. The same puts back what a failing action wrote.
#include <algorithm>

#include "edfinestra/finestra.h"
#include "edtesti.h"
#include "safe.h"
#include "save/record.h"
#include "sys.h"

namespace {

bool plain(const UndoRecord& r) { return !r.creato && !r.tolto; }

// Beside the file's real file, where the tool keeps it.
std::string copyOf(const std::string& file) { return DocumentPlace(file).companion(".prima").shown(); }

// A file that is no document: the dialogue a refine round wrote beside one. The tool puts it
// back, or removes it when the round created it, as it would a document; the copy that run
// leaves beside it (FILE.prima) would be a file nobody ever undoes.
bool companion(const UndoRecord& r) { return !r.file.ends_with(".csc"); }

// The tool's undo puts back whatever record is in force in FILE.prima, whoever left it: it is
// this action's own only when it holds the text the action replaced, under the fingerprint of
// the text the action wrote (or the removal's mark). Read as the tool reads it, never through
// a link. The document is as the action left it (written, or gone), so a record whose write
// may not have completed stands, as the tool decides it, exactly when its first line is ours.
// One the tool marked as left by a document that went belongs to that one, not to the file
// made at its name since, even with this action's very texts.
bool ownRecord(const UndoRecord& r) {
  std::string bytes;
  if (readCompanion(copyOf(r.file), &bytes) != CompanionKind::Plain) return false;
  const std::optional<UndoFile> kept = parseUndoForm(bytes);
  if (!kept) return false;
  const std::string first = r.tolto ? std::string(kRemoved) : r.impronta;
  const std::optional<UndoEntry> inForce = kept->pending && kept->own.first != first ? kept->earlier : kept->own;
  return inForce && !inForce->gone && inForce->first == first && inForce->previous == r.prima;
}

// Why the undo of `r` cannot go through the tool's copy: the copy is gone, cannot be read, or is
// no longer this action's own. The document is as the action left it: the copy is named, not it.
std::string copyRefusal(const UndoRecord& r) {
  const FileAt at = DocumentPlace(r.file).companion(".prima");
  const std::string& copy = at.shown();
  const CompanionKind kind = readCompanion(copy);
  // Never read, nor handed to the tool, through a link or as a file of another name too.
  if (std::string what = companionSentence(copy, kind); !what.empty()) return tx(Tx::notUndoing, {what});
  if (kind == CompanionKind::Unreadable) return tx(Tx::notUndoing, {unreadableSentence(at)});
  if (ownRecord(r)) return "";
  return tx(esisteVoce(copy) ? Tx::undoCopyNotOwn : Tx::undoCopyGone, {copy, r.file});
}

// Reads the companion `file` (a dialogue) that an undo puts back, as a plain file of its own
// only: the refusal naming it when it is anything else or cannot be read.
std::string readCompanionForUndo(const std::string& file, std::string& text) {
  const CompanionKind kind = readCompanion(file, &text);
  if (kind == CompanionKind::Plain) return "";
  if (std::string what = companionSentence(file, kind); !what.empty()) return tx(Tx::notUndoing, {what});
  if (kind == CompanionKind::Unreadable) return tx(Tx::notUndoing, {unreadableSentence(DocumentPlace(file).real())});
  return tx(Tx::undoUnreadable, {file});
}

// Why the person may not put `r` back, as the tool's run would refuse it before its first
// write: the copy that run keeps beside the file is no plain file of its own, or (beside a
// companion) a file there already that the run would write over and leave, the file is read-only
// to him, its folder does not let him make, replace or remove it or its copy, or the run would
// refuse at the document or its copy (runBarred).
std::string undoBarred(const UndoRecord& r) {
  const DocumentPlace place(r.file);
  const FileAt at = place.companion(".prima");
  const std::string& copy = at.shown();
  if (std::string what = companionSentence(copy, readCompanion(copy)); !what.empty()) return what;
  // The copy that the run on a companion leaves is removed after it: one there before is not
  // this undo's to replace, nor to remove.
  if (companion(r) && !r.copiaRimasta && esisteVoce(copy)) {
    const ReadBar bar = readBarAt(at);
    return bar.owner ? tx(Tx::undoCopyStandsThereOwned, {copy, r.file, userName(*bar.owner)})
                     : tx(Tx::undoCopyStandsThere, {copy, r.file});
  }
  if (std::string why = r.tolto ? creationBarred(place.realPath()) : writesBarred(place, {".prima"}); !why.empty())
    return why;
  return runBarred(r.file, r.tolto ? ToolRun::recreates : r.creato ? ToolRun::removes : ToolRun::replaces);
}

// `text` without the tool's "I am writing nothing": true of the one run that said it, untrue
// of an undo or an action that had written files before that run.
std::string withoutWritingNothing(std::string text) {
  const std::string words = tx(Tx::toolWritesNothing);
  for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at)) {
    std::size_t from = at;
    if (from >= 2 && text[from - 1] == ' ' && std::string_view(":;,").find(text[from - 2]) != std::string_view::npos)
      from -= 2;
    text.erase(from, at + words.size() - from);
    at = from;
  }
  return text;
}

// `text` and the sentence `next`, `text` ended as a sentence first (the tool's refusals end
// without a full stop).
std::string sentences(std::string text, const std::string& next) {
  if (text.empty()) return next;
  if (text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text + ' ' + next;
}

// Removes the copy that a run of the tool on a companion file has just written, when it holds
// exactly that run's record `entry` (settled, or as written before the run's move): checked
// under the file's lock, as the tool checks a file before it removes it. The empty text when
// the copy is gone, or is not that run's (another's copy stays); else why it stays.
std::string dropCopy(const std::string& file, const UndoEntry& entry) {
  // Held, checked and removed in its folder, never through a link: a link, or a file of more
  // than one name, is nobody's copy from that run.
  const FileAt at = DocumentPlace(file).companion(".prima");
  const std::string& copy = at.shown();
  if (kindAt(at) != EntryKind::Plain) return "";
  HeldFile lock;
  std::string why;
  switch (lock.take(at, why)) {
    case HeldFile::Take::Held:
      break;
    case HeldFile::Take::Missing:
      return "";
    case HeldFile::Take::Busy:  // longer than any vorn holds it
      return tx(Tx::copyNotRemoved, {copy, tx(Tx::fileLockedByOther, {copy})});
  }
  if (!lock.stillHolds(at, entry.bytes()) && !lock.stillHolds(at, pendingBytes(std::nullopt, entry))) return "";
  if (removeAt(at, why) || kindAt(at) == EntryKind::Absent) return "";
  // A folder that keeps it is named with its rule, as the tool names it.
  if (std::string rule = accessRefusal(nameVerdict(at.dir(), at.name()), copy); !rule.empty()) why = rule;
  return tx(Tx::copyNotRemoved, {copy, why});
}

// An action may write one file twice (two entities of one document): its records become
// one, with the text before the first run and the fingerprint the last one left, so the
// undo can check the file as it is now and put back the text it had before the action.
std::vector<UndoRecord> perFile(const std::vector<UndoRecord>& records) {
  std::vector<UndoRecord> out;
  for (const UndoRecord& r : records) {
    auto last = std::find_if(out.rbegin(), out.rend(), [&r](const UndoRecord& o) { return o.file == r.file; });
    if (last != out.rend() && plain(*last) && plain(r)) {
      last->impronta = r.impronta;
      continue;
    }
    out.push_back(r);
  }
  return out;
}

}  // namespace

std::string Finestra::dallaCopia(const std::string& file, const std::string& guardia) {
  noteCopy(file);
  RunResult run = tool.eseguiVorn({"save", perIlTool(file), "--undo", "--expect", guardia}, "");
  if (run.code != 0) return fallimento(run);
  action.scritti.push_back(file);
  // What the tool says beside its success (whose file the document is now, with what access)
  // is part of the outcome.
  addNote(senzaAcapiFinali(run.err));
  return "";
}

void Finestra::addNote(const std::string& note) {
  if (note.empty()) return;
  std::string& notes = action.notaEsito;
  notes += (notes.empty() ? "" : "; ") + note;
}

std::string Finestra::togliCompagno(const std::string& file, const std::string& guardia) {
  noteCopy(file);
  RunResult run = tool.eseguiVorn({"save", perIlTool(file), "--remove", "--expect", guardia}, "");
  // A run killed after the deletion has removed the file all the same.
  if (run.code == 0 || (senzaRisposta(run) && !esisteVoce(file))) action.tolti.push_back(file);
  return run.code == 0 ? "" : fallimento(run);
}

std::string Finestra::rimetti(const std::vector<UndoRecord>& registrati, bool versione,
                              std::vector<UndoRecord>& restano, std::vector<std::string>& creati,
                              std::vector<std::string>& fatti, std::vector<std::string>& mancano) {
  const std::vector<UndoRecord> records = perFile(registrati);
  restano = records;
  creati.clear();
  fatti.clear();
  mancano.clear();
  // First every file is checked: a refusal here touches nothing.
  struct DaRimettere {
    std::size_t at;          // index in `records`
    std::string ora;         // the text on disk now, for a plain save
    bool soloCopia = false;  // put back already: only the copy its run left is still to go
  };
  std::vector<DaRimettere> kept;
  // After a failed undo, a file that holds its text from before the action already (its tool
  // run was killed after the move) needs nothing more.
  std::size_t alreadyBack = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const UndoRecord& r = records[i];
    std::string text;
    if (r.creato && companion(r)) {
      // A companion the action created goes, unless another program has changed it.
      if (!esisteVoce(r.file)) {
        if (r.copiaRimasta) kept.push_back({i, *r.copiaRimasta, true});
        else ++alreadyBack;
        continue;
      }
      if (std::string refusal = readCompanionForUndo(r.file, text); !refusal.empty()) return refusal;
      if (improntaDi(text) != r.impronta) return tx(Tx::undoModified, {r.file});
      kept.push_back({i, std::move(text)});
    } else if (r.creato) {
      creati.push_back(r.file);
    } else if (r.tolto) {
      if (!realFileExists(r.file)) {
        if (std::string refusal = copyRefusal(r); !refusal.empty()) return refusal;
        kept.push_back({i, {}});
        continue;
      }
      if (!r.attempted || !leggiTutto(r.file, text) || text != r.prima) return tx(Tx::undoRecreated, {r.file});
      ++alreadyBack;
    } else {
      if (companion(r)) {
        if (std::string refusal = readCompanionForUndo(r.file, text); !refusal.empty()) return refusal;
      } else if (!leggiTutto(r.file, text)) {
        return tx(Tx::undoUnreadable, {r.file});
      }
      if (r.attempted && text == r.prima) {
        if (r.copiaRimasta) kept.push_back({i, *r.copiaRimasta, true});
        else ++alreadyBack;
        continue;
      }
      if (improntaDi(text) != r.impronta) return tx(Tx::undoModified, {r.file});
      if (versione)
        if (std::string refusal = copyRefusal(r); !refusal.empty()) return refusal;
      kept.push_back({i, std::move(text)});
    }
  }
  if (kept.empty() && alreadyBack == 0) return tx(Tx::undoOnlyCreated, {elenco(creati)});
  for (const DaRimettere& k : kept)
    if (std::string refusal = k.soloCopia ? "" : undoBarred(records[k.at]); !refusal.empty())
      return tx(Tx::notUndoing, {refusal});
  // Then the last change first.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    const UndoRecord& r = records[it->at];
    const bool ownCopy = companion(r) && (r.copiaRimasta || !esisteVoce(copyOf(r.file)));
    std::string error = it->soloCopia ? ""
                        : r.tolto     ? dallaCopia(r.file, "nuovo")
                        : r.creato    ? togliCompagno(r.file, r.impronta)
                        : versione    ? dallaCopia(r.file, r.impronta)
                                      : salva(r.file, r.impronta, r.prima, &it->ora);
    // What the tool's run left beside a companion goes; a copy there before stays. A copy
    // that cannot go fails the undo as a run would, and the next try removes it.
    std::string copyStays;
    if (ownCopy && esisteVoce(copyOf(r.file)))
      copyStays = dropCopy(r.file, UndoEntry{r.creato ? std::string(kRemoved) : improntaDi(r.prima), it->ora});
    if (!error.empty() || !copyStays.empty()) {
      // What stays to put back: every record but those already put back.
      restano.clear();
      for (std::size_t i = 0; i < records.size(); ++i)
        if (std::none_of(kept.rbegin(), it, [i](const DaRimettere& d) { return d.at == i; })) {
          restano.push_back(records[i]);
          if (i != it->at) continue;
          restano.back().attempted = true;
          if (!copyStays.empty()) restano.back().copiaRimasta = it->ora;
          else if (!esisteVoce(copyOf(r.file))) restano.back().copiaRimasta.reset();
        }
      // Said by the caller: the files put back before, and those not (the one whose copy alone
      // stays is back).
      for (auto done = kept.rbegin(); done != kept.rend(); ++done)
        (done < it || (done == it && error.empty()) ? fatti : mancano).push_back(records[done->at].file);
      if (error.empty()) return copyStays;
      return copyStays.empty() ? error : error + "; " + copyStays;
    }
  }
  restano.clear();
  for (const UndoRecord& r : records)
    if (r.creato) restano.push_back(r);
  return "";
}

std::string Finestra::annullaUltima() {
  if (ultima.empty()) return tx(Tx::nothingToUndo);
  std::vector<UndoRecord> restano;
  std::vector<std::string> creati, fatti, mancano;
  if (std::string error = rimetti(ultima, ultimaVersione, restano, creati, fatti, mancano); !error.empty()) {
    // What was put back before the failure is done, and said; the rest is undone by the next try.
    if (!restano.empty()) ultima = restano;
    if (fatti.empty()) return error;
    return tx(Tx::undoPartly, {elenco(fatti), elenco(mancano), withoutWritingNothing(error)});
  }
  if (creati.size() == 1) addNote(tx(Tx::undoFileStays, {creati[0]}));
  if (creati.size() > 1) addNote(tx(Tx::undoFilesStay, {elenco(creati)}));
  ultima.clear();
  descrUltima.clear();
  return "";
}

std::string Finestra::rimettiScritti(const std::string& error) {
  if (action.modifiche.empty()) return error;
  const std::vector<UndoRecord> fatte = std::move(action.modifiche);
  action.modifiche.clear();
  // A document the action made stays, as an undo never deletes one: the rest is put back.
  std::vector<std::string> creati;
  bool daRimettere = false;
  for (const UndoRecord& r : perFile(fatte)) {
    if (r.creato && !companion(r))
      creati.push_back(r.file);
    else
      daRimettere = true;
  }
  std::vector<UndoRecord> restano;
  std::vector<std::string> soloCreati, fatti, mancano;
  std::string failure = daRimettere ? rimetti(fatte, false, restano, soloCreati, fatti, mancano) : "";
  // The runs that put files back are no change of this action.
  action.modifiche.clear();
  action.scritti.clear();
  action.tolti.clear();
  // The refusal is a sentence of its own, whether the tool ended it or not. Files were written
  // before it: the run that refused wrote nothing, the action did.
  std::string text = withoutWritingNothing(error);
  if (daRimettere && failure.empty()) {
    std::vector<std::string> rimessi;
    for (const UndoRecord& r : perFile(fatte))
      if (!r.creato) rimessi.push_back(r.file);
    text = sentences(text, tx(Tx::rollbackDone, {elenco(rimessi)}));
  } else if (daRimettere) {
    // What could not be put back stays undoable, under the failed action's label; created
    // files alone leave the earlier action's undo in place.
    if (std::any_of(restano.begin(), restano.end(), [](const UndoRecord& r) { return !r.creato || r.copiaRimasta; }))
      action.modifiche = restano;
    // Refused before a run, by the check of every file, it names what it found.
    if (mancano.empty()) {
      text = sentences(text, tx(Tx::rollbackFailed, {failure}));
    } else {
      failure = withoutWritingNothing(failure);
      text = sentences(text, fatti.empty() ? tx(Tx::rollbackNotDone, {elenco(mancano), failure})
                                           : tx(Tx::rollbackPartly, {elenco(fatti), elenco(mancano), failure}));
    }
  }
  // Every file made or left besides is named: the documents made, which stay, and the undo
  // copies that the runs (the action's and those that put files back) wrote or made.
  for (const std::string& file : creati) {
    const auto made = action.made.find(file);
    const std::string block = file.substr(0, file.size() - std::string_view(".csc").size());
    const BlockType kind = made == action.made.end() ? BlockType::other : made->second;
    text = sentences(text, kind == BlockType::csc      ? tx(Tx::madeConnectorStays, {file, block})
                           : kind == BlockType::entity ? tx(Tx::madeEntityStays, {file, block})
                                                       : tx(Tx::madeFileStays, {file}));
  }
  if (std::vector<std::string> copies = copiesChanged(); !copies.empty())
    text = sentences(text, tx(Tx::copiesStay, {elenco(copies)}));
  return text;
}

std::string Finestra::undoRefusalNow(const std::vector<UndoRecord>& records) const {
  for (const UndoRecord& r : perFile(records)) {
    // A document the action made stays: its undo runs nothing on it.
    if (r.creato && !companion(r)) continue;
    if (std::string why = undoBarred(r); !why.empty()) return tx(Tx::notUndoableNow, {why});
  }
  return "";
}

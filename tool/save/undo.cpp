#include "check/analyze.h"
#include "check/resolve.h"
#include "lex.h"
#include "prog.h"
#include "safe.h"
#include "save/contract.h"
#include "save/save.h"
#include "sys.h"
#include "testi.h"

namespace {

constexpr std::string_view kRemoved = "tolto";
// Put before the record's first line by an undo just before it writes FILE: a record that
// still has it after a kill belongs to an undo that may have put the text back already.
constexpr std::string_view kUnderWay = "rimettendo ";

// The file's name without folder and extension, as the refusal of a removal names it.
std::string stemOf(const std::string& file) {
  std::string name = lastComponent(file);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

void dropUndo(const std::string& undo) {
  std::string ignored;
  removeFile(undo, ignored);
}

// The answer for a text put back: analysed and completed in FILE's folder.
std::string answerRestored(const std::string& file, const std::string& restored,
                           const std::vector<std::string>& currentLines) {
  FileResult result = analyze(restored);
  resolveCitations(result, file, {});
  return saveAnswer(file, restored, changedLines(currentLines, saveLines(restored, true)),
                    result.errors);
}

// The undo file as read: its whole bytes, its first line (without the mark of an undo under
// way) and the text it keeps.
struct KeptRecord {
  std::string bytes, first, previous;
  bool underWay = false;
};

Refusable<KeptRecord> readRecord(const std::string& undo) {
  KeptRecord kept;
  if (!readRegularNoFollow(undo, kept.bytes)) return saveRefusal(testo(Msg::saveCannotRead, {undo}));
  const std::size_t nl = kept.bytes.find('\n');
  if (nl == std::string::npos || firstInvalidUtf8(kept.bytes) >= 0)
    return saveRefusal(testo(Msg::saveNotExpectedForm, {undo}));
  kept.first = kept.bytes.substr(0, nl);
  kept.previous = kept.bytes.substr(nl + 1);
  kept.underWay = kept.first.starts_with(kUnderWay);
  if (kept.underWay) kept.first.erase(0, kUnderWay.size());
  return kept;
}

// Whether FILE is a regular file that holds exactly `text`.
bool holdsExactly(const std::string& file, const std::string& text) {
  std::string bytes;
  return pathInfo(file).isFile && readWholeFile(file, bytes) && bytes == text;
}

// Marks the record before FILE is written, so that after a kill the next undo knows the text
// may be back already; whether the mark was written now. A mark that cannot be written only
// loses that knowledge.
bool markUnderWay(const std::string& undo, const KeptRecord& kept) {
  if (kept.underWay) return false;
  std::string detail;
  return safeReplace(undo, std::string(kUnderWay) + kept.bytes, kept.bytes, true, detail) ==
         ReplaceOutcome::Written;
}

// Takes the mark away again when FILE was not written: a refused undo leaves the record as it was.
void unmark(const std::string& undo, const KeptRecord& kept, bool marked) {
  if (!marked) return;
  std::string detail;
  safeReplace(undo, kept.bytes, std::string(kUnderWay) + kept.bytes, true, detail);
}

// An undo killed after it put the text back: it ends now as it would have ended then.
std::string finishUndo(const std::string& file, const std::string& undo, const KeptRecord& kept,
                       bool removed) {
  dropUndo(undo);
  return answerRestored(file, kept.previous,
                        removed ? std::vector<std::string>{} : saveLines(kept.previous, true));
}

}  // namespace

std::string undoPath(const std::string& file) { return file + ".prima"; }

RecordedUndo recordUndo(const std::string& file, std::string_view newText, std::string_view oldText) {
  const std::string undo = undoPath(file);
  RecordedUndo recorded;
  recorded.content = fingerprint(newText);
  recorded.content += '\n';
  recorded.content += oldText;
  std::string detail;
  ReplaceOutcome outcome;
  if (pathExistsNoFollow(undo)) {
    // The undo file is ours: one reached through a link, or not a plain file, is not read.
    if (!readRegularNoFollow(undo, recorded.before)) {
      dropUndo(undo);
      return {};
    }
    recorded.existed = true;
    outcome = safeReplaceModelled(undo, file, recorded.content, recorded.before, true, detail);
  } else {
    outcome = safeReplaceModelled(undo, file, recorded.content, "", false, detail);
  }
  // An undo file that does not match the save about to be made would put back the wrong text.
  recorded.written = outcome == ReplaceOutcome::Written;
  if (!recorded.written) dropUndo(undo);
  return recorded;
}

void withdrawUndo(const std::string& file, const RecordedUndo& recorded) {
  if (!recorded.written) return;
  const std::string undo = undoPath(file);
  std::string detail;
  // Only while it is still our record: another save may have recorded its own meanwhile.
  if (recorded.existed)
    safeReplace(undo, recorded.before, recorded.content, true, detail);
  else
    safeRemove(undo, recorded.content, detail);
}

Refusable<std::string> removeDocument(const std::string& file, const std::string& expected) {
  if (expected == kExpectNew) return saveUsage();
  const auto loaded = loadSource(kSaveCommand, file);
  if (!loaded) return loaded.refusal();
  const std::string& text = *loaded;
  if (fingerprint(text) != expected) return saveRefusal(testo(Msg::removeChangedByOther, {file}));
  if (holdsContract(analyze(text)))
    return saveRefusal(testo(Msg::removeHasContract, {stemOf(file)}));

  const std::string undo = undoPath(file);
  const bool existed = pathInfo(undo).isFile;
  std::string before;
  if (existed && !readRegularNoFollow(undo, before))
    return saveRefusal(testo(Msg::removeCannotWrite, {undo}));
  std::string content(kRemoved);
  content += '\n';
  content += text;
  std::string detail;
  if (safeReplaceModelled(undo, file, content, before, existed, detail) != ReplaceOutcome::Written)
    return saveRefusal(testo(Msg::removeCannotWrite, {undo}));

  // Checked again just before the deletion: a change made meanwhile is never deleted.
  switch (safeRemove(file, text, detail)) {
    case RemoveOutcome::Removed:
      break;
    case RemoveOutcome::Changed:
      dropUndo(undo);
      return saveRefusal(testo(Msg::removeChangedByOther, {file}));
    case RemoveOutcome::Failed:
      dropUndo(undo);
      return saveRefusal(testo(Msg::removeFailed, {file}));
  }
  return "{\"forma\": \"vorn-save\", \"versione\": 1, \"file\": " + jstrSave(lastComponent(file)) +
         ", \"tolto\": true, \"righe_cambiate\": [], \"errori\": []}\n";
}

Refusable<std::string> undoSave(const std::string& file, const std::string& expected) {
  const bool removed = expected == kExpectNew;
  if (removed) {
    if (auto refused = deviceNameRefusal(file)) return *refused;
  }
  const std::string undo = undoPath(file);
  if (removed && standsAlready(file)) {
    if (pathInfo(undo).isFile) {
      const auto kept = readRecord(undo);
      if (kept && kept->underWay && kept->first == kRemoved && holdsExactly(file, kept->previous))
        return finishUndo(file, undo, *kept, true);
    }
    return saveRefusal(testo(Msg::saveAlreadyExists, {file}));
  }
  if (!pathInfo(undo).isFile) return saveRefusal(testo(Msg::undoNothing, {undo}));
  const auto read = readRecord(undo);
  if (!read) return read.refusal();
  const KeptRecord& kept = *read;
  const std::string& previous = kept.previous;
  std::string detail;

  if (removed) {
    if (kept.first != kRemoved) return saveRefusal(testo(Msg::undoNotRemoved, {undo}));
    const bool marked = markUnderWay(undo, kept);
    // The document comes back as private as it was when it was removed.
    const ReplaceOutcome outcome = safeReplaceModelled(file, undo, previous, "", false, detail);
    if (outcome != ReplaceOutcome::Written) {
      unmark(undo, kept, marked);
      return saveWriteRefusal(file, outcome, detail);
    }
    dropUndo(undo);
    return answerRestored(file, previous, {});
  }

  if (kept.first == kRemoved) {
    if (kept.underWay && fingerprint(previous) == expected && holdsExactly(file, previous))
      return finishUndo(file, undo, kept, false);
    return saveRefusal(testo(Msg::undoWasRemoved, {undo}));
  }
  const auto loaded = loadSource(kSaveCommand, file);
  if (!loaded) return loaded.refusal();
  const std::string& current = *loaded;
  if (fingerprint(current) != expected) return saveRefusal(testo(Msg::saveModifiedSinceSave, {file}));
  if (kept.first != expected) {
    if (current != previous) return saveRefusal(testo(Msg::saveModifiedSinceSave, {file}));
    if (kept.underWay) return finishUndo(file, undo, kept, false);
    // The save records first: killed before its move, it left FILE as it was.
    return saveRefusal(testo(Msg::saveNotCompleted, {file}));
  }
  bool marked = false;
  const ReplaceOutcome outcome = safeReplaceRecording(file, previous, current, detail,
                                                      [&] { marked = markUnderWay(undo, kept); });
  if (outcome != ReplaceOutcome::Written) {
    unmark(undo, kept, marked);
    return saveWriteRefusal(file, outcome, detail);
  }
  dropUndo(undo);
  return answerRestored(file, previous, saveLines(current, true));
}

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

}  // namespace

std::string undoPath(const std::string& file) { return file + ".prima"; }

void recordUndo(const std::string& file, std::string_view newText, std::string_view oldText) {
  const std::string undo = undoPath(file);
  std::string content = fingerprint(newText);
  content += '\n';
  content += oldText;
  std::string detail;
  ReplaceOutcome outcome;
  if (pathExistsNoFollow(undo)) {
    // The undo file is ours: one reached through a link, or not a plain file, is not read.
    std::string before;
    if (!readRegularNoFollow(undo, before)) {
      dropUndo(undo);
      return;
    }
    outcome = safeReplaceModelled(undo, file, content, before, true, detail);
  } else {
    outcome = safeReplaceModelled(undo, file, content, "", false, detail);
  }
  // An undo file that does not match the save just made would put back the wrong text.
  if (outcome != ReplaceOutcome::Written) dropUndo(undo);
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
    if (standsAlready(file)) return saveRefusal(testo(Msg::saveAlreadyExists, {file}));
  }
  const std::string undo = undoPath(file);
  if (!pathInfo(undo).isFile) return saveRefusal(testo(Msg::undoNothing, {undo}));
  std::string kept;
  if (!readRegularNoFollow(undo, kept)) return saveRefusal(testo(Msg::saveCannotRead, {undo}));
  const std::size_t nl = kept.find('\n');
  if (nl == std::string::npos || firstInvalidUtf8(kept) >= 0)
    return saveRefusal(testo(Msg::saveNotExpectedForm, {undo}));
  const std::string first = kept.substr(0, nl);
  const std::string previous = kept.substr(nl + 1);
  std::string detail;

  if (removed) {
    if (first != kRemoved) return saveRefusal(testo(Msg::undoNotRemoved, {undo}));
    // The document comes back as private as it was when it was removed.
    const ReplaceOutcome outcome = safeReplaceModelled(file, undo, previous, "", false, detail);
    if (outcome != ReplaceOutcome::Written)
      return saveWriteRefusal(file, outcome, detail);
    dropUndo(undo);
    return answerRestored(file, previous, {});
  }

  if (first == kRemoved) return saveRefusal(testo(Msg::undoWasRemoved, {undo}));
  const auto loaded = loadSource(kSaveCommand, file);
  if (!loaded) return loaded.refusal();
  const std::string& current = *loaded;
  if (fingerprint(current) != expected || first != expected)
    return saveRefusal(testo(Msg::saveModifiedSinceSave, {file}));
  const ReplaceOutcome outcome = safeReplace(file, previous, current, true, detail);
  if (outcome != ReplaceOutcome::Written)
    return saveWriteRefusal(file, outcome, detail);
  dropUndo(undo);
  return answerRestored(file, previous, saveLines(current, true));
}

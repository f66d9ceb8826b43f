#include <algorithm>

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

// A new text larger than this is refused as unreadable input: the reading is bounded, so a
// runaway writer cannot take all memory.
constexpr std::size_t kMaxNewText = std::size_t{256} << 20;

// What the command line asks for.
struct SaveCall {
  bool undo = false, remove = false;
  std::string file, expected;
};

// Why a save could not keep its undo record: nothing when it could.
std::optional<Refusal> undoNotKept(const std::string& file, const RecordedUndo& recorded) {
  const std::string& undo = recorded.at.shown();
  // The document's name leads elsewhere now: the document is what changed.
  if (recorded.moved) return saveWriteRefusal(file, ReplaceOutcome::Changed, "");
  switch (recorded.recorded) {
    case RecordOutcome::NotTried:
    case RecordOutcome::Written:
      return std::nullopt;
    case RecordOutcome::Unreadable:
      if (auto why = undoUnreadable(recorded.at, file, Msg::writingNothing)) return saveRefusal(*why);
      return saveRefusal(testo(Msg::saveUndoUnreadable, {undo, file}));
    case RecordOutcome::Unwritten:
      break;
  }
  if (recorded.outcome == ReplaceOutcome::WriteError)
    return saveRefusal(testo(Msg::saveUndoUnwritable, {undo, file, recorded.detail}));
  return saveWriteRefusal(undo, recorded.outcome, recorded.detail);
}

// The refusal of a new file where one stands already. A save of a new file run again after one
// that completed unseen (killed after its move) finds its own text there, and says so.
Refusal standsRefusal(const DocumentPlace& place, const std::string& newText) {
  const std::string& file = place.given();
  std::string current;
  const bool same = place.read(current) && current == newText;
  return saveRefusal(testo(same                 ? Msg::saveAlreadyHolds
                           : linkToNothing(file) ? Msg::saveLinkToNothing
                                                 : Msg::saveAlreadyExists,
                           {file}));
}

// Save proper: the new text from standard input replaces FILE (at `place`), or creates it.
Refusable<std::string> saveText(const DocumentPlace& place, const std::string& expected) {
  const std::string& file = place.given();
  std::string newText;
  if (!readInput(0, kMaxNewText, newText)) return Refusal{testo(Msg::saveStdinUnreadable), 2};
  if (firstInvalidUtf8(newText) >= 0) return Refusal{testo(Msg::saveStdinNotUtf8), 2};
  const bool creating = expected == kExpectNew;
  std::string oldText;
  if (creating) {
    if (auto refused = deviceNameRefusal(file)) return *refused;
    if (auto refused = nameLengthRefusal(kSaveCommand, file, 0)) return *refused;
    if (standsAlready(file)) return standsRefusal(place, newText);
  } else {
    auto loaded = loadSource(kSaveCommand, place);
    if (!loaded) return loaded.refusal();
    oldText = std::move(*loaded);
    // A save run again after one that completed unseen (killed after its move) finds its own
    // text in place: nobody else wrote.
    if (fingerprint(oldText) != expected)
      return saveRefusal(
          testo(oldText == newText ? Msg::saveAlreadyHolds : Msg::saveChangedByOther, {file}));
  }
  // The old text first: each analysis keeps its own state, but this is the order of record.
  const FileResult oldResult = analyze(oldText);
  FileResult newResult = analyze(newText);
  const std::string refusal = checkContract(oldResult, newResult);
  if (!refusal.empty()) return saveRefusal(refusal);

  std::string detail;
  if (creating) {
    // Anything at the name, a link to nothing too, is never replaced: refused before any write.
    if (pathExistsNoFollow(file)) return standsRefusal(place, newText);
    // Nor made where its folder would not take it, or its undo file's note.
    if (std::string why = writesBarred(place, {"", ".prima"}); !why.empty())
      return saveRefusal(testo(Msg::saveCannotCreate, {file, why}));
    // Once the name is known free, and before the file shows, so that no kill leaves it beside
    // a record that reads as its own.
    GoneNote note = noteDocumentGone(place);
    const CreateOutcome created = createExclusive(place, newText, detail);
    // A file that another program made meanwhile is not the record's document either: the note
    // stays true.
    const std::string left = created == CreateOutcome::Failed || created == CreateOutcome::Changed
                                 ? withdrawGoneNote(note)
                                 : std::string();
    switch (created) {
      case CreateOutcome::Created:
        break;
      case CreateOutcome::Exists:
        return standsRefusal(place, newText);
      case CreateOutcome::Changed:
        return leaving(saveWriteRefusal(file, ReplaceOutcome::Changed, ""), left);
      case CreateOutcome::Failed:
        return leaving(saveRefusal(testo(Msg::saveCannotCreate, {file, detail})), left);
    }
  } else {
    if (std::string why = writesBarred(place, {".prima"}); !why.empty())
      return saveWriteRefusal(file, ReplaceOutcome::WriteError, why);
    // The undo record is written under the document's lock, just before the move; a save
    // that cannot keep it writes nothing.
    RecordedUndo recorded;
    const ReplaceOutcome outcome = safeReplaceRecording(place, newText, oldText, detail, [&](const Recheck& recheck) {
      recorded = recordUndo(place, UndoEntry{fingerprint(newText), oldText, false}, oldText, recheck);
      return recorded.recorded == RecordOutcome::Written;
    });
    if (outcome != ReplaceOutcome::Written) {
      const std::string left = withdrawUndo(recorded);
      if (auto refused = undoNotKept(file, recorded)) return leaving(*refused, left);
      return leaving(saveWriteRefusal(file, outcome, detail), left);
    }
    settleUndo(place, recorded);
  }
  resolveCitations(newResult, file, {});
  return saveAnswer(file, newText,
                    changedLines(saveLines(oldText, false), saveLines(newText, true)),
                    newResult.errors);
}

Refusable<SaveCall> parseSave(const Args& args) {
  SaveCall call;
  bool haveExpect = false, haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--undo") {
      if (call.undo) return saveUsage();
      call.undo = true;
    } else if (a == "--remove") {
      if (call.remove) return saveUsage();
      call.remove = true;
    } else if (a == "--expect") {
      // Whatever follows is the fingerprint, even a word that looks like an option.
      if (haveExpect || i + 1 >= args.size()) return saveUsage();
      call.expected = args[++i];
      haveExpect = true;
    } else if (!a.empty() && a[0] == '-') {
      return saveUsage();
    } else {
      if (haveFile) return saveUsage();
      call.file = a;
      haveFile = true;
    }
  }
  if (!haveExpect || !haveFile || (call.undo && call.remove)) return saveUsage();
  return call;
}

// The answer of a command that leaves nothing to do after it.
Refusable<SaveDone> answered(Refusable<std::string> answer) {
  if (!answer) return answer.refusal();
  return SaveDone{std::move(*answer), {}};
}

// A value to expect that is no fingerprint could never match the file: said so, never taken for
// another program's change. `nuovo` is left to the command it is a word of, or refuses.
std::optional<Refusal> notAFingerprint(const SaveCall& call) {
  if (isFingerprint(call.expected) || call.expected == kExpectNew) return std::nullopt;
  return saveRefusal(testo(call.remove ? Msg::removeNotFingerprint
                           : call.undo ? Msg::undoNotFingerprint
                                       : Msg::saveNotFingerprint,
                           {call.expected}));
}

Refusable<SaveDone> perform(const SaveCall& call) {
  if (auto refused = notAFingerprint(call)) return *refused;
  // Found once: whatever the name leads to later, the command writes here or nowhere.
  const DocumentPlace place(call.file);
  // Its undo file is read and written only as a file of its own, never through a link.
  if (auto refused = companionsRefusal(kSaveCommand, place, {"", ".prima"})) return *refused;
  if (call.undo) return undoSave(place, call.expected);
  if (call.remove) return removeDocument(place, call.expected);
  return answered(saveText(place, call.expected));
}

}  // namespace

std::string usoSave() {
  std::string text = testo(Msg::saveUsage);
  if (!text.empty()) text.pop_back();
  return text;
}

Refusal saveUsage() { return Refusal{usoSave(), 2}; }

Refusal saveRefusal(const std::string& message) { return Refusal{"vorn save: " + message, 1}; }

Refusal saveWriteRefusal(const std::string& file, ReplaceOutcome outcome,
                         const std::string& detail) {
  return Refusal{writeErrorMessage(kSaveCommand, file, outcome, detail), 1};
}

std::optional<Refusal> deviceNameRefusal(const std::string& file) {
  const std::string name = lastComponent(file);
  // Documents stay portable to systems that reserve these names.
  if (!isDeviceName(name)) return std::nullopt;
  return Refusal{testo(Msg::deviceNameRefused, {kSaveCommand, name}), 2};
}

std::optional<Refusal> nameLengthRefusal(const std::string& command, const std::string& file,
                                         std::size_t suffix) {
  const std::size_t longest = longestCompanionedName(nameLimit(folderOfArg(file)));
  const std::string name = lastComponent(file);
  if (name.size() <= longest) return std::nullopt;
  const std::size_t allowed = longest > suffix ? longest - suffix : 0;
  return Refusal{testo(Msg::nameTooLongForFolder,
                       {command, name.substr(0, name.size() - suffix), std::to_string(allowed)}),
                 1};
}

bool linkToNothing(const std::string& file) {
  return pathExistsNoFollow(file) && pathInfo(file).absent;
}

bool standsAlready(const std::string& file) {
  const PathInfo info = pathInfo(file);
  return info.exists && (info.isFile || info.isDir);
}

std::vector<std::string> saveLines(std::string_view text, bool emptyIsLine) {
  std::vector<std::string> lines;
  if (text.empty()) {
    if (emptyIsLine) lines.emplace_back();
    return lines;
  }
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

std::vector<std::int64_t> changedLines(const std::vector<std::string>& oldLines,
                                       const std::vector<std::string>& newLines) {
  const std::size_t o = oldLines.size(), n = newLines.size();
  std::vector<std::int64_t> out;
  if (o == n) {
    for (std::size_t i = 0; i < n; ++i)
      if (oldLines[i] != newLines[i]) out.push_back(static_cast<std::int64_t>(i + 1));
    return out;
  }
  std::size_t p = 0;
  while (p < o && p < n && oldLines[p] == newLines[p]) ++p;
  std::size_t s = 0;
  while (s < o - p && s < n - p && oldLines[o - 1 - s] == newLines[n - 1 - s]) ++s;
  for (std::size_t k = p + 1; k + s <= n; ++k) out.push_back(static_cast<std::int64_t>(k));
  // Only deletions: the line where the deleted ones stood.
  if (out.empty() && n > 0) out.push_back(static_cast<std::int64_t>(std::min(p + 1, n)));
  return out;
}

std::string answerFileName(std::string_view file) {
  return jstrSave(utf8Shown(lastComponent(file)));
}

std::string saveAnswer(std::string_view file, std::string_view newText,
                       const std::vector<std::int64_t>& changed,
                       const std::vector<ErrorInfo>& errors) {
  std::string out = "{\"forma\": \"vorn-save\", \"versione\": 1, \"file\": ";
  out += answerFileName(file);
  out += ", \"righe_cambiate\": [";
  for (std::size_t i = 0; i < changed.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(changed[i]);
  }
  out += "], \"impronta\": ";
  out += jstrSave(fingerprint(newText));
  out += ", \"errori\": [";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) out += ", ";
    out += "{\"riga\": " + std::to_string(errors[i].line) +
           ", \"codice\": " + jstrSave(errors[i].code) +
           ", \"messaggio\": " + jstrSave(errors[i].message) + "}";
  }
  out += "]}\n";
  return out;
}

Refusable<SaveDone> save(const Args& args) {
  const auto call = parseSave(args);
  if (!call) return call.refusal();
  return perform(*call);
}

void runSave(const Args& args) {
  const SaveCall call = orDie(parseSave(args));
  const SaveDone done = orDie(perform(call));
  if (!done.note.empty()) writeFd(2, done.note + "\n");
  finishAnswer(kSaveCommand, call.file, done.answer, done.afterAnswer);
}

#include "new.h"

#include "safe.h"
#include "save/save.h"
#include "sys.h"
#include "testi.h"

std::string skeleton(std::string_view name) { return testo(Msg::newTemplate, {name}); }

namespace {

// What stands at the name of the new document, said as it is.
std::string standsWords(const std::string& path) {
  return testo(linkToNothing(path) ? Msg::newLinkToNothing : Msg::newAlreadyExists, {path});
}

// Makes the new document at `place` from the template of `name`, beside the undo file of one
// that stood there; the refusal, else nothing. The undo file it kept meanwhile is let go or put
// back before it returns, so that no exit leaves it under its temporary name.
std::optional<Refusal> create(const DocumentPlace& place, const std::string& name) {
  const std::string& path = place.given();
  std::string errText;
  // Once the name is known free, and before the file shows, so that no kill leaves it beside a
  // record that reads as its own.
  GoneNote note = noteDocumentGone(place);
  const CreateOutcome created = createExclusive(place, skeleton(name), errText);
  // A file that another program made meanwhile is not the record's document either: the note
  // stays true.
  std::string left;
  if (created == CreateOutcome::Failed || created == CreateOutcome::Changed)
    left = withdrawGoneNote(note);
  else
    note.kept.drop();
  switch (created) {
    case CreateOutcome::Created:
      return std::nullopt;
    case CreateOutcome::Exists:
      return Refusal{standsWords(path), 1};
    case CreateOutcome::Changed:
      return leaving({writeErrorMessage("vorn new", path, ReplaceOutcome::Changed, ""), 1}, left);
    case CreateOutcome::Failed:
      break;
  }
  return leaving({testo(Msg::newCannotCreate, {path, errText}), 1}, left);
}

}  // namespace

void runNew(const Args& args) {
  if (args.size() != 1) die(testo(Msg::newUsage), 2);
  const std::string& name = args[0];
  if (!validName(name)) die(testo(Msg::newInvalidName, {name}), 2);
  // Documents stay portable to systems that reserve these names.
  if (isDeviceName(name)) die(testo(Msg::newReservedName, {name}), 2);
  constexpr std::string_view kExtension = ".csc";
  const std::string path = name + std::string(kExtension);
  // Its undo, dialogue and round files must fit beside it too.
  if (auto refused = nameLengthRefusal("vorn new", path, kExtension.size())) die(*refused);
  // Anything at the name, a link to nothing too, is never replaced: refused before any write.
  if (pathExistsNoFollow(path)) die(standsWords(path), 1);
  // Found once: the new file and its undo file go into the folder found now.
  const DocumentPlace place(path);
  // The undo file of a document that stood at this name is read and written only as a file of
  // its own, never through a link.
  if (auto refused = companionsRefusal("vorn new", place, {".prima"})) die(*refused);
  // Nor made where its folder would not take it, or its undo file's note.
  if (std::string why = writesBarred(place, {"", ".prima"}); !why.empty())
    die(testo(Msg::newCannotCreate, {path, why}), 1);
  if (std::optional<Refusal> refused = create(place, name)) die(*refused);
  finishAnswer("vorn new", path, testo(Msg::newCreated, {path}) + "\n");
}

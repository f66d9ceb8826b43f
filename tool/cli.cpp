/*
 * Puts the outcome of a command into an exit code and vets the paths it is given. The check and
 * load helpers hand a Refusal back to their caller, while die and the two finish functions end the
 * process. Both loadSource forms run the same path: checkFileArg first, then the read, then
 * utf8Source on the bytes. A lost report exits with 2 but a lost answer with 1, because by then
 * the file has been changed.
 */
#include "cli.h"

#include "lex.h"
#include "sys.h"
#include "testi.h"

void die(const std::string& message, int code) {
  writeFd(2, message + "\n");
  exitProcess(code);
}

void die(const Refusal& refusal) { die(refusal.message, refusal.code); }

void finishReport(const std::string& command, std::string_view report, int code) {
  std::string reason;
  if (!writeOutput(report, reason)) die(testo(Msg::reportNotWritten, {command, reason}), 2);
  exitProcess(code);
}

void writeReportPiece(const std::string& command, std::string_view piece) {
  std::string reason;
  if (!writeOutputPiece(piece, reason)) die(testo(Msg::reportNotWritten, {command, reason}), 2);
}

void finishAnswer(const std::string& command, const std::string& file, std::string_view answer,
                  const std::function<void()>& afterward) {
  // The result is kept until `afterward` has run, since die and exitProcess both end the process
  // and nothing placed after them would execute.
  std::string reason;
  const bool written = writeOutput(answer, reason);
  if (afterward) afterward();
  if (!written) die(testo(Msg::answerNotWritten, {command, file, reason}), 1);
  exitProcess(0);
}

std::optional<Refusal> checkFileArg(const std::string& command, const std::string& path) {
  PathInfo info = pathInfo(path);
  // A device name counts as absent, but a file so named that another program made is there:
  // say why it is not read.
  if (info.absent && isDeviceName(lastComponent(path)) && pathExistsNoFollow(path))
    return Refusal{testo(Msg::deviceNamedFile, {command, path}), 2};
  if (!info.exists)
    return Refusal{testo(info.absent ? Msg::fileNotFound : Msg::fileNotReadable, {command, path}),
                   2};
  if (!info.isFile) return Refusal{testo(Msg::notAFile, {command, path}), 2};
  return std::nullopt;
}

namespace {

// The text read, when it is valid UTF-8; else the refusal.
Refusable<std::string> utf8Source(const std::string& command, std::string text) {
  std::int64_t bad = firstInvalidUtf8(text);
  if (bad >= 0) {
    std::int64_t line = 1;
    for (std::int64_t i = 0; i < bad; ++i)
      if (text[static_cast<std::size_t>(i)] == '\n') ++line;
    return Refusal{testo(Msg::fileNotUtf8, {command, std::to_string(line)}), 2};
  }
  return text;
}

}  // namespace

Refusable<std::string> loadSource(const std::string& command, const std::string& path) {
  if (std::optional<Refusal> refused = checkFileArg(command, path)) return *refused;
  std::string text;
  // The check and the read are separate steps, so a file that passed the first can still fail
  // here.
  if (!readWholeFile(path, text)) return Refusal{testo(Msg::fileNotReadable, {command, path}), 2};
  return utf8Source(command, std::move(text));
}

Refusable<std::string> loadSource(const std::string& command, const DocumentPlace& place) {
  const std::string& path = place.given();
  // A document found when the command started, and gone from its name since, is what changed.
  const auto changed = [&](Refusal refused) {
    // Turns a refusal with code 2 into code 1, but only when the document had been found and its
    // name no longer leads to it. Both the path check and the read pass through here; a UTF-8
    // refusal does not.
    if (place.foundFile() && !place.stillLeadsHere())
      return Refusal{testo(Msg::changedDuringCommand, {command, path}), 1};
    return refused;
  };
  if (std::optional<Refusal> refused = checkFileArg(command, path)) return changed(*refused);
  std::string text;
  if (!place.read(text)) return changed(Refusal{testo(Msg::fileNotReadable, {command, path}), 2});
  return utf8Source(command, std::move(text));
}

std::optional<Refusal> checkDirArg(const std::string& command, const std::string& folder) {
  PathInfo info = pathInfo(folder);
  if (!info.exists)
    return Refusal{
        testo(info.absent ? Msg::folderNotFound : Msg::folderNotReadable, {command, folder}), 2};
  if (!info.isDir) return Refusal{testo(Msg::notAFolder, {command, folder}), 2};
  // Existing and being a folder does not prove that it can be listed, so opening is tried last and
  // gets the same message as a folder that cannot be read.
  if (!dirOpenable(folder)) return Refusal{testo(Msg::folderNotReadable, {command, folder}), 2};
  return std::nullopt;
}

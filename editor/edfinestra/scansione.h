// The tool on the open folder: every synchronous run of it, and the folder's check reports,
// taken from a cache while the folder is as it was. The window controller owns one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edazioni/rapporto.h"
#include "edfinestra/cartella.h"
#include "edmodello/caricati.h"
#include "edproc.h"
#include "edvorn.h"

class FolderTool {
 public:
  /// The tool's path, the editor program's own folder joined with "vorn".
  std::string programma;
  /// The folder signature taken at the start of the last successful scan.
  std::string ultimaFirma;

  /// The tool's command line: its path, "--lang" and the language, then `args`.
  std::vector<std::string> commandLine(const std::vector<std::string>& args) const;
  /// Runs the tool with `commandLine(args)`, to its end.
  RunResult eseguiVorn(const std::vector<std::string>& args, std::string_view input);
  /// Reads the open folder's state in the current language and returns its digest.
  std::string digestCartella();
  /// The report of one document from the cache, or from a check run when `digest` (taken
  /// at the start of the caller's work, the last `digestCartella`) finds none; on failure
  /// nothing and `error` set.
  std::optional<Json> leggiFile(const std::string& name, const std::string& digest, std::string& error);
  /// The reports of the whole folder in name order; on failure none and `error` set, naming
  /// the folder as `cartella` when it cannot be listed. A refine accept that a kill interrupted
  /// on a document is finished first (the tool's `--finish`).
  std::vector<LoadedFile> scansiona(const std::string& cartella, std::string& error);
  /// Finishes, when that needs nobody, the refine accept of `name` that a kill interrupted; the
  /// tool's written line when it did. `done` (when given) tells whether the tool settled what
  /// it could: false while another run still writes, or when the tool did not answer.
  std::optional<Json> finishAccept(const std::string& name, bool* done = nullptr);
  /// Whether a scan finished a write since the last takeFinished.
  bool finishedAny() const { return !finished.empty(); }
  /// What the scans finished since the last call, each in words; forgotten once taken.
  std::vector<std::string> takeFinished();

 private:
  /// Runs finishAccept for the documents with a round file that are new or changed since the
  /// last scan, or whose write was still under way then: a kill after the document's write
  /// leaves it changed, and at the start every document is new.
  void finishInterrupted();

  ReportCache memo;                 // reports of the folder as it was in one state
  FolderFingerprints fingerprints;  // each document's fingerprint while its file is unchanged
  FolderState lastRead;             // the folder as `digestCartella` read it last
  std::map<std::string, std::string> scanned;  // the documents' fingerprints at the last scan
  std::vector<std::string> finished;           // the writes scans finished, not yet said
};

/// The outcome's note for the tool's "scritto": what went into the document and the dialogue.
std::string writtenNote(const Json& scritto);

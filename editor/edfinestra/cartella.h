// The open folder as the controller sees it, without the tool: which entries are documents,
// the cheap signature that tells a changed folder on re-activation, the documents'
// fingerprints and digest that key the report cache, and the file fingerprint that the tool
// also writes as "impronta".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edvorn.h"

/// The documents of `cartella` in ascending byte order: names ending in ".csc" exactly
/// that are regular files after following links (a folder or a FIFO so named is not one);
/// none when the folder cannot be listed.
std::vector<std::string> documenti(const std::string& cartella = ".");

/// One line per document, "name|mtime|size" (mtime in seconds, the shortest decimal that
/// reads back the same), sorted and joined by LF; "name|?" when it cannot be read; "?" alone
/// when the folder cannot be listed.
std::string firmaCartella(const std::string& cartella = ".");

/// The folder's documents at one moment: their names, the signature, and the state the
/// report cache tells apart (language, fingerprints, digest).
struct FolderState {
  std::vector<std::string> names;  // as `documenti` lists them
  std::vector<std::string> rounds;  // those of them with a round file (NAME.giro) beside them
  std::string signature;           // as `firmaCartella` gives it
  DocumentsState documents;
  std::string unreadable;  // the system's reason when the folder could not be listed (then no
                           // documents and no digest), else ""
};

/// The fingerprints of a folder's documents, each remembered with the file's identity and
/// status (device, inode, size, modification and change times in nanoseconds): a document is
/// read again only when one of those differs, or when it had been modified (or its status
/// changed) within a second of the moment it was read, so that a change in that same second,
/// too fine for the file system's clock, is still seen.
class FolderFingerprints {
 public:
  /// The documents as they are now (none, with `unreadable` set, when the folder cannot be
  /// listed). The digest is the fingerprint of: the language word,
  /// NUL, then per document in name order its name, NUL, length, NUL, the fingerprint of its
  /// content, NUL (name, NUL, "?", NUL when it cannot be read).
  FolderState read(std::string_view linguaTool, const std::string& cartella = ".");
  /// How many documents the last `read` read whole.
  std::size_t readCount() const { return readCount_; }

 private:
  struct Note {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0, ctime = 0;  // ns
    std::int64_t length = 0;            // the bytes read
    bool suspect = false;  // modified within a second of the reading: read again next time
    std::string fingerprint;
  };
  /// The file read whole, with what the system says of the file read; nothing when it cannot be.
  static std::optional<Note> readNote(const std::string& path);

  std::map<std::string, Note> notes_;
  std::size_t readCount_ = 0;
};

/// "sha256:" and the 64 lower-case hex digits of the SHA-256 of the bytes as given.
std::string improntaDi(std::string_view text);

/// The whole content of a regular file, or false when it cannot be read (a FIFO or device
/// is never opened for reading).
bool leggiTutto(const std::string& path, std::string& text);

/// A document's name as the tool must be given it: "./NAME" for a name beginning with "-",
/// which the tool would otherwise take for an option.
std::string perIlTool(const std::string& name);

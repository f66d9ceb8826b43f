// The undo file FILE.prima: its forms, read and written, and what it stands for once the
// document is looked at. A save or removal writes it before it changes the document, so the
// record it writes says that the change may not have happened yet and carries the record
// before it, which stays the one in force until the document is in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The first line of the record of a removal.
inline constexpr std::string_view kRemoved = "tolto";

/// One record: what the last save or removal left to put back.
struct UndoEntry {
  std::string first;      // the fingerprint of the text the save wrote, or "tolto"
  std::string previous;   // the text before the save, or the removed text
  bool underWay = false;  // an undo may have put `previous` back already ("rimettendo ")
  // A save's record whose document is gone: a file made at its name since is another document,
  // which has nothing of it to put back ("sparito ").
  bool gone = false;
  bool removal() const { return first == kRemoved; }
  /// Whether the first line, past its marks, is one a save or removal writes: the fingerprint
  /// of the text saved, or the removal's word. Another (a list the person keeps at that name, a
  /// line edited to end in CR) is read all the same, and matches no fingerprint an undo expects.
  bool writtenByVorn() const;
  /// The record as written: its first line (with the marks of an undo under way and of a
  /// document gone), a line feed and the text.
  std::string bytes() const;
};

/// The undo file as read.
struct UndoFile {
  UndoEntry own;  // the record of the last save or removal that began
  // The save or removal of `own` may not have completed ("scrivendo "): then `earlier` (when
  // there was one) is the record before it, in force until the document is found changed.
  bool pending = false;
  std::optional<UndoEntry> earlier;
  /// Whether each record in it has a first line a save or removal writes (UndoEntry).
  bool writtenByVorn() const;
};

/// The undo file's bytes in one of its forms; nothing when they are not (no line feed, not
/// UTF-8, a broken pending form).
std::optional<UndoFile> parseUndoFile(std::string_view bytes);
/// The same without the check of the encoding: the form alone (record_form.cpp, which the
/// editor shares).
std::optional<UndoFile> parseUndoForm(std::string_view bytes);
/// The bytes of a record whose save or removal is about to change the document: the mark
/// "scrivendo " with the byte count of the earlier record, a line feed, the earlier record
/// (none: nothing), then the record itself.
std::string pendingBytes(const std::optional<UndoEntry>& earlier, const UndoEntry& own);

/// What an undo file stands for beside the document as it is.
struct Standing {
  std::optional<UndoEntry> entry;  // the record in force; none: nothing to put back
  bool notCompleted = false;       // the last save or removal that began did not complete
};

/// The record in force given the document's text now (nullptr: there is no document): a
/// pending save completed when the document has its fingerprint, a pending removal when the
/// document is gone; else the earlier record stands.
Standing standing(const UndoFile& file, const std::string* current);

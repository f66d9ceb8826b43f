/*
 * Checks that undo bytes are UTF-8 before parsing their form, and decides from the document's
 * current text which parsed record is in force.
 */
#include "save/record.h"

#include "lex.h"
#include "prog.h"

std::optional<UndoFile> parseUndoFile(std::string_view bytes) {
  if (firstInvalidUtf8(bytes) >= 0) return std::nullopt;
  return parseUndoForm(bytes);
}

Standing standing(const UndoFile& file, const std::string* current) {
  if (!file.pending) return {file.own, false};
  const bool completed = file.own.removal()
                             ? current == nullptr
                             : current != nullptr && fingerprint(*current) == file.own.first;
  // A pending save with no document, or a pending removal with one, falls through to the earlier
  // record, which may be none.
  if (completed) return {file.own, false};
  return {file.earlier, true};
}

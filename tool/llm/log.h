// The call log: one tab-separated row per model call, appended to chiamate.tsv under a header
// line. Nothing ever reads it back; a log that cannot be written never fails a call.
#pragma once

#include <cstdint>
#include <string>

/// One row of the call log, in column order.
struct RegistryRow {
  std::string data;       // the time the call started
  std::string fornitore;  // claude:sonnet or claude:opus
  std::int64_t limiteS = 0;
  std::int64_t durataMs = 0;
  std::string esito;  // the outcome word
  std::int64_t byteRichiesta = 0;
  std::int64_t byteRisposta = 0;
  std::string file;  // the document's shown name
};

/// VORN_REGISTRO; else $XDG_STATE_HOME/vorn/chiamate.tsv (an absolute XDG_STATE_HOME only);
/// else $HOME/.local/state/vorn/chiamate.tsv; empty when no home folder is known.
std::string registryPath();
/// The row as written: fields joined by TAB, an LF at the end; a TAB, CR or LF inside the
/// file column becomes "?", so one call is always one row.
std::string registryLine(const RegistryRow& row);
/// Appends the row (the header first into a new or empty file), creating missing folders; a
/// failure writes the "call log not written" message on standard error and nothing else.
void writeRegistry(const RegistryRow& row);

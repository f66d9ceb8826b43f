// The call log's place and rows.
#include "llm/log.h"

#include <cerrno>

#include "safe.h"
#include "sys.h"
#include "testi.h"

namespace {

constexpr const char* kHeader =
    "data\tfornitore\tlimite_s\tdurata_ms\tesito\tbyte_richiesta\tbyte_risposta\tfile\n";

void notWritten(const std::string& reason) {
  writeFd(2, testo(Msg::callLogNotWritten, {"vorn refine", reason}));
}

// Where the log goes: its path, and whether its folder is the one vorn keeps for itself rather
// than one the user named.
struct Place {
  std::string path;
  bool own = false;
};

Place registryPlace() {
  std::string given = envVar("VORN_REGISTRO");
  if (!given.empty()) return {given, false};
  // A relative XDG_STATE_HOME is not valid and is ignored, as the XDG rules ask.
  std::string state = envVar("XDG_STATE_HOME");
  if (!state.empty() && state.front() == '/') return {joinShown(state, "vorn/chiamate.tsv"), true};
  std::string home = homeFolder();
  if (home.empty()) return {};
  return {joinShown(home, ".local/state/vorn/chiamate.tsv"), true};
}

}  // namespace

std::string registryPath() { return registryPlace().path; }

std::string registryLine(const RegistryRow& row) {
  std::string file = row.file;
  for (char& c : file)
    if (c == '\t' || c == '\r' || c == '\n') c = '?';
  return row.data + '\t' + row.fornitore + '\t' + std::to_string(row.limiteS) + '\t' +
         std::to_string(row.durataMs) + '\t' + row.esito + '\t' +
         std::to_string(row.byteRichiesta) + '\t' + std::to_string(row.byteRisposta) + '\t' + file +
         '\n';
}

void writeRegistry(const RegistryRow& row) {
  const Place place = registryPlace();
  if (place.path.empty()) return notWritten(errText(ENOENT));
  // The log tells when and on which documents the model was asked: the user's only. Its own
  // folder is used only when it is the user's alone, so that nobody else reads or steers it.
  const std::string folder = folderOfArg(place.path);
  HeldFolder held;
  std::string failed;
  switch (makePrivateFolders(folder, place.own, held, failed)) {
    case PrivateFolder::Held:
      break;
    case PrivateFolder::NotOurs:
      return notWritten(testo(Msg::callLogFolderNotOurs, {folder.substr(0, folder.size() - 1)}));
    case PrivateFolder::Failed:
      return notWritten(failed);
  }
  EntryKind found = EntryKind::Plain;
  failed = appendToFile(held, lastComponent(place.path), kHeader, registryLine(row), found);
  // Never to another name of a file, nor to whatever reads a named pipe: said as for the folder.
  if (found != EntryKind::Plain)
    return notWritten(testo(Msg::callLogNotPlain, {place.path, companionKindWords(found)}));
  if (!failed.empty()) notWritten(failed);
}

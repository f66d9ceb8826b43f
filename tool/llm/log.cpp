// The call log's place and rows.
#include "llm/log.h"

#include <cerrno>

#include "sys.h"
#include "testi.h"

namespace {

constexpr const char* kHeader =
    "data\tfornitore\tlimite_s\tdurata_ms\tesito\tbyte_richiesta\tbyte_risposta\tfile\n";

void notWritten(const std::string& reason) {
  writeFd(2, testo(Msg::callLogNotWritten, {"vorn refine", reason}));
}

}  // namespace

std::string registryPath() {
  std::string given = envVar("VORN_REGISTRO");
  if (!given.empty()) return given;
  // A relative XDG_STATE_HOME is not valid and is ignored, as the XDG rules ask.
  std::string state = envVar("XDG_STATE_HOME");
  if (!state.empty() && state.front() == '/') return joinShown(state, "vorn/chiamate.tsv");
  std::string home = homeFolder();
  if (home.empty()) return {};
  return joinShown(home, ".local/state/vorn/chiamate.tsv");
}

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
  const std::string path = registryPath();
  if (path.empty()) return notWritten(errText(ENOENT));
  // The log tells when and on which documents the model was asked: the user's only.
  if (std::string failed = makePrivateFolders(folderOfArg(path)); !failed.empty())
    return notWritten(failed);
  std::string failed = appendToFile(path, kHeader, registryLine(row));
  if (!failed.empty()) notWritten(failed);
}

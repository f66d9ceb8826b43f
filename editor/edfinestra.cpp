#include "edfinestra.h"

#include <sys/stat.h>
#include <unistd.h>

#include "edtesti.h"

namespace {

int fallisce(Piattaforma& p, const std::string& text) {
  segnalaErrore(p, text + "\n");
  return 2;
}

}  // namespace

int apriFinestra(const EditorOptions& options, Piattaforma& p) {
  std::string own = cartellaProgramma();
  std::string tool = own + "/vorn";
  struct stat st{};
  if (stat(tool.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(tool.c_str(), X_OK) != 0)
    return fallisce(p, tx(Tx::toolNotFound, {own}));
  if (stat(options.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fallisce(p, tx(Tx::folderNotFound, {options.dir}));
  if (chdir(options.dir.c_str()) != 0) return fallisce(p, tx(Tx::folderNotReadable, {options.dir}));
  // The window itself is not built yet: this start ends as when no window can open.
  return fallisce(p, tx(Tx::noDisplay));
}

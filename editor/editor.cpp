// vorn-editor: the desktop editor of a folder of documents.
#include <glib.h>

#include <csignal>
#include <string>
#include <vector>

#include "edavvio.h"
#include "edavvio_gtk.h"

int main(int argc, char** argv) {
  // A closed standard error must not kill the editor: writes there may fail silently.
  std::signal(SIGPIPE, SIG_IGN);
  // The window's class, by which desktops match it to its launcher and icon.
  g_set_prgname("vorn-editor");
  std::vector<std::string> args(argv + 1, argv + argc);
  PiattaformaGtk piattaforma;
  return avviaEditor(args, piattaforma);
}

// Test-only: reads the messages that the page tests saw the page post (one JSON text a line,
// in every file of the folder given) and holds each to the window controller's own gate.
// Prints every message the controller would drop; fails when there is one, or none was read.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "edfinestra/messaggi.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: valida_messaggi FOLDER\n");
    return 2;
  }
  int letti = 0;
  int scartati = 0;
  for (const auto& voce : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(voce.path());
    std::string riga;
    while (std::getline(in, riga)) {
      ++letti;
      auto m = leggiMessaggio(riga);
      if (!m || !messaggioValido(*m)) {
        ++scartati;
        std::printf("dropped: %s\n", riga.c_str());
      }
    }
  }
  std::printf("%d messages read, %d dropped\n", letti, scartati);
  return letti > 0 && scartati == 0 ? 0 : 1;
}

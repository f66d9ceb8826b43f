// Test-only: reads the messages that the page tests saw the page post (one JSON text a line,
// in every file of each folder given, one folder per test file) and holds each to the window
// controller's own gate. Prints every message the controller would drop; fails when there is
// one, when a folder is missing (its test file did not run), or when none was read.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "edfinestra/messaggi.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: valida_messaggi FOLDER...\n");
    return 2;
  }
  int seen = 0;
  int dropped = 0;
  bool missing = false;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    std::filesystem::directory_iterator folder(argv[i], ec);
    if (ec) {
      std::printf("no messages recorded in %s: %s\n", argv[i], ec.message().c_str());
      missing = true;
      continue;
    }
    for (const auto& entry : folder) {
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        ++seen;
        auto m = leggiMessaggio(line);
        if (!m || !messaggioValido(*m)) {
          ++dropped;
          std::printf("dropped: %s\n", line.c_str());
        }
      }
    }
  }
  std::printf("%d messages read, %d dropped\n", seen, dropped);
  return seen > 0 && dropped == 0 && !missing ? 0 : 1;
}

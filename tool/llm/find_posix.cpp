// The search for the model program: our own walk of PATH, so that neither an empty entry nor
// a relative one (both name the current folder) can pick the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "llm/run.h"
#include "sys.h"

namespace {

// A regular file (after following links) that we may run.
bool isUsable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string stripEntry(std::string_view entry) {
  auto blankOrQuote = [](char c) { return c == ' ' || c == '"'; };
  while (!entry.empty() && blankOrQuote(entry.front())) entry.remove_prefix(1);
  while (!entry.empty() && blankOrQuote(entry.back())) entry.remove_suffix(1);
  return std::string(entry);
}

}  // namespace

std::string findClaude() {
  const std::string path = envVar("PATH");
  std::string_view rest = path;
  while (true) {
    auto colon = rest.find(':');
    std::string entry = stripEntry(rest.substr(0, colon));
    if (!entry.empty() && entry.front() == '/') {
      std::string candidate = joinShown(entry, "claude");
      if (isUsable(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  std::string standard = standardClaude();
  if (!standard.empty() && standard.front() == '/' && isUsable(standard)) return standard;
  return {};
}

// The model program's argument list, its standard place and its work folder.
#include "llm/run.h"

#include <filesystem>
#include <system_error>

#include "sys.h"

std::string modelId(std::string_view modelWord) {
  return modelWord == "accurato" ? "opus" : "sonnet";
}

std::vector<std::string> providerVector(std::string_view modelWord) {
  // No tools, plain text, nothing kept between calls: the answer is the whole output.
  return {"claude",
          "-p",
          "--tools",
          "",
          "--output-format",
          "text",
          "--no-session-persistence",
          "--model",
          modelId(modelWord)};
}

std::string providerName(const std::vector<std::string>& argv) {
  return argv.empty() ? std::string() : lastComponent(argv.front());
}

std::string standardClaude() {
  std::string home = homeFolder();
  if (home.empty()) return {};
  return joinShown(home, ".local/bin/claude");
}

std::string claudeSearched() {
  std::string standard = standardClaude();
  return standard.empty() ? "PATH" : "PATH, " + standard;
}

std::string makeWorkDir() { return makeTempDir(); }

void removeWorkDir(const std::string& folder) {
  if (folder.empty()) return;
  // remove_all deletes a link itself, never what it points to.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The model program's argument list, its standard place and its work folder.
#include "llm/run.h"

#include <system_error>

#include "sys.h"
#include "wordtable.h"

namespace {

constexpr WordTable<ModelChoice, 2> kModelWords = {{
    {ModelChoice::Fast, "veloce"},
    {ModelChoice::Accurate, "accurato"},
}};

}  // namespace

std::string_view modelWord(ModelChoice model) { return wordOf(kModelWords, model); }

std::optional<ModelChoice> modelOfWord(std::string_view word) { return kindOf(kModelWords, word); }

std::string modelId(ModelChoice model) {
  return model == ModelChoice::Accurate ? "opus" : "sonnet";
}

std::vector<std::string> providerVector(ModelChoice model) {
  // No tools, plain text, nothing kept between calls: the answer is the whole output.
  return {"claude",
          "-p",
          "--tools",
          "",
          "--output-format",
          "text",
          "--no-session-persistence",
          "--model",
          modelId(model)};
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

std::string makeWorkDir(FolderHold& hold) { return makeTempDir(hold); }

void removeWorkDir(FolderHold& hold) { hold.remove(); }

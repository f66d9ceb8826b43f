#include "check/resolve.h"

void resolveCitations(FileResult& result, const std::string& /*file*/,
                      const std::vector<std::string>& dirs) {
  result.dirs = dirs;
}

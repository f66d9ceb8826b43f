// The second phase of a check: what needs the whole document and other documents.
#pragma once

#include <string>
#include <vector>

#include "check/records.h"

/// Completes `result` in place with what needs the whole document and the documents it
/// cites (`file` as given, `dirs` the --dir folders in order). Cross-file resolution is not
/// built yet: for now this records the folders and leaves every other finding empty.
void resolveCitations(FileResult& result, const std::string& file,
                      const std::vector<std::string>& dirs);

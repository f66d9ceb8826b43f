// The failures that file permissions cause (a folder that cannot be entered, written or emptied)
// are tested only by a process those permissions bind. Root's capabilities override them, so
// ctest runs the suites named *Unprivileged through tests/unprivileged.sh, which takes those
// capabilities away; run directly as root, such a test skips and says why.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace permissions {

/// True when a folder without any permission cannot be opened in `folder`: this process
/// overrides no permission there (no root capability, no file system that ignores modes).
inline bool bindThisProcess(const std::string& folder) {
  std::string probe = folder + "/.permissions-XXXXXX";
  if (::mkdtemp(probe.data()) == nullptr) return false;
  ::chmod(probe.c_str(), 0);
  DIR* d = ::opendir(probe.c_str());
  if (d != nullptr) ::closedir(d);
  ::rmdir(probe.c_str());
  return d == nullptr;
}

inline constexpr const char* kSkipReason =
    "file permissions do not bind this process (root?): ctest runs this suite through "
    "tests/unprivileged.sh";

}  // namespace permissions

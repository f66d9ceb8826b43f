#include "safe.h"

#include "testi.h"

namespace {

// The temporary files of `target` are "." + its name + ".tmp" + the process id [+ n],
// in its own folder, so the final move never crosses file systems.
std::string tempBase(const std::string& target) {
  return folderOfArg(target) + "." + lastComponent(target) + ".tmp";
}

}  // namespace

ReplaceOutcome safeReplace(const std::string& path, std::string_view newText,
                           std::string_view expectedOld, bool mustExist, std::string& errText,
                           const BeforeGuard& beforeGuard) {
  std::string target = path;
  const PathInfo info = pathInfo(path);
  if (info.exists) {
    // Through a symbolic link: replace the real file, so the link keeps working.
    std::string real = realPath(path);
    if (!real.empty()) target = real;
    // Other names of the file would go on showing the old text.
    if (info.linkCount > 1) return ReplaceOutcome::HardLinks;
  }
  const SavedInterrupt held = deferInterrupt();
  std::string temp;
  if (!writeTempFile(tempBase(target), newText, info.isFile ? target : std::string(), temp, errText))
    return ReplaceOutcome::WriteError;
  if (beforeGuard) beforeGuard();
  if (mustExist) {
    std::string now;
    if (!readAllFd(target, now) || now != expectedOld) {
      removeTemp(temp);
      return ReplaceOutcome::Changed;
    }
  } else if (pathExistsNoFollow(target)) {
    removeTemp(temp);
    return ReplaceOutcome::Changed;
  }
  if (!replaceFile(temp, target, errText)) {
    removeTemp(temp);
    return ReplaceOutcome::WriteError;
  }
  syncDirectory(folderOfArg(target));
  return ReplaceOutcome::Written;
}

CreateOutcome createExclusive(const std::string& path, std::string_view content,
                              std::string& errText, const BeforeGuard& beforeMove) {
  std::string temp;
  if (!writeTempFile(tempBase(path), content, std::string(), temp, errText))
    return CreateOutcome::Failed;
  if (beforeMove) beforeMove();
  // The move is the only test: a file that appeared meanwhile is never replaced.
  CreateOutcome outcome = linkNewFile(temp, path, errText);
  if (outcome != CreateOutcome::Created) removeTemp(temp);
  return outcome;
}

std::string writeErrorMessage(const std::string& command, const std::string& path,
                              ReplaceOutcome outcome, const std::string& detail) {
  switch (outcome) {
    case ReplaceOutcome::Written:
      return {};
    case ReplaceOutcome::WriteError:
      return testo(7, {command, path, detail});
    case ReplaceOutcome::Changed:
      return testo(8, {command, path});
    case ReplaceOutcome::HardLinks:
      return testo(9, {command, path});
  }
  return {};
}

bool readAllFd(const std::string& path, std::string& content) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) return false;
  content = std::move(bytes);
  return true;
}

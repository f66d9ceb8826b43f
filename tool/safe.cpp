#include "safe.h"

#include <vector>

#include "testi.h"

namespace {

// After ".tmp": the process id (at most the ten digits of an int) and the counter (two).
constexpr std::size_t kTempTail = 4 + 10 + 2;
constexpr std::size_t kMaxTailDigits = 12;

// The file name as the temporary names carry it: whole when they fit the folder's limit,
// else cut (at a character's start) so that they do, whatever the process id.
std::string tempStem(const std::string& folder, const std::string& name) {
  const std::size_t limit = nameLimit(folder);
  if (1 + name.size() + kTempTail <= limit) return name;
  std::size_t cut = limit > 1 + kTempTail ? limit - 1 - kTempTail : 0;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// The temporary files of `target` are "." + its name + ".tmp" + the process id [+ n],
// in its own folder, so the final move never crosses file systems.
std::string tempBase(const std::string& target) {
  const std::string folder = folderOfArg(target);
  return folder + "." + tempStem(folder, lastComponent(target)) + ".tmp";
}

// Whether the digits after ".tmp" can only have been written by processes that are gone:
// read as the process id alone and as the id followed by a counter 1..20, no reading may
// name a process that exists.
bool ofGoneProcess(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxTailDigits) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  std::vector<std::string_view> ids = {digits};
  const std::size_t n = digits.size();
  if (digits.back() != '0') ids.push_back(digits.substr(0, n - 1));
  if (n >= 2 && digits.substr(n - 2) >= "10" && digits.substr(n - 2) <= "20")
    ids.push_back(digits.substr(0, n - 2));
  bool someId = false;
  for (std::string_view id : ids) {
    if (id.empty() || id[0] == '0') continue;  // no process has such an id
    someId = true;
    if (processExists(std::stoll(std::string(id)))) return false;
  }
  return someId;
}

// Removes the temporary files with this base that replacements killed before their move
// left behind; a file that a live process may still be writing is never touched.
void removeLeftovers(const std::string& base) {
  const std::string folder = folderOfArg(base), prefix = lastComponent(base);
  std::vector<std::string> names;
  if (listFolder(folder, names) == ListOutcome::Unopenable) return;
  for (const std::string& name : names)
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        ofGoneProcess(std::string_view(name).substr(prefix.size())))
      removeTemp(folder + name);
}

}  // namespace

ReplaceOutcome safeReplace(const std::string& path, std::string_view newText,
                           std::string_view expectedOld, bool mustExist, std::string& errText,
                           const BeforeGuard& beforeGuard) {
  return safeReplaceModelled(path, std::string(), newText, expectedOld, mustExist, errText,
                             beforeGuard);
}

ReplaceOutcome safeReplaceCompanion(const std::string& path, const std::string& document,
                                    std::string_view newText, std::string_view expectedOld,
                                    bool mustExist, std::string& errText) {
  return safeReplaceModelled(path, mustExist ? std::string() : document, newText, expectedOld,
                             mustExist, errText);
}

ReplaceOutcome safeReplaceModelled(const std::string& path, const std::string& modelPath,
                                   std::string_view newText, std::string_view expectedOld,
                                   bool mustExist, std::string& errText,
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
  std::string model = info.isFile ? target : std::string();
  if (!modelPath.empty()) model = pathInfo(modelPath).isFile ? modelPath : std::string();
  const SavedInterrupt held = deferInterrupt();
  const std::string base = tempBase(target);
  removeLeftovers(base);
  std::string temp;
  if (!writeTempFile(base, newText, model, temp, errText))
    return ReplaceOutcome::WriteError;
  if (beforeGuard) beforeGuard();
  if (!mustExist) {
    // The move is the only test: a name taken meanwhile (even by a dangling link) is refused.
    const CreateOutcome moved = linkNewFile(temp, target, errText);
    if (moved == CreateOutcome::Created) return ReplaceOutcome::Written;
    removeTemp(temp);
    return moved == CreateOutcome::Exists ? ReplaceOutcome::Changed : ReplaceOutcome::WriteError;
  }
  HeldFile lock;
  switch (lock.take(target, errText)) {
    case HeldFile::Take::Held:
      break;
    case HeldFile::Take::Missing:
      removeTemp(temp);
      return ReplaceOutcome::Changed;
    case HeldFile::Take::Busy:
      removeTemp(temp);
      return ReplaceOutcome::WriteError;
  }
  if (!lock.stillHolds(target, expectedOld)) {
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

RemoveOutcome safeRemove(const std::string& path, std::string_view expected, std::string& errText,
                         const BeforeGuard& beforeGuard) {
  if (beforeGuard) beforeGuard();
  HeldFile lock;
  switch (lock.take(path, errText)) {
    case HeldFile::Take::Held:
      break;
    case HeldFile::Take::Missing:
      return RemoveOutcome::Changed;
    case HeldFile::Take::Busy:
      return RemoveOutcome::Failed;
  }
  if (!lock.stillHolds(path, expected)) return RemoveOutcome::Changed;
  if (!removeFile(path, errText)) return RemoveOutcome::Failed;
  syncDirectory(folderOfArg(path));
  return RemoveOutcome::Removed;
}

CreateOutcome createExclusive(const std::string& path, std::string_view content,
                              std::string& errText, const BeforeGuard& beforeMove) {
  const std::string base = tempBase(path);
  removeLeftovers(base);
  std::string temp;
  if (!writeTempFile(base, content, std::string(), temp, errText))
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
      return testo(Msg::cannotWrite, {command, path, detail});
    case ReplaceOutcome::Changed:
      return testo(Msg::changedDuringCommand, {command, path});
    case ReplaceOutcome::HardLinks:
      return testo(Msg::moreThanOneHardLink, {command, path});
  }
  return {};
}

bool readAllFd(const std::string& path, std::string& content) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) return false;
  content = std::move(bytes);
  return true;
}

// The second phase of one document: what needs all of it, and the profiles, CSCs and
// bindings it names in other documents.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "check/records.h"
#include "check/search.h"

/// Completes `result` once the whole document has been read: resolves the profiles, CSCs
/// and bindings its blocks import, runs the deferred checks of every closed block, checks
/// BINDING and VERIFICATION blocks against their CSC, collects the points left to a person
/// and the checks not executed, recounts the lines and sorts the lists. With `deep` the
/// imports are also looked for in other files (beside `file`, then in `dirs`); without it
/// only inside the document. Runs once per result.
void finishAll(FileResult& result, const std::string& file, const std::vector<std::string>& dirs,
               bool deep);
/// The same, sharing its copies of the document's blocks with a later search through
/// `copies`, and the analyses of other documents with the whole run through `memo`.
void finishAll(FileResult& result, const std::string& file, const std::vector<std::string>& dirs,
               bool deep, OwnBlockCopies& copies, AnalysisMemo* memo = nullptr);

/// Whether `csc` declares `name` and, when `member` is given, its first declaration is a
/// CAPABILITY or an EVENT with a parameter of that name.
bool elemOk(const std::string& name, const std::string& member, const BlockInfo& csc);
/// "name", or "name.member".
std::string elemShown(const std::string& name, const std::string& member);
/// The names closed through the DEFINE bodies of `csc`.
std::set<std::string> expand(const std::vector<std::string>& names, const BlockInfo& csc);

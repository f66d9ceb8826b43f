// The second phase of a check: what needs the whole document and other documents.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/records.h"
#include "check/search.h"

/// Completes `result`, fresh from `analyze`, with what needs the whole document and the
/// documents it cites: the second phase with imports looked for in other files (beside
/// `file` as given, then in each of `dirs` in order), then for every ENTITY the lookup of its
/// citations, the checks of the names and values its scenarios and formulas take from the
/// cited CSCs, and the closing of its compositions. Errors end sorted. Once per result. Other
/// documents already analysed in the run come from `memo` when one is given.
void resolveCitations(FileResult& result, const std::string& file,
                      const std::vector<std::string>& dirs, AnalysisMemo* memo = nullptr);

/// Where `analyzeFull` looks for cited documents: the folder of `file` and then `dirs`.
/// An empty `file` means no search at all. Commands that check a text again and again set
/// it once and pass it to every analysis; with a memo, the documents it finds are analysed
/// once for all those analyses.
struct SearchContext {
  std::string file;
  std::vector<std::string> dirs;
  std::shared_ptr<AnalysisMemo> memo = nullptr;
};

/// Analyses a text and completes it: resolved in the search context when it names a file,
/// otherwise given the second phase inside the text alone.
FileResult analyzeFull(std::string_view text, const SearchContext& context);

/// The public kind of a symbol: a CAPABILITY, an EVENT (events and DEFINE EVENTs) or a
/// STATE; none for any other symbol.
std::optional<DeclKind> publicKindOf(const Symbol& symbol);
/// Boolean, Integer, Real, Duration, String, or an Optional of one of them.
bool baseOnly(const TyPtr& ty);

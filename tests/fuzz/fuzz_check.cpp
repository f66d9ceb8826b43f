// The whole check of one document, as `vorn check` runs it, with no other document to find:
// analysis, second phase, entity citations and the text report, in either language. Checks
// the invariants every finished result keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check/analyze.h"
#include "check/report.h"
#include "check/resolve.h"
#include "check/second.h"
#include "json.h"
#include "lex.h"
#include "prog.h"
#include "testi.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// A folder that can hold nothing: every cited file is simply absent.
constexpr const char* kFile = "/dev/null/doc.csc";

void checkOne(std::string_view text, Lang lang) {
  lingua = lang;
  FileResult r = analyze(text);
  resolveCitations(r, kFile, {});
  require(r.finished && r.deferred.empty());
  require(r.recognisedCount + r.commentCount + r.blankCount + r.unrecognisedCount == r.lineCount);
  require(static_cast<std::int64_t>(r.lineClass.size()) == r.lineCount);
  for (std::size_t i = 1; i < r.errors.size(); ++i)
    require(errorBefore(r.errors[i - 1], r.errors[i]));
  for (const BlockInfo& b : r.blocks) {
    require(b.otherFound.size() == b.imports.size());
    if (b.isEntity) require(b.found.size() == b.citations.size());
    for (const FoundBlock& f : b.otherFound) require(f.searched && f.where.empty());
  }
  for (const GradeEntry& g : r.grades) require(g.grade <= Grade::Extension);
  std::string report = render(r, "doc.csc", false);
  require(!report.empty() && report.back() == '\n');
  // The JSON report reads back strictly, with no name repeated in an object.
  const StrictResult json = parseStrict(renderJson(r, "doc.csc", text, false, 0));
  require(json.ok && json.repeatedKey.empty());
  // The second phase runs once: a second call changes nothing.
  const std::size_t errors = r.errors.size();
  finishAll(r, kFile, {}, true);
  require(r.errors.size() == errors);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A document that is not UTF-8 is refused before it is analysed.
  if (firstInvalidUtf8(text) >= 0) return 0;
  checkOne(text, size % 2 == 0 ? Lang::English : Lang::Italian);
  return 0;
}

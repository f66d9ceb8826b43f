#include "check/command.h"

#include <algorithm>
#include <memory>

#include "check/analyze.h"
#include "check/report.h"
#include "check/resolve.h"
#include "lex.h"
#include "prog.h"
#include "sys.h"
#include "testi.h"

namespace {

struct CheckOptions {
  bool strict = false;
  bool asJson = false;
  std::vector<std::string> dirs;
  std::string file;
};

Refusable<CheckOptions> parseArgs(const Args& args) {
  const Refusal usage{testo(Msg::checkUsage), 2};
  CheckOptions opt;
  bool haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--strict") {
      if (opt.strict) return usage;
      opt.strict = true;
    } else if (a == "--json") {
      if (opt.asJson) return usage;
      opt.asJson = true;
    } else if (a == "--dir") {
      if (i + 1 >= args.size()) return usage;
      const std::string& d = args[++i];
      for (const auto& seen : opt.dirs)
        if (seen == d) return usage;
      opt.dirs.push_back(d);
    } else if (!a.empty() && a[0] == '-') {
      return usage;
    } else {
      if (haveFile) return usage;
      opt.file = a;
      haveFile = true;
    }
  }
  if (!haveFile) return usage;
  return opt;
}

}  // namespace

void runCheck(const Args& args) {
  const char* const command = "vorn check";
  const CheckOptions opt = orDie(parseArgs(args));
  // The JSON report is UTF-8 throughout; the names it carries (the document's, the folders')
  // must be so too. The text report takes them as they are.
  if (opt.asJson) {
    std::vector<std::string> names = opt.dirs;
    names.insert(names.begin(), opt.file);
    for (const std::string& n : names)
      if (firstInvalidUtf8(n) >= 0) die(Refusal{testo(Msg::nameNotUtf8, {command, utf8Shown(n)}), 2});
  }
  // Shared with the analysis, whose lines are views into it.
  const auto text = std::make_shared<const std::string>(orDie(loadSource(command, opt.file)));
  // A check needs some tens of bytes of memory per byte of text, more for some shapes: the
  // reservation is generous, as only what is touched becomes resident. Below a few hundred
  // kilobytes the ordinary growth of the heap costs less than preparing it.
  if (text->size() >= (256 << 10))
    reserveHeap(std::max<std::size_t>(64 * text->size(), 256 << 20));
  for (const auto& d : opt.dirs)
    if (auto refusal = checkDirArg(command, d)) die(*refusal);
  FileResult result = analyze(text);
  resolveCitations(result, opt.file, opt.dirs);
  const int code = exitCodeFor(result, opt.strict);
  const std::string name = lastComponent(opt.file);
  if (opt.asJson) {
    // Several times the document's size: written out as it is produced, never held whole.
    // It fingerprints the text as loaded, before the analysis normalised it.
    const std::string cmd = command;
    streamJson(result, name, *text, opt.strict, code,
               [&](std::string_view piece) { writeReportPiece(cmd, piece); });
    finishReport(cmd, {}, code);
  }
  finishReport(command, render(result, name, opt.strict), code);
}

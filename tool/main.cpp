#include "main.h"

#include "check/analyze.h"
#include "check/report.h"
#include "check/resolve.h"
#include "lex.h"
#include "new.h"
#include "prog.h"
#include "ratify.h"
#include "save/save.h"
#include "sys.h"
#include "testi.h"

namespace {

// Commands whose work has not been written yet end here, never with a fake success.
[[noreturn]] void notBuilt(const std::string& command) {
  die("vorn " + command + ": not built yet", 2);
}

struct CheckOptions {
  bool strict = false;
  bool asJson = false;
  std::vector<std::string> dirs;
  std::string file;
};

}  // namespace

// The units' start-up data (reserved words, letters, built-in types, catalogue) is constant
// data fixed at compile time, so no unit has a step to run here before main.
void initUnits() {}

void die(const std::string& message, int code) {
  writeFd(2, message + "\n");
  exitProcess(code);
}

Args setupLang(const Args& args) {
  std::string env = envVar("VORN_LANG");
  if (!args.empty() && args[0] == "--lang") {
    lingua = env == "it" ? Lang::Italian : Lang::English;
    if (args.size() == 1) die(testo(Msg::mainUsage), 2);
    if (args[1] != "it" && args[1] != "en") die(testo(Msg::langInvalid, {args[1]}), 2);
    lingua = args[1] == "it" ? Lang::Italian : Lang::English;
    if (args.size() == 2) die(testo(Msg::mainUsage), 2);
    return Args(args.begin() + 2, args.end());
  }
  if (env == "it") {
    lingua = Lang::Italian;
  } else {
    lingua = Lang::English;
    if (!env.empty() && env != "en") die(testo(Msg::langEnvInvalid, {env}), 2);
  }
  return args;
}

std::string loadSource(const std::string& command, const std::string& path) {
  PathInfo info = pathInfo(path);
  if (!info.exists)
    die(testo(info.absent ? Msg::fileNotFound : Msg::fileNotReadable, {command, path}), 2);
  if (!info.isFile) die(testo(Msg::notAFile, {command, path}), 2);
  std::string text;
  if (!readWholeFile(path, text)) die(testo(Msg::fileNotReadable, {command, path}), 2);
  std::int64_t bad = firstInvalidUtf8(text);
  if (bad >= 0) {
    std::int64_t line = 1;
    for (std::int64_t i = 0; i < bad; ++i)
      if (text[static_cast<std::size_t>(i)] == '\n') ++line;
    die(testo(Msg::fileNotUtf8, {command, std::to_string(line)}), 2);
  }
  return text;
}

void checkDirArg(const std::string& command, const std::string& folder) {
  PathInfo info = pathInfo(folder);
  if (!info.exists)
    die(testo(info.absent ? Msg::folderNotFound : Msg::folderNotReadable, {command, folder}), 2);
  if (!info.isDir) die(testo(Msg::notAFolder, {command, folder}), 2);
  if (!dirOpenable(folder)) die(testo(Msg::folderNotReadable, {command, folder}), 2);
}

void runCheck(const Args& args) {
  CheckOptions opt;
  bool haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--strict") {
      if (opt.strict) die(testo(Msg::checkUsage), 2);
      opt.strict = true;
    } else if (a == "--json") {
      if (opt.asJson) die(testo(Msg::checkUsage), 2);
      opt.asJson = true;
    } else if (a == "--dir") {
      if (i + 1 >= args.size()) die(testo(Msg::checkUsage), 2);
      const std::string& d = args[++i];
      for (const auto& seen : opt.dirs)
        if (seen == d) die(testo(Msg::checkUsage), 2);
      opt.dirs.push_back(d);
    } else if (!a.empty() && a[0] == '-') {
      die(testo(Msg::checkUsage), 2);
    } else {
      if (haveFile) die(testo(Msg::checkUsage), 2);
      opt.file = a;
      haveFile = true;
    }
  }
  if (!haveFile) die(testo(Msg::checkUsage), 2);
  std::string text = loadSource("vorn check", opt.file);
  for (const auto& d : opt.dirs) checkDirArg("vorn check", d);
  FileResult result = analyze(text);
  resolveCitations(result, opt.file, opt.dirs);
  const int code = exitCodeFor(result, opt.strict);
  const std::string name = lastComponent(opt.file);
  // The JSON report fingerprints the text as loaded, before the analysis normalised it.
  writeFd(1, opt.asJson ? renderJson(result, name, text, opt.strict, code)
                        : render(result, name, opt.strict));
  exitProcess(code);
}

int vornMain(const Args& argsIn) {
  prepareStreams();
  Args args = setupLang(argsIn);
  if (args.empty()) die(testo(Msg::mainUsage), 2);
  const std::string cmd = args[0];
  Args rest(args.begin() + 1, args.end());
  if (cmd == "new") runNew(rest);
  if (cmd == "check") runCheck(rest);
  if (cmd == "ratify") runRatify(rest);
  if (cmd == "save") runSave(rest);
  if (cmd == "refine") notBuilt(cmd);
  die(testo(Msg::mainUsage), 2);
}

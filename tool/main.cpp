#include "main.h"

#include "check/command.h"
#include "new.h"
#include "ratify.h"
#include "refine/console.h"
#include "save/save.h"
#include "sys.h"
#include "testi.h"

// The units' start-up data (reserved words, letters, built-in types, catalogue) is constant
// data fixed at compile time, so no unit has a step to run here before main.
void initUnits() {}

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
  if (cmd == "refine") return runRefine(rest);
  die(testo(Msg::mainUsage), 2);
}

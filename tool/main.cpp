#include "main.h"

#include <array>
#include <exception>
#include <new>
#include <string_view>

#include "check/command.h"
#include "new.h"
#include "ratify.h"
#include "refine/console.h"
#include "save/save.h"
#include "sys.h"
#include "testi.h"

namespace {

// An allocation that failed anywhere (on a helper thread, under noexcept, or simply caught by
// no one) ends here with a message and exit code 2, never with an abort. Writing the message
// takes no memory. Anything else ends as before, with the runtime's own words.
[[noreturn]] void endOnUncaught() {
  try {
    if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    writeFd(2, modello(Msg::outOfMemory, lingua));
    writeFd(2, "\n");
    exitProcess(2);
  } catch (...) {
  }
#if defined(__GLIBCXX__)
  __gnu_cxx::__verbose_terminate_handler();
#endif
  std::abort();
}

struct Command {
  std::string_view name;  // the first argument, compared exactly
  void (*run)(const Args& rest);
  // The writes of a document it makes under the guard of what its caller read (a fingerprint to
  // expect, or a file that must not be there yet). Each, killed after its move and run again as
  // it was, finds its own work in place and says what is there, never that another program
  // changed the file: the kill tests (tests/kills/test_save_kills.py) take their rows from here.
  std::array<std::string_view, 5> guardedWrites;
};

const Command kCommands[] = {
    {"new", runNew, {"new"}},
    {"check", runCheck, {}},
    {"ratify", runRatify, {"ratify"}},
    {"save", runSave, {"save", "save of a new file", "undo", "undo of a removal", "remove"}},
    // Its writes of a document are closed through its round file, with kill tests of their own.
    {"refine", runRefine, {}},
};

}  // namespace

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
  std::set_terminate(endOnUncaught);
  // However many files a command waits on, it waits no longer than the limit.
  waitsAnew();
  Args args = setupLang(argsIn);
  if (args.empty()) die(testo(Msg::mainUsage), 2);
  const Args rest(args.begin() + 1, args.end());
  for (const Command& c : kCommands)
    if (c.name == args[0]) c.run(rest);
  die(testo(Msg::mainUsage), 2);
}

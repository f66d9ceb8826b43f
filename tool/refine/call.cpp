// The model call as the drivers see it: one message and one exit code per outcome.
#include "refine/call.h"

#include <algorithm>

#include "llm/log.h"
#include "refine/clean.h"
#include "refine/settings.h"
#include "sys.h"
#include "testi.h"

namespace {

// Takes one model call from start to log row: a fresh work folder is made, the program runs in it,
// and its outcome becomes a message, an exit code and a word for the log. callAndRead drives these
// steps and takes the program's own error text from provMessage and the log's program and model
// from registryProv. An empty message is the sign of success, since the code is 4 even then.
constexpr std::size_t kErrLineLimit = 200;

bool onlyBlanks(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// The last argument is taken as the model name; an empty argv has none, so the text then ends in
// the colon.
std::string registryProv(const std::vector<std::string>& argv) {
  return providerName(argv) + ":" + (argv.empty() ? std::string() : argv.back());
}

std::string provMessage(const ProviderResult& result) {
  std::string line = result.err.substr(0, result.err.find('\n'));
  // Carriage returns are dropped at both ends, so "boom\r\nmore" gives "boom". An empty first
  // line, or one of carriage returns only, gives the empty text, even when later lines say
  // something.
  auto first = line.find_first_not_of('\r');
  if (first == std::string::npos) return {};
  line = line.substr(first, line.find_last_not_of('\r') - first + 1);
  std::string cut = shorten(line, kErrLineLimit);
  const std::string ret = "\xE2\x86\xB5";
  // The line holds no line feed, so shorten put no mark of its own in it: one found here came from
  // the program and would pass for a line break. The search goes on just after the "?".
  for (auto at = cut.find(ret); at != std::string::npos; at = cut.find(ret, at + 1))
    cut.replace(at, ret.size(), "?");
  return testo(Msg::modelMessage, {cut});
}

CallResult callAndRead(const ModelCall& call, RefineAnswer& answer) {
  const std::string prefix = call.second ? testo(Msg::secondCallPrefix, {kRefineCommand})
                                         : std::string(kRefineCommand) + ": ";
  const std::string suffix = call.second ? testo(Msg::noProposalsNoChange, {call.fileName})
                                         : testo(Msg::nothingWrittenFileUnchanged);
  // Taken before the folder is made and the program runs, because the log row is written only at
  // the end.
  const std::string started = isoNow();

  ProviderResult run;
  FolderHold held;
  const std::string work = makeWorkDir(held);
  // Without a folder the program is not run, but the outcome still goes through the switch below
  // and gets its log row.
  if (work.empty()) {
    run.outcome = ProviderOutcome::NotStarted;
    run.errorText = testo(Msg::tempFolderFailed);
  } else {
    run = callProvider(call.argv, call.request, call.seconds, work);
    removeWorkDir(held);
    // The call was no wait for a lock: the writes after it have the whole limit.
    waitsAnew();
  }

  // Code 4 holds for each outcome but an interruption, which replaces the whole result with 130.
  CallResult result{{}, 4};
  std::string esito;
  const std::string seconds = std::to_string(call.seconds);
  switch (run.outcome) {
    case ProviderOutcome::Ok:
      // Tested before the check, so that blank output is logged as "vuota" and not as
      // "malformata".
      if (onlyBlanks(run.out)) {
        esito = "vuota";
        result.message = testo(Msg::callNoAnswer, {prefix, suffix});
      } else if (std::string wrong = checkResponse(run.out, call.entity, answer); !wrong.empty()) {
        esito = "malformata";
        result.message = testo(Msg::answerUnreadable, {prefix, wrong, suffix});
      } else {
        esito = "risposta";
      }
      break;
    case ProviderOutcome::NotStarted:
      esito = "avvio_fallito";
      result.message = testo(Msg::callCannotStart,
                             {prefix, providerName(call.argv), run.errorText, provMessage(run)});
      break;
    case ProviderOutcome::NotFound:
      esito = "avvio_fallito";
      result.message = testo(Msg::modelProgramNotFound, {prefix, run.searched});
      break;
    case ProviderOutcome::TimedOut:
      esito = "tempo_scaduto";
      result.message = testo(Msg::callTimedOut, {prefix, seconds, suffix, provMessage(run)});
      break;
    case ProviderOutcome::Interrupted:
      esito = "interrotta";
      result = {msgInterrupted(), 130};
      break;
    case ProviderOutcome::Failed:
      esito = "codice_" + std::to_string(run.exitCode);
      result.message = testo(Msg::callExitFailed,
                             {prefix, std::to_string(run.exitCode), suffix, provMessage(run)});
      break;
    case ProviderOutcome::TooLong:
      esito = "malformata";
      result.message = testo(Msg::answerTooLarge, {prefix, suffix});
      break;
  }
  // Written after the switch, so success and failure both reach it; the logged answer size is
  // capped at kProviderOutMax.
  writeRegistry(
      {.data = started,
       .fornitore = registryProv(call.argv),
       .limiteS = call.seconds,
       .durataMs = run.elapsedMs,
       .esito = esito,
       .byteRichiesta = static_cast<std::int64_t>(call.request.size()),
       .byteRisposta = static_cast<std::int64_t>(std::min(run.out.size(), kProviderOutMax)),
       .file = call.shownName});
  return result;
}

// The settings of one refine run: the model word, the time limit of a model call and the
// clock that dates rounds, dialogue sections and log rows. Read once at the start of a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli.h"
#include "llm/run.h"
#include "testi.h"

/// The name refine's messages begin with.
inline constexpr const char* kRefineCommand = "vorn refine";

/// What a run keeps for its round: the model and the round's language, which governs only
/// what is sent to the model.
struct RoundSettings {
  ModelChoice modello = ModelChoice::Fast;
  Lang giroLingua = Lang::English;
};

/// The time limit of one model call and where it comes from, for the console's notice.
struct CallLimit {
  std::int64_t seconds = 120;
  std::string label = "ATTESA_MAX_LLM";
};

/// The model the word given with --modello stands for when it is exactly "veloce" or
/// "accurato"; any other word is refused with exit code 2.
Refusable<ModelChoice> checkModello(std::string_view word);
/// The limit from VORN_ATTESA_LLM (1 to 3600 s, default 120), after checking VORN_ORA too; a
/// malformed value of either is refused with exit code 2.
Refusable<CallLimit> envLimit();
/// Whether the text is a time YYYY-MM-DDTHH:MM:SS+HH:MM with fields in range (the day is not
/// checked against the month).
bool validOra(std::string_view text);
/// VORN_ORA when set and not empty, else the local time with its offset.
std::string isoNow();
/// The message of a run stopped with Ctrl+C.
std::string msgInterrupted();

// One question to the language model: run the model program in a fresh work folder, turn what
// happened into a message and an exit code, check the answer, and log the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "llm/run.h"
#include "refine/answer.h"

/// What a driver needs to ask the model once.
struct ModelCall {
  std::string request;
  std::vector<std::string> argv;  // providerVector of the round's model word
  std::int64_t seconds = 120;     // the limit of envLimit
  std::string shownName;          // the document's shown name, for the call log
  std::string fileName;           // the file named in the second call's messages
  bool second = false;            // the call after the person's answers
  bool entity = false;            // the round refines an ENTITY
};

/// The outcome of a call: the message to report (empty when the model gave a valid answer)
/// and the exit code to end with (130 after Ctrl+C, else 4).
struct CallResult {
  std::string message;
  int code = 0;
};

/// Asks the model; on success the answer's items are appended to `answer`. Prints nothing
/// but a call-log failure; every call, whatever its outcome, adds one row to the call log.
CallResult callAndRead(const ModelCall& call, RefineAnswer& answer);
/// The first line of the program's standard error as a message of its own, or empty.
std::string provMessage(const ProviderResult& result);
/// The "fornitore" of the call log: the program's name, ":" and its model name.
std::string registryProv(const std::vector<std::string>& argv);

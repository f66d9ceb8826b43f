// Reads any bytes as a round file; a round that reads is written out and must read again to the
// same text, so the writer and the strict reader agree on every value they carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "refine/round.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RefineRound round;
  std::string message;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (readGiroText(text, "Pump.csc", round, message) != GiroRead::Read) {
    if (message.empty()) std::abort();
    return 0;
  }
  const std::string once = giroText(round, "Pump.csc");
  RefineRound again;
  if (readGiroText(once, "Pump.csc", again, message) != GiroRead::Read) std::abort();
  if (giroText(again, "Pump.csc") != once) std::abort();
  return 0;
}

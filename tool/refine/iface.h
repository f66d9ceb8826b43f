// Interface lines of a CSC: a CAPABILITY, EVENT IN, EVENT OUT, STATE, TYPE or DEFINE that the
// model proposes on one line. They go after the block's last interface declaration, else after
// its PURPOSE with an empty line before, else just before the first statement after the header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/records.h"
#include "refine/answer.h"
#include "refine/trial.h"
#include "refine/verdicts.h"

/// The text with the line (trimmed of blanks and tabs) placed in block `block`; unchanged
/// when the block offers no place.
std::string insertIface(std::string_view text, const FileResult& analysis, std::int64_t block,
                        std::string_view line);
/// The text with every line placed, in list order.
std::string insertIfaces(std::string_view text, const FileResult& analysis, std::int64_t block,
                         const std::vector<std::string>& lines);
/// The verdict on one interface line. `names` holds the names of the valid lines judged before
/// it, `types` the names their TYPE lines declare. When valid, `name` is set to the declared
/// name and a TYPE line's name is appended to `types`.
ItemVerdict filterIface(const Judging& j, const InterfaceLine& il, const NameTable& names,
                        std::vector<std::string>& types, std::string& name);

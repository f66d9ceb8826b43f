// The new subcommand: a fresh document from the template, never over an existing file.
#pragma once

#include <string>
#include <string_view>

#include "cli.h"
#include "namerule.h"

/// The template of a new document in the current language, named `name`.
std::string skeleton(std::string_view name);
/// `vorn new NAME`: writes NAME.csc in the current folder; ends the process with 0, 1 or 2.
[[noreturn]] void runNew(const Args& args);

// The entry of the tool: the start-up steps, the language choice and the dispatch to the
// commands. No unit includes this header but the program's own entry.
#pragma once

#include "cli.h"

/// Chooses the catalogue language from a leading --lang and VORN_LANG; returns the rest.
Args setupLang(const Args& args);
/// The tool's main procedure over the arguments without the program name; returns the exit code.
int vornMain(const Args& args);

// The check command: a document and the documents it cites, reported as text or JSON.
#pragma once

#include "cli.h"

/// `vorn check [--strict] [--json] [--dir FOLDER]... FILE`; never returns.
[[noreturn]] void runCheck(const Args& args);

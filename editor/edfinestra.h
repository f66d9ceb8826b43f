// The window of an open folder.
#pragma once

#include "edavvio.h"
#include "edfintipi.h"

/// Opens the window on `options.dir` and returns when it has closed (0), or reports a
/// start error through `segnalaErrore` and returns 2.
int apriFinestra(const EditorOptions& options, Piattaforma& p);

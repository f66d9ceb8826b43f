// Stands in for the editor's protocol until that is built: the JSON forms are refused as a
// usage error, never answered with a fake success.
#include "cli.h"
#include "refine/console.h"
#include "testi.h"

int runRefineJson(const Args&) { die(testo(Msg::refineJsonUsage), 2); }

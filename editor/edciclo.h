// Posting work onto a GLib main loop from any thread: the dispatch of the asynchronous tool
// run where the UI loop is a GLib one (the test host, and tests).
#pragma once

#include <glib.h>

#include "edproc.h"

/// A dispatch that queues each procedure on `context` (the global default one when null), to
/// run on the thread that iterates it. Never runs the procedure in place.
Dispatch dispatchSuContesto(GMainContext* context);

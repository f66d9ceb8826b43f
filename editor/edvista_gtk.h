// The editor's window: the webview library on GTK 4 and WebKitGTK 6.0, with the page bridge.
#pragma once

#include <memory>

#include "edfin.h"

/// A host for one window at a time. `ponte` is the bridge script, injected into every document.
std::unique_ptr<Host> nuovoHostFinestra(std::string ponte);

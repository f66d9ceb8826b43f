// The editor's window: the webview library on GTK 4 and WebKitGTK 6.0, with the page bridge.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "edfin.h"

/// A host for one window at a time. `ponte` is the bridge script, injected into every document.
std::unique_ptr<Host> nuovoHostFinestra(std::string ponte);

/// The text as GTK takes it: valid UTF-8, each byte that is not shown as U+FFFD (a folder or
/// file name may be anything).
std::string testoGtk(std::string_view text);

// What the window controller sees of the window: a host that opens it, evaluates scripts in
// its page and runs work on its UI thread. The web-view host (edvista_gtk.h) and the test-only
// headless host implement it; nothing here needs GTK.
#pragma once

#include <functional>
#include <string>

#include "edfintipi.h"

class Host {
 public:
  /// The answer of one evaluation: the value's text, whether there was a value, the error.
  using Risposta = std::function<void(const std::string& text, bool ok, const std::string& error)>;

  virtual ~Host() = default;

  /// Opens the window and runs its loop until it closes. Returns "" after the close, or
  /// "display" when the window cannot be created.
  virtual std::string apri(const WindowConfig& config, const WindowCallbacks& callbacks) = 0;

  /// Evaluates `code` in the page and then, when `expr` is not empty, the value of `expr`;
  /// `risposta` (may be empty) gets the answer later on the UI thread. An evaluation whose
  /// script cannot even be parsed is never answered.
  virtual void valuta(const std::string& code, const std::string& expr, Risposta risposta) = 0;

  /// Runs `fn` on the UI thread. Callable from any thread; work that arrives once the window
  /// has closed is dropped without running.
  virtual void dispatch(std::function<void()> fn) = 0;

  /// The remote-page flag: the page is shown over a remote display.
  virtual bool remoto() const = 0;
};

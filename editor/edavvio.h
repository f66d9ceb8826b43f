// The editor's start: command line, language, folder, and the start-error report. The
// same code serves `vorn-editor` and the test host; what needs a display comes from the
// program's `Piattaforma`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "edfin.h"
#include "edfintipi.h"
#include "edproc.h"
#include "edtesti.h"

/// The folder chooser's answer: `ok` false when no chooser could be shown; `folder`
/// empty when the person cancelled.
struct SceltaCartella {
  bool ok = false;
  std::string folder;
};

/// What the start needs of the program that hosts it.
class Piattaforma {
 public:
  virtual ~Piattaforma() = default;
  /// Shows a start error in a box, when a display can be opened; otherwise nothing.
  virtual void mostraErrore(std::string_view caption, std::string_view text) = 0;
  /// Lets the person choose the folder, opening on `initial` when it is not empty.
  virtual SceltaCartella scegliCartella(std::string_view title, std::string_view cancel,
                                        std::string_view choose, const std::string& initial) = 0;
  /// The host of the folder's window.
  virtual Host& host() = 0;
  /// The window's one asynchronous tool run, ending on the host's UI thread.
  virtual AsyncRun& corsa() = 0;
};

/// Parses the arguments (without the program name).
EditorOptions leggiArgomenti(const std::vector<std::string>& params);

/// The first candidate that is exactly "it" or "en"; English when none is.
Lang sceltaLingua(std::string_view a, std::string_view b, std::string_view c, std::string_view d);

/// "it" when the user's locale (LC_ALL, LC_MESSAGES, LANG: the first one set) is Italian.
std::string linguaSistema();

/// The folder that holds the running program (where `vorn` is looked for).
std::string cartellaProgramma();

/// Writes `text` to standard error, then shows it (trimmed) in an error box captioned
/// with the start-failure title. The caller ends the start with exit code 2.
void segnalaErrore(Piattaforma& p, std::string_view text);

/// The whole start: options, language, folder, remembered folder, then the window.
/// Returns the exit code: 0 after the window closed or the chooser was cancelled, 2 for
/// a start error (already reported).
int avviaEditor(const std::vector<std::string>& args, Piattaforma& p);

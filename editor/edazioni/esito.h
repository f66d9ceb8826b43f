// What every document edit gives back to the window controller.
#pragma once

#include <string>
#include <utility>

#include "edazioni/tipi.h"

/// The whole new text, or the one catalogue message that refused the edit. A refusal
/// changes nothing; when it names lines the person must rewrite by hand, `casella` says
/// where the page opens its text box.
struct EditResult {
  std::string text;    // the new text; meaningful only when `error` is empty (it may be empty)
  std::string error;   // "" when the edit worked, else its message in the current language
  TextBoxRef casella;  // `da` 0 unless a refusal points the text box at some lines

  bool ok() const { return error.empty(); }
};

/// An edit that worked.
inline EditResult edited(std::string text) { return EditResult{std::move(text), {}, {}}; }

/// An edit refused with `message`; `casella`, when given, is where the text box opens.
inline EditResult refused(std::string message, TextBoxRef casella = {}) {
  return EditResult{{}, std::move(message), std::move(casella)};
}

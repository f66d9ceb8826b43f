// The remembered language and folder: two one-line files in the user's config folder,
// $XDG_CONFIG_HOME/vorn-editor/ (else $HOME/.config/vorn-editor/). Never a relative
// path: without a usable place nothing is read or remembered.
#pragma once

#include <string>

#include "edtesti.h"

/// The settings folder, or the empty text when no absolute place is known.
std::string cartellaRicordi();

/// The two settings files; empty when `cartellaRicordi` is.
std::string fileLingua();
std::string fileCartella();

/// "it" or "en" when the language file holds exactly that (blanks around it allowed),
/// else the empty text.
std::string leggiLinguaRicordata();

/// Writes the language word and LF through a ".tmp" file and a rename; true when done.
bool ricordaLingua(Lang l);

/// The remembered folder when it still exists as a folder, else the empty text.
std::string leggiCartellaRicordata();

/// Writes `folder` made absolute and LF through a ".tmp" file and a rename; true when done.
bool ricordaCartella(const std::string& folder);

/// Whether `path` names a folder (links followed).
bool eCartella(const std::string& path);

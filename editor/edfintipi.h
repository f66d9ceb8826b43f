// Records that the start-up, the window controller and the hosts share.
#pragma once

#include <string>

/// The parsed command line `vorn-editor [--lang it|en] [--dir FOLDER] [NAME]`.
struct EditorOptions {
  bool ok = false;            // the command line is valid
  std::string lang;           // "it" or "en" from --lang; empty when absent
  bool badLang = false;       // --lang was given another value
  std::string badLangValue;   // that value
  std::string dir;            // --dir, or the folder chosen in the chooser
  bool needsChooser = false;  // no --dir: the folder must be chosen
  std::string name;           // the entity to open first; may be empty
};

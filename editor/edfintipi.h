// Records that the start-up, the window controller and the hosts share.
#pragma once

#include <functional>
#include <string>
#include <vector>

/// The parsed command line `vorn-editor [--lang it|en] [--dir FOLDER] [NAME]`.
struct EditorOptions {
  bool ok = false;            // the command line is valid
  std::string lang{};         // "it" or "en" from --lang; empty when absent
  bool badLang = false;       // --lang was given another value
  std::string badLangValue{}; // that value
  std::string dir{};          // --dir, or the folder chosen in the chooser
  bool needsChooser = false;  // no --dir: the folder must be chosen
  std::string name{};         // the entity to open first; may be empty
};

/// The window as the controller fills it for the host.
struct WindowConfig {
  std::string title;
  std::string html;                  // the whole page, language marker already replaced
  std::vector<std::string> scripts;  // evaluated once, in order, at the page's first ready signal
  std::string geometry;              // empty: the window opens maximized
};

/// How often, in milliseconds, the host calls onTick while the window is open.
inline constexpr unsigned kTickMs = 500;

/// The controller's callbacks, all called on the UI thread; an empty one is skipped.
struct WindowCallbacks {
  std::function<void(const std::string& text)> onMessage;  // a page message's JSON text
  std::function<void(bool active)> onFocus;
  std::function<void()> onLoaded;  // once, after the page scripts were evaluated
  std::function<void()> onClosed;  // once, after the loop ended; stops the run and waits for it
  std::function<void()> onTick;    // every kTickMs while the loop runs, whenever it is free
};

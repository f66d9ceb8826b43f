// The entry of the tool: language choice, dispatch and the helpers every command shares.
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

/// Runs the start-up steps of every unit, in their fixed order, before main's own work.
void initUnits();
/// Chooses the catalogue language from a leading --lang and VORN_LANG; returns the rest.
Args setupLang(const Args& args);
/// Writes `message` and a line feed to standard error and ends the process with `code`.
[[noreturn]] void die(const std::string& message, int code);
/// The whole file as bytes, valid UTF-8, or a stop with exit code 2.
std::string loadSource(const std::string& command, const std::string& path);
/// Returns only when `folder` exists, is a folder and can be listed; else stops with 2.
void checkDirArg(const std::string& command, const std::string& folder);
/// The check subcommand; never returns.
[[noreturn]] void runCheck(const Args& args);
/// The tool's main procedure over the arguments without the program name; returns the exit code.
int vornMain(const Args& args);

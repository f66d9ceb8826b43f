// Facts about paths, files, the console and the process. The only unit that talks to the
// operating system; everything else asks through these functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// What is known of a path. At most one of exists and absent is true; both false means
/// the system refused to tell (reported as "not readable").
struct PathInfo {
  bool exists = false;
  bool absent = false;     // nothing there, or the last component is a device name
  bool isDir = false;
  bool isFile = false;     // a regular file, after following links
  std::int64_t linkCount = 1;
};

PathInfo pathInfo(const std::string& path);
/// Number of hard links of a file; 1 when it cannot be learned.
std::int64_t hardLinkCount(const std::string& path);
/// Whether a file name is one of the reserved device names (CON, PRN, AUX, NUL, COM1-9,
/// LPT1-9, before the first dot, any letter case). A pure name rule, so documents stay
/// portable to systems that reserve them.
bool isDeviceName(std::string_view name);
/// Whether the path itself exists (a symbolic link counts whatever it points to).
bool pathExistsNoFollow(const std::string& path);
/// Whether the folder can be listed.
bool dirOpenable(const std::string& folder);
/// Whether the last component is spelled, letter case included, as its folder lists it;
/// true when the folder cannot be listed.
bool nameIsExact(const std::string& path);
bool isSepChar(char c);
/// The folder part of a path argument, up to and including its last separator.
std::string folderOfArg(std::string_view path);
/// The last component of a path argument (empty when it ends in a separator).
std::string lastComponent(std::string_view path);
/// A folder and a file name joined for searching and display; an empty folder gives the name.
std::string joinShown(std::string_view folder, std::string_view name);
std::int64_t processId();
/// The system's text for the current errno, trimmed.
std::string lastErrText();
/// The system's text for a given errno value, trimmed.
std::string errText(int err);
bool stdinIsTty();

/// Called first in main: makes a closed pipe a write error rather than a kill.
void prepareStreams();
/// Puts back what prepareStreams changed; safe to call any number of times.
void restoreConsole();
/// Flushes the standard streams and ends the process at once with `code`.
[[noreturn]] void exitProcess(int code);
/// Writes all bytes to a file descriptor; false on a write error.
bool writeFd(int fd, std::string_view bytes);
/// Reads a whole regular file; false (errno set) on failure.
bool readWholeFile(const std::string& path, std::string& out);
/// The value of an environment variable; empty when unset.
std::string envVar(const char* name);

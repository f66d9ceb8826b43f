// The open folder as the controller sees it, without the tool: which entries are documents,
// the cheap signature that tells a changed folder on re-activation, the digest that keys the
// report cache, and the file fingerprint that the tool also writes as "impronta".
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The documents of `cartella` in ascending byte order: names ending in ".csc" exactly
/// that are regular files after following links (a folder or a FIFO so named is not one).
std::vector<std::string> documenti(const std::string& cartella = ".");

/// One line per document, "name|mtime|size" (mtime in seconds, the shortest decimal that
/// reads back the same), sorted and joined by LF; "name|?" when it cannot be read.
std::string firmaCartella(const std::string& cartella = ".");

/// The fingerprint of: the language word, NUL, then per document in name order its name,
/// NUL, length, NUL, content, NUL (name, NUL, "?", NUL when it cannot be read).
std::string digestCartella(std::string_view linguaTool, const std::string& cartella = ".");

/// "sha256:" and the 64 lower-case hex digits of the SHA-256 of the bytes as given.
std::string improntaDi(std::string_view text);

/// The whole content of a regular file, or false when it cannot be read (a FIFO or device
/// is never opened for reading).
bool leggiTutto(const std::string& path, std::string& text);

/// A document's name as the tool must be given it: "./NAME" for a name beginning with "-",
/// which the tool would otherwise take for an option.
std::string perIlTool(const std::string& name);

// The names the tool takes: of a block, an entity or a place, and of a line. The editor takes
// every name of a thing that exists by these same rules.
#pragma once

#include <string_view>

/// Whether the text can name a CSC, an ENTITY, a place and a document file: one word token of
/// the document language, spelled out whole, not reserved, without '-'.
bool validName(std::string_view text);
/// A usable GUARANTEE or ASSUME id: valid UTF-8, not reserved, one word token spelling the
/// whole text ('-' allowed).
bool validId(std::string_view text);

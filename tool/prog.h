// Hand-written JSON in a fixed layout, and the fingerprint of a document's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using JsonPair = std::pair<std::string, std::string>;  // key (plain), value (JSON text)

/// The text as a JSON string literal; bytes pass through, control bytes and DEL escaped.
std::string jstr(std::string_view text);
/// Appends one top-level member line ("  key: value,\n") to `document`.
void field(std::string_view key, std::string_view value, bool last, std::string& document);
/// A one-line object from the pairs in the order given.
std::string jobj(const std::vector<JsonPair>& pairs);
/// A one-line array.
std::string jarrInline(const std::vector<std::string>& items);
/// A multi-line array whose elements are indented by four blanks, or "[]".
std::string jarr(const std::vector<std::string>& items);
std::string jnum(std::int64_t n);
std::string jbool(bool b);
/// "null" for the empty text, else the quoted text.
std::string jnullStr(std::string_view text);
/// "null" for a negative level, else the number.
std::string jlevel(std::int64_t n);
/// The JSON word of a line's degree: verbal, unrecognised, formal, declared extension.
std::string_view gradeJson(std::uint8_t g);
/// "sha256:" and the 64 lower-case hex digits of the SHA-256 of the bytes as given.
std::string fingerprint(std::string_view text);

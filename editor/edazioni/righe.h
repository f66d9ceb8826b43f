// The line model of a document's text, shared by every edit. Texts are the file's bytes;
// nothing here decodes them. A line ends at a line feed, and a carriage return just before
// it belongs to that ending; a carriage return anywhere else stays inside its line, as the
// tool reads it. A leading byte-order mark belongs to no line: it is never compared,
// removed or replaced, and it stays the first bytes of every text an edit returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A text cut into lines. `bom` followed by every line, in order, is the text byte for byte.
struct DocumentLines {
  std::string bom;                 // "\xEF\xBB\xBF" when the text starts with one, else empty
  std::vector<std::string> lines;  // each with its own ending: "\n", "\r\n", or none for the last
  std::string text() const;
};

/// The lines of `text` (line 1 is lines[0]); an empty text, or a lone byte-order mark, has none.
DocumentLines righeDi(std::string_view text);

/// `line` without its ending (one line feed, and one carriage return before it).
std::string_view withoutLineEnd(std::string_view line);

/// The ending of `line`: "\r\n", "\n", or "" for an unterminated last line.
std::string_view lineEnd(std::string_view line);

/// The words of one line: every ":" counts as a word of its own, white space (space, tab,
/// line feed, carriage return, vertical tab, form feed) separates words.
std::vector<std::string> paroleRiga(std::string_view line);

/// The words of line `n` of `text`; none when `n` names no line.
std::vector<std::string> paroleDi(std::string_view text, std::int64_t n);

/// `text` without the listed lines. Numbers that name no line, and repeats, change nothing.
std::string togliRighe(std::string_view text, const std::vector<std::int64_t>& numbers);

/// `text` with `lines` (separated by "\n") inserted after line `n` (before line 1 when `n`
/// is 0 or less, at the end when `n` is past the last line). The inserted lines take the
/// ending of the line before them; at the very start of the text, and after an
/// unterminated last line, they take "\n".
std::string inserisciDopo(std::string_view text, std::int64_t n, std::string_view lines);

/// `text` with lines `da`..`a` replaced by `newLines` (none removes them); each new line
/// ends with "\r\n" when line `da` did, else "\n". Nothing when the range names lines the
/// text does not have: the caller refuses rather than save an unchanged text.
std::optional<std::string> sostituisciRighe(std::string_view text, std::int64_t da, std::int64_t a,
                                            const std::vector<std::string>& newLines);

/// Space, tab, line feed, vertical tab, form feed or carriage return.
bool isWhiteSpace(char c);
/// Space or tab: what parts the words of a declaration line.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// `text` without white space at either end.
std::string_view trimWhiteSpace(std::string_view text);

/// The length of a UTF-8 text in code points: every length limit on people's texts counts
/// with this one function.
std::size_t codePointCount(std::string_view text);

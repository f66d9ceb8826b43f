// The undo file's forms, read and written: no judgement of the encoding or of the document, so
// that the editor, which checks a record against texts it holds, reads it as the tool does.
#include <charconv>

#include "save/record.h"

namespace {

// Put before the record's first line by an undo just before it writes FILE: a record that
// still has it after a kill belongs to an undo that may have put the text back already.
constexpr std::string_view kUnderWay = "rimettendo ";
// Put before the first line of a save's record by a command that makes a file at the name of
// its document, which was not there: the record belongs to the document that went.
constexpr std::string_view kGone = "sparito ";
// The first line of a record written before its save or removal changes the document,
// followed by the byte count of the earlier record that comes next.
constexpr std::string_view kWriting = "scrivendo ";

std::optional<UndoEntry> parseEntry(std::string_view bytes) {
  const std::size_t nl = bytes.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  UndoEntry entry;
  const std::string_view line = bytes.substr(0, nl);
  std::string_view first = line;
  entry.underWay = first.starts_with(kUnderWay);
  if (entry.underWay) first.remove_prefix(kUnderWay.size());
  entry.gone = first.starts_with(kGone);
  if (entry.gone) first.remove_prefix(kGone.size());
  entry.first = std::string(first);
  // The marks are those of a record vorn wrote: on any other line they are part of the line,
  // which an undo then never takes for its own.
  if (!entry.writtenByVorn()) entry = UndoEntry{std::string(line), {}, false};
  entry.previous = std::string(bytes.substr(nl + 1));
  return entry;
}

}  // namespace

bool UndoEntry::writtenByVorn() const {
  constexpr std::string_view kPrefix = "sha256:";
  constexpr std::size_t kDigits = 64;
  if (removal()) return true;
  return first.size() == kPrefix.size() + kDigits && first.starts_with(kPrefix) &&
         first.find_first_not_of("0123456789abcdef", kPrefix.size()) == std::string::npos;
}

bool UndoFile::writtenByVorn() const {
  return own.writtenByVorn() && (!earlier || earlier->writtenByVorn());
}

std::string UndoEntry::bytes() const {
  std::string out = underWay ? std::string(kUnderWay) : std::string();
  if (gone) out += kGone;
  out += first;
  out += '\n';
  out += previous;
  return out;
}

std::optional<UndoFile> parseUndoForm(std::string_view bytes) {
  if (bytes.find('\n') == std::string_view::npos) return std::nullopt;
  UndoFile file;
  if (!bytes.starts_with(kWriting)) {
    const auto own = parseEntry(bytes);
    if (!own) return std::nullopt;
    file.own = *own;
    return file;
  }
  const std::size_t nl = bytes.find('\n');
  const std::string_view count = bytes.substr(kWriting.size(), nl - kWriting.size());
  std::size_t n = 0;
  const auto [end, err] = std::from_chars(count.data(), count.data() + count.size(), n);
  if (count.empty() || err != std::errc() || end != count.data() + count.size() ||
      n > bytes.size() - nl - 1)
    return std::nullopt;
  file.pending = true;
  if (n > 0) {
    file.earlier = parseEntry(bytes.substr(nl + 1, n));
    if (!file.earlier) return std::nullopt;
  }
  const auto own = parseEntry(bytes.substr(nl + 1 + n));
  if (!own) return std::nullopt;
  file.own = *own;
  // Only vorn writes that mark, and only over records of its own.
  if (!file.writtenByVorn()) return std::nullopt;
  return file;
}

std::string pendingBytes(const std::optional<UndoEntry>& earlier, const UndoEntry& own) {
  const std::string before = earlier ? earlier->bytes() : std::string();
  return std::string(kWriting) + std::to_string(before.size()) + "\n" + before + own.bytes();
}

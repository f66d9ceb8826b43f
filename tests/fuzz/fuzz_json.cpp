// Reads any bytes strictly; a text that is accepted is written back out and must read again
// to the same tree and the same repeated-name path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json.h"

namespace {

// Aborts rather than using assert, so the checks hold in builds with NDEBUG too and the fuzzer
// sees a failure as a crash.
void require(bool ok) {
  if (!ok) std::abort();
}

// Escapes only what a JSON string cannot hold raw: quote, backslash and bytes below 32. Bytes from
// 128 up pass unchanged, so UTF-8 sequences stay whole.
void writeString(std::string& out, const std::string& s) {
  out.push_back('"');
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) < 32) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += esc;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// Depth is bounded by the reader's own limit.
void write(std::string& out, const StrictNode& n) {
  switch (n.kind) {
    case StrictKind::Null: out += "null"; break;
    case StrictKind::Boolean: out += "true"; break;
    case StrictKind::Number: out += n.text; break;
    case StrictKind::String: writeString(out, n.text); break;
    case StrictKind::Array:
      out.push_back('[');
      for (std::size_t i = 0; i < n.items.size(); ++i) {
        if (i) out.push_back(',');
        write(out, *n.items[i]);
      }
      out.push_back(']');
      break;
    case StrictKind::Object:
      // Key i belongs to value i, so the sizes must agree before the loop indexes both.
      require(n.keys.size() == n.values.size());
      out.push_back('{');
      for (std::size_t i = 0; i < n.keys.size(); ++i) {
        if (i) out.push_back(',');
        writeString(out, n.keys[i]);
        out.push_back(':');
        write(out, *n.values[i]);
      }
      out.push_back('}');
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StrictResult r = parseStrict(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!r.ok) {
    // A refused text must leave neither a partial tree nor a repeated-name path behind.
    require(!r.node && r.repeatedKey.empty());
    return 0;
  }
  require(r.node != nullptr);
  std::string once;
  write(once, *r.node);
  StrictResult again = parseStrict(once);
  require(again.ok && again.repeatedKey == r.repeatedKey);
  std::string twice;
  write(twice, *again.node);
  // Compares the two written texts, not the input, whose spacing the writer drops: "[ 1 ]" gives
  // "[1]" both times.
  require(twice == once);
  return 0;
}

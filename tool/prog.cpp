#include "prog.h"

#include <openssl/evp.h>

std::string jstr(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

void field(std::string_view key, std::string_view value, bool last, std::string& document) {
  document += "  ";
  document += jstr(key);
  document += ": ";
  document += value;
  document += last ? "\n" : ",\n";
}

std::string jobj(const std::vector<JsonPair>& pairs) {
  std::string out = "{";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ", ";
    out += jstr(pairs[i].first);
    out += ": ";
    out += pairs[i].second;
  }
  return out + "}";
}

std::string jarrInline(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  return out + "]";
}

std::string jarr(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  std::string out = "[\n    ";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",\n    ";
    out += items[i];
  }
  return out + "\n  ]";
}

std::string jnum(std::int64_t n) { return std::to_string(n); }

std::string jbool(bool b) { return b ? "true" : "false"; }

std::string jnullStr(std::string_view text) { return text.empty() ? "null" : jstr(text); }

std::string jlevel(std::int64_t n) { return n < 0 ? "null" : jnum(n); }

std::string_view gradeJson(std::uint8_t g) {
  switch (g) {
    case 0: return "verbale";
    case 1: return "non_riconosciuta";
    case 2: return "formale";
    default: return "estensione_dichiarata";
  }
}

std::string fingerprint(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string out = "sha256:";
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

/*
 * Looks up members of the JSON report in two ways that share `member`: tolerant readers fall back
 * to a neutral value, strict ones go through `required` and throw. The typed readers at the end
 * pass a tolerant string to the keyword functions, so a missing member reaches them as an empty
 * string. Strings and arrays are returned by reference, so the report must outlive what callers
 * hold.
 */
#include "edazioni/rapporto.h"

#include <algorithm>
#include <limits>

namespace {

// Shared fallbacks with static lifetime: `str` and `arr` return references, which would dangle if
// they pointed to a local empty value.
const std::string kEmptyString;
const Json kEmptyArray = Json::array();

// The captureless lambdas passed as `ok` convert to this plain function pointer. Once the kind is
// checked here, the callers' `get` and `get_ref` cannot meet a wrong type.
const Json& required(const Json& obj, std::string_view key, const char* expected, bool ok(const Json&)) {
  const Json* v = member(obj, key);
  if (v == nullptr || !ok(*v)) throw ReportError(std::string(key), expected);
  return *v;
}

// The library keeps signed and unsigned integers apart. Only the unsigned ones can exceed the
// signed range: 9223372036854775808 is refused here, where a plain conversion would turn it
// negative.
bool fitsInt64(const Json& v) {
  return v.is_number_integer() &&
         (!v.is_number_unsigned() ||
          v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

Json copiaOppureNull(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  // Parentheses matter: with braces the library could build an array holding null. A member that
  // is itself null gives the same result as a missing one.
  return v != nullptr ? *v : Json(nullptr);
}

const Json* objectAt(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v != nullptr && v->is_object() ? v : nullptr;
}

const std::string& str(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v != nullptr && v->is_string() ? v->get_ref<const std::string&>() : kEmptyString;
}

// Zero can mean a real 0 or an unreadable member. For line numbers, which start at 1, both name no
// line.
std::int64_t num(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v != nullptr && fitsInt64(*v) ? v->get<std::int64_t>() : 0;
}

bool flag(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

const Json& arr(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v != nullptr && v->is_array() ? *v : kEmptyArray;
}

// The base class is initialized first, so the message copies both strings before the members move
// them away.
ReportError::ReportError(std::string key, std::string expected)
    : std::runtime_error("the report's member \"" + key + "\" is missing or is not " + expected),
      key_(std::move(key)),
      expected_(std::move(expected)) {}

const std::string& requireStr(const Json& obj, std::string_view key) {
  return required(obj, key, "a string", [](const Json& v) { return v.is_string(); })
      .get_ref<const std::string&>();
}

std::int64_t requireNum(const Json& obj, std::string_view key) {
  return required(obj, key, "an integer", fitsInt64).get<std::int64_t>();
}

bool requireBool(const Json& obj, std::string_view key) {
  return required(obj, key, "a boolean", [](const Json& v) { return v.is_boolean(); }).get<bool>();
}

const Json& requireArr(const Json& obj, std::string_view key) {
  return required(obj, key, "an array", [](const Json& v) { return v.is_array(); });
}

const Json& requireObj(const Json& obj, std::string_view key) {
  return required(obj, key, "an object", [](const Json& v) { return v.is_object(); });
}

// An empty array passes, since `all_of` holds when there is nothing to test.
const Json& requireObjArr(const Json& obj, std::string_view key) {
  return required(obj, key, "an array of objects", [](const Json& v) {
    return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_object(); });
  });
}

std::vector<std::string_view> righeTesto(const Json& report) {
  const Json& lines = arr(report, "righe");
  // The tool numbers its lines 1..count; a few gaps are tolerated, but a bogus number
  // must not make the list grow without bound.
  const auto limit = static_cast<std::int64_t>(2 * lines.size() + 16);
  std::vector<std::string_view> texts;
  texts.reserve(lines.size());
  for (const Json& l : lines) {
    const std::int64_t n = num(l, "n");
    // With 3 entries the limit is 22, so "n" 23 is skipped. An entry without "n" reads 0 and is
    // skipped too.
    if (n < 1 || n > limit) continue;
    const auto i = static_cast<std::size_t>(n - 1);
    // Growing fills the skipped positions with empty views. Entries may come in any order, and a
    // repeated "n" keeps the later text.
    if (texts.size() <= i) texts.resize(i + 1);
    texts[i] = str(l, "testo");
  }
  return texts;
}

CardKind lineKind(const Json& entry) { return cardKindOfKeyword(str(entry, "tipo")); }

std::optional<Side> citedSide(const Json& entry) { return sideOf(str(entry, "tipo")); }

CitationKind citationKind(const Json& entry) { return citationKindOf(str(entry, "tipo")); }

BlockType blockType(const Json& block) { return blockTypeOf(str(block, "tipo")); }

Approval approvalAt(const Json& entry) { return approvalOf(str(entry, "stato")); }

bool approved(const Json& entry) { return approvalAt(entry) == Approval::contract; }

std::string_view riga(std::int64_t n, const std::vector<std::string_view>& texts) {
  if (n < 1 || n > static_cast<std::int64_t>(texts.size())) return {};
  return texts[static_cast<std::size_t>(n - 1)];
}

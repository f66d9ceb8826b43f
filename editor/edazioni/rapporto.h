// Reading the tool's check report ("vorn-check" version 5). Most members are read
// tolerantly: a missing member, or one of another kind, reads as "", 0, false or an
// empty list, so one odd member never stops an edit. The members that are always present
// are read strictly: a missing one, or one of another kind, throws ReportError, and the
// whole reading fails.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "edazioni/kinds.h"

/// A report as the editor holds it: objects keep their members in the report's order.
using Json = nlohmann::ordered_json;

/// `key`'s string value; "" when `obj` is no object, the key is missing or holds another kind.
const std::string& str(const Json& obj, std::string_view key);

/// `key`'s integer value; 0 when missing or of another kind (a float, or an integer past
/// the signed 64-bit range, reads 0 too).
std::int64_t num(const Json& obj, std::string_view key);

/// `key`'s boolean value; false when missing or of another kind.
bool flag(const Json& obj, std::string_view key);

/// `key`'s array; an empty array when missing or of another kind.
const Json& arr(const Json& obj, std::string_view key);

/// `key`'s value when `obj` is an object that has the key, else nullptr.
const Json* member(const Json& obj, std::string_view key);

/// A copy of `key`'s value, whatever its kind; null when `obj` has no such member.
Json copiaOppureNull(const Json& obj, std::string_view key);

/// `key`'s value when it is an object, else nullptr.
const Json* objectAt(const Json& obj, std::string_view key);

/// A member that must be there is missing, or holds another kind.
class ReportError : public std::runtime_error {
 public:
  ReportError(std::string key, std::string expected);
  const std::string& key() const { return key_; }            // the member's name
  const std::string& expected() const { return expected_; }  // "string", "integer", ...

 private:
  std::string key_;
  std::string expected_;
};

/// The strict readers: the value of a member that must be present with that kind.
const std::string& requireStr(const Json& obj, std::string_view key);
std::int64_t requireNum(const Json& obj, std::string_view key);
bool requireBool(const Json& obj, std::string_view key);
const Json& requireArr(const Json& obj, std::string_view key);
const Json& requireObj(const Json& obj, std::string_view key);
/// An array every element of which is an object.
const Json& requireObjArr(const Json& obj, std::string_view key);

/// The texts of the report's lines: element i is the text of line i+1, without its ending;
/// a line the report skips reads "". Views into the report: valid while it lives. An
/// element with an "n" below 1, or far past the number of elements, is ignored.
std::vector<std::string_view> righeTesto(const Json& report);

/// The typed readers of members that several units read, each as tolerant as `str`.
/// The card kind of a "garanzie" or "dichiarazioni" entry, by its "tipo": GUARANTEE,
/// ASSUME, EVENT or STATE; `none` for every other kind (SCENARIO, DEFINE...).
CardKind lineKind(const Json& entry);
/// The side of a "citazioni" or "non_controllate" entry, by its "tipo"; nothing for the
/// other kinds (PART, IMPORT...).
std::optional<Side> citedSide(const Json& entry);
/// A block's kind, by its "tipo".
BlockType blockType(const Json& block);
/// The approval state of a block or a line, by its "stato".
Approval approvalAt(const Json& entry);
/// What a "citazioni" or "non_controllate" entry cites, by its "tipo".
CitationKind citationKind(const Json& entry);
/// A block or a line whose "stato" is "contratto": approved.
bool approved(const Json& entry);

/// texts[n-1], or "" when `n` names no line.
std::string_view riga(std::int64_t n, const std::vector<std::string_view>& texts);

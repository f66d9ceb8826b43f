// A strict JSON reader (RFC 8259, no extensions) into a small tree that keeps numbers as
// written and every member of an object, repeated names included. It gives no messages:
// the caller words any refusal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class StrictKind : std::uint8_t {
  Null = 0,
  Boolean = 1,
  Number = 2,
  String = 3,
  Array = 4,
  Object = 5
};

struct StrictNode;
using StrictNodePtr = std::shared_ptr<StrictNode>;

struct StrictNode {
  StrictKind kind = StrictKind::Null;
  std::string text;                  // a string's decoded value, a number as written
  std::vector<StrictNodePtr> items;  // an array's elements
  std::vector<std::string> keys;     // an object's member names, in input order
  std::vector<StrictNodePtr> values;  // parallel to keys
};

struct StrictResult {
  bool ok = false;
  StrictNodePtr node;       // the root when ok
  std::string repeatedKey;  // path of the first repeated member name; empty when none
};

/// Reads one JSON value surrounded by nothing but white space; nesting deeper than 64 fails.
StrictResult parseStrict(std::string_view text);

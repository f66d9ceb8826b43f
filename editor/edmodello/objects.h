// Objects of the model built one member at a time.
#pragma once

#include <cstddef>

#include "edazioni/rapporto.h"

/// An empty object with room for `membri` members. An ordered object keeps its members in a
/// vector of pairs whose key is const, so each time it grows it copies every value already in
/// it: a card's thousands of lines, or every entity of the folder, copied again for each
/// member added after them. An object made with room for all its members never grows.
inline Json objectWithRoom(std::size_t membri) {
  Json o = Json::object();
  o.get_ref<Json::object_t&>().reserve(membri);
  return o;
}

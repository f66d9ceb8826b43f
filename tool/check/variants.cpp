/*
 * Compares two VARIANT indices by the group and choice of their segments, settling index 0 before
 * any segment is looked up.
 */
#include "check/variants.h"

#include "testi.h"

namespace {

const VariantEntry& segmentAt(const std::vector<VariantEntry>& segments, std::int64_t i) {
  // Indices count from 1, so 0 must never get here.
  return segments[static_cast<std::size_t>(i - 1)];
}

}  // namespace

bool canCoexist(const std::vector<VariantEntry>& segments, std::int64_t a, std::int64_t b) {
  if (a == 0 || b == 0 || a == b) return true;
  const VariantEntry& sa = segmentAt(segments, a);
  const VariantEntry& sb = segmentAt(segments, b);
  // A badly written segment has no usable key: here it excludes nothing, while samePieceKey lets
  // it equal only its own index.
  if (!sa.valid || !sb.valid) return true;
  if (sa.dimension != sb.dimension) return true;
  return sa.choice == sb.choice;
}

bool samePieceKey(const std::vector<VariantEntry>& segments, std::int64_t a, std::int64_t b) {
  if (a == b) return true;
  if (a == 0 || b == 0) return false;
  const VariantEntry& sa = segmentAt(segments, a);
  const VariantEntry& sb = segmentAt(segments, b);
  if (!sa.valid || !sb.valid) return false;
  return sa.dimension == sb.dimension && sa.choice == sb.choice;
}

std::string pieceWhere(const std::vector<VariantEntry>& segments, std::int64_t a) {
  // The range test must come first, as it keeps 0 away from segmentAt.
  if (a >= 1 && segmentAt(segments, a).valid) {
    const VariantEntry& s = segmentAt(segments, a);
    return "VARIANT " + s.dimension + " = " + s.choice;
  }
  return testo(Msg::variantSegmentBad);
}

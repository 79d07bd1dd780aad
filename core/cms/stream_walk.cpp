// Steps of the CMS readers through a stream.
#include "core/cms/internal/stream_walk.h"

#include "core/base/byte_string.h"
#include "core/der/a1_input.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_to_id.h"

namespace qem::cms {

namespace {

// Deeper BER nesting than this is refused rather than followed down the stack.
constexpr int kMaxDepth = 64;

// A definite element needs no work, because its length already tells where it ends. An indefinite
// one is read up to the tag 0 of its own level, with nested indefinite elements skipped first.
// cursor moves only on success.
bool SkipAt(CqemA1Input& input, CqemA1Cursor& cursor, int depth) noexcept {
  if (!cursor.m_bIndefinite) return true;
  if (depth > kMaxDepth) return false;
  CqemA1Cursor child = Inside(cursor);
  for (;;) {
    const LONG tag = child.ReadNext(input);
    if (tag == 0) break;
    if (tag < 0) return false;
    if (child.m_bIndefinite && !SkipAt(input, child, depth + 1)) return false;
  }
  cursor.m_dwPosition = child.m_dwPosition;
  return true;
}

}  // namespace

// With content at offset 4 and length 10 the child runs from 4 to 14. For an indefinite parent the
// end is unknown, so the child keeps the limit copied from it.
CqemA1Cursor Inside(const CqemA1Cursor& parent) noexcept {
  CqemA1Cursor child(parent);
  if (!parent.m_bIndefinite) child.m_dwLimit = parent.m_dwContentOffset + parent.m_dwContentLength;
  child.m_dwPosition = parent.m_dwContentOffset;
  return child;
}

// Call it once the child has read its last element: for an indefinite parent the next thing must
// be the end marker.
bool Leave(CqemA1Input& input, CqemA1Cursor& parent, CqemA1Cursor& child) noexcept {
  if (!parent.m_bIndefinite) return true;
  if (child.ReadNext(input) != 0) return false;
  parent.m_dwPosition = child.m_dwPosition;
  return true;
}

bool Skip(CqemA1Input& input, CqemA1Cursor& cursor) noexcept { return SkipAt(input, cursor, 0); }

// Takes a whole AlgorithmIdentifier or a bare OID; out receives the OID with its tag and length.
bool AlgorithmOid(const CqemString& algorithm, CqemString& out) noexcept {
  CqemDerCursor cursor;
  LONG tag = algorithm.ReadTlv(cursor);
  if (tag == 0x30) tag = algorithm.ReadTlvInside(cursor);
  if (tag != 0x06) return false;
  return algorithm.GetTlv(out, cursor) == 1;
}

LONG AlgorithmId(const CqemString& algorithm) noexcept {
  CqemString oid;
  if (!AlgorithmOid(algorithm, oid)) return -1;
  return CqemOidToId(oid);
}

}  // namespace qem::cms

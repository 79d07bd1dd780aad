// Element walks of the DER readers, in the (offset, depth, header, length, tag) form of asn1parse.
#pragma once

#include <string>
#include <vector>

#include "core/der/tests/openssl_fixtures.h"
#include "platform/os/types.h"

class CqemA1Input;
class CqemString;

namespace qem::der::test {

struct WalkResult {
  std::vector<Asn1Element> elements;
  LONG last = -1;              // the result that ended the walk (-1 end, -2 overrun, ...)
  unsigned long checksum = 0;  // of every content byte seen through a view (lenient walks)
};

// Recursive walk with CqemDerCursor: ReadNext (one-byte tags) or CqemString::ReadTlv, stepping
// into constructed elements with SetToElement. A lenient walk also reads every content view.
WalkResult WalkString(const CqemString& der, bool readTlv, bool lenient = false);

// Flat walk with CqemA1Cursor, stepping into constructed elements; depth from the open elements.
WalkResult WalkStream(CqemA1Input& input, bool lenient = false);

// The same flat walk with CqemDerFile (ReadInside into constructed elements).
WalkResult WalkFile(const std::string& path);

}  // namespace qem::der::test

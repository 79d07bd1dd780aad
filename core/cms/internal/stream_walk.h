// Steps of the CMS readers through a stream: into an element, out of it, over it.
#pragma once

#include "core/der/a1_cursor.h"
#include "platform/os/types.h"

class CqemA1Input;
class CqemString;

namespace qem::cms {

// A cursor that reads the elements inside the element parent read last. A definite length
// bounds the reads inside, so a short element never lends its sibling's bytes.
CqemA1Cursor Inside(const CqemA1Cursor& parent) noexcept;

// Ends the reading inside parent's element: an indefinite one needs its end-of-contents at
// child's position, and parent moves behind it. A definite one is already behind.
bool Leave(CqemA1Input& input, CqemA1Cursor& parent, CqemA1Cursor& child) noexcept;

// Moves parent behind the element it read last, walking an indefinite one to its
// end-of-contents. false when that cannot be found.
bool Skip(CqemA1Input& input, CqemA1Cursor& cursor) noexcept;

// The OID element inside an AlgorithmIdentifier (or a bare OID element) into out; false when
// there is none.
bool AlgorithmOid(const CqemString& algorithm, CqemString& out) noexcept;

// The suite id of an AlgorithmIdentifier's OID; -1 when it has none or the OID no id.
LONG AlgorithmId(const CqemString& algorithm) noexcept;

}  // namespace qem::cms

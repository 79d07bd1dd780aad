// Assignment of the by-value certificate handle: references follow the object held.
#pragma once

#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

// Nothing when both hold the same object; otherwise releases the old object (entry 10, when
// present), copies the other's object and table and adds a reference (entry 9, when present).
CertHandle& assignCertHandle(CertHandle& target, const CertHandle& other);

}  // namespace tenmark

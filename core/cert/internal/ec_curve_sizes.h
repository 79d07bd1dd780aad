// The sizes of a named elliptic curve, for the key rows of the certificate pages.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

namespace qem::cert {

struct EcCurveSizes {
  DWORD fieldBits = 0;  // prime field: bits of p; binary field: the degree m
  bool binaryField = false;
  DWORD orderBits = 0;
};

// The sizes of the curve named by the OID element; false for a curve the crypto library does
// not know (nothing is known of it then).
bool FindEcCurveSizes(const CqemString& curveOid, EcCurveSizes& out) noexcept;

}  // namespace qem::cert

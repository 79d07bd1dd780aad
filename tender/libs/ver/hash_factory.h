// Digests by object identifier: {holder, table of eight functions}, {null, null} when unknown.
#pragma once

#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

// Throws ASNException (through OIDVector) for an identifier of more than 19 components.
HashHandle createHash(PelmoOid_C oid);
HashHandle createHash(const OIDVector& oid);

}  // namespace pelmo

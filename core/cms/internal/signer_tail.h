// The tail that SignedData and SignedAndEnvelopedData share: certificates, revocation lists,
// signer infos.
#pragma once

#include "platform/os/types.h"

class CqemA1Cursor;
class CqemA1Input;
class CqemCertList;
class CqemSignerInfoList;

namespace qem::cms {

// Reads, from the element after the field cursor's current one, the optional [0] certificates
// (each through the merge rule of the list; other certificate choices are passed over), the
// optional [1] revocation lists (passed over; they must have a definite length) and the SET of
// signer infos. The signer list's result; 0 when the shape does not match.
// Throws std::bad_alloc.
DWORD ReadCertificatesAndSigners(CqemA1Input& input, CqemA1Cursor& field,
                                 CqemCertList& certificates, CqemSignerInfoList& signers);

}  // namespace qem::cms

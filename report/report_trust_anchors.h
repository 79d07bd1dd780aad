// LoadReportTrustAnchors: the certificates the report trusts when it re-checks an OCSP answer
// or a time stamp.
#pragma once

#include "platform/os/types.h"

class CqemCertList;

// Empties the list, then adds the trust lists' certificates (category 6), the "Root" store's
// (category 2) and the certificate folder's (option 0x32: its files, then the containers of its
// sub-folders, once per process at a time). 0x21000001 when the list then holds a certificate,
// else 0. A source that cannot be read adds nothing.
DWORD LoadReportTrustAnchors(CqemCertList& list);

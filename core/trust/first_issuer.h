// CqemGetFirstIssuer: the issuer certificate the manager's certificate pages show.
#pragma once

#include "platform/os/types.h"

class CqemCertificate;

#ifndef QEM_CONNECTOR_BUILD
// The first of the certificate's issuer copies into *issuer (still the certificate's). When
// none is known yet the issuers are looked up among the trust anchors first. 0x21000001;
// 0xE100FFF0 when there is still none; 0xE100FFF9 for a null out.
DWORD CqemGetFirstIssuer(CqemCertificate& certificate, CqemCertificate** issuer) noexcept;
#endif

// The time stamp and the OCSP answer of a new signature, fetched through the kernel's front
// modules with a growing time-out while the user asks for it, the question on failure and the
// final report. The CMS signer puts them into unsigned attributes (signer_tsp.cpp), the XML
// signature hands them to the XML-signature component bare.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertList;
class CqemCertificate;
class CqemWrapIqemJob;

// What a time-stamp request carries beside the job's parent window and object: the data to
// stamp and the container text; a CMS signer adds its SignerInfo and certificate (null: not sent).
struct CqemTimeStampAsk {
  const CqemString* data = nullptr;
  const CqemString* container = nullptr;
  const CqemString* signerInfo = nullptr;
  const CqemString* certificate = nullptr;
};

// A token over *ask.data whose signer the anchors lead to and whose imprint is that data.
// 0x21000001 with the token; with an empty one when the module is missing or refuses, or the
// user ignored the failure; 0xE100FFF4 when the user aborted.
DWORD CqemFetchTimeStamp(CqemWrapIqemJob* job, const CqemTimeStampAsk& ask, CqemCertList* anchors, DWORD format,
                         CqemString& token);

// The OCSP response for the certificate and its first issuer (m_issuers), which must be good
// and about that certificate. 0x21000001 with the response, empty when there is no module, no
// issuer, no service or the user ignored the failure; 0xE100FFF4 when the user aborted;
// 0xE1002004 when the responder says the certificate is revoked.
DWORD CqemFetchOcspAnswer(CqemWrapIqemJob* job, const CqemCertificate& certificate, DWORD format, CqemString& answer);

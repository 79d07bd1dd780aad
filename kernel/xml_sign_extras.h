// The time stamp and the OCSP answer of a new XML signature: fetched through the kernel's front
// modules as for a CMS signer (kernel/signer_tsp.cpp: the growing time-out, the question on
// failure, the final report), but handed back bare for the XML-signature component to embed.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertList;
class CqemCertificate;
class CqemWrapIqemJob;

// A time-stamp token over data (the octets the component stamps), asked with the job's parent
// window, the job object and the container text, without SignerInfo or certificate. The token
// must be signed by a certificate the anchors lead to and its imprint must be data's.
// 0x21000001 with the token; with an empty one when the module is missing or refuses, or the
// user ignored the failure; 0xE100FFF4 when the user aborted.
DWORD CqemXmlSignatureTimeStamp(CqemWrapIqemJob* job, const CqemString& container, const CqemString& data,
                                CqemCertList* anchors, DWORD format, CqemString& token);

// The OCSP response for the certificate and its first issuer (m_issuers), which must be good
// and about that certificate. 0x21000001 with the response, empty when there is no module, no
// issuer, no service or the user ignored the failure; 0xE100FFF4 when the user aborted;
// 0xE1002004 when the responder says the certificate is revoked.
DWORD CqemXmlOcspAnswer(CqemWrapIqemJob* job, const CqemCertificate& certificate, DWORD format, CqemString& answer);

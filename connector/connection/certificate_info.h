// Job 0x3203: a certificate given as text, decoded locally, its fields read by name.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertificate;

// The text of a field (the name upper-cased already): 0x21000001, 0xE100FFFC for an unknown name.
DWORD CqemCertificateField(CqemCertificate& certificate, const CqemString& name, CqemString& out);
// "base64(modulus);base64(exponent)" of an RSA SubjectPublicKeyInfo, each number without one
// leading 0 byte; empty when the key is not shaped so.
CqemString CqemRsaModulusAndExponent(const CqemString& subjectPublicKeyInfo);

// The schema-driven X.509 reader: fills a MainCert's ranges, names and extensions.
#pragma once

#include "tender/libs/cs/main_cert.h"

namespace pelmo {
class AttrCert;
}

namespace pelmo::CertParser {

// Walks the certificate in cert.sharedData; false on a structural mismatch, a repeated
// extension or any exception.
bool parse(MainCert& cert);
// One DER Name into names; false when it is not a Name.
bool parseName(NameArray& names, const unsigned char* der, std::size_t length);
// The attribute certificate in cert.sharedData; a wrapper SEQUENCE { OID, certificate } is
// read through, the OID ignored.
bool parseAttributeCertificate(AttrCert& cert);
// Modulus and exponent content octets of the RSAPublicKey in cert.publicKey.
bool readRsaPublicKey(const MainCert& cert, PelmoOutput_C modulus, PelmoOutput_C exponent);

}  // namespace pelmo::CertParser

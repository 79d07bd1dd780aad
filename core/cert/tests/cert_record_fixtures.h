// Certificates for the record and issuer-search tests, made once per program by openssl.
#pragma once

#include <string>

#include "core/base/byte_string.h"

namespace qem::cert::test {

// The folder $QEM_TEST_TMP/cert_record holds, as NAME.der (and NAME.pem for the first two):
//   names_ca     T61String names (string_mask nombstr), self-signed
//   names_leaf   under names_ca: UTF8String umlauts, keyUsage, extendedKeyUsage,
//                basicConstraints, AIA (OCSP), CRL distribution points, qcStatements with
//                QcCompliance and QcLimitValue EUR 5 * 10^3
//   root         "Search Root", notBefore 2020, key root
//   root2        the same name and key re-issued, notBefore 2022
//   root3        the same name and key, notBefore 2025 (after the intermediate)
//   inter        "Search CA" under root, notBefore 2023, key inter
//   decoy        "Search CA" under root with another key and no subjectKeyIdentifier
//   decoy_keyid  "Search CA" with the intermediate's key but another subjectKeyIdentifier
//   leaf         "Search Leaf" under inter, notBefore 2024, no keyCertSign
//   old_name     "Search CA Old Name" with the intermediate's key
//   leaf_old     "Search Leaf Old" under old_name
//   loop_x, loop_y   "Loop X" issued by "Loop Y" and the other way round
//   loop_leaf    under loop_x
//   ac, ac_v2    attribute certificates (asn1parse -genconf): without version, holder [0]
//                baseCertificateID, issuer GeneralNames, a role attribute and the noRevAvail
//                extension; ac_v2 with version INTEGER 1
struct RecordFixtures {
  std::string dir;
  std::string File(const std::string& name) const { return dir + "/" + name; }
};

const RecordFixtures& GetRecordFixtures();

// The DER (or other) file of the fixtures as a string.
CqemString FixtureBytes(const std::string& file);

}  // namespace qem::cert::test

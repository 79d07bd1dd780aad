// The jobs the connector runs itself: digests, kernel information, PKCS#7 assembly.
#pragma once

#include "connector/jobs/connector_state.h"

// Digest of the kept input with the chosen hash (else SHA-1), wrapped into a DigestInfo
// unless wrapping is off: 0x21000001, or 0 when it cannot be made (result then empty).
DWORD CqemLocalDigest(CqemConnectorState& state);
// A SignedData of the kept certificate and signature value, with the chosen hash's (else
// SHA-1's) algorithms in both the SignerInfo and the digestAlgorithms: 0x21000001, 0 when the
// certificate does not decode, 0xE100FFFC for a hash without a signature algorithm.
DWORD CqemAssemblePkcs7(CqemConnectorState& state);
// The AlgorithmIdentifiers (NULL parameters) of a suite hash id (1211, 1212, 1215 to 1218) and of
// its RSA signature, with the signature's suite id; false for another id.
bool CqemAlgorithmIdentifiers(LONG hashId, LONG& signatureId, CqemString& digestAlgorithm,
                              CqemString& signatureAlgorithm) noexcept;

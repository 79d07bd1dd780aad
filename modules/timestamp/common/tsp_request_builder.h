// The RFC 3161 TimeStampReq of the time-stamp clients: digest algorithm by name, the policy OID
// in DER, the request bytes and its nonce.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/os/types.h"

struct CqemTspDigestAlgorithm {
  DWORD id = 0;         // suite digest id: 1211, 1212, 1215, 1216, 1218
  std::string prefix;   // the MessageImprint's DER head (SEQUENCE, AlgorithmIdentifier, OCTET
                        // STRING header); prefix followed by the digest is the MessageImprint
  std::size_t digestLength = 0;
};

inline constexpr std::size_t kQemTspNonceLength = 12;

// The name upper-cased, then SHA1, SHA256, SHA512, RIPEMD160 or MD5 exactly; any other name
// gives id 0 and no prefix.
CqemTspDigestAlgorithm SelectDigestAlgorithm(std::string_view name);

// The algorithm for a digest given as it is (job 0x2012) of that length: SHA1 for 20 bytes,
// SHA256 for 32, SHA512 for 64; any other length gives id 0 and no prefix.
CqemTspDigestAlgorithm DigestAlgorithmOfLength(std::size_t length);

// The dotted policy text as a DER OBJECT IDENTIFIER (tag 06): the first two arcs as one
// sub-identifier 40 x first + second, each sub-identifier in base 128. false for text that is
// not two or more decimal arcs (first 0 to 2, second below 40 unless the first is 2).
bool EncodeOid(std::string_view dotted, std::string& der);

// SEQUENCE { version 1, messageImprint, reqPolicy when given, nonce INTEGER, certReq TRUE }.
std::string BuildTimeStampReq(std::string_view messageImprint, std::string_view reqPolicy,
                              std::string_view nonce);

// A fresh nonce: 12 random bytes with the top bit cleared and a non-zero first byte (a positive
// INTEGER in minimal DER), through the crypto service; empty when the service fails. A test may
// replace the source in its own process (the staged modules always draw).
std::string DrawNonce();
void SetNonceSourceForTest(std::function<std::string()> source);

// What the crypto service's files share; nothing outside platform/suite/cryptoservice includes it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/contract/result_codes.h"
#include "platform/os/types.h"

namespace CryptoPP {
class HashTransformation;
class RSAFunction;
}  // namespace CryptoPP

namespace qemsemc {

using Bytes = std::vector<BYTE>;

// A check that does not verify answers kNotValid; the other status codes are the contract's.
inline constexpr DWORD kNotValid = 0;

// Thrown inside the service for a status other than success; the export guard returns its code.
struct Refusal {
  DWORD status;
};
[[noreturn]] inline void Refuse(DWORD status) { throw Refusal{status}; }

// ---- digests (digests.cpp)

// The hash object of a suite digest id; null for any other id.
std::unique_ptr<CryptoPP::HashTransformation> MakeHash(DWORD digestId);
Bytes Digest(DWORD digestId, const BYTE* data,
             std::size_t n);  // Refuse(QEM_E_INVALID_PARAMETER) for an unknown id
// PKCS#1 DigestInfo up to the OCTET STRING header of the hash (RFC 8017 9.2 note 1); empty for
// an id without one.
Bytes DigestInfoHeader(DWORD digestId);
// The suite digest id of a hash AlgorithmIdentifier's OID (DER content octets), 0 when unknown.
DWORD DigestIdOfOid(const Bytes& oidContent);

// ---- keys (keys.cpp)

// RSAES-PKCS1-v1_5 encryption for a SubjectPublicKeyInfo of an RSA key.
Bytes RsaEncryptPkcs1(const Bytes& spki, const Bytes& plain);
// The name of an elliptic-curve key's named curve ("brainpoolP256r1"); empty when the key has
// explicit parameters or a curve without a name here.
std::string CurveName(const Bytes& spki);

// Key description for qemKeyFlags.
struct KeyFacts {
  DWORD descriptor = 0;
  DWORD value = 0;
  std::string text;
};
KeyFacts DescribeKey(const Bytes& spki);

// ---- signatures (signatures.cpp). Each returns QEM_S_OK or kNotValid, or refuses.

// RFC 4055 3.1 RSASSA-PSS-params, with their defaults (SHA-1, MGF1 with SHA-1, 20, trailer 1).
struct PssParameters {
  DWORD hashId = 1212;
  DWORD mgfHashId = 1212;
  DWORD saltLength = 20;
};

// What the label of an RSA key allows (RFC 4055 1.2): a key labelled id-RSASSA-PSS signs with
// PSS only; with parameters it also fixes the hash and the MGF1 hash, and its salt length is
// the least a signature may use.
struct RsaKeyUse {
  bool pssOnly = false;
  bool restricted = false;
  PssParameters pss;
};

// Reads a SubjectPublicKeyInfo labelled rsaEncryption (NULL or absent parameters) or
// id-RSASSA-PSS (absent parameters or RSASSA-PSS-params) into key. Refuses any other label,
// bytes behind the key, and parameters that do not decode or name what is not supported.
RsaKeyUse DecodeRsaKey(const Bytes& spki, CryptoPP::RSAFunction& key);

DWORD VerifyRsaPkcs1(DWORD digestId, std::span<const BYTE> data, const Bytes& signature,
                     const Bytes& spki, std::string& detail);
// ecdsaDigestId: the hash; plain: r||s instead of DER.
DWORD VerifyEcdsa(DWORD digestId, bool plain, std::span<const BYTE> data, const Bytes& signature,
                  const Bytes& spki, std::string& detail);
DWORD VerifyRsaPss(const Bytes& algorithm, const Bytes& data, const Bytes& signature,
                   const Bytes& spki);

// ---- ciphers (ciphers.cpp)

Bytes Cipher(bool encrypt, DWORD cipherId, DWORD modeId, const Bytes& key, const Bytes& iv,
             std::span<const BYTE> data);
// The same into out, which has CipherRoom(data.size()) bytes; the length written.
std::size_t CipherInto(bool encrypt, DWORD cipherId, DWORD modeId, const Bytes& key,
                       const Bytes& iv, std::span<const BYTE> data, BYTE* out);
// The greatest output of a cipher call: the input and one block of padding.
inline std::size_t CipherRoom(std::size_t inputSize) { return inputSize + 32; }

}  // namespace qemsemc

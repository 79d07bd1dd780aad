// The crypto service qemSEMc: its exports and the objects through which data crosses into it.
//
// The library is bound by name (qemSEMc.dll, here qemSEMc.so) and its twelve exports are looked
// up one by one; nothing links against it except its own tests. Data goes in through ByteSource
// (or FileSource) objects and comes out through ByteSink objects that the caller owns; strings
// in the byte-string layout (length, data, capacity) are read and, for outputs, filled with a
// malloc block the caller takes over (capacity = length + 1, zero byte behind the data).
//
// Status values: 0x21000001 success (for a check: the signature is valid); 0 the signature does
// not verify; 0xE100FFF9 a null argument; 0xE100FFFA out of memory; 0xE100FFFC bad input (an
// unknown algorithm, key or mode id, a key or IV of the wrong size, a key or parameter that does
// not decode, bad padding); 0xE100FFF0 a known but unsupported combination; 0xE100FFFF a failure
// inside the service (a file that cannot be read). No export lets an exception out, and a check
// that fails inside never answers "valid".
//
// Algorithm ids are the suite's: digests 1211 RIPEMD-160, 1212 SHA-1, 1213 MD2, 1214 MD4,
// 1215 MD5, 1216 SHA-256, 1217 SHA-384, 1218 SHA-512, 1246 SHA-224; RSA PKCS#1 signatures 1201
// (RIPEMD-160), 1202 (SHA-1), 1203 (MD2), 1204 (MD4), 1205 (MD5), 1209 (SHA-256), 1210 (SHA-384),
// 1229 (SHA-512), 1248 (SHA-224), 1249 (RIPEMD-160 under ISO 9796-2: not supported); ECDSA with
// DER signatures 1232 (SHA-1), 1234 to 1237 (SHA-224 to SHA-512), with plain r||s signatures
// (BSI TR-03111) 1240 to 1244 (SHA-1 to SHA-512) and 1245 (RIPEMD-160). Ciphers 1304 DES-EDE3
// (24-byte key), 1305 AES (16, 24 or 32), 1307 RC2 (1 to 128 bytes; effective key bits = key
// bits, as CMS uses it), 1324 Serpent (16, 24 or 32); modes 1401 ECB and 1402 CBC with PKCS#7
// padding, 1404 CFB (full-block feedback) and 1408 OFB without padding.
#pragma once

#include <cstddef>

#include "platform/os/types.h"

#define QEMSEMC_API __attribute__((visibility("default")))

namespace qemsemc {

// Input: the bytes one at a time. Get answers 0x21000001 and the next byte, or 0xE100FFFB at the
// end; GetSize the number of bytes.
class ByteSource {
 public:
  virtual DWORD Get(BYTE& value) = 0;
  virtual DWORD GetSize() const = 0;
  // The bulk path, for data that is already in memory: the bytes not read yet as one span,
  // which then count as read; valid until the call returns. A source without one answers null
  // (and a count of 0), and the service reads it with Get.
  virtual const BYTE* TakeRest(DWORD* count) {
    if (count) *count = 0;
    return nullptr;
  }

 protected:
  ~ByteSource() = default;
};

// Output: bytes appended at the end.
class ByteSink {
 public:
  virtual void Write(const BYTE* data, std::size_t n) = 0;
  virtual void Put(BYTE value) = 0;
  // The bulk path for output of a known greatest size: room for n more bytes behind the
  // content, which the service fills and then takes in with Commit (at most n bytes); the
  // content does not change before Commit. A sink without one answers null, and the service
  // uses Write.
  virtual BYTE* Room(std::size_t n) {
    (void)n;
    return nullptr;
  }
  virtual void Commit(std::size_t n) { (void)n; }

 protected:
  ~ByteSink() = default;
};

// An open file read by the service. Results are 0x21000001 or a failure status.
class FileSource {
 public:
  virtual DWORD GetSize(DWORD* size) = 0;
  // Moves to a position counted from the start.
  virtual DWORD SeekTo(DWORD position) = 0;
  // Reads up to n bytes; the count read through the pointer (0 at the end).
  virtual DWORD Read(void* buffer, DWORD n, DWORD* read) = 0;

 protected:
  ~FileSource() = default;
};

// The byte-string layout: length, data, capacity (-1 marks a view never freed).
struct ByteString {
  DWORD length;
  BYTE* data;
  LONG capacity;
};

// Scheme kinds of the RSA checks (in: what to try; out: what verified).
inline constexpr LONG kSchemeAny = 0;
inline constexpr LONG kSchemePkcs1 = 1;
inline constexpr LONG kSchemeIso9796Dinsig = 2;

// qemKeyFlags descriptor: top four bits 1 for an RSA key, 2 for an elliptic-curve key; bit 24
// set for a curve over a prime field; the low 16 bits are the key size in bits (the modulus, or
// the field size of the curve).
inline constexpr DWORD kKeyKindRsa = 0x10000000u;
inline constexpr DWORD kKeyKindEc = 0x20000000u;
inline constexpr DWORD kKeyPrimeField = 0x01000000u;

}  // namespace qemsemc

extern "C" {

// Digest of the source's bytes into the sink.
QEMSEMC_API DWORD qemDigest(DWORD digestId, qemsemc::ByteSource* data, qemsemc::ByteSink* out);
// Digest of a range of an open file: start -1 means 0, length -1 the rest of the file. A range
// that runs past the end is refused (0xE100FFFC); a read that fails or stops early is 0xE100FFFF.
QEMSEMC_API DWORD qemDigestFile(DWORD digestId, qemsemc::FileSource* file, LONG start, LONG length,
                                qemsemc::ByteSink* out);
// count random bytes from the operating system's generator.
QEMSEMC_API DWORD qemRandom(qemsemc::ByteSink* out, DWORD count);
// Symmetric encryption and decryption (ids above). ECB ignores the IV; the other modes need
// one of the block size.
QEMSEMC_API DWORD qemEncrypt(DWORD cipherId, DWORD modeId, qemsemc::ByteSource* key,
                             qemsemc::ByteSource* iv, qemsemc::ByteSource* data,
                             qemsemc::ByteSink* out);
QEMSEMC_API DWORD qemDecrypt(DWORD cipherId, DWORD modeId, qemsemc::ByteSource* key,
                             qemsemc::ByteSource* iv, qemsemc::ByteSource* data,
                             qemsemc::ByteSink* out);
// RSAES-PKCS1-v1_5 encryption of a content-encryption key for a SubjectPublicKeyInfo.
QEMSEMC_API DWORD qemRSAEncrypt(qemsemc::ByteSource* data, qemsemc::ByteSource* publicKey,
                                qemsemc::ByteSink* out);
// Key transport the other way round needs the recipient's private key, which lives on the card:
// always 0xE100FFF0.
QEMSEMC_API DWORD qemRSADecrypt(qemsemc::ByteSource* data, qemsemc::ByteSource* privateKey,
                                qemsemc::ByteSink* out);
// Signature checks over the data with a SubjectPublicKeyInfo. The signature is the raw value:
// RSA big-endian (at most the modulus length), ECDSA DER or r||s by algorithm id. The scheme
// kind (0 any, 1 PKCS#1 v1.5, 2 ISO 9796-2 DINSIG, which is refused with 0xE100FFF0) becomes 1
// after a valid RSA check and stays for ECDSA; the detail names key and scheme ("RSA 2048 bit,
// PKCS#1 v1.5", "ECDSA brainpoolP256r1") whenever the key was read. RSA keys come labelled
// rsaEncryption or id-RSASSA-PSS (RFC 4055); a PSS key never verifies PKCS#1 v1.5 (0).
QEMSEMC_API DWORD qemVerifySignature(DWORD algorithmId, qemsemc::ByteSource* data,
                                     qemsemc::ByteSource* signature,
                                     qemsemc::ByteSource* publicKey);
QEMSEMC_API DWORD qemVerifySignature1(DWORD algorithmId, qemsemc::ByteSource* data,
                                      qemsemc::ByteSource* signature,
                                      qemsemc::ByteSource* publicKey, LONG* schemeKind);
QEMSEMC_API DWORD qemVerifySignature2(DWORD algorithmId, qemsemc::ByteSource* data,
                                      qemsemc::ByteSource* signature,
                                      qemsemc::ByteSource* publicKey, LONG* schemeKind,
                                      qemsemc::ByteString* detail);
// RSASSA-PSS (RFC 8017 8.1.2) with the parameters of the AlgorithmIdentifier (RFC 4055: hash,
// MGF1 hash, salt length, trailer field 1; absent parameters mean SHA-1, MGF1 with SHA-1, 20).
// A key labelled id-RSASSA-PSS with parameters takes only signatures with its hash and MGF1
// hash and at least its salt length (RFC 4055 3.3); any other signature is not valid (0).
QEMSEMC_API DWORD qemVerifySignaturePSS(const qemsemc::ByteString* algorithm,
                                        const qemsemc::ByteString* data,
                                        const qemsemc::ByteString* signature,
                                        const qemsemc::ByteString* publicKey);
// Describes a SubjectPublicKeyInfo: the descriptor as above; value: the modulus bits of an RSA
// key, the bit length of the group order of an elliptic-curve key; text (when not null): "RSA",
// "RSA-PSS" for a key labelled id-RSASSA-PSS, or the curve's name (empty for a curve without a known name). 0x21000001, or 0xE100FFFC for
// a key that does not decode.
QEMSEMC_API DWORD qemKeyFlags(const qemsemc::ByteString* publicKey, DWORD* descriptor, DWORD* value,
                              qemsemc::ByteString* text);

}  // extern "C"

namespace qemsemc {

// The exports' types, for binding them by name.
using DigestFn = decltype(&qemDigest);
using DigestFileFn = decltype(&qemDigestFile);
using RandomFn = decltype(&qemRandom);
using CipherFn = decltype(&qemEncrypt);
using RsaTransportFn = decltype(&qemRSAEncrypt);
using VerifyFn = decltype(&qemVerifySignature);
using Verify1Fn = decltype(&qemVerifySignature1);
using Verify2Fn = decltype(&qemVerifySignature2);
using VerifyPssFn = decltype(&qemVerifySignaturePSS);
using KeyFlagsFn = decltype(&qemKeyFlags);

}  // namespace qemsemc

// CqemCryptoProvider: the binding of the crypto service qemSEMc, which computes the signature
// side's digests, random numbers, ciphers, RSA key transport and signature checks.
//
// The process-wide instance binds the service from the installation folder on first use; the
// twelve exports must all be there, else nothing is bound and the next call tries again. Every
// operation binds first and answers 0xE100FFFF when that fails; it also answers 0xE100FFFF when
// the call into the service fails inside. A status other than 0x21000001 leaves the out string
// as it was; on success the bytes the service produced replace its content. The operations that
// take input strings throw CqemException "Invalid initialisation" for a string that was never
// assigned (no buffer at all); an empty string with a buffer is fine.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/os/types.h"

class CqemFile;
class CqemString;

class CqemCryptoProvider final {
 public:
  // The process-wide binding of the installation's crypto service.
  static CqemCryptoProvider& Instance();

  // A binding of the library file given (the process-wide one names the installation's).
  explicit CqemCryptoProvider(std::string libraryFile);
  CqemCryptoProvider(const CqemCryptoProvider&) = delete;
  CqemCryptoProvider& operator=(const CqemCryptoProvider&) = delete;
  ~CqemCryptoProvider();

  // 0x21000001 when bound (at once when it already is); 0xE100FFFF when the library is missing
  // or lacks an export. Safe against concurrent first calls.
  [[nodiscard]] DWORD Bind() noexcept;
  // Releases the library: 0x21000001, also when nothing was bound; 0xE100FFFF when the system
  // refuses (the handle is forgotten all the same).
  DWORD Unbind() noexcept;

  // The digest of data by suite digest id; the service's status.
  DWORD Digest(DWORD digestId, const CqemString& data, CqemString& out);
  // Digest by DigestInfo prefix: the prefix is compared with the prefixes of SHA-1, SHA-224,
  // SHA-256, SHA-384, SHA-512, RIPEMD-160, MD5, MD4 and MD2, in this order, over its own length
  // (so an empty prefix means SHA-1; a longer one matches none). 0xE100FFFC when none matches.
  DWORD DigestByAlgorithmDer(const CqemString& data, const CqemString& prefix, CqemString& out);
  // The digest of a file or range (start, length; -1 and -1 for all of it), the algorithm named
  // by a DigestInfo prefix of SHA-1, SHA-224, SHA-256, SHA-384, SHA-512, RIPEMD-160 or MD5
  // (compared as above; 0xE100FFFC for any other). A file that cannot be opened: its status.
  DWORD DigestFile(const char* fileName, LONG start, LONG length, const CqemString& prefix,
                   CqemString& out) noexcept;
  // The same by suite digest id; every failure (service, file, range) is 0xE100FFFF. While a
  // CqemFileDigestMemo lives on the thread, both answer a digest it kept for the unchanged file
  // without reading it, and keep the ones they compute.
  DWORD DigestFile(DWORD digestId, const char* fileName, LONG start, LONG length,
                   CqemString& out) noexcept;
  // Random bytes, as many as out's length (24 when out is empty).
  DWORD Random(CqemString& out) noexcept;
  // Symmetric ciphers (cipher ids 1304, 1305, 1307, 1324; mode ids 1401, 1402, 1404, 1408).
  DWORD Encrypt(DWORD cipherId, DWORD modeId, const CqemString& key, const CqemString& iv,
                const CqemString& data, CqemString& out);
  DWORD Decrypt(DWORD cipherId, DWORD modeId, const CqemString& key, const CqemString& iv,
                const CqemString& data, CqemString& out);
  // RSA PKCS#1 v1.5 encryption of a content-encryption key for a SubjectPublicKeyInfo.
  DWORD RsaEncrypt(const CqemString& data, const CqemString& publicKey, CqemString& out);

  // A signature check by suite signature id (RSA PKCS#1 or ECDSA; 0xE100FFFC for any other id
  // and for a scheme kind above 2). The scheme kind (0 any, 1 PKCS#1 v1.5, 2 ISO 9796-2, may be
  // null) and the detail text come back as the service sets them. 0x21000001 only for a valid
  // signature.
  DWORD VerifySignature(DWORD algorithmId, const CqemString& data, const CqemString& signature,
                        const CqemString& publicKey, LONG* schemeKind, CqemString& detail);
  // The same with the id taken from an OBJECT IDENTIFIER element (at least 3 bytes); a digest
  // OID stands for RSA PKCS#1 with that digest.
  DWORD VerifyWithCertificate(const CqemString& data, const CqemString& algorithmOid,
                              const CqemString& signature, const CqemString& publicKey,
                              LONG* schemeKind, CqemString& detail);
  // VerifySignature with a work string for the detail.
  DWORD VerifyWithAlgorithmId(DWORD algorithmId, const CqemString& data,
                              const CqemString& signature, const CqemString& publicKey,
                              LONG* schemeKind);
  // By AlgorithmIdentifier: an RSA PKCS#1 or ECDSA one through VerifyWithAlgorithmId, RSASSA-PSS
  // through VerifySignaturePSS; 0 for any other.
  DWORD VerifyByAlgorithm(const CqemString& data, const CqemString& algorithm,
                          const CqemString& signature, const CqemString& publicKey);
  // RSASSA-PSS with the parameters of the AlgorithmIdentifier.
  DWORD VerifySignaturePSS(const CqemString& algorithm, const CqemString& data,
                           const CqemString& signature, const CqemString& publicKey) noexcept;
  // The key size in bits of an elliptic-curve key (the field size), 0 for any other key and
  // when the service cannot tell (also when it is not bound). value: the service's figure for
  // the key (the bit length of the group order); flag: 1 for a curve over a prime field; text:
  // the curve name. All three are cleared first.
  DWORD GetKeyInfo(const CqemString& publicKey, DWORD* value, DWORD* flag,
                   CqemString* text) noexcept;
  // A 1024-bit RSA PKCS#1 v1.5 signature (big-endian, 128 bytes) over a SHA-1 (35 bytes) or MD5
  // (34 bytes) DigestInfo, checked through the CryptoAPI provider. 0xE100FFFC for another shape
  // of key, signature or DigestInfo; a failing provider call gives the last-error status.
  DWORD VerifyWithCryptoApi(const CqemString& publicKey, const CqemString& signature,
                            const CqemString& digestInfo) noexcept;

  // The suite id of an AlgorithmIdentifier's OID when it is an RSA PKCS#1 or ECDSA signature
  // algorithm; 0 otherwise (also for 2 bytes or fewer).
  static DWORD GetAlgorithmId(const CqemString& algorithm) noexcept;

 private:
  struct Entries;

  // The digest of an open file's range, or the one a live CqemFileDigestMemo kept for it.
  DWORD DigestOpenFile(DWORD digestId, CqemFile& file, LONG start, LONG length, CqemString& out) noexcept;

  std::string m_file;
  std::mutex m_bindLock;
  HMODULE m_library = nullptr;
  std::unique_ptr<Entries> m_entries;
};

// The bit length of the RSA modulus in a SubjectPublicKeyInfo; 0 when it is not shaped as one.
DWORD CqemRsaKeyBits(const CqemString& publicKey) noexcept;

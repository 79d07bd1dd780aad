// The CryptoAPI provider calls of a verify-only context: hashes, public-key import, PKCS#1 v1.5
// signature checks and random numbers.
//
// One soft provider answers for PROV_RSA_FULL under the name "Microsoft Enhanced Cryptographic
// Provider v1.0" (or no name). Only verify-only contexts exist (CRYPT_VERIFYCONTEXT, no key
// container). Hashes: CALG_MD5 and CALG_SHA1. Keys: PUBLICKEYBLOB of an RSA key. Signatures come,
// as CryptoAPI gives them, least significant byte first. Handles are tokens of the platform's
// handle table. Every call keeps Windows semantics: TRUE, or FALSE with the last error set.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

using HCRYPTPROV = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using ALG_ID = unsigned int;

#define MS_ENHANCED_PROV_A "Microsoft Enhanced Cryptographic Provider v1.0"
#define PROV_RSA_FULL 1u
#define CRYPT_VERIFYCONTEXT 0xF0000000u

#define CALG_MD5 0x00008003u
#define CALG_SHA1 0x00008004u
#define CALG_RSA_SIGN 0x00002400u
#define CALG_RSA_KEYX 0x0000A400u

#define HP_ALGID 0x0001u
#define HP_HASHVAL 0x0002u
#define HP_HASHSIZE 0x0004u

#define PUBLICKEYBLOB 0x06u
#define CUR_BLOB_VERSION 0x02u
// "RSA1" read as a little-endian number.
#define RSA1_MAGIC 0x31415352u

#define NTE_BAD_UID static_cast<DWORD>(0x80090001)
#define NTE_BAD_HASH static_cast<DWORD>(0x80090002)
#define NTE_BAD_KEY static_cast<DWORD>(0x80090003)
#define NTE_BAD_LEN static_cast<DWORD>(0x80090004)
#define NTE_BAD_DATA static_cast<DWORD>(0x80090005)
#define NTE_BAD_SIGNATURE static_cast<DWORD>(0x80090006)
#define NTE_BAD_ALGID static_cast<DWORD>(0x80090008)
#define NTE_BAD_FLAGS static_cast<DWORD>(0x80090009)
#define NTE_BAD_TYPE static_cast<DWORD>(0x8009000A)
#define NTE_BAD_HASH_STATE static_cast<DWORD>(0x8009000C)
#define NTE_NO_MEMORY static_cast<DWORD>(0x8009000E)
#define NTE_BAD_KEYSET static_cast<DWORD>(0x80090016)
#define NTE_PROV_TYPE_NOT_DEF static_cast<DWORD>(0x80090017)
#define NTE_KEYSET_NOT_DEF static_cast<DWORD>(0x80090019)
#define NTE_FAIL static_cast<DWORD>(0x80090020)

#pragma pack(push, 1)
struct BLOBHEADER {
  BYTE bType;
  BYTE bVersion;
  WORD reserved;
  ALG_ID aiKeyAlg;
};
using PUBLICKEYSTRUC = BLOBHEADER;
struct RSAPUBKEY {
  DWORD magic;
  DWORD bitlen;
  DWORD pubexp;
};
#pragma pack(pop)

// A verify-only context. pszContainer must be null and dwFlags CRYPT_VERIFYCONTEXT; the
// provider name null or MS_ENHANCED_PROV_A. Errors: ERROR_INVALID_PARAMETER (null phProv),
// NTE_PROV_TYPE_NOT_DEF (another type), NTE_KEYSET_NOT_DEF (another provider), NTE_BAD_KEYSET
// (a key container asked for), NTE_BAD_FLAGS.
QEM_PLATFORM_API BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR pszContainer,
                                           LPCSTR pszProvider, DWORD dwProvType,
                                           DWORD dwFlags) noexcept;
// dwFlags must be 0. Hashes and keys made in the context stay usable until destroyed.
// Errors: NTE_BAD_UID (unknown context), NTE_BAD_FLAGS.
QEM_PLATFORM_API BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) noexcept;

// A hash object of CALG_MD5 or CALG_SHA1 (hKey 0, dwFlags 0). Errors: NTE_BAD_UID,
// NTE_BAD_ALGID, NTE_BAD_KEY (a key given), NTE_BAD_FLAGS, ERROR_INVALID_PARAMETER.
QEM_PLATFORM_API BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                                      HCRYPTHASH* phHash) noexcept;
// Adds data; NTE_BAD_HASH_STATE once the value was read or set, NTE_BAD_HASH for an unknown
// handle, NTE_BAD_FLAGS.
QEM_PLATFORM_API BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen,
                                    DWORD dwFlags) noexcept;
// HP_HASHVAL sets the value outright (the hash's size in bytes); the object is then finished.
// Errors: NTE_BAD_HASH, NTE_BAD_TYPE (another parameter), NTE_BAD_FLAGS, ERROR_INVALID_PARAMETER.
QEM_PLATFORM_API BOOL CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData,
                                        DWORD dwFlags) noexcept;
// HP_ALGID, HP_HASHSIZE (DWORDs) or HP_HASHVAL (finishes the hash). A null pbData asks for the
// size; a buffer too small gets ERROR_MORE_DATA and the size needed in *pdwDataLen.
QEM_PLATFORM_API BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData,
                                        DWORD* pdwDataLen, DWORD dwFlags) noexcept;
QEM_PLATFORM_API BOOL CryptDestroyHash(HCRYPTHASH hHash) noexcept;

// Imports a PUBLICKEYBLOB (CUR_BLOB_VERSION, CALG_RSA_SIGN or CALG_RSA_KEYX, "RSA1", the modulus
// least significant byte first). Errors: NTE_BAD_UID, NTE_BAD_TYPE (another blob type),
// NTE_BAD_ALGID, NTE_BAD_DATA (bad magic, length or key numbers), NTE_BAD_FLAGS.
QEM_PLATFORM_API BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen,
                                     HCRYPTKEY hPubKey, DWORD dwFlags, HCRYPTKEY* phKey) noexcept;
QEM_PLATFORM_API BOOL CryptDestroyKey(HCRYPTKEY hKey) noexcept;

// Checks an RSA PKCS#1 v1.5 signature (least significant byte first, the modulus length) over
// the hash's value with the DigestInfo of its algorithm; finishes the hash. szDescription must
// be null, dwFlags 0. Errors: NTE_BAD_SIGNATURE (does not verify, or of the wrong length),
// NTE_BAD_HASH, NTE_BAD_KEY, NTE_BAD_FLAGS.
QEM_PLATFORM_API BOOL CryptVerifySignatureA(HCRYPTHASH hHash, const BYTE* pbSignature,
                                            DWORD dwSigLen, HCRYPTKEY hPubKey, LPCSTR szDescription,
                                            DWORD dwFlags) noexcept;

// dwLen random bytes from the kernel (getrandom). Errors: NTE_BAD_UID, ERROR_INVALID_PARAMETER,
// NTE_FAIL.
QEM_PLATFORM_API BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) noexcept;

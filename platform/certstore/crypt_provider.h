// The CryptoAPI provider calls: hashes, public-key import, PKCS#1 v1.5 signature checks and
// random numbers in verify-only contexts; signing and deciphering with the RSA key of a key
// container that a PFX import made in this process.
//
// One soft provider answers for PROV_RSA_FULL under the name "Microsoft Enhanced Cryptographic
// Provider v1.0" (or no name). A context is verify-only (CRYPT_VERIFYCONTEXT, no container) or
// opens a live key container by name (flags 0); containers are never on disk, so only those
// of this process's imports exist. Hashes: CALG_MD5, CALG_SHA1, CALG_SHA_256, CALG_SHA_384,
// CALG_SHA_512 and CALG_SSL3_SHAMD5 (MD5 then SHA-1, 36 bytes, signed without a DigestInfo).
// Keys: PUBLICKEYBLOB of an RSA key, or a container's key (CryptGetUserKey). Signatures and
// cryptograms come, as CryptoAPI gives them, least significant byte first. Handles are tokens of
// the platform's handle table. Every call keeps Windows semantics: TRUE, or FALSE with the last
// error set. No key material is logged.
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
#define CALG_SSL3_SHAMD5 0x00008008u
#define CALG_SHA_256 0x0000800Cu
#define CALG_SHA_384 0x0000800Du
#define CALG_SHA_512 0x0000800Eu
#define CALG_RSA_SIGN 0x00002400u
#define CALG_RSA_KEYX 0x0000A400u

// Key kinds, the dwKeySpec values (also in cert_store.h).
#ifndef AT_KEYEXCHANGE
#define AT_KEYEXCHANGE 1u
#define AT_SIGNATURE 2u
#endif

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
#define NTE_NO_KEY static_cast<DWORD>(0x8009000D)
#define NTE_NO_MEMORY static_cast<DWORD>(0x8009000E)
#define NTE_BAD_KEYSET static_cast<DWORD>(0x80090016)
#define NTE_PROV_TYPE_NOT_DEF static_cast<DWORD>(0x80090017)
#define NTE_KEYSET_NOT_DEF static_cast<DWORD>(0x80090019)
#define NTE_FAIL static_cast<DWORD>(0x80090020)
#define NTE_BAD_PUBLIC_KEY static_cast<DWORD>(0x80090015)
#define NTE_PROVIDER_DLL_FAIL static_cast<DWORD>(0x8009001D)
#define NTE_PROV_DLL_NOT_FOUND static_cast<DWORD>(0x8009001E)

// More names of the other providers' names, flags, parameters and blobs (a registered provider
// answers them; the soft provider only those documented at its calls).
#define MS_STRONG_PROV_A "Microsoft Strong Cryptographic Provider"
#define MS_DEF_PROV_A "Microsoft Base Cryptographic Provider v1.0"
#define CRYPT_NEWKEYSET 0x00000008u
#define CRYPT_SILENT 0x00000040u
#define CRYPT_FIRST 0x00000001u
#define CALG_RIPEMD160 0x00008007u
#define CALG_DES 0x00006601u
#define CALG_RC2 0x00006602u
#define CALG_3DES 0x00006603u
#define CALG_RC4 0x00006801u
#define SIMPLEBLOB 0x01u
#define PP_ENUMALGS 1u
#define PP_ENUMCONTAINERS 2u
#define PP_IMPTYPE 3u
#define PP_NAME 4u
#define PP_CONTAINER 6u
#define PP_PROVTYPE 16u
#define PP_ENUMALGS_EX 22u
#define PP_ADMIN_PIN 31u
#define PP_KEYEXCHANGE_PIN 32u
#define PP_SIGNATURE_PIN 33u
#define PP_SIG_KEYSIZE_INC 34u
#define PP_KEYX_KEYSIZE_INC 35u
#define PP_UNIQUE_CONTAINER 36u
#define PP_KEYSPEC 39u
#define KP_IV 1u
#define KP_PERMISSIONS 6u
#define KP_ALGID 7u
#define KP_BLOCKLEN 8u
#define KP_KEYLEN 9u
#define KP_EFFECTIVE_KEYLEN 19u
#define KP_CERTIFICATE 26u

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

// A provider name other than the soft provider's three (MS_ENHANCED_PROV_A, MS_STRONG_PROV_A,
// MS_DEF_PROV_A) names a registered provider (provider_interface.h): its library is loaded from
// "Image Path" under QEM_PROVIDER_KEY\<name>, its CPAcquireContext gets the container, the flags
// and the callback table, and every call on the context, its hashes and keys goes to that
// provider's CP entry points (its library stays loaded while one of them lives). Errors for a
// registered name: NTE_KEYSET_NOT_DEF (not registered), NTE_PROV_TYPE_NOT_DEF (another type),
// NTE_PROVIDER_DLL_FAIL (its library or an entry point cannot be loaded), else the provider's.
//
// A verify-only context (pszContainer null, dwFlags CRYPT_VERIFYCONTEXT), or the context of a
// live key container of this process (its name in pszContainer, dwFlags 0); the provider name
// null or MS_ENHANCED_PROV_A. Errors: ERROR_INVALID_PARAMETER (null phProv),
// NTE_PROV_TYPE_NOT_DEF (another type), NTE_KEYSET_NOT_DEF (another provider), NTE_BAD_KEYSET
// (no such container, or a container with CRYPT_VERIFYCONTEXT), NTE_BAD_FLAGS (other flags).
QEM_PLATFORM_API BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR pszContainer,
                                           LPCSTR pszProvider, DWORD dwProvType,
                                           DWORD dwFlags) noexcept;
// dwFlags must be 0. Hashes and keys made in the context stay usable until destroyed.
// Errors: NTE_BAD_UID (unknown context), NTE_BAD_FLAGS.
QEM_PLATFORM_API BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) noexcept;

// A hash object of one of the algorithms above (hKey 0, dwFlags 0). Errors: NTE_BAD_UID,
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

// The key of the context's container: AT_KEYEXCHANGE for its RSA key (a PFX import files RSA
// keys so). Errors: NTE_BAD_UID, NTE_NO_KEY (a verify-only context, another key type),
// ERROR_INVALID_PARAMETER.
QEM_PLATFORM_API BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec,
                                      HCRYPTKEY* phUserKey) noexcept;

// Signs the hash's value (finishing it) with the container key of dwKeySpec of the hash's
// context: RSA PKCS#1 v1.5 block type 1 over the DigestInfo of the algorithm and the value
// (CALG_SSL3_SHAMD5: the 36 bytes alone), least significant byte first, the modulus length.
// A null pbSignature asks for the size; a short buffer gets ERROR_MORE_DATA and the size.
// szDescription must be null, dwFlags 0. Errors: NTE_BAD_HASH, NTE_NO_KEY (a verify-only
// context, or no key of that kind), NTE_BAD_FLAGS, ERROR_INVALID_PARAMETER, NTE_FAIL.
QEM_PLATFORM_API BOOL CryptSignHashA(HCRYPTHASH hHash, DWORD dwKeySpec, LPCSTR szDescription,
                                     DWORD dwFlags, BYTE* pbSignature, DWORD* pdwSigLen) noexcept;

// Deciphers in place an RSA PKCS#1 v1.5 cryptogram of *pdwDataLen bytes (least significant
// byte first, the modulus length) with a container key; *pdwDataLen becomes the plaintext's
// length. hHash 0, Final TRUE, dwFlags 0. Errors: NTE_BAD_KEY (unknown or public key),
// NTE_BAD_HASH (a hash given), NTE_BAD_LEN (another length), NTE_BAD_DATA (not Final, or the
// padding does not check), NTE_BAD_FLAGS, ERROR_INVALID_PARAMETER.
QEM_PLATFORM_API BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags,
                                   BYTE* pbData, DWORD* pdwDataLen) noexcept;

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

// The calls below reach a registered provider only (provider_interface.h): a context of the
// soft provider answers them with NTE_BAD_UID, its keys with NTE_BAD_KEY.
QEM_PLATFORM_API BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData,
                                        DWORD* pdwDataLen, DWORD dwFlags) noexcept;
QEM_PLATFORM_API BOOL CryptSetProvParam(HCRYPTPROV hProv, DWORD dwParam, const BYTE* pbData,
                                        DWORD dwFlags) noexcept;
QEM_PLATFORM_API BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData,
                                       DWORD* pdwDataLen, DWORD dwFlags) noexcept;
QEM_PLATFORM_API BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData,
                                       DWORD dwFlags) noexcept;
QEM_PLATFORM_API BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType,
                                     DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen) noexcept;

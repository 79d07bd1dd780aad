// The provider host: contexts, hashes and keys of registered providers, as handles of this
// process's handle table that wrap the provider's own handles. The Crypt* calls of
// crypt_provider.h ask here first and answer from the soft provider when a handle is not hosted.
#pragma once

#include "platform/certstore/crypt_provider.h"

namespace platform::certstore {

// True for the names the soft provider answers (null included).
bool IsSoftProviderName(LPCSTR name) noexcept;

BOOL HostAcquireContext(HCRYPTPROV* phProv, LPCSTR pszContainer, LPCSTR pszProvider,
                        DWORD dwProvType, DWORD dwFlags) noexcept;

bool IsHostedContext(ULONG_PTR handle) noexcept;
bool IsHostedHash(ULONG_PTR handle) noexcept;
bool IsHostedKey(ULONG_PTR handle) noexcept;

BOOL HostReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) noexcept;
BOOL HostGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                      DWORD dwFlags) noexcept;
BOOL HostSetProvParam(HCRYPTPROV hProv, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) noexcept;
BOOL HostGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) noexcept;
BOOL HostCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                    HCRYPTHASH* phHash) noexcept;
BOOL HostHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) noexcept;
BOOL HostSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) noexcept;
BOOL HostGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                      DWORD dwFlags) noexcept;
BOOL HostDestroyHash(HCRYPTHASH hHash) noexcept;
BOOL HostSignHash(HCRYPTHASH hHash, DWORD dwKeySpec, LPCSTR szDescription, DWORD dwFlags,
                  BYTE* pbSignature, DWORD* pdwSigLen) noexcept;
BOOL HostVerifySignature(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen,
                         HCRYPTKEY hPubKey, LPCSTR szDescription, DWORD dwFlags) noexcept;
BOOL HostImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                   DWORD dwFlags, HCRYPTKEY* phKey) noexcept;
BOOL HostGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey) noexcept;
BOOL HostDestroyKey(HCRYPTKEY hKey) noexcept;
BOOL HostGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                     DWORD dwFlags) noexcept;
BOOL HostSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) noexcept;
BOOL HostExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags,
                   BYTE* pbData, DWORD* pdwDataLen) noexcept;
BOOL HostDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                 DWORD* pdwDataLen) noexcept;

}  // namespace platform::certstore

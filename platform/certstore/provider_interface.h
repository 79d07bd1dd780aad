// The CryptoAPI service-provider interface: the 23 CP entry points a provider library exports,
// the callback table the host hands to CPAcquireContext, and the registry key under which
// providers are registered. A provider and its host (CryptAcquireContextA and the other Crypt*
// calls of crypt_provider.h) meet only through this header.
#pragma once

#include "platform/certstore/crypt_provider.h"
#include "platform/os/library.h"
#include "platform/os/types.h"

// HKLM key of the registered providers; a subkey per provider name holds "Image Path" (REG_SZ,
// the library) and "Type" (REG_DWORD), and "Signature" (REG_BINARY) or "SigInFile" (REG_DWORD).
#define QEM_PROVIDER_KEY "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider"

// Host and provider are built separately and agree only on this memory layout, so the order and
// types of the fields must stay as they are. With 4-byte DWORDs, 8-byte pointers and default
// alignment, the version is at offset 0, the two functions at 8 and 16, the type at 24, the info
// pointer at 32, its length at 40 and the name at 48, 56 bytes in all. A field put in the middle
// would make an existing provider read the wrong bytes.
struct VTableProvStruc {
  // The host writes 3 here. It comes first so that a provider can read it before deciding which of
  // the later fields to use.
  DWORD Version;
  // FARPROC carries no signature, so the provider must cast it back before the call. The host
  // stores a function taking an LPCSTR and a BYTE pointer and returning BOOL; calling it through
  // another type is undefined behaviour.
  FARPROC FuncVerifyImage;
  // BOOL (*)(HWND* phWnd): the window the application named for the provider's dialogs.
  FARPROC FuncReturnhWnd;
  // The host compares this with the registered type before it fills the table, so a provider sees
  // here the type under which it was registered.
  DWORD dwProvType;
  // HostAcquireContext leaves this null with a length of 0, so a provider must look at both before
  // reading through it.
  BYTE* pbContextInfo;
  // Length in bytes of the data at pbContextInfo, 0 when there is none.
  DWORD cbContextInfo;
  // Points to the host's own copy of the requested name, which is destroyed when
  // HostAcquireContext returns. A provider that needs the name later must copy it during
  // CPAcquireContext.
  LPSTR pszProvName;
};
using PVTableProvStruc = VTableProvStruc*;
using CqemReturnWindowFn = BOOL (*)(HWND* phWnd);

// The entry points, each as X(name, return, (parameters), (argument names)).
#define QEM_CSP_ENTRY_POINTS(X)                                                                   \
  X(CPAcquireContext, (HCRYPTPROV * phProv, LPCSTR szContainer, DWORD dwFlags,                     \
                       PVTableProvStruc pVTable),                                                 \
    (phProv, szContainer, dwFlags, pVTable))                                                      \
  X(CPReleaseContext, (HCRYPTPROV hProv, DWORD dwFlags), (hProv, dwFlags))                         \
  X(CPGenKey, (HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY * phKey),                  \
    (hProv, Algid, dwFlags, phKey))                                                               \
  X(CPDeriveKey,                                                                                  \
    (HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags, HCRYPTKEY * phKey),      \
    (hProv, Algid, hBaseData, dwFlags, phKey))                                                    \
  X(CPDestroyKey, (HCRYPTPROV hProv, HCRYPTKEY hKey), (hProv, hKey))                               \
  X(CPSetKeyParam,                                                                                \
    (HCRYPTPROV hProv, HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags),          \
    (hProv, hKey, dwParam, pbData, dwFlags))                                                      \
  X(CPGetKeyParam,                                                                                \
    (HCRYPTPROV hProv, HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,             \
     DWORD dwFlags),                                                                              \
    (hProv, hKey, dwParam, pbData, pdwDataLen, dwFlags))                                          \
  X(CPSetProvParam, (HCRYPTPROV hProv, DWORD dwParam, const BYTE* pbData, DWORD dwFlags),          \
    (hProv, dwParam, pbData, dwFlags))                                                            \
  X(CPGetProvParam,                                                                               \
    (HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags),             \
    (hProv, dwParam, pbData, pdwDataLen, dwFlags))                                                \
  X(CPSetHashParam,                                                                               \
    (HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData, DWORD dwFlags),        \
    (hProv, hHash, dwParam, pbData, dwFlags))                                                     \
  X(CPGetHashParam,                                                                               \
    (HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,           \
     DWORD dwFlags),                                                                              \
    (hProv, hHash, dwParam, pbData, pdwDataLen, dwFlags))                                         \
  X(CPExportKey,                                                                                  \
    (HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTKEY hPubKey, DWORD dwBlobType, DWORD dwFlags,         \
     BYTE* pbData, DWORD* pdwDataLen),                                                            \
    (hProv, hKey, hPubKey, dwBlobType, dwFlags, pbData, pdwDataLen))                              \
  X(CPImportKey,                                                                                  \
    (HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,      \
     HCRYPTKEY * phKey),                                                                          \
    (hProv, pbData, dwDataLen, hPubKey, dwFlags, phKey))                                          \
  X(CPEncrypt,                                                                                    \
    (HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,  \
     DWORD* pdwDataLen, DWORD dwBufLen),                                                          \
    (hProv, hKey, hHash, Final, dwFlags, pbData, pdwDataLen, dwBufLen))                           \
  X(CPDecrypt,                                                                                    \
    (HCRYPTPROV hProv, HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,  \
     DWORD* pdwDataLen),                                                                          \
    (hProv, hKey, hHash, Final, dwFlags, pbData, pdwDataLen))                                     \
  X(CPCreateHash,                                                                                 \
    (HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH * phHash),          \
    (hProv, Algid, hKey, dwFlags, phHash))                                                        \
  X(CPHashData,                                                                                   \
    (HCRYPTPROV hProv, HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags),      \
    (hProv, hHash, pbData, dwDataLen, dwFlags))                                                   \
  X(CPHashSessionKey, (HCRYPTPROV hProv, HCRYPTHASH hHash, HCRYPTKEY hKey, DWORD dwFlags),         \
    (hProv, hHash, hKey, dwFlags))                                                                \
  X(CPSignHash,                                                                                   \
    (HCRYPTPROV hProv, HCRYPTHASH hHash, DWORD dwKeySpec, LPCWSTR szDescription, DWORD dwFlags,    \
     BYTE* pbSignature, DWORD* pdwSigLen),                                                        \
    (hProv, hHash, dwKeySpec, szDescription, dwFlags, pbSignature, pdwSigLen))                    \
  X(CPDestroyHash, (HCRYPTPROV hProv, HCRYPTHASH hHash), (hProv, hHash))                           \
  X(CPVerifySignature,                                                                            \
    (HCRYPTPROV hProv, HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen,                  \
     HCRYPTKEY hPubKey, LPCWSTR szDescription, DWORD dwFlags),                                    \
    (hProv, hHash, pbSignature, dwSigLen, hPubKey, szDescription, dwFlags))                       \
  X(CPGenRandom, (HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer), (hProv, dwLen, pbBuffer))        \
  X(CPGetUserKey, (HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY * phUserKey),                      \
    (hProv, dwKeySpec, phUserKey))

// Turns one row of the list into a function pointer type named after the entry point. The row for
// CPReleaseContext becomes CPReleaseContextFn, a pointer to a function that takes an HCRYPTPROV
// and a DWORD and returns BOOL. The argument names are not needed here, but the macro must accept
// them because a row passes three arguments. The semicolon is part of the macro, as the rows have
// none between them.
#define QEM_CSP_FN_TYPE(name, params, args) using name##Fn = BOOL(*) params;
// Declares the 23 types at global scope. LoadedProvider expands the same list twice more, for its
// pointers and for the lookup by name, so the three cannot drift apart. A new row therefore adds a
// type, a member and a required export at once: a provider library that does not export the new
// name no longer loads. Changing the parameters of a row changes only the type the host calls
// through, so provider libraries must be rebuilt to match.
QEM_CSP_ENTRY_POINTS(QEM_CSP_FN_TYPE)
#undef QEM_CSP_FN_TYPE

// The CryptoAPI certificate stores: system stores as files, memory stores, certificate contexts
// with their properties, change notification and PFX import.
//
// System stores. CERT_SYSTEM_STORE_CURRENT_USER stores are files in
// platform::UserConfigDir() + "certstore/", CERT_SYSTEM_STORE_LOCAL_MACHINE stores in
// platform::RootDir() + "certstore/", one file "<Name>.store" per store. Names compare without
// regard to case: "My", "Root", "CA", "SPC", "AddressBook" and "Trust" keep that spelling on
// disk, other names are kept in lower case; names with characters other than letters, digits,
// '-', '_' and '.' (or beginning with '.') are refused with E_INVALIDARG. A store file holds the
// certificates and their property records; every change (add, delete, property) locks the file,
// reads it afresh, applies itself and replaces the file atomically (temp file, fsync, rename),
// so changes of other handles and processes are kept. A file that does not parse is refused
// (ERROR_INVALID_DATA) and never overwritten. An open handle works on its snapshot of the file,
// refreshed by its own changes, by CERT_STORE_CTRL_RESYNC, and before each enumeration or search
// from the start once CERT_STORE_CTRL_AUTO_RESYNC was set.
//
// Contexts. A PCCERT_CONTEXT is reference-counted (CertDuplicateCertificateContext,
// CertFreeCertificateContext) and keeps its store and its certificate alive: closing a store,
// even with CERT_CLOSE_STORE_FORCE_FLAG, never invalidates a context still held. A context
// shares its properties with the store's copy of the certificate. A pointer that is no live
// context is refused (E_INVALIDARG), never dereferenced. pCertInfo holds the version, serial
// number (least significant byte first, as CryptoAPI gives it), signature algorithm, issuer,
// validity, subject, public key and extensions; no unique ids.
//
// Properties. CERT_SHA1_HASH_PROP_ID and CERT_MD5_HASH_PROP_ID are computed from the encoding and
// cannot be set. CERT_KEY_SPEC_PROP_ID is its own value when set, else the key type of
// CERT_KEY_PROV_INFO_PROP_ID. CERT_KEY_PROV_INFO_PROP_ID is set and read as CRYPT_KEY_PROV_INFO
// (its provider parameters are not kept); CERT_KEY_SPEC_PROP_ID as a DWORD; every other id from
// 1 to 0xFFFF as the bytes of a CRYPT_DATA_BLOB (CERT_FRIENDLY_NAME_PROP_ID: UTF-16 with its NUL;
// CERT_ENHKEY_USAGE_PROP_ID: the DER of the usages). Properties of file-backed stores persist,
// except with CERT_SET_PROPERTY_INHIBIT_PERSIST_FLAG.
//
// Every call keeps Windows semantics: a result or TRUE, else null or FALSE with the last error.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

using HCERTSTORE = void*;
using HCRYPTPROV_LEGACY = ULONG_PTR;

struct CRYPTOAPI_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using CRYPT_INTEGER_BLOB = CRYPTOAPI_BLOB;
using CRYPT_OBJID_BLOB = CRYPTOAPI_BLOB;
using CRYPT_DATA_BLOB = CRYPTOAPI_BLOB;
using CRYPT_HASH_BLOB = CRYPTOAPI_BLOB;
using CERT_NAME_BLOB = CRYPTOAPI_BLOB;
using CERT_BLOB = CRYPTOAPI_BLOB;
using PCRYPT_DATA_BLOB = CRYPT_DATA_BLOB*;

struct CRYPT_BIT_BLOB {
  DWORD cbData;
  BYTE* pbData;
  DWORD cUnusedBits;
};

struct CRYPT_ALGORITHM_IDENTIFIER {
  LPSTR pszObjId;  // dotted text
  CRYPT_OBJID_BLOB Parameters;
};

struct CERT_PUBLIC_KEY_INFO {
  CRYPT_ALGORITHM_IDENTIFIER Algorithm;
  CRYPT_BIT_BLOB PublicKey;
};

struct CERT_EXTENSION {
  LPSTR pszObjId;
  BOOL fCritical;
  CRYPT_OBJID_BLOB Value;  // the extnValue OCTET STRING's content
};

struct CERT_INFO {
  DWORD dwVersion;  // CERT_V1 0 ... CERT_V3 2
  CRYPT_INTEGER_BLOB SerialNumber;
  CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
  CERT_NAME_BLOB Issuer;  // DER of the Name
  FILETIME NotBefore;
  FILETIME NotAfter;
  CERT_NAME_BLOB Subject;
  CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
  CRYPT_BIT_BLOB IssuerUniqueId;
  CRYPT_BIT_BLOB SubjectUniqueId;
  DWORD cExtension;
  CERT_EXTENSION* rgExtension;
};
using PCERT_INFO = CERT_INFO*;

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  PCERT_INFO pCertInfo;
  HCERTSTORE hCertStore;
};
using PCERT_CONTEXT = CERT_CONTEXT*;
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CRYPT_KEY_PROV_PARAM {
  DWORD dwParam;
  BYTE* pbData;
  DWORD cbData;
  DWORD dwFlags;
};

struct CRYPT_KEY_PROV_INFO {
  LPWSTR pwszContainerName;
  LPWSTR pwszProvName;
  DWORD dwProvType;
  DWORD dwFlags;
  DWORD cProvParam;
  CRYPT_KEY_PROV_PARAM* rgProvParam;
  DWORD dwKeySpec;
};
using PCRYPT_KEY_PROV_INFO = CRYPT_KEY_PROV_INFO*;

#define X509_ASN_ENCODING 0x00000001u
#define PKCS_7_ASN_ENCODING 0x00010000u

// Store providers: pvPara is the store name (UTF-16 for SYSTEM and SYSTEM_W, UTF-8 for SYSTEM_A);
// MEMORY takes none.
#define CERT_STORE_PROV_MEMORY (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(2)))
#define CERT_STORE_PROV_SYSTEM_A (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(9)))
#define CERT_STORE_PROV_SYSTEM_W (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(10)))
#define CERT_STORE_PROV_SYSTEM CERT_STORE_PROV_SYSTEM_W

#define CERT_STORE_NO_CRYPT_RELEASE_FLAG 0x00000001u
#define CERT_STORE_DEFER_CLOSE_UNTIL_LAST_FREE_FLAG 0x00000004u
#define CERT_STORE_DELETE_FLAG 0x00000010u
#define CERT_STORE_MAXIMUM_ALLOWED_FLAG 0x00001000u
#define CERT_STORE_CREATE_NEW_FLAG 0x00002000u
#define CERT_STORE_OPEN_EXISTING_FLAG 0x00004000u
#define CERT_STORE_READONLY_FLAG 0x00008000u
#define CERT_SYSTEM_STORE_LOCATION_MASK 0x00FF0000u
#define CERT_SYSTEM_STORE_CURRENT_USER 0x00010000u
#define CERT_SYSTEM_STORE_LOCAL_MACHINE 0x00020000u

#define CERT_CLOSE_STORE_FORCE_FLAG 0x00000001u
#define CERT_CLOSE_STORE_CHECK_FLAG 0x00000002u

#define CERT_STORE_ADD_NEW 1u
#define CERT_STORE_ADD_USE_EXISTING 2u
#define CERT_STORE_ADD_REPLACE_EXISTING 3u
#define CERT_STORE_ADD_ALWAYS 4u
#define CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES 5u

// Search types of CertFindCertificateInStore and their pvFindPara.
#define CERT_FIND_ANY 0x00000000u        // none
#define CERT_FIND_SHA1_HASH 0x00010000u  // CRYPT_HASH_BLOB* of 20 bytes
#define CERT_FIND_HASH CERT_FIND_SHA1_HASH
#define CERT_FIND_PROPERTY 0x00050000u      // DWORD* property id
#define CERT_FIND_EXISTING 0x000D0000u      // PCCERT_CONTEXT: the same encoding
#define CERT_FIND_ISSUER_NAME 0x00020004u   // CERT_NAME_BLOB*: the same issuer DER
#define CERT_FIND_SUBJECT_NAME 0x00020007u  // CERT_NAME_BLOB*: the same subject DER

#define CERT_KEY_PROV_INFO_PROP_ID 2u
#define CERT_SHA1_HASH_PROP_ID 3u
#define CERT_HASH_PROP_ID CERT_SHA1_HASH_PROP_ID
#define CERT_MD5_HASH_PROP_ID 4u
#define CERT_KEY_SPEC_PROP_ID 6u
#define CERT_ENHKEY_USAGE_PROP_ID 9u
#define CERT_FRIENDLY_NAME_PROP_ID 11u
#define CERT_DESCRIPTION_PROP_ID 13u
#define CERT_SET_PROPERTY_INHIBIT_PERSIST_FLAG 0x40000000u

#ifndef AT_KEYEXCHANGE
#define AT_KEYEXCHANGE 1u
#define AT_SIGNATURE 2u
#endif

#define CERT_NAME_ATTR_TYPE 3u  // pvTypePara: the attribute's dotted OID (LPCSTR)
#define CERT_NAME_SIMPLE_DISPLAY_TYPE 4u
#define CERT_NAME_FRIENDLY_DISPLAY_TYPE 5u
#define CERT_NAME_ISSUER_FLAG 0x00000001u

#define CERT_STORE_CTRL_RESYNC 1u
#define CERT_STORE_CTRL_NOTIFY_CHANGE 2u
#define CERT_STORE_CTRL_COMMIT 3u
#define CERT_STORE_CTRL_AUTO_RESYNC 4u
#define CERT_STORE_CTRL_CANCEL_NOTIFY 5u

#define PKCS12_NO_PERSIST_KEY 0x00008000u

#define CRYPT_E_NOT_FOUND static_cast<DWORD>(0x80092004)
#define CRYPT_E_EXISTS static_cast<DWORD>(0x80092005)
#define CRYPT_E_PENDING_CLOSE static_cast<DWORD>(0x8009200F)
#define CRYPT_E_ASN1_BADTAG static_cast<DWORD>(0x8009310B)
#ifndef ERROR_INVALID_PASSWORD
#define ERROR_INVALID_PASSWORD 86L
#endif

// ---- stores

// Opens a memory store or a system store (the location in dwFlags; none means the current
// user). CERT_STORE_OPEN_EXISTING_FLAG fails with ERROR_FILE_NOT_FOUND for a store without a
// file, except the predefined names above, which always exist; CERT_STORE_CREATE_NEW_FLAG fails
// with ERROR_FILE_EXISTS for one with a file; CERT_STORE_DELETE_FLAG removes the store's file and
// answers null with the last error 0; CERT_STORE_READONLY_FLAG refuses every change with
// E_ACCESSDENIED. Other errors: E_INVALIDARG (unknown provider, missing or bad name),
// ERROR_INVALID_DATA (a store file that does not parse), the file's open error.
QEM_PLATFORM_API HCERTSTORE CertOpenStore(LPCSTR lpszStoreProvider, DWORD dwEncodingType,
                                          HCRYPTPROV_LEGACY hCryptProv, DWORD dwFlags,
                                          const void* pvPara) noexcept;
// The current user's system store of that name, opened or created.
QEM_PLATFORM_API HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV_LEGACY hProv,
                                                 LPCSTR szSubsystemProtocol) noexcept;
// Another handle to the same store (close each).
QEM_PLATFORM_API HCERTSTORE CertDuplicateStore(HCERTSTORE hCertStore) noexcept;
// Closes one handle; the store lives on while contexts of it are held. With
// CERT_CLOSE_STORE_CHECK_FLAG, FALSE with CRYPT_E_PENDING_CLOSE when contexts are still held
// (the handle is closed all the same). A null handle succeeds; an unknown one gives E_INVALIDARG.
QEM_PLATFORM_API BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags) noexcept;
// CERT_STORE_CTRL_NOTIFY_CHANGE (pvCtrlPara: HANDLE* of an event): the event is set whenever the
// store's file changes, by any handle or process, until CERT_STORE_CTRL_CANCEL_NOTIFY with the
// same event or the last close of the store (a memory store has no file: ERROR_NOT_SUPPORTED).
// CERT_STORE_CTRL_RESYNC reloads the snapshot (and registers the event when pvCtrlPara names
// one); CERT_STORE_CTRL_AUTO_RESYNC reloads before each enumeration or search from the start;
// CERT_STORE_CTRL_COMMIT does nothing (changes are written at once). Others: E_INVALIDARG.
QEM_PLATFORM_API BOOL CertControlStore(HCERTSTORE hCertStore, DWORD dwFlags, DWORD dwCtrlType,
                                       const void* pvCtrlPara) noexcept;

// ---- certificates in a store

// The certificate after pPrevCertContext (null: the first), as a new context; the previous
// context is freed. Null with CRYPT_E_NOT_FOUND after the last. Deleting the previous
// certificate (from a duplicate of its context) keeps the walk going with the next one.
QEM_PLATFORM_API PCCERT_CONTEXT
CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrevCertContext) noexcept;
// The next certificate after pPrevCertContext that matches dwFindType (CERT_FIND_* above;
// dwFindFlags must be 0); the previous context is freed. Null with CRYPT_E_NOT_FOUND when none
// is left, E_INVALIDARG for another type or a missing pvFindPara.
QEM_PLATFORM_API PCCERT_CONTEXT CertFindCertificateInStore(
    HCERTSTORE hCertStore, DWORD dwCertEncodingType, DWORD dwFindFlags, DWORD dwFindType,
    const void* pvFindPara, PCCERT_CONTEXT pPrevCertContext) noexcept;
// Adds a DER certificate (the whole buffer must be one certificate, else CRYPT_E_ASN1_BADTAG).
// A store already holding the same encoding: ADD_NEW fails with CRYPT_E_EXISTS, USE_EXISTING
// answers the held one, REPLACE_EXISTING replaces it (properties dropped), the INHERIT_PROPERTIES
// form keeps them; ADD_ALWAYS adds a second copy to a memory store and replaces in a file-backed
// one. *ppCertContext (when given) is the store's certificate. E_INVALIDARG for another
// disposition or encoding type without X509_ASN_ENCODING.
QEM_PLATFORM_API BOOL CertAddEncodedCertificateToStore(HCERTSTORE hCertStore,
                                                       DWORD dwCertEncodingType,
                                                       const BYTE* pbCertEncoded,
                                                       DWORD cbCertEncoded, DWORD dwAddDisposition,
                                                       PCCERT_CONTEXT* ppCertContext) noexcept;
// The same with a context's certificate and properties (USE_EXISTING adds the properties the held
// copy lacks).
QEM_PLATFORM_API BOOL CertAddCertificateContextToStore(HCERTSTORE hCertStore,
                                                       PCCERT_CONTEXT pCertContext,
                                                       DWORD dwAddDisposition,
                                                       PCCERT_CONTEXT* ppStoreContext) noexcept;
// Removes the context's certificate from its store and frees the context, also on failure.
QEM_PLATFORM_API BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext) noexcept;

// ---- contexts

// A context of a DER certificate in a store of its own (null with CRYPT_E_ASN1_BADTAG).
QEM_PLATFORM_API PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType,
                                                             const BYTE* pbCertEncoded,
                                                             DWORD cbCertEncoded) noexcept;
// The same context with one more reference (null for null or an unknown pointer).
QEM_PLATFORM_API PCCERT_CONTEXT
CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext) noexcept;
// Drops one reference. TRUE for null; FALSE with E_INVALIDARG for an unknown pointer.
QEM_PLATFORM_API BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext) noexcept;

// A property's value (see above). pvData null asks for the size; a buffer too small gives
// ERROR_MORE_DATA and the size; a missing property CRYPT_E_NOT_FOUND.
QEM_PLATFORM_API BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                                        void* pvData, DWORD* pcbData) noexcept;
// Sets (pvData given) or removes (null) a property. E_INVALIDARG for a computed or unknown id or
// another flag; E_ACCESSDENIED in a read-only store.
QEM_PLATFORM_API BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                                        DWORD dwFlags, const void* pvData) noexcept;

// A name of the subject (CERT_NAME_ISSUER_FLAG: of the issuer) as UTF-8: SIMPLE_DISPLAY the
// common name, else the first organisational unit, organisation or e-mail address, else the
// first attribute; FRIENDLY_DISPLAY the friendly-name property, else the simple display name;
// ATTR the first value of the attribute pvTypePara names. Returns the characters including the
// NUL, always at least 1 (an empty text for another type or no such name); with a null buffer or
// cchNameString 0 the size needed; a short buffer gets the text cut and NUL-terminated.
QEM_PLATFORM_API DWORD CertGetNameStringA(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags,
                                          void* pvTypePara, LPSTR pszNameString,
                                          DWORD cchNameString) noexcept;

// ---- PKCS#12

// Whether the bytes are a PKCS#12 (PFX) structure.
QEM_PLATFORM_API BOOL PFXIsPFXBlob(const CRYPT_DATA_BLOB* pPFX) noexcept;
// A memory store with the PFX's certificates, in the file's order. Each certificate of one of
// the file's private keys (matched by public key; a file may hold several key pairs) gets
// CERT_KEY_PROV_INFO_PROP_ID naming that key's new key container of this process under
// "Microsoft Enhanced Cryptographic Provider v1.0" (PROV_RSA_FULL, AT_KEYEXCHANGE for RSA keys,
// AT_SIGNATURE for others); names from the file become CERT_FRIENDLY_NAME_PROP_ID. Key
// containers are never persisted (every dwFlags acts as PKCS12_NO_PERSIST_KEY): a container lives
// while a context or store holding its certificate does. The password (null or empty tries both
// empty forms) is never logged or kept. Errors: ERROR_INVALID_PASSWORD (wrong password),
// ERROR_INVALID_DATA (no PFX, or one that does not decode), E_INVALIDARG.
QEM_PLATFORM_API HCERTSTORE PFXImportCertStore(const CRYPT_DATA_BLOB* pPFX, LPCWSTR szPassword,
                                               DWORD dwFlags) noexcept;

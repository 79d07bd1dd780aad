// The module signature checker qemModSig (staged as qemModSig.so): a data file may be read when its
// detached signature, made by the installation's key, verifies.
//
// The file X is accepted when X.sig holds a signature over X's bytes with SHA-256 that verifies
// with the installation's public key: raw RSA PKCS#1 v1.5 (or an ECDSA DER signature), as
// `openssl dgst -sha256 -sign key.pem -out X.sig X` writes it. The public key is a PEM file
// (SubjectPublicKeyInfo, `openssl pkey -pubout`) named by the machine-wide setting below; RSA keys
// below 2048 bits and EC keys below 256 bits are refused. Callers bind the export by name.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

// HKEY_LOCAL_MACHINE only (a user must not name a key of their own): REG_SZ value kModSigKeyValue
// of kModSigSettingsKey, the path of the public key; a relative path is relative to the
// installation folder. Without the value: kModSigDefaultKeyFile in the installation folder.
inline constexpr char kModSigSettingsKey[] = "SOFTWARE\\Quillbox\\ModuleSignature";
inline constexpr char kModSigKeyValue[] = "PublicKey";
inline constexpr char kModSigDefaultKeyFile[] = "Data/qemDataKey.pem";

extern "C" {

// TRUE when the file's detached signature (the file's path plus ".sig") verifies with the
// installation's public key; '\' separates folders as '/' does. FALSE with the last error:
// ERROR_INVALID_PARAMETER for a null or empty path; ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
// when the file, its signature or the key is missing (or another file error); ERROR_BAD_FORMAT
// when the key is no usable public key; ERROR_INVALID_DATA when the signature does not verify or
// the file is no regular file.
QEM_PLATFORM_API BOOL QemModSigCheckFile(LPCSTR path) noexcept;
using QemModSigCheckFileFn = BOOL (*)(LPCSTR);

}  // extern "C"

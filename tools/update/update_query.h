// The update query: installed version and product generation, settings, module-list digest and
// the request address.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// One product generation, chosen by the beginning of the installed version.
struct CqemUpdGeneration {
  const char* versionPrefix;  // compared without regard to case; empty: every other version
  const char* product;        // sent as PRODUCT
  const char* installKey;     // HKLM key holding InstallDir; + "\ProductUpdate" the settings
  const char* moduleList;     // the file whose SHA-1 is sent as MMVHASH
};
// The first row whose prefix the version begins with; the last row for any other or none.
const CqemUpdGeneration& CqemUpdGenerationFor(const CqemString& installedVersion) noexcept;

// The version record of a file (ours: the ELF section the build writes) as four decimal numbers
// joined by dots ("3.3.0.12"). 1, or 0 with version emptied.
DWORD CqemReadFileVersion(CqemString& version, const char* path) noexcept;
// qemSEMk.kvs in folder (and nothing else when it exists), else the kernel library beside it.
// 1, or 0 with version empty.
DWORD CqemReadInstalledVersion(CqemString& version, const CqemString& folder) noexcept;
// InstallDir of the generation's installation key, with a trailing '/'. 1, or 0 with folder
// emptied (no key, no value, or a value above 258 bytes).
DWORD CqemReadInstallDir(CqemString& folder, const CqemUpdGeneration& generation) noexcept;

// What the settings of one run hold.
struct CqemUpdSettings {
  CqemString installFolder;
  CqemString serverUrl;  // never empty after CqemUpdReadSettings: the primary endpoint by default
  CqemString requestParameter;  // may be empty
};
// Fills installFolder; only when it was found, the service address (default value) and the
// "Parameter" of the generation's ProductUpdate key, each when it is REG_SZ of 2 to 2045 bytes
// with its terminating zero (otherwise the field stays). Then the primary endpoint when the
// address is still empty. True when serverUrl is not empty.
bool CqemUpdReadSettings(CqemUpdSettings& settings, const CqemUpdGeneration& generation) noexcept;

// Base64 (28 characters) of the SHA-1 of the generation's module-list file in the installation
// folder (the program folder when that is empty); an unreadable file counts as empty. Empty
// when both folders are empty.
CqemString CqemUpdModuleListDigest(const CqemString& installFolder, const CqemString& programFolder,
                                   const CqemUpdGeneration& generation) noexcept;

// base, "?" unless it ends with one, the parameter and "&" when there is one, then
// "PRODUCT=" + the form-encoded product, "&MMVHASH=" + the percent-encoded digest (a '+' of the
// Base64 would arrive as a blank), "&FLAGS=256".
CqemString CqemUpdRequestAddress(const char* base, const CqemString& parameter, const char* product,
                                 const CqemString& digest) noexcept;

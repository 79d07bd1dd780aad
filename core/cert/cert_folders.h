// Look-ups in the certificate folders: a CA's sub-folder, its newest revocation list, key-data files.
#pragma once

#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemOptionsClient;

// Nothing matched in the folder (or it could not be listed).
inline constexpr DWORD QEM_E_NOT_IN_FOLDER = 0xE140FFF3u;

// The greatest name (byte-wise) of folder + pattern whose extension equals the pattern's
// (ignoring case) and whose base name is a time text (e.g. 20091231235959Z): 0x21000001 with
// folder + name in path; 0xE140FFF3 with path empty when there is none.
DWORD CqemFindNewestFile(const char* folder, const char* pattern, CqemString& path) noexcept;

// The newest revocation list of a CA folder (folder ends with a separator): the greatest name of
// the list-file form, the thisUpdate time as 14 digits, "Z" or "z", then ".crl" in any case;
// folders are skipped. 0x21000001 with folder + name in path; 0xE140FFF3 with path empty when
// there is none, 0xE100FFFA when memory runs out.
DWORD CqemFindNewestCrlInFolder(const char* folder, CqemString& path) noexcept;

// The sub-folders of crlFolder holding a certificate file (*.cer, *.crt, *.der, *.b64) whose
// decoded image equals der are the CA folders of der; the order the file system lists them in
// decides nothing. CqemFindCaFolderIn: the CA folder of the newest list, else the first CA
// folder by name: 0x21000001 with crlFolder + sub-folder (no separator at its end); 0xE140FFF3
// with path empty when none holds der or the folder cannot be listed, 0xE100FFF3 for an empty
// folder text. CqemFindCaFolder runs it on the revocation-list folder.
DWORD CqemFindCaFolderIn(const char* crlFolder, const CqemString& der, CqemString& path) noexcept;
// The newest "*.crl" (by its name's time text) of every CA folder, newest first, ties by path;
// 0xE140FFF3 with files empty when no CA folder holds one.
DWORD CqemFindCrlFilesIn(const char* crlFolder, const CqemString& der,
                         std::vector<std::string>& files) noexcept;
// The first of those; path empty on failure.
DWORD CqemFindCrlFileIn(const char* crlFolder, const CqemString& der, CqemString& path) noexcept;

// Look-ups in the folders of client's options: the revocation-list folder's sub-folder holding
// the certificate image der, its newest "*.crl", and the newest "*.pkd" of the key-data
// folder's sub-folder name. The getter's result when it fails, else the look-up's; path is
// emptied on every failure.
DWORD CqemFindCaFolder(CqemOptionsClient& client, const CqemString& der, CqemString& path) noexcept;
DWORD CqemFindCrlFile(CqemOptionsClient& client, const CqemString& der, CqemString& path) noexcept;
DWORD CqemFindPkdFile(CqemOptionsClient& client, const char* name, CqemString& path) noexcept;

// What the CA list file Data/qemCertCRL.ini attaches to CA certificates and issuer names.
//
// The file lies in Data/ of the library folder (core/ident/data_files.h) and is read only when
// the data-file checker accepts it; a missing or refused file holds nothing.
#pragma once

#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// The value of key for the certificate image der. A section belongs to the certificate when
// its name (after an optional "#", digits and blanks) is the subject's display form (the
// subject text with its line ends turned into "," and trailing commas dropped; the kernel
// build writes attributes as "CN = ...", the connector build as "CN=...") and its
// "DigestSHA512" is the upper-case hex SHA-512 of der (blanks ignored). The first such section
// with a non-empty value gives it: 0x21000001 and out. 0 when none does, for a missing or
// refused file and when der does not decode; 0xE100FFFA without memory.
DWORD CqemReadCertProperty(const CqemString& der, const char* key, CqemString& out) noexcept;

// CqemReadCertProperty, with the value read as a hex number into *value when value is given
// (a text that is no number leaves *value as it was).
DWORD CqemReadCertPropertyHex(const CqemString& der, const char* key, DWORD* value) noexcept;
// The same for a certificate record: a decoded one gives its subject as decoded instead of
// decoding the image again (its fields must belong to m_der, as the record's contract has it);
// one without decoded fields in m_der (never decoded, or the decoding failed) is read as der.
class CqemCertificate;
DWORD CqemReadCertPropertyHex(const CqemCertificate& certificate, const char* key,
                              DWORD* value) noexcept;

// The alias of an issuer Name DER: the "Issuer2Hex" hex text of the section named by the name
// in upper-case hex. 0x21000001 with the alias bytes in alias; 0 when there is none (alias
// then empty).
DWORD CqemReadIssuerAlias(const CqemString& issuerName, CqemString& alias) noexcept;

// The newest revocation list of the CA certificate der: first the newest "*.crl" of its own
// sub-folder of the revocation-list folder (CqemFindCrlFile), else the newest
// list named by its time (14 digits, "Z" or "z", ".crl") in the sub-folder its "Folder" key
// names. 0x21000001 with the full path; 0xE140FFF3 when that folder holds none; the failing
// step's result otherwise; path is emptied on every failure.
DWORD CqemFindNewestCrlFile(const CqemString& der, CqemString& path) noexcept;
// Every list that may be the CA's newest, newest first: the newest of each of its sub-folders
// (CqemFindCrlFilesIn), then the newest of the folder its "Folder" key names. 0x21000001 with
// at least one path; 0xE140FFF3 with none; the options client's failure.
DWORD CqemFindCrlFiles(const CqemString& der, std::vector<std::string>& files) noexcept;
// The same with the revocation-list folder given (ending in a separator or not).
DWORD CqemFindNewestCrlFileIn(const char* crlFolder, const CqemString& der,
                              CqemString& path) noexcept;

// The process-wide folder that ExportForCrlRequest writes to; a separator is appended unless
// the path is empty or ends in one. Null or "" clears it.
void CqemSetCrlRequestFolder(const char* path) noexcept;
// 0x21000001 with the folder in out; 0 (out empty) while it is not set.
DWORD CqemGetCrlRequestFolder(CqemString& out) noexcept;

// The installation file Data\qemCertCRL.ini: settings the installation attaches to single CA and
// root certificates, told apart by subject text and SHA-512 digest.
//
// A certificate section is named by the certificate's subject text (optionally preceded by "#",
// digits and blanks, so several certificates of one subject can have sections) and holds
// "DigestSHA512" (upper-case hex of the digest of the DER image; blanks ignored) and the keys
// "XSigG", "XKeyUsage", "XOCSP" (hex numbers) and "Folder" (text). The file lies in the library's
// Data folder and is read only when the module signature checker accepts it (core/ident/data_files.h);
// a refused or missing file has no sections. The file is read afresh on every call.
#pragma once

#include <functional>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// The value of key for the certificate whose DER image is image and whose subject Name the
// ASN.1 value renderer writes as subjectText (one "type=value" line per attribute, CR LF ended;
// CR LF and LF become "," and trailing commas go, which gives the section name). The digest is
// taken over image exactly as given. Sections are tried in file order; the first whose name and
// digest match and whose key is not empty answers: 0x21000001 with the text in out. 0 when none
// does (out untouched); 0xE100FFFC for a null or empty key; 0xE100FFFA when memory runs out.
DWORD CqemFindInstallFileValue(const CqemString& subjectText, const CqemString& image,
                               const char* key, CqemString& out) noexcept;
// The same with the subject text made by subjectText only once the file holds a section, so
// a missing or empty file costs no rendering; subjectText may throw only std::bad_alloc.
DWORD CqemFindInstallFileValue(const std::function<CqemString()>& subjectText,
                               const CqemString& image, const char* key, CqemString& out) noexcept;

// CqemFindInstallFileValue, then the text read as a hexadecimal number ("%lx") into number when
// one is given; a text that is no number leaves number as it was. The lookup's result.
DWORD CqemFindInstallFileNumber(const CqemString& subjectText, const CqemString& image,
                                const char* key, DWORD* number) noexcept;

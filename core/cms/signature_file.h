// Signature files by name: the CMS kind of a file, and the signature file beside a document.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// Opens the file for reading (shared for reading and writing, existing files only) and tells
// its CMS kind (CqemDetectCmsType, core/cms/content_type.h): among the kinds 0x40000000 marks a
// detached signature and 0x20000000 a time-stamp token. Returns the detection's result; 0xE100FFFC
// for a null kind; the last-error status when the file cannot be opened (kind then untouched).
DWORD CqemReadFileInfo(const CqemString& path, LONG* kind);

// Finds the signature file of a document. First the document's path plus one extension
// ("a.pdf.p7s", "a.pdf.tst") holding a detached signature or a time-stamp token; then, unless the
// document itself ends in ".tsr" or ".p7m", its path without extension plus one extension ("a.p7s")
// holding a detached signature. 0x21000001 with the path in found and its kind in kind (may be
// null); 0 when there is none (found empty). The document itself never counts.
DWORD CqemFindSignatureFile(const CqemString& document, CqemString& found, LONG* kind);

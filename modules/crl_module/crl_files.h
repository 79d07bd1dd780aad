// The newest revocation-list file of a CA folder, and of an issuer certificate.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// folder (ending with a separator) + the greatest name of the CRL-file form (14 digits, "Z" or
// "z", ".crl"): 0x21000001; 0xE140FFF3 with path emptied when there is none.
DWORD CqemFindNewestCrlInFolder(const CqemString& folder, CqemString& path);

// The newest list of the issuer: the sub-folder of crlFolder that holds the issuer certificate
// image, else the folder the CA list file's "Folder" key names for it. 0x21000001 and the full
// path; the failure status otherwise (path emptied).
DWORD CqemFindNewestCrlForIssuer(const CqemString& crlFolder, const CqemString& issuerImage, CqemString& path);

// The newest revocation-list file of an issuer certificate.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// The newest list of a CA folder is core/cert/cert_folders.h's CqemFindNewestCrlInFolder.

// The newest list of the issuer: the sub-folder of crlFolder that holds the issuer certificate
// image, else the folder the CA list file's "Folder" key names for it. 0x21000001 and the full
// path; the failure status otherwise (path emptied).
DWORD CqemFindNewestCrlForIssuer(const CqemString& crlFolder, const CqemString& issuerImage,
                                 CqemString& path);

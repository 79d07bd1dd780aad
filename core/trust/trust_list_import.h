// The certificates of signed ZIP containers and of the archives in a folder's sub-folders,
// into a certificate list.
#pragma once

#include "platform/os/types.h"

class CqemCertList;
class CqemVerifyFileJob;

// The certificate files of one signed ZIP container (a SignedData around a ZIP archive) through
// list.LoadFromZip with kind and level. The container is taken only when its signature and its
// signer verify: with job, the kernel's verify-file job must answer 0x21002FFF or 0x61002FF0
// (0xA1002005, no revocation list, when the policy "/Verification/TrustLists"
// "AcceptListsWithoutCRL" is not 0) without the finding bit 0x08000000 in its result word, and
// the SignedData must read with matching digests and signatures; without job the signer's chain
// cannot be validated here and the container is refused. The archive is written to a private
// temporary file (never beside the container) and deleted again. Returns the LoadFromZip result
// (1 or above), 0 when the container is refused or cannot be read.
DWORD CqemImportTrustListFile(CqemCertList& list, const char* container, BYTE kind, BYTE level,
                              CqemVerifyFileJob* job = nullptr) noexcept;

// The archives of every sub-folder of folder (not of folder itself, nor deeper): each "*.zip"
// through list.LoadFromZip, each signed container "*.zip.p7m" through CqemImportTrustListFile
// (job checks the container's signature). Only one scan runs per process at a time: 0 at once
// while another runs. Otherwise the result of the last container import, 0x21000001 without a
// container.
DWORD CqemLoadZipFolders(CqemCertList& list, const char* folder, BYTE kind, BYTE level,
                         CqemVerifyFileJob* job = nullptr) noexcept;

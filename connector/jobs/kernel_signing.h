// The kernel jobs that sign a file for the connector's own PDF steps: the certificate choice
// (the signer's name and its token's container) and SignFile of a data file.
#pragma once

#include <map>
#include <string>

#include "core/base/byte_string.h"
#include "platform/automation/owned_variant.h"
#include "platform/os/types.h"

// The kernel's certificate choice: the subject text as the signer's name and the container.
// 0x21000001, or 0xE100FFFC when no job ran or nothing was chosen.
DWORD CqemChooseKernelSigner(CqemString& signerName, CqemString& container);
// SignFile of the file into signature (a detached or attached PKCS#7) with that container (none:
// the kernel's choice) and the caller's further items (by id): the job's stored result, 0 when
// it could not be given its items.
DWORD CqemKernelSignFile(const std::string& file, const std::string& signature, const CqemString& container,
                         bool detached, const std::map<DWORD, platform::OwnedVariant>& items = {});

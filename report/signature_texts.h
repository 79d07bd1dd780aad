// The verification texts of a verified CMS document, built as the kernel builds them.
#pragma once

#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemSignedData;

// Text n (0 the overview, n > 0 the details of signer n - 1) of every n up to the signer
// count; an empty text where none can be built. The signer records are lent to a signature
// result for the texts and put back, whatever happens.
std::vector<CqemString> CqemBuildSignatureTexts(CqemSignedData& document, DWORD overallStatus);

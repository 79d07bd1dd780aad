// A certificate's subject name as display text.
#pragma once

#include <QString>

#include <vector>

#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

// Empty for a handle without the encoded-string function.
QString certificateSubjectText(const CertHandle& handle);
// The subject of a DER certificate; empty when it does not parse.
QString certificateSubjectText(const std::vector<unsigned char>& der);

}  // namespace tenmark

// The base layer's byte strings as Qt texts.
#pragma once

#include <QString>

#include "tender/libs/util/byte_string.h"

namespace tenmark {

// The bytes read in the local 8-bit code page (UTF-8 here), as ByteString::toQString.
inline QString toQString(const pelmo::ByteString& bytes) {
  return QString::fromLocal8Bit(bytes.c_str(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace tenmark

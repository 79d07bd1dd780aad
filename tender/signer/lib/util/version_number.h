// A four-part program or package version read from dotted text and ordered by a 32-bit key.
#pragma once

#include <cstdint>
#include <string_view>

namespace tenmark {

class VersionNumber {
 public:
  VersionNumber() = default;
  // (Not written as member initialisers: glibc's <sys/sysmacros.h> has macros major() and minor().)
  VersionNumber(int majorPart, int minorPart, int releasePart, int buildPart) {
    major = majorPart;
    minor = minorPart;
    release = releasePart;
    build = buildPart;
  }
  // Blanks at both ends stripped, split at '.', empty parts dropped; a part that is no number
  // reads 0, missing parts stay 0, parts after the fourth are ignored.
  explicit VersionNumber(std::string_view text);
  VersionNumber(const VersionNumber&) = default;
  VersionNumber& operator=(const VersionNumber&) = default;
  virtual ~VersionNumber() = default;

  // All four fields equal.
  bool operator==(const VersionNumber& o) const;
  // By key, signed: minor and release have 5 bits and build 16, so larger values run into the
  // next field (1.0.32.0 and 1.1.0.0 share a key: neither is smaller, they are not equal).
  bool operator<(const VersionNumber& o) const { return key() < o.key(); }
  bool operator<=(const VersionNumber& o) const { return *this == o || *this < o; }
  bool operator>(const VersionNumber& o) const { return !(*this <= o); }
  // ((major * 32 + minor) * 32 + release) * 65536 + build in 32-bit arithmetic.
  std::int32_t key() const;

  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t release = 0;
  std::int32_t build = 0;
};

}  // namespace tenmark

// CqemIssuingDistPoint: the decoded issuingDistributionPoint extension of a revocation list.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/general_names.h"
#include "core/cert/name_entry.h"
#include "platform/os/types.h"

class CqemIssuingDistPoint final {
 public:
  static constexpr DWORD kFullName = 0x1;
  static constexpr DWORD kRelativeName = 0x2;
  static constexpr DWORD kOnlyUserCerts = 0x10000;
  static constexpr DWORD kOnlyCaCerts = 0x20000;
  static constexpr DWORD kOnlySomeReasons = 0x40000;
  static constexpr DWORD kIndirectCrl = 0x80000;
  static constexpr DWORD kOnlyAttributeCerts = 0x100000;

  CqemIssuingDistPoint() = default;
  CqemIssuingDistPoint(const CqemIssuingDistPoint&) = delete;
  CqemIssuingDistPoint& operator=(const CqemIssuingDistPoint&) = delete;

  // Decodes the extension value (the SEQUENCE, or the OCTET STRING around it): each element
  // optional, in the order [0] distributionPoint, [1] to [5] the booleans and reasons. A
  // boolean counts in the primitive form with a non-zero byte, in the constructed form only
  // when it holds exactly one BOOLEAN of one non-zero byte. Elements after [5] are ignored.
  // 0x21000001; 0 when the value is no SEQUENCE.
  DWORD Decode(const CqemString& value) noexcept;
  // The German text, lines separated by CR LF: 0x21000001.
  DWORD Format(CqemString& out) const noexcept;

  DWORD m_dwFlags = 0;
  CqemGeneralNames m_names;  // fullName
  CqemNameEntry m_relativeName;
  CqemString m_reasons;  // BIT STRING content: unused-bits byte, then the reason bits
};

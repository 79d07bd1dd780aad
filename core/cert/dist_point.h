// CqemDistPoint: one CRL distribution point (RFC 5280 DistributionPoint).
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/general_names.h"
#include "platform/os/types.h"

class CqemDistPoint final {
 public:
  CqemDistPoint() = default;
  CqemDistPoint(const CqemDistPoint&) = delete;
  CqemDistPoint& operator=(const CqemDistPoint&) = delete;

  // Reads m_der: inside the SEQUENCE an optional [0] distributionPoint (its content to
  // m_pointName), then an optional [1] reasons (0xA1 or 0x81, content to m_reasons), then an
  // optional [2] cRLIssuer (content to m_issuerDer, read into m_issuerNames); anything out of
  // that order ends the reading. 0x21000001; 0 for an empty m_der or one that is no SEQUENCE.
  DWORD ReadDer() noexcept;

  // The CRL issuer's names, then the names of the fullName (or nameRelativeToCRLIssuer), then
  // the reason bits as a hex dump, each part below the one before. The mode is handed to the
  // name texts. 0x21000001 when out is not empty, else 0.
  DWORD GetText(CqemString& out, DWORD mode = 0) const noexcept;

  CqemString m_der;        // the DistributionPoint SEQUENCE
  CqemString m_pointName;  // content of [0] distributionPoint
  CqemString m_reasons;    // content of [1] reasons
  CqemString m_issuerDer;  // content of [2] cRLIssuer
  CqemGeneralNames m_issuerNames;
};

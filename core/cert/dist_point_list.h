// CqemDistPointList: the CRL distribution points of a certificate (cRLDistributionPoints).
#pragma once

#include <functional>

#include "core/base/byte_string.h"
#include "core/cert/dist_point.h"
#include "core/cert/id_record_list.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemDerCursor;

class CqemDistPointList final : public CqemIdRecordList<CqemDistPoint> {
 public:
  // Empties the list and reads SEQUENCE OF DistributionPoint: the first element of source, or
  // the first element inside the cursor's element. Points that do not read are dropped.
  // 0x21000001 when a point was kept, else 0.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // The texts of all points (CqemDistPoint::GetText with mode) separated by CR LF.
  // 0x21000001 when any point gave text, else 0 (out empty).
  DWORD GetText(CqemString& out, DWORD mode = 0) const noexcept;
};

// Calls visit for every URI of every CRL distribution point of the certificate, in order, until
// it returns true.
void CqemForEachDistributionPointUri(const CqemCertificate& certificate,
                                     const std::function<bool(const CqemString&)>& visit);

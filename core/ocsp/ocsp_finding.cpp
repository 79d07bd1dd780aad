// The OCSP paragraph of a certificate's report, from what the OCSP check stored in it.
#include "core/ocsp/ocsp_finding.h"

#include "core/base/guard.h"
#include "core/ocsp/ocsp_texts.h"
#include "core/ocsp/ocsp_response.h"

using qem::ocsp::AppendTime;
using qem::ocsp::Text;

DWORD CqemAppendOcspFinding(const CqemCertificate& certificate, CqemString& out,
                            const CqemTime& signingTime) noexcept {
  // The status sits in bits 24 to 27: flags 0x01000001 give status 1, revoked, with the evaluated
  // bit set. An unknown status, 2, writes nothing.
  const DWORD status = (certificate.m_dwOcspFlags & kQemOcspStatusMask) >> kQemOcspStatusShift;
  if (!(certificate.m_dwOcspFlags & kQemOcspEvaluated) || status > 1) return 0;
  try {
    CqemString time;
    AppendTime(time, certificate.m_ocspTime);
    CqemString line = Text(5193);
    // Replace returns 0 when the text has no %1; the time is then put at its end so that it is not
    // lost.
    if (line.Replace("%1", time.GetText()) == 0) line.AppendString(time);
    out.AppendString(line);
    out.Append(":\r\n");
    if (certificate.m_ocspTime.IsEarlier(signingTime)) {
      out.AppendString(Text(5500));
      out.Append(".\r\n");
    }
    if (certificate.m_dwOcspFlags & kQemOcspNotTrustworthy) {
      out.AppendString(Text(5194));
      out.Append(".\r\n");
    }
    out.AppendString(Text(5195));
    out.Append(":\r\n\t");
    if (status == 0) {
      out.AppendString(Text(4135));
    } else if (certificate.m_revocationTime.GetKind() == 0) {
      CqemString revoked;
      AppendTime(revoked, certificate.m_revocationTime);
      line = Text(4136);
      (void)line.Replace("%1", revoked.GetText());
      out.AppendString(line);
    } else {
      out.AppendString(Text(4137));
    }
    out.Append("\r\n");
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, 0);
  }
}

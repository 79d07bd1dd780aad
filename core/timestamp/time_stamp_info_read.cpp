// CqemTimeStampInfo: the token as a SignedData around a TSTInfo, and its signer.
#include "core/timestamp/time_stamp_info.h"

#include <new>

#include "core/cms/signer_info.h"
#include "core/timestamp/internal/token_parts.h"
#include "core/base/guard.h"

namespace {

// id-ct-TSTInfo, 1.2.840.113549.1.9.16.1.4 (RFC 3161 2.4.2).
constexpr BYTE kTstInfoType[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                 0x0D, 0x01, 0x09, 0x10, 0x01, 0x04};

}  // namespace

// The SignedData is read first, because the TSTInfo sits inside its content and is decoded only
// when the content type is id-ct-TSTInfo.
DWORD CqemTimeStampInfo::Read(CqemA1Input& input, CqemA1Cursor& cursor) noexcept {
  try {
#ifndef QEM_CONNECTOR_BUILD
    const DWORD rc = CqemSignedData::Read(input, cursor);
#else
    const DWORD rc = ReadDocument(input, cursor);
#endif
    // Zero and codes from 0x40000000 up are failures: 0x21000001 passes, 0xE100FFFF does not.
    if (rc == 0 || rc >= 0x40000000u) return 0;
    // ReadTstInfo parses m_data, so the content must be embedded and held in memory.
    if (m_content.m_bDetached || m_content.m_bKind != CqemCmsContent::kMemory) return 0;
    if (!m_content.m_contentType.IsEqualBytes(kTstInfoType, sizeof kTstInfoType)) return 0;
    return ReadTstInfo(m_content.m_data);
  } catch (...) {
    return qem::Caught(__func__, 0);
  }
}

DWORD CqemTimeStampInfo::GetSignerId(CqemString& out) const noexcept {
  // The signer must be unambiguous, so a token with none or with two is refused.
  if (m_signerInfos.GetCount() != 1) return 0xE100FFFFu;
  const CqemSignerInfo* signer = m_signerInfos.GetSigner(0);
  if (!signer || signer->m_sidDer.IsEmpty()) return 0xE100FFFFu;
  out.Assign(signer->m_sidDer);
  // A copy that came out short is noticed by its length.
  return out.GetLength() == signer->m_sidDer.GetLength() ? 0x21000001u : 0xE100FFFAu;
}

DWORD CqemTimeStampInfo::GetSigningTime(CqemTime& out) const noexcept {
  return qem::timestamp::FirstSignerSigningTime(*this, out);
}

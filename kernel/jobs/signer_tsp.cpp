// The time stamp over a new signature and the OCSP answer of its signer certificate as unsigned
// attributes of its SignerInfo; front_answers.cpp fetches them.
#include "kernel/jobs/signer.h"

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "core/ident/oid_text.h"
#include "kernel/jobs/front_answers.h"
#include "platform/contract/signing_ids.h"

namespace {

// SEQUENCE { type OID, SET { value } } appended to the unsigned attributes.
bool AppendUnsigned(CqemSignerInfo& signer, const char* oid, const CqemString& value) {
  CqemString type, set, attribute, joined;
  if (!CqemSucceeded(CqemOidFromText(oid, type, kQemOidElement))) return false;
  if (!CqemSucceeded(value.WrapTlv(0x31, set))) return false;
  joined = type;
  joined.AppendString(set);
  if (!CqemSucceeded(joined.WrapTlv(0x30, attribute))) return false;
  signer.m_unsignedAttributes.AppendString(attribute);
  return true;
}

}  // namespace

DWORD CqemSigner::AddTimeStamp(CqemSignerInfo& signer, CqemCertList* trustAnchors, DWORD format) {
  // The time-stamp authority is given the whole SignerInfo and the signer certificate.
  CqemString signerDer;
  if (signer.EncodeDer(signerDer) != 1) return QEM_E_MEMORY;
  CqemTimeStampAsk ask;
  ask.data = &signer.m_signature;
  ask.container = &m_strContainer;
  ask.signerInfo = &signerDer;
  ask.certificate = &m_signerCertificate;
  CqemString token;
  const DWORD fetched = CqemFetchTimeStamp(m_pJob, ask, trustAnchors, format, token);
  if (!CqemSucceeded(fetched) || token.IsEmpty()) return fetched;
  return AppendUnsigned(signer, "1.2.840.113549.1.9.16.2.14", token) ? QEM_S_OK : QEM_E_MEMORY;
}

DWORD CqemSigner::AddRevocationValues(CqemSignerInfo& signer, const CqemCertificate& certificate,
                                      DWORD format) {
  CqemString response;
  const DWORD fetched = CqemFetchOcspAnswer(m_pJob, certificate, format, response);
  if (!CqemSucceeded(fetched) || response.IsEmpty()) return fetched;
  // revocationValues { [1] { SEQUENCE OF { the response } } }.
  CqemString sequenceOf, tagged, values;
  if (CqemSucceeded(response.WrapTlv(0x30, sequenceOf)) && CqemSucceeded(sequenceOf.WrapTlv(0xA1, tagged)) &&
      CqemSucceeded(tagged.WrapTlv(0x30, values)) && AppendUnsigned(signer, "1.2.840.113549.1.9.16.2.24", values))
    return QEM_S_OK;
  return QEM_E_MEMORY;
}

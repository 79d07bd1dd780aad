// The checks of CMS signer records that need what lies above core/cms: the time-stamp tokens a
// signer carries, its check time, the chain validation of its certificate, the OCSP responses
// it carries and its validity lines; for one signer, for all signers of a list, and for a
// document's signers with the document's own certificates as candidates.
#pragma once

#include "core/der/time_value.h"
#include "platform/os/types.h"

class CqemCertList;
class CqemSignedData;
class CqemSignerInfo;
class CqemSignerInfoList;
class CqemTimeStampTokenList;

namespace qem::signer {

// ---- one signer (signer_info_checks.cpp, signer_revocation_checks.cpp,
//      signer_validity_texts.cpp)

// The signature time-stamp tokens of the signed, then the unsigned attributes, each image
// once; filled on the first call and kept in the record. Throws std::bad_alloc.
CqemTimeStampTokenList& GetTimeStampTokens(CqemSignerInfo& signer);
// Verifies every signature time-stamp token not verified yet against the signer's signature
// value (the imprint's data) with copies of the candidates and the anchors. The number of
// tokens that proved their time. Throws std::bad_alloc.
DWORD VerifyTimeStampTokens(CqemSignerInfo& signer, CqemCertList* candidates,
                            CqemCertList* anchors);
// The moment the signer certificate is judged at: the explicit time when valid (1), else the
// earliest time of a token that proved its time (VerifyTimeStampTokens ran before) (2), else the empty time, which
// the certificate check takes as now (0). The signingTime attribute is the signer's own
// claim and is never taken: a backdated one must not hide a revocation. Returns the source.
int ChooseCheckTime(CqemSignerInfo& signer, const CqemTime& explicitTime, CqemTime& out);
// Checks every OCSP response of the revocation values against the signer certificate and
// its first issuer (found among the candidates when none is known yet); the findings land in
// the certificate. 0x21000001; 0 without signer certificate, issuer or readable revocation
// values; 0xE100FFFF when a response cannot be fetched. The responders are not consulted.
DWORD CheckOcspResponses(CqemSignerInfo& signer, CqemCertList* candidates, CqemCertList* anchors,
                         CqemCertList* responders) noexcept;
// One line per time-stamp token: for a token that proved its time, the certificate judged at
// that time; for any other, what is wrong with the token (its time is never shown). Built
// once. 0x21000001; 0 without signer certificate; 0xE100FFFF when a token cannot be fetched.
DWORD BuildTimeStampValidityText(CqemSignerInfo& signer, CqemCertList* candidates,
                                 CqemCertList* anchors);
// The line for the current time, replaced on every call. 0x21000001; 0 without signer
// certificate.
DWORD BuildNowValidityText(CqemSignerInfo& signer, CqemCertList* candidates, CqemCertList* anchors);

// ---- all signers of a list (signer_info_list_checks.cpp, signer_list_for_each.cpp)

// Validates every signer's certificate (stored, else found by the sid in certificates and
// stored) at the list's time when set, else at the signer's ChooseCheckTime; the signer's
// time-stamp tokens are verified first (VerifyTimeStampTokens). The largest
// word (unsigned), starting from 1, with bit 0x08000000 kept when any had it; a signer
// without certificate makes it at least 0xC0000000 and the others are still checked.
// The list's m_bCombinedLevel starts at 0 and takes the highest level a signer certificate
// reached.
DWORD CheckSignerCertificates(CqemSignerInfoList& signers, CqemCertList* certificates,
                              CqemCertList* trustAnchors);
// One check run on every signer with the same arguments: the largest result (unsigned),
// starting from 0x21000001; 0xE100FFFF when a signer cannot be fetched.
// The carried OCSP responses, each signer with a fresh responder list of its own.
DWORD CheckOcspResponses(CqemSignerInfoList& signers, CqemCertList* candidates,
                         CqemCertList* anchors);
// The validity lines at each signer's time stamps and now.
DWORD BuildTimeStampValidityTexts(CqemSignerInfoList& signers, CqemCertList* candidates,
                                  CqemCertList* anchors);
DWORD BuildNowValidityTexts(CqemSignerInfoList& signers, CqemCertList* candidates,
                            CqemCertList* anchors);

// ---- a document's signers, its own certificates as candidates (signer_list_for_each.cpp)

DWORD CheckSignerCertificates(CqemSignedData& document, CqemCertList* trustAnchors);
DWORD CheckOcspResponses(CqemSignedData& document, CqemCertList* trustAnchors);
DWORD BuildTimeStampValidityTexts(CqemSignedData& document, CqemCertList* trustAnchors);
DWORD BuildNowValidityTexts(CqemSignedData& document, CqemCertList* trustAnchors);

}  // namespace qem::signer

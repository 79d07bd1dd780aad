// CqemReportInput: the verification result's texts and values turned into report fields.
//
// The kernel writes its verification texts with the numbered texts of the language modules,
// so every search uses a numbered text or all three language variants of a keyword. Searches
// are byte-wise and case-sensitive; a line end is CR LF.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemLanguageDlls;
class CqemReportHeader;
class CqemReportJobObject;
class CqemReportSignature;
class CqemSignerInfo;
class CqemTime;

class CqemReportInput {
 public:
  explicit CqemReportInput(CqemLanguageDlls* texts) noexcept : m_pTexts(texts) {}

  // Trust level, the invalid mark (with flag), hash result, signature check and certificate
  // note from one signature's verification text. 0x21000001.
  DWORD ParseSignatureText(const CqemString& text, bool flag, CqemReportHeader& header,
                           CqemReportSignature& signature) const;
  // The two validity lines after "Gültigkeit:" / "Validity:". 0x21000001.
  static DWORD ParseValidity(const CqemString& text, CqemReportSignature& signature);
  // Properties 0x80008110, else 0x80008100, else the process's user name: 0x21000001; 0 when
  // none is there (target unchanged); 0xE100FFFC without a job object.
  static DWORD GetUserName(const CqemReportJobObject* job, CqemString& target);
  // The UTF-8 texts of the signer's signed attributes 1.3.36.8.3.8 and 1.3.36.8.3.15, joined.
  static DWORD GetRestriction(const CqemSignerInfo& signer, CqemString& target);
  // The RSA modulus of a SubjectPublicKeyInfo: 0x21000001; 0 for another shape (target
  // unchanged); 0xE100FFFC for empty input.
  static DWORD GetRsaModulus(const CqemString& publicKeyInfo, CqemString& target);
  // The key length in bits (modulus bytes without its leading zero times 8) into the record.
  static DWORD GetKeyLength(const CqemString& publicKeyInfo, CqemReportSignature& signature);
  // The overall status to summary line 1 and result letter; true when the status is known.
  bool ResultFromStatus(DWORD status, CqemReportHeader& header) const;
  // Whether an attribute list (SEQUENCE or SET content of attributes) holds 1.3.36.8.3.15.
  static bool HasAttribute1042(const CqemString& attributes);
  // The revocation-policy rule: the status to use (and the header's result when a revocation
  // before the second time is found).
  DWORD AdjustRevocationStatus(const CqemTime* revocationTime, const CqemString& firstTime, const CqemString& secondTime,
                               DWORD flags, DWORD furtherFlags, DWORD& status, CqemReportHeader& header) const;

  // A numbered text ("" when no module has it).
  CqemString Text(UINT number) const;

 private:
  CqemLanguageDlls* m_pTexts;
};

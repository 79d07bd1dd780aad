// CqemExtension: one certificate or CRL extension and its display text.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemExtension final {
 public:
  CqemExtension() = default;
  CqemExtension(const CqemExtension&) = delete;
  CqemExtension& operator=(const CqemExtension&) = delete;

  // Replaces out by the extension's text (German texts of the language modules, CR LF line
  // ends, three-space indents): key usage, extended key usage, basic constraints, key
  // identifiers, alternative names, distribution points, policies (the first one), QC
  // statements, authority information access, private key usage period, and the ISIS-MTT
  // attributes dateOfBirth, dateOfCertGen, monetaryLimit, certInDirSince and certHash. An
  // extension without a text of its own is logged and shown as a hex dump of its content.
  // 1 for most extensions; dateOfBirth 0x21000001, or 0xE100FFFF when it holds no
  // GeneralizedTime; privateKeyUsagePeriod 0x21000001, or 0xE100FFFF without a SEQUENCE;
  // monetaryLimit the CqemMonetaryValue read result; 0xE100FFFA without memory. Malformed
  // values give partial or empty texts; nothing throws.
  DWORD GetText(CqemString& out) const noexcept;

  LONG GetId() const noexcept { return m_lId; }

  LONG m_lId = 0;        // suite id of the OID, -1 when it has none
  CqemString m_name;     // text kept with the entry by its owner
  CqemString m_oid;      // the extnID element
  LONG m_lCritical = 0;  // the critical BOOLEAN's content byte
  CqemString m_value;    // the extnValue element (OCTET STRING with its header)
};

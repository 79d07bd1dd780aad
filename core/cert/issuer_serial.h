// CqemIssuerSerial: issuer names and serial number of a certificate (RFC 5755 IssuerSerial).
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/general_names.h"
#include "core/der/der_integer.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemIssuerSerial final {
 public:
  CqemIssuerSerial() = default;
  CqemIssuerSerial(const CqemIssuerSerial&) = delete;
  CqemIssuerSerial& operator=(const CqemIssuerSerial&) = delete;

  // Empties the content, deletes the names, empties the unique id and forgets the serial.
  void Clear() noexcept;

  // Reads an IssuerSerial SEQUENCE: the first element of source, or the first element inside
  // the cursor's element (0 when it is not a SEQUENCE). Then ReadContent of that SEQUENCE.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // Reads the fields inside the cursor's element of any tag (an implicitly tagged
  // IssuerSerial such as a holder's [0] baseCertificateID), or from the start of source
  // without a cursor: m_der takes that content; a SEQUENCE of issuer GeneralNames with at
  // least one name (else 0); an INTEGER serial (else 0); an optional BIT STRING whose text
  // becomes m_issuerUid. 0x21000001, 0 for a missing or wrong field; the record is cleared
  // first.
  DWORD ReadContent(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // The issuer names' text, then on a line of its own language text 411, " = 0x" and the
  // serial in hex. 0x21000001 when either part was written, else 0.
  DWORD GetText(CqemString& out, DWORD flags = 0) const noexcept;

  CqemString m_der;  // the content of the element read
  CqemGeneralNames m_issuer;
  CqemDerInteger m_serial;
  CqemString m_issuerUid;  // text of the optional issuerUID

 private:
  bool m_bSerialRead = false;
};

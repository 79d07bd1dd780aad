// CqemSubjectChoice: a certificate's subject name, or an attribute certificate's holder.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/general_names.h"
#include "core/cert/issuer_serial.h"
#include "core/cert/name.h"
#include "platform/os/types.h"

class CqemDerCursor;

class CqemSubjectChoice final {
 public:
  // Kinds.
  static constexpr LONG kNone = -1;
  static constexpr LONG kDirectoryName = 0;      // a Name SEQUENCE
  static constexpr LONG kBaseCertificateId = 1;  // [0] IssuerSerial
  static constexpr LONG kEntityName = 2;         // [1] GeneralNames

  CqemSubjectChoice() = default;
  CqemSubjectChoice(const CqemSubjectChoice&) = delete;
  CqemSubjectChoice& operator=(const CqemSubjectChoice&) = delete;

  // Reads the first element of source, or the first element inside the cursor's element, by
  // its tag: 0x30 a distinguished name, 0xA0 a baseCertificateID, 0xA1 an entityName. The
  // reader's result; 0 for any other tag; 0xE100FFFC for an empty source. A result that is
  // not positive sets kind kNone.
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor = nullptr) noexcept;

  // The text of the alternative read (CqemName, CqemIssuerSerial, CqemGeneralNames GetText);
  // 0 for kNone.
  DWORD GetText(CqemString& out, DWORD flags = 0) const noexcept;

  // For a directory name CqemName::GetNthValue; 0 (out emptied) for the other kinds.
  DWORD GetNthValue(LONG id, CqemString& out, WORD n) const noexcept;

  LONG m_lKind = kNone;
  CqemName m_directoryName;
  CqemIssuerSerial m_baseCertificateId;
  CqemGeneralNames m_entityName;
};

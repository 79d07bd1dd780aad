// CqemGeneralName: one GeneralName (e-mail, DNS name, URI, directory name, other name, ...).
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/name.h"
#include "platform/os/types.h"

// Bit of the name texts' flags: only names whose kind agrees in the low four bits.
inline constexpr DWORD kQemOnlyKind = 0x10000000u;

class CqemGeneralName final {
 public:
  CqemGeneralName() = default;
  CqemGeneralName(const CqemGeneralName&) = delete;
  CqemGeneralName& operator=(const CqemGeneralName&) = delete;

  // Reads the element held in m_der. By tag: 0x81, 0x82, 0x86, 0x87, 0xA1, 0xA2, 0xA6, 0xA7:
  // the content to m_value; 0xA0 (other name): the type-id OID element to m_otherNameOid and
  // the value element inside the explicit [0] to m_value (0xE100FFFF when the OID is missing);
  // 0xA4: the content to m_value, read as m_directoryName (0xE100FFFF when that fails); 0xA8:
  // and the registeredID's primitive form 0x88: the element with its tag set to 0x06 to
  // m_otherNameOid. 0x21000001; 0xE100FFFF for 0xA3
  // and 0xA5; 0 for any other tag or an unreadable element. A failure sets m_bKind 255.
  DWORD ReadDer() noexcept;

  // The name's text into out. With kQemOnlyKind in flags only a name whose kind agrees with
  // flags in the low four bits gives text (else 0, out emptied). E-mail, DNS, URI and the
  // constructed value kinds: the value (0x21000001); other name: the OID's name of form 3
  // and, below it indented by three spaces, its value's text (the name lookup's result);
  // directory name: one line per attribute, each ended by CR LF (1); registered ID (0xA8,
  // 0x88): the OID's name of form 2 (the lookup's result). An IP address (0x87) and every
  // other kind: 0xE100FFFF, out emptied.
  DWORD GetText(CqemString& out, DWORD flags = 0) const noexcept;

  // True when this is a directory name equal to name (CqemName::IsEqual with name first).
  bool IsDirectoryNameEqual(const CqemName& name) const noexcept;

  CqemString m_der;           // the whole GeneralName element
  BYTE m_bKind = 255;         // its tag byte; 255 when empty or unreadable
  CqemString m_otherNameOid;  // 0xA0: the type-id OID element; 0xA8, 0x88: the OID (tag 0x06)
  CqemString m_value;         // the content (0xA0: the value element)
  CqemName m_directoryName;   // 0xA4: the name read from the content
};

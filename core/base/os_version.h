// CqemOsVersion: the running Windows version as the suite numbers it, with product, user and computer.
//
// Version numbers: 0 Win32s, 1 Windows 95, 2 Windows 98, 3 Windows 98 SE, 4 Windows ME,
// 5 Windows NT 4.0 or older, 6 Windows 2000, 7 XP, 8 Vista, 9 Windows 7, 10 Windows 8,
// 11 Windows 8.1. Every other version (Server 2003, anything after 8.1) keeps the number the
// record had before (0 for a new record).
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/sysinfo.h"

class CqemOsVersion {
 public:
  // Fills the record from the system: the version (extended record first, the basic one when
  // that is refused; nothing changes when both are), the product text and the user and
  // computer names. Never fails visibly: what it cannot determine keeps its previous value.
  void Query() noexcept;
  // The rules of Query for a version record already read; extended says whether its extended
  // fields (product type, suite mask) are valid. Without them the edition comes from the
  // registry value ProductType, and when that cannot be read the names are not refreshed.
  void Describe(const OSVERSIONINFOEXA& info, bool extended) noexcept;

  // The process-wide record, queried again on every call. Not locked: callers on several
  // threads serialise (the kernel asks once, during start-up, on its own thread).
  static CqemOsVersion& Instance() noexcept;

  DWORD m_dwMajor = 0;
  DWORD m_dwMinor = 0;
  DWORD m_dwNumber = 0;
  CqemString
      m_strProduct;  // name and edition, each followed by a blank ("Microsoft Windows 7 Professional ")
  CqemString m_strUserName;
  CqemString m_strComputerName;
};

// The operating-system class of the kernel and the system's product suite.
//
// Class 400 or more means an NT-family system: only there are the readers locked with named
// mutexes and the smart-card service checked. The platform reports Windows 7 (NT 6.1), so the
// class is 500.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// The class of a CqemOsVersion number: 0 (and every version without a number of its own) 100,
// 1 (Windows 95) 200, 2 to 4 (98, 98 SE, ME) 300, 5 (NT 4.0 or older) 400, 6 and above 500.
DWORD CqemOsClassOf(DWORD versionNumber) noexcept;

// Queries the system (CqemOsVersion::Instance) and answers its class, with the product text,
// the user name and the computer name.
DWORD CqemGetOsClass(CqemString& product, CqemString& userName, CqemString& computerName);

// HKLM "SYSTEM\CurrentControlSet\Control\ProductOptions" value "ProductSuite": true and its
// bytes (zero separators included) when it is a multi-string of more than 1 byte.
bool CqemGetProductSuite(CqemString& out);

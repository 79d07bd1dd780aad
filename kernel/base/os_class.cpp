// Operating-system class by the suite's version number, and the product suite from the registry.
#include "kernel/base/os_class.h"

#include "core/base/os_version.h"
#include "core/config/options_reg_key.h"

// Sorts version numbers into coarse classes and reads the product suite from the registry. The
// checks run upwards, so each one sees what the earlier ones left over: 3 fails the tests for 0
// and 1, passes <= 4 and gives 300.
DWORD CqemOsClassOf(DWORD versionNumber) noexcept {
  if (versionNumber == 0) return 100;
  if (versionNumber == 1) return 200;
  if (versionNumber <= 4) return 300;
  if (versionNumber == 5) return 400;
  return 500;
}

DWORD CqemGetOsClass(CqemString& product, CqemString& userName, CqemString& computerName) {
  const CqemOsVersion& version = CqemOsVersion::Instance();
  product = version.m_strProduct;
  userName = version.m_strUserName;
  computerName = version.m_strComputerName;
  return CqemOsClassOf(version.m_dwNumber);
}

bool CqemGetProductSuite(CqemString& out) {
  CqemRegKey key;
  if (key.OpenRoot(1, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions") != QEM_S_OK)
    return false;
  const CqemRegValue value = key.QueryValue("ProductSuite");
  // One byte is a multi-string with just its terminator, so it counts as no suite. A false return
  // leaves out untouched.
  if (!value.IsRead() || value.GetKind() != CqemRegValue::kMultiText || value.GetSize() <= 1)
    return false;
  out = value.GetData();
  return true;
}

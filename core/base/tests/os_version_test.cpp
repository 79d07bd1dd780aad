// Windows version text: product names, numbers and editions by version record; the live query.
#include "core/base/os_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/registry.h"

namespace {

// Feeds made-up version records to Describe and checks the product text, the number and the names
// it fills in, then checks the shared instance that describes the running system. Record builds
// such a record from zeroed memory, so fields a case doesn't name stay 0. With the extended record
// the edition comes from its product type and suite; without it, from the registry.
OSVERSIONINFOEXA Record(DWORD platform, DWORD major, DWORD minor, BYTE productType = 0,
                        WORD suite = 0, const char* servicePack = "") {
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwPlatformId = platform;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.wProductType = productType;
  info.wSuiteMask = suite;
  std::strcpy(info.szCSDVersion, servicePack);
  return info;
}

constexpr DWORD kNt = VER_PLATFORM_WIN32_NT;
constexpr DWORD k9x = VER_PLATFORM_WIN32_WINDOWS;
// This is a marker for the table, not a value Describe returns; the loop replaces it with the
// number set beforehand.
constexpr DWORD kKeep = 0xFFFFFFFFu;  // the number stays what it was before

TEST(OsVersion, ProductTextAndNumberFollowTheVersionRecord) {
  struct Case {
    const char* name;
    OSVERSIONINFOEXA info;
    const char* product;
    DWORD number;
  };
  // The name and the edition are put together separately, which is why version 10.0 yields just
  // "Professional " without a product name. The expected texts include the trailing space. On the
  // 9x platform the service pack letter picks the release: 4.10 is 98, and with " A" it is 98 SE.
  const Case kCases[] = {
      {"XP Professional", Record(kNt, 5, 1, VER_NT_WORKSTATION),
       "Microsoft Windows XP Professional ", 7},
      {"Vista Home", Record(kNt, 6, 0, VER_NT_WORKSTATION, VER_SUITE_PERSONAL),
       "Microsoft Windows Vista Home Edition ", 8},
      {"7", Record(kNt, 6, 1, VER_NT_WORKSTATION), "Microsoft Windows 7 Professional ", 9},
      {"8.1", Record(kNt, 6, 3, VER_NT_WORKSTATION), "Microsoft Windows 8.1 Professional ", 11},
      {"NT 4 workstation", Record(kNt, 4, 0, VER_NT_WORKSTATION),
       "Microsoft Windows NT Workstation 4.0 ", 5},
      {"NT 4 enterprise server", Record(kNt, 4, 0, VER_NT_SERVER, VER_SUITE_ENTERPRISE),
       "Microsoft Windows NT Server 4.0, Enterprise Edition ", 5},
      {"2000 advanced server", Record(kNt, 5, 0, VER_NT_SERVER, VER_SUITE_ENTERPRISE),
       "Microsoft Windows 2000 Advanced Server ", 6},
      {"2003 enterprise keeps the number", Record(kNt, 5, 2, VER_NT_SERVER, VER_SUITE_ENTERPRISE),
       "Microsoft Windows Server 2003, Enterprise Edition ", kKeep},
      {"2003 web edition", Record(kNt, 5, 2, VER_NT_DOMAIN_CONTROLLER, VER_SUITE_BLADE),
       "Microsoft Windows Server 2003, Web Edition ", kKeep},
      {"NT 10 has no name", Record(kNt, 10, 0, VER_NT_WORKSTATION), "Professional ", kKeep},
      {"95 OSR2", Record(k9x, 4, 0, 0, 0, " C"), "Microsoft Windows 95 OSR2", 1},
      {"98 SE", Record(k9x, 4, 10, 0, 0, " A"), "Microsoft Windows 98 SE", 3},
      {"98", Record(k9x, 4, 10), "Microsoft Windows 98", 2},
      {"ME", Record(k9x, 4, 90), "Microsoft Windows Millennium Edition", 4},
      {"Win32s", Record(VER_PLATFORM_WIN32s, 3, 10), "Microsoft Win32s", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemOsVersion version;
    // A known start value shows which versions leave the number alone: 2003 must still have 77
    // afterwards.
    version.m_dwNumber = 77;
    version.Describe(c.info, true);
    EXPECT_STREQ(version.m_strProduct.GetText(), c.product);
    EXPECT_EQ(version.m_dwNumber, c.number == kKeep ? 77u : c.number);
    EXPECT_EQ(version.m_dwMajor, c.info.dwMajorVersion);
    EXPECT_FALSE(version.m_strUserName.IsEmpty());
    EXPECT_FALSE(version.m_strComputerName.IsEmpty());
    // Describing twice on the same object would double the text if it were appended to the old
    // one.
    version.Describe(c.info, true);
    EXPECT_STREQ(version.m_strProduct.GetText(), c.product) << "the text is built anew each time";
  }
}

TEST(OsVersion, WithoutTheExtendedRecordTheEditionComesFromTheRegistry) {
  CqemOsVersion version;
  // This first call relies on the ProductType value being absent from the registry, so it has to
  // run before the value is written below.
  version.Describe(Record(kNt, 5, 1), false);
  EXPECT_STREQ(version.m_strProduct.GetText(), "Microsoft Windows XP ");
  EXPECT_TRUE(version.m_strUserName.IsEmpty()) << "no ProductType: the query ends before the names";

  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  // An array rather than a pointer makes sizeof count the terminating null, which REG_SZ data
  // should include: 6 bytes here.
  const char kType[] = "WinNT";
  ASSERT_EQ(RegSetValueExA(key, "ProductType", 0, REG_SZ, reinterpret_cast<const BYTE*>(kType),
                           sizeof kType),
            ERROR_SUCCESS);
  version.Describe(Record(kNt, 5, 1), false);
  // The two spaces are expected: one ends the product name and the other begins the edition.
  EXPECT_STREQ(version.m_strProduct.GetText(), "Microsoft Windows XP  Workstation");
  EXPECT_FALSE(version.m_strUserName.IsEmpty());
  // Removing the value restores the state the start of this test depends on, should it run again
  // in the same registry.
  RegDeleteValueA(key, "ProductType");
  RegCloseKey(key);
}

TEST(OsVersion, TheSystemIsWindows7Professional) {
  CqemOsVersion& version = CqemOsVersion::Instance();
  EXPECT_EQ(version.m_dwMajor, 6u);
  EXPECT_EQ(version.m_dwMinor, 1u);
  EXPECT_EQ(version.m_dwNumber, 9u);
  EXPECT_STREQ(version.m_strProduct.GetText(), "Microsoft Windows 7 Professional ");
  // The text is copied because the next Instance call returns the same object and could refill it,
  // which would leave nothing independent to compare with.
  const std::string user = version.m_strUserName.GetText();
  EXPECT_FALSE(user.empty());
  EXPECT_EQ(&CqemOsVersion::Instance(), &version);
  EXPECT_EQ(user, version.m_strUserName.GetText()) << "two queries give the same record";
}

}  // namespace

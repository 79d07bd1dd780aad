// Windows version text: product name and number by version, edition by product type and suite.
#include "core/base/os_version.h"

#include <cstring>

#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace {

constexpr const char* kProductOptionsKey = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr const char* kHotfixQ246009Key =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009";

bool KeyExists(const char* path) noexcept {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The value ProductType (at most 260 bytes) as text; false when the key or value is unreadable.
bool ReadProductType(char (&text)[261]) noexcept {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD size = 260;
  std::memset(text, 0, sizeof text);
  const LONG rv =
      RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return rv == ERROR_SUCCESS;
}

// The NT product name and the suite's number for a version; false when it has no name.
bool NtProduct(DWORD major, DWORD minor, const char*& name, DWORD& number) noexcept {
  struct Row {
    DWORD major, minor;
    const char* name;
    DWORD number;  // 0: the number stays
  };
  static constexpr Row kRows[] = {
      {6, 0, "Microsoft Windows Vista ", 8},        {6, 1, "Microsoft Windows 7 ", 9},
      {6, 2, "Microsoft Windows 8 ", 10},           {6, 3, "Microsoft Windows 8.1 ", 11},
      {5, 0, "Microsoft Windows 2000 ", 6},         {5, 1, "Microsoft Windows XP ", 7},
      {5, 2, "Microsoft Windows Server 2003, ", 0},
  };
  for (const Row& row : kRows) {
    if (row.major == major && row.minor == minor) {
      name = row.name;
      if (row.number) number = row.number;
      return true;
    }
  }
  if (major <= 4) {
    name = "Microsoft Windows NT ";
    number = 5;
    return true;
  }
  return false;
}

const char* ServerEdition(const OSVERSIONINFOEXA& info) noexcept {
  const WORD suite = info.wSuiteMask;
  if (info.dwMajorVersion == 5 && info.dwMinorVersion == 2) {
    if (suite & VER_SUITE_DATACENTER) return "Datacenter Edition ";
    if (suite & VER_SUITE_ENTERPRISE) return "Enterprise Edition ";
    if (suite == VER_SUITE_BLADE) return "Web Edition ";
    return "Standard Edition ";
  }
  if (info.dwMajorVersion == 5 && info.dwMinorVersion == 0) {
    if (suite & VER_SUITE_DATACENTER) return "Datacenter Server ";
    if (suite & VER_SUITE_ENTERPRISE) return "Advanced Server ";
    return "Server ";
  }
  return (suite & VER_SUITE_ENTERPRISE) ? "Server 4.0, Enterprise Edition " : "Server 4.0 ";
}

void RefreshNames(CqemOsVersion& version) noexcept {
  char buffer[256];
  DWORD size = sizeof buffer;
  if (GetUserNameA(buffer, &size)) version.m_strUserName.SetText(buffer);
  size = sizeof buffer;
  if (GetComputerNameA(buffer, &size)) version.m_strComputerName.SetText(buffer);
}

}  // namespace

void CqemOsVersion::Query() noexcept {
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  bool extended = GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)) != FALSE;
  if (!extended) {
    info = OSVERSIONINFOEXA{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info))) return;
  }
  Describe(info, extended);
}

void CqemOsVersion::Describe(const OSVERSIONINFOEXA& info, bool extended) noexcept {
  m_dwMajor = info.dwMajorVersion;
  m_dwMinor = info.dwMinorVersion;
  m_strProduct.Free();
  const char servicePackLetter = info.szCSDVersion[0] ? info.szCSDVersion[1] : '\0';

  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    if (info.dwMajorVersion == 4 && info.dwMinorVersion == 0) {
      m_strProduct.SetText("Microsoft Windows 95");
      m_dwNumber = 1;
      if (servicePackLetter == 'C' || servicePackLetter == 'B') m_strProduct.Append(" OSR2");
    } else if (info.dwMajorVersion == 4 && info.dwMinorVersion == 10) {
      m_strProduct.SetText("Microsoft Windows 98");
      m_dwNumber = 2;
      if (servicePackLetter == 'A') {
        m_strProduct.Append(" SE");
        m_dwNumber = 3;
      }
    } else if (info.dwMajorVersion == 4 && info.dwMinorVersion == 90) {
      m_strProduct.SetText("Microsoft Windows Millennium Edition");
      m_dwNumber = 4;
    }
  } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    const char* name = nullptr;
    if (NtProduct(info.dwMajorVersion, info.dwMinorVersion, name, m_dwNumber))
      m_strProduct.SetText(name);
    if (extended) {
      if (info.wProductType == VER_NT_WORKSTATION) {
        if (info.dwMajorVersion == 4) {
          m_strProduct.Append("Workstation 4.0 ");
        } else if (info.wSuiteMask & VER_SUITE_PERSONAL) {
          m_strProduct.Append("Home Edition ");
        } else {
          m_strProduct.Append("Professional ");
        }
      } else if (info.wProductType == VER_NT_DOMAIN_CONTROLLER ||
                 info.wProductType == VER_NT_SERVER) {
        m_strProduct.Append(ServerEdition(info));
      }
    } else {
      char productType[261];
      if (!ReadProductType(productType)) return;  // the names are not refreshed either
      if (platform::EqualsNoCase(productType, "WINNT")) {
        m_strProduct.Append(" Workstation");
      } else if (platform::EqualsNoCase(productType, "LANMANNT")) {
        m_strProduct.Append(" Server");
      } else if (platform::EqualsNoCase(productType, "SERVERNT")) {
        m_strProduct.Append(" Advanced Server");
      }
    }
    if (info.dwMajorVersion == 4 && platform::EqualsNoCase(info.szCSDVersion, "Service Pack 6") &&
        KeyExists(kHotfixQ246009Key)) {
      m_strProduct.Append("Service Pack 6a");
    }
  } else {
    m_strProduct.SetText("Microsoft Win32s");
    m_dwNumber = 0;
  }
  RefreshNames(*this);
}

CqemOsVersion& CqemOsVersion::Instance() noexcept {
  static CqemOsVersion version;
  version.Query();
  return version;
}

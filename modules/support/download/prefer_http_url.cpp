// CqemPreferHttpUrl: the address choice of the download settings file.
#include "modules/support/download/prefer_http_url.h"

#include "core/base/byte_string.h"
#include "platform/os/profile.h"

bool CqemPreferHttpUrl(const char* iniPath, bool firstUrlIsHttp) {
  char buffer[50] = {};
  const DWORD length = GetPrivateProfileStringA("SOLSettings", "PreferredURLChoice", "Http", buffer,
                                                sizeof buffer, iniPath);
  CqemString choice(length >= sizeof buffer - 1 ? "Http" : buffer);
  choice.MakeLower();
  if (choice.StartsWithNoCase("ldap")) return false;
  if (choice.StartsWithNoCase("first") && !firstUrlIsHttp) return false;
  return true;
}

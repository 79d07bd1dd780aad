// CqemPreferHttpUrl: whether the download settings prefer an HTTP address to an LDAP one.
#pragma once

// Reads "PreferredURLChoice" of section "SOLSettings" in the ini file (default "Http"; a value
// of 49 or more characters counts as the default), without regard to case: false when it
// begins with "ldap", false when it begins with "first" and the first address is not HTTP,
// true otherwise.
bool CqemPreferHttpUrl(const char* iniPath, bool firstUrlIsHttp);

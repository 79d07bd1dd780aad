// libcurl bound on its first use: the library's own functions (curl/curl.h) are defined by the
// binder `qem_late_curl`, which opens libcurl.so.4 with dlopen when the first of them runs.
//
// A program that never transfers anything then does not map libcurl and the thirty libraries
// behind it (GnuTLS, Kerberos, LDAP, SSH, RTMP) at start. A target links `qem_late_curl` instead
// of CURL::libcurl; its code stays as it is. When the library cannot be opened, every call
// answers its failure (a null handle, CURLE_FAILED_INIT, CURLM_INTERNAL_ERROR) and
// curl_easy_strerror gives LateCurlError()'s text.
#pragma once

#include <string>

namespace platform::net {

// Empty while libcurl is loaded or was never asked for; otherwise "libcurl.so.4 could not be
// loaded: <the loader's reason>". Asks for the library when it was not asked for yet.
std::string LateCurlError();

}  // namespace platform::net

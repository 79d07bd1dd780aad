// CqemTSPDownload: the internet library's road of one time-stamp exchange (POST of the request,
// the answer body read with its bound).
#pragma once

#include <string>

#include "modules/support/download/download.h"
#include "modules/support/frame/split_url.h"

struct CqemTspExchange;

class CqemTSPDownload final : public CqemDownload {
 public:
  // kind: the proxy-credential kind the first 407 of this exchange asks with (1, or 17 after a
  // proxy refused the credentials of an earlier attempt).
  explicit CqemTSPDownload(DWORD kind);

  // HttpDownloadInet: the POST with headers and body; exchange receives the answer body, the
  // status and the result: 0x21000001; 0xE2000000 OR a status other than 200 (alone: no
  // connection); 0xE100FFF5 cancelled; 0 for a body beyond the bound (nothing kept); the read's
  // last-error status; 0xE100FFFC for a scheme other than http and https.
  void Exchange(const CqemUrlParts& url, const std::string& headers, const std::string& body,
                CqemTspExchange& exchange);
  // The proxy of the exchange (empty: the suite's settings, "direct": none) and, when user is
  // not empty, the user and password (each cut to 127 characters) answered to its 407.
  void UseProxy(const std::string& proxy, const std::string& user, const std::string& password);
  ~CqemTSPDownload() override;

 private:
  static int Credentials(char* user, char* password, DWORD flags, int kind);
  static int SettingsCredentials(char* user, char* password, DWORD flags, int data);
};

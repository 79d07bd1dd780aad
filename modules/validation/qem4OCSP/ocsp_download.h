// CqemOCSPDownload: the internet library's road of one OCSP exchange (POST of the request, the
// answer body read with its bound), with the proxy of section OCSPSettings.
#pragma once

#include <string>

#include "modules/support/download/download.h"
#include "modules/support/frame/split_url.h"

struct CqemOcspExchange;

class CqemOCSPDownload final : public CqemDownload {
 public:
  // proxy: OCSPSettings' Proxy (empty: the download settings file and the system decide);
  // user and password: its credentials for that proxy (an empty user: dialog 1000 asks).
  CqemOCSPDownload(const std::string& proxy, const std::string& user, const std::string& password);
  ~CqemOCSPDownload() override;

  // HttpDownloadInet: the POST of body; exchange receives the answer body, the status, the
  // Content-Length and the result: 0x21000001; 0xE2000000 OR a status other than 200 (alone:
  // no connection); 0xE100FFF5 cancelled; 0xE100FFFF for a body beyond the bound (nothing
  // kept); the read's last-error status; 0xE100FFFC for a scheme other than http and https.
  void Exchange(const CqemUrlParts& url, const std::string& body, CqemOcspExchange& exchange);
};

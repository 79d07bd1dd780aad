// The OCSP client of pelmoocsp2: one responder address, one request per SendRequest (no nonce,
// unsigned), the body of the last accepted answer handed out through a byte sink. The caller
// decodes the response itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tender/libs/util/pelmo_c.h"

#define PELMO_OCSP_API __attribute__((visibility("default")))

class PELMO_OCSP_API COCSPClient {
 public:
  COCSPClient();
  // address: host or host/path.
  COCSPClient(const char* address, uint16_t port);
  COCSPClient(const COCSPClient& other);
  COCSPClient& operator=(const COCSPClient& other);
  ~COCSPClient();

  // The host is the text before the first "/", every further non-empty part extends the path.
  // Null changes nothing.
  void SetResponderAdress(const char* address);
  void SetPort(uint16_t port);
  // True when the request was posted and an OCSP response body was read; the arguments are the
  // CertID's fields, taken as given.
  bool SendRequest(const std::vector<unsigned char>& issuerNameHash,
                   const std::vector<unsigned char>& issuerKeyHash,
                   const std::vector<unsigned char>& serialNumber);
  // One write of the whole last response (null, 0 when there is none).
  void GetResponseData(PelmoOutput_C sink);

  const std::string& host() const { return m_host; }
  const std::string& path() const { return m_path; }
  uint16_t port() const { return m_port; }

  // The DER request SendRequest posts; empty when it cannot be built.
  static std::vector<unsigned char> BuildRequest(const std::vector<unsigned char>& issuerNameHash,
                                                 const std::vector<unsigned char>& issuerKeyHash,
                                                 const std::vector<unsigned char>& serialNumber);

 private:
  void InitAttributes();
  void FreeAttributes();
  bool SendRequest_win32(const std::vector<unsigned char>& request);

  std::string m_host;
  std::string m_path;
  uint16_t m_port = 80;
  std::vector<unsigned char> m_response;
};

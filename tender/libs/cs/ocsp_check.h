// The OCSP check of the manager (slot 2) and its result cache: one request per certificate and
// 600 seconds, through the exchange that pelmocs2 installs over the OCSP client library.
#pragma once

#include <map>
#include <string>

#include "tender/libs/cs/ocsp_decoder.h"
#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

// The exchange with a responder. request null: only whether a responder is known for the
// issuer (answers 1 or 0). Otherwise the request is sent: 1 with the answer's body in response
// (possibly empty), 0 when no responder is known, -1 when the request failed.
using OcspExchangeFn = int (*)(const std::string& issuerNameHash, const std::string& issuerKeyHash,
                               const OcspCertId* request, std::string& response);
// The library that holds the OCSP client installs it at load; without it no responder is known.
void setOcspExchange(OcspExchangeFn exchange);
// Installs the exchange over pelmoocsp2 (ocsp_exchange.cpp).
void installOcspExchange();

// Results by the certificate's whole DER; an entry is fresh until 600 seconds after its check.
class OcspResultCache {
 public:
  static constexpr int kFreshSeconds = 600;
  OcspResultCache() = default;
  OcspResultCache(const OcspResultCache&) = delete;
  OcspResultCache& operator=(const OcspResultCache&) = delete;
  ~OcspResultCache() { clear(); }

  // A fresh entry's result and lent responder (no reference added) go to the outputs given;
  // a stale entry is erased.
  bool lookup(CertHandle cert, OcspResult* statusOut, CertHandle* responderOut);
  // References are taken on both handles; an entry already held stays as it is.
  void insert(CertHandle cert, const OcspResult& result, CertHandle responder);
  void clear();

 private:
  struct Entry {
    CertHandle certificate{nullptr, nullptr};
    OcspResult result{};
    CertHandle responder{nullptr, nullptr};
  };
  std::map<std::string, Entry> m_entries;
};

}  // namespace pelmo

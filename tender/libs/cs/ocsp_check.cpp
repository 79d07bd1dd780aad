// CertManager::checkOcsp and the result cache.
#include "tender/libs/cs/ocsp_check.h"

#include <ctime>

#include "tender/libs/cs/cert_manager.h"
#include "tender/libs/util/date_time.h"
#include "tender/libs/ver/hash_factory.h"

namespace pelmo {
namespace {

// The slot is a function-local static and stays null until setOcspExchange fills it; checkOcsp
// then stops with false.
OcspExchangeFn& exchangeSlot() {
  static OcspExchangeFn exchange = nullptr;
  return exchange;
}

// Copies the bytes out, so the string stays valid after the handle is released. A null handle, a
// missing getBuffer or null data all give an empty string, which callers test for.
std::string part(CertHandle c, int type) {
  if (!c.object || !c.functions || !c.functions->getBuffer) return {};
  const PelmoBuffer_C b = c.functions->getBuffer(c.object, type);
  return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}
// A null handle is let through here and in release, so a cache entry may hold a null responder.
void addRef(CertHandle c) {
  if (c.object && c.functions && c.functions->addRef) c.functions->addRef(c.object);
}
void release(CertHandle c) {
  if (c.object && c.functions && c.functions->release) c.functions->release(c.object);
}

// SHA-1 of the bytes; empty when the hash factory has none.
std::string sha1(const std::string& data) {
  static const unsigned oid[] = {1, 3, 14, 3, 2, 26};
  HashHandle h = createHash(PelmoOid_C{oid, 6});
  if (!h.holder || !h.functions) return {};
  h.functions->update(h.holder, data.data(), static_cast<unsigned>(data.size()));
  std::string digest(h.functions->digestSize(h.holder), '\0');
  h.functions->final(h.holder, digest.data());
  h.functions->release(h.holder);
  return digest;
}

// UTC fields, because the decoder converts them back with timegm. struct tm counts months from 0
// and years from 1900: tm_mon 0 and tm_year 125 become month 1 and year 2025.
DateTime utcNow() {
  const std::time_t t = DateTimeOps::currentTime();
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return {};
  DateTime v{};
  v.second = static_cast<uint8_t>(tm.tm_sec);
  v.minute = static_cast<uint8_t>(tm.tm_min);
  v.hour = static_cast<uint8_t>(tm.tm_hour);
  v.day = static_cast<uint8_t>(tm.tm_mday);
  v.month = static_cast<uint16_t>(tm.tm_mon + 1);
  v.year = static_cast<uint16_t>(tm.tm_year + 1900);
  return v;
}

}  // namespace

void setOcspExchange(OcspExchangeFn exchange) { exchangeSlot() = exchange; }

bool OcspResultCache::lookup(CertHandle cert, OcspResult* statusOut, CertHandle* responderOut) {
  const std::string key = part(cert, 12);
  if (key.empty()) return false;
  const auto it = m_entries.find(key);
  if (it == m_entries.end()) return false;
  // Compared in seconds: the local calendar time is not monotonic over a DST change.
  const std::time_t checked = DateTimeOps::toTime(it->second.result.checkTime);
  // An entry checked at second 1000 is still used at 1600 and dropped at 1601; a check time that
  // does not convert (-1) counts as stale.
  if (checked == -1 || DateTimeOps::currentTime() > checked + kFreshSeconds) {
    // Entry holds plain handles without a destructor, so both references must go back before the
    // erase.
    release(it->second.certificate);
    release(it->second.responder);
    m_entries.erase(it);
    return false;
  }
  if (statusOut) *statusOut = it->second.result;
  if (responderOut) *responderOut = it->second.responder;
  return true;
}

void OcspResultCache::insert(CertHandle cert, const OcspResult& result, CertHandle responder) {
  std::string key = part(cert, 12);
  // Tested before addRef: emplace would leave an existing entry alone, and the references just
  // taken would never be given back.
  if (key.empty() || m_entries.count(key)) return;
  Entry entry;
  entry.certificate = cert;
  entry.result = result;
  entry.responder = responder;
  addRef(cert);
  addRef(responder);
  m_entries.emplace(std::move(key), entry);
}

void OcspResultCache::clear() {
  for (auto& [key, entry] : m_entries) {
    release(entry.certificate);
    release(entry.responder);
  }
  m_entries.clear();
}

bool CertManager::checkOcsp(CertHandle cert, OcspResult* statusOut, CertHandle* responderOut) {
  if (ocspCache.lookup(cert, statusOut, responderOut)) return true;
  CertCheckResult scratch{};
  const CertHandle issuer = findIssuer(cert, &scratch, 0);
  if (!issuer.object) return false;
  // Gives the issuer reference back on every return below.
  struct IssuerRef {
    CertHandle h;
    ~IssuerRef() { release(h); }
  } issuerRef{issuer};
  const OcspExchangeFn exchange = exchangeSlot();
  if (!exchange) return false;
  // The responder table is keyed by the issuer's own subject and key.
  std::string response;
  const std::string subjectHash = sha1(part(issuer, 14)), keyHash = sha1(part(issuer, 10));
  // Without statusOut nothing is sent: the caller only learns whether a responder is known.
  if (!statusOut) return exchange(subjectHash, keyHash, nullptr, response) == 1;
  // The name hash covers the issuer name as the certificate carries it (13), not the issuer's own
  // subject (14) used for the table; the two need not be the same bytes.
  const OcspCertId id{sha1(part(cert, 13)), keyHash, part(cert, 9)};
  if (exchange(subjectHash, keyHash, &id, response) != 1 || response.empty()) return false;

  OcspResult result{};
  CertHandle responder{nullptr, nullptr};
  if (!decodeOcspResponse(result, responder, response, id, issuer, utcNow())) {
    release(responder);
    return true;  // outputs untouched: a caller that cleared `decoded` sees nothing was written
  }
  // Only answers whose signer speaks for the issuer are kept: an untrusted answer is asked again.
  if (!result.untrusted) {
    ocspCache.insert(cert, result, responder);
    *statusOut = result;
    // The responder is fetched from the cache because the local reference ends below; the caller's
    // handle lives on the reference the entry took.
    if (responderOut) ocspCache.lookup(cert, nullptr, responderOut);
  } else {
    *statusOut = result;
    // An untrusted answer has no cache entry to keep a responder alive, so none is lent.
    if (responderOut) *responderOut = {nullptr, nullptr};
  }
  release(responder);
  return true;
}

}  // namespace pelmo

// CertVerifyRevocation: the issuer from the stores, the CRL from the distribution points (libcurl),
// the CRL's signature and the certificate's entry checked with OpenSSL.
#include "platform/certstore/cert_revocation.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/certstore/internal/guard.h"
#include "platform/certstore/internal/store_model.h"
#include "platform/os/last_error.h"

namespace platform::certstore {

namespace {

// Decides whether certificates were revoked at a given time by finding the issuer, downloading the
// CRLs a certificate points to and looking for its entry. CertVerifyRevocation fixes the time
// once, runs Check on the certificates in turn, copies each Verdict into the caller's status and
// stops at the first error. Check tries the distribution points until one CRL settles the matter.
// No CRL is kept between calls, so a repeated check downloads again. Fields of the parameter
// structure are read only after cbSize shows that the caller's version has them.
constexpr DWORD kDefaultTimeoutMs = 15000;
constexpr long kLargestCrl = 16L * 1024 * 1024;
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr unsigned long long kFileTimeOfEpoch = 116444736000000000ull;

struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};
struct CrlFree {
  void operator()(X509_CRL* c) const noexcept { X509_CRL_free(c); }
};
struct CurlFree {
  void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct PointsFree {
  void operator()(CRL_DIST_POINTS* p) const noexcept { CRL_DIST_POINTS_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using CrlPtr = std::unique_ptr<X509_CRL, CrlFree>;

// Unlike DecodedCertificate::Decode, this does not look at bytes left over after the certificate.
X509Ptr Parse(const BYTE* der, DWORD size) {
  const unsigned char* at = der;
  return X509Ptr(d2i_X509(nullptr, &at, static_cast<long>(size)));
}

// A live context's certificate; null for a pointer that is no context (never dereferenced).
X509Ptr Parse(PCCERT_CONTEXT context) {
  const std::optional<ContextView> view = FindContext(context);
  if (!view || !view->element) return nullptr;
  return Parse(view->element->der.data(), static_cast<DWORD>(view->element->der.size()));
}

// The certificate in `store` that issued `subject` (its key verifies the signature).
X509Ptr IssuerIn(HCERTSTORE store, X509* subject) {
  X509Ptr found;
  PCCERT_CONTEXT context = nullptr;
  // The enumeration frees the context passed in and returns the next, so the loop frees nothing
  // itself. Setting found stops it before another call, which leaves the matching context still
  // owned here and freed below. When the store runs out, context is null.
  while (!found && (context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    X509Ptr candidate = Parse(context);
    // The name and extension check is cheap and weeds out most candidates before the signature is
    // verified. A matching name alone is not enough, because several certificates can share one
    // subject.
    if (!candidate || X509_check_issued(candidate.get(), subject) != X509_V_OK) continue;
    EVP_PKEY* key = X509_get0_pubkey(candidate.get());
    if (key && X509_verify(subject, key) == 1) found = std::move(candidate);
  }
  if (context) (void)CertFreeCertificateContext(context);
  return found;
}

// Looks first at the issuer the caller names, then through the caller's stores, then through the
// system stores. A named issuer ends the search even if it does not parse, in which case the
// result is null.
X509Ptr FindIssuer(X509* subject, const CERT_REVOCATION_PARA* para) {
  // True when the caller's structure reaches at least to the given end offset, so members beyond
  // an older, shorter cbSize are never touched.
  const auto has = [&](std::size_t end) { return para && para->cbSize >= end; };
  if (has(offsetof(CERT_REVOCATION_PARA, pIssuerCert) + sizeof(PCCERT_CONTEXT)) &&
      para->pIssuerCert)
    return Parse(para->pIssuerCert);
  if (has(offsetof(CERT_REVOCATION_PARA, rgCertStore) + sizeof(HCERTSTORE*)) && para->rgCertStore)
    for (DWORD i = 0; i < para->cCertStore; ++i)
      if (X509Ptr issuer = IssuerIn(para->rgCertStore[i], subject)) return issuer;
  struct SystemStore {
    DWORD location;
    const char* name;
  };
  for (const SystemStore& s : {SystemStore{CERT_SYSTEM_STORE_CURRENT_USER, "CA"},
                               SystemStore{CERT_SYSTEM_STORE_CURRENT_USER, "Root"},
                               SystemStore{CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root"},
                               SystemStore{CERT_SYSTEM_STORE_LOCAL_MACHINE, "CA"}}) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0,
                                     s.location | CERT_STORE_READONLY_FLAG, s.name);
    // A system store that does not open is passed over; the others may still hold the issuer.
    if (!store) continue;
    X509Ptr issuer = IssuerIn(store, subject);
    (void)CertCloseStore(store, 0);
    if (issuer) return issuer;
  }
  return nullptr;
}

// Returns the URIs in the order the certificate lists them, which is the order Check tries them
// in. No extension, or one that does not decode, gives an empty list.
std::vector<std::string> DistributionPoints(X509* certificate) {
  std::vector<std::string> uris;
  std::unique_ptr<CRL_DIST_POINTS, PointsFree> points(static_cast<CRL_DIST_POINTS*>(
      X509_get_ext_d2i(certificate, NID_crl_distribution_points, nullptr, nullptr)));
  if (!points) return uris;
  for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
    const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
    if (!point->distpoint || point->distpoint->type != 0) continue;  // full names only
    const GENERAL_NAMES* names = point->distpoint->name.fullname;
    for (int n = 0; n < sk_GENERAL_NAME_num(names); ++n) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, n);
      if (name->type != GEN_URI) continue;
      const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
      // An ASN.1 string carries its own length and need not end in a zero, so the length is passed
      // along.
      uris.emplace_back(reinterpret_cast<const char*>(uri->data), static_cast<size_t>(uri->length));
    }
  }
  return uris;
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
  auto& bytes = *static_cast<std::string*>(out);
  // libcurl treats a return value other than the number of bytes offered as a write error, so
  // curl_easy_perform fails and Fetch gives null. This limit also holds when the server does not
  // announce a size.
  if (bytes.size() + size * count > static_cast<size_t>(kLargestCrl)) return 0;  // ends the transfer
  bytes.append(data, size * count);
  return size * count;
}

// The CRL at `uri`, DER or PEM; null when it cannot be fetched or parsed.
CrlPtr Fetch(const std::string& uri, DWORD timeoutMs) {
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return nullptr;
  std::string bytes;
  curl_easy_setopt(curl.get(), CURLOPT_URL, uri.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https,file");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Covers one whole transfer. libcurl reads 0 as no limit, and Check never passes 0.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE, kLargestCrl);
  // Turns HTTP statuses of 400 and above into a failed transfer, so an error page is not handed to
  // the parsers.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &bytes);
  if (curl_easy_perform(curl.get()) != CURLE_OK || bytes.empty()) return nullptr;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes.data());
  CrlPtr crl(d2i_X509_CRL(nullptr, &at, static_cast<long>(bytes.size())));
  if (crl) return crl;
  // The DER attempt moved its own pointer, not the data, so the PEM attempt starts again from the
  // first byte. The BIO reads from bytes without copying, so bytes must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), BIO_free);
  return CrlPtr(bio ? PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

int ReasonOf(const X509_REVOKED* entry) {
  int critical = 0;
  ASN1_ENUMERATED* reason = static_cast<ASN1_ENUMERATED*>(
      X509_REVOKED_get_ext_d2i(entry, NID_crl_reason, &critical, nullptr));
  // A missing or undecodable reason extension counts as 0, the code for unspecified.
  if (!reason) return 0;
  const long value = ASN1_ENUMERATED_get(reason);
  ASN1_ENUMERATED_free(reason);
  return value < 0 ? 0 : static_cast<int>(value);
}

// Seconds from `time` to `when` (negative when `when` is earlier).
std::optional<long long> SecondsUntil(const ASN1_TIME* when, time_t time) {
  // ASN1_TIME_diff splits the distance into days and seconds of the same sign. A moment 36 hours
  // before gives -1 and -43200, which add up to -129600.
  int days = 0, seconds = 0;
  std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> from(ASN1_TIME_set(nullptr, time),
                                                             ASN1_TIME_free);
  if (!when || !from || ASN1_TIME_diff(&days, &seconds, from.get(), when) != 1) return std::nullopt;
  return static_cast<long long>(days) * 86400 + seconds;
}

// An error of 0 means not revoked. The age can be set along with an error, so a caller learns how
// old the CRL behind a refusal was.
struct Verdict {
  DWORD error = 0;
  DWORD reason = 0;
  std::optional<DWORD> age;  // seconds since the CRL used was issued
};

Verdict Failed(DWORD error) {
  Verdict verdict;
  verdict.error = error;
  return verdict;
}

Verdict Check(X509* certificate, const CERT_REVOCATION_PARA* para, DWORD flags, time_t time) {
  const auto has = [&](std::size_t end) { return para && para->cbSize >= end; };
  // A self-issued certificate has no issuer above it whose CRL could speak for it.
  if (X509_check_issued(certificate, certificate) == X509_V_OK) return Failed(CRYPT_E_NO_REVOCATION_CHECK);
  const std::vector<std::string> uris = DistributionPoints(certificate);
  X509Ptr issuer = FindIssuer(certificate, para);
  if (!issuer || uris.empty()) return Failed(CRYPT_E_NO_REVOCATION_CHECK);
  // With no cache to look in, a request that rules out the network can only be answered as
  // offline.
  if (flags & CERT_VERIFY_CACHE_ONLY_BASED_REVOCATION) return Failed(CRYPT_E_REVOCATION_OFFLINE);
  // Applies to each URI separately: three that do not answer can take 45 seconds by default.
  DWORD timeout = kDefaultTimeoutMs;
  if (has(offsetof(CERT_REVOCATION_PARA, dwUrlRetrievalTimeout) + sizeof(DWORD)) &&
      para->dwUrlRetrievalTimeout)
    timeout = para->dwUrlRetrievalTimeout;
  // Stays unset unless the caller asked for the check, so that a limit of 0 seconds remains
  // distinct from no limit.
  std::optional<DWORD> freshness;
  if (has(offsetof(CERT_REVOCATION_PARA, dwFreshnessTime) + sizeof(DWORD)) &&
      para->fCheckFreshnessTime)
    freshness = para->dwFreshnessTime;

  EVP_PKEY* issuerKey = X509_get0_pubkey(issuer.get());
  // The answer if no CRL is good enough. It carries the age of the last one that was genuine but
  // too old.
  Verdict stale = Failed(CRYPT_E_REVOCATION_OFFLINE);
  for (const std::string& uri : uris) {
    CrlPtr crl = Fetch(uri, timeout);
    // The CRL must bear the name of the certificate's issuer and be signed with the issuer's key.
    // Any failure moves on to the next URI, as another point may still serve a good CRL.
    if (!crl || !issuerKey ||
        X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_issuer_name(certificate)) != 0 ||
        X509_CRL_verify(crl.get(), issuerKey) != 1)
      continue;
    const std::optional<long long> sinceIssued = SecondsUntil(X509_CRL_get0_lastUpdate(crl.get()), time);
    if (!sinceIssued || *sinceIssued > 0) continue;  // issued after the time to use
    Verdict verdict;
    // sinceIssued is zero or negative at this point, so the negation gives a non-negative age: a
    // CRL issued an hour before the time to use gives 3600.
    verdict.age = static_cast<DWORD>(-*sinceIssued);
    X509_REVOKED* entry = nullptr;
    // OpenSSL returns 2 for an entry marked as removed from the CRL, and that does not count as
    // revoked.
    if (X509_CRL_get0_by_cert(crl.get(), &entry, certificate) == 1 && entry) {
      const std::optional<long long> revokedIn =
          SecondsUntil(X509_REVOKED_get0_revocationDate(entry), time);
      // Revocation is decided before the CRL's own age is looked at, so even an outdated CRL is
      // enough to report it. An entry dated after the time to use does not count.
      if (revokedIn && *revokedIn <= 0) {
        verdict.error = CRYPT_E_REVOKED;
        verdict.reason = static_cast<DWORD>(ReasonOf(entry));
        return verdict;
      }
    }
    const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl.get());
    const std::optional<long long> untilNext = next ? SecondsUntil(next, time) : std::nullopt;
    // Without a next-update field a CRL does not expire by date. A freshness limit from the caller
    // applies on top: with a limit of 3600, a CRL issued 7200 seconds earlier is passed over
    // though still current.
    const bool current = !next || (untilNext && *untilNext >= 0);
    if (current && (!freshness || *verdict.age <= *freshness)) return verdict;
    stale.age = verdict.age;
  }
  return stale;
}

// Uses the caller's time if there is one, otherwise the current time. A value before 1970 also
// falls back to the current time, which keeps the unsigned subtraction from wrapping.
time_t TimeToUse(const CERT_REVOCATION_PARA* para) {
  if (para && para->cbSize >= offsetof(CERT_REVOCATION_PARA, pftTimeToUse) + sizeof(LPFILETIME) &&
      para->pftTimeToUse) {
    const unsigned long long ticks =
        (static_cast<unsigned long long>(para->pftTimeToUse->dwHighDateTime) << 32) |
        para->pftTimeToUse->dwLowDateTime;
    if (ticks >= kFileTimeOfEpoch) return static_cast<time_t>((ticks - kFileTimeOfEpoch) / 10000000ull);
  }
  return std::time(nullptr);
}

}  // namespace

}  // namespace platform::certstore

using namespace platform::certstore;

BOOL CertVerifyRevocation(DWORD dwEncodingType, DWORD dwRevType, DWORD cContext,
                          void* rgpvContext[], DWORD dwFlags, PCERT_REVOCATION_PARA pRevPara,
                          PCERT_REVOCATION_STATUS pRevStatus) noexcept {
  return Guarded(
      [&]() -> BOOL {
        // Four DWORDs reach through dwReason, the least a status must hold. On bad arguments
        // nothing is written to the status, since it may be null or too small.
        if (!pRevStatus || pRevStatus->cbSize < sizeof(DWORD) * 4 ||
            dwRevType != CERT_CONTEXT_REVOCATION_TYPE ||
            !(dwEncodingType & X509_ASN_ENCODING) || (cContext && !rgpvContext)) {
          SetLastError(static_cast<DWORD>(E_INVALIDARG));
          return FALSE;
        }
        // The freshness members came later, so they are written only if the caller's structure is
        // large enough for them.
        const bool hasFreshness = pRevStatus->cbSize >= sizeof(CERT_REVOCATION_STATUS);
        // Cleared first, so that success never leaves values from an earlier call behind.
        pRevStatus->dwIndex = pRevStatus->dwError = pRevStatus->dwReason = 0;
        if (hasFreshness) pRevStatus->fHasFreshnessTime = FALSE, pRevStatus->dwFreshnessTime = 0;
        const time_t time = TimeToUse(pRevPara);
        for (DWORD i = 0; i < cContext; ++i) {
          // A pointer that is not a live context gives null and counts as a certificate that could
          // not be checked.
          X509Ptr certificate = Parse(static_cast<PCCERT_CONTEXT>(rgpvContext[i]));
          Verdict verdict = certificate ? Check(certificate.get(), pRevPara, dwFlags, time)
                                        : Failed(CRYPT_E_NO_REVOCATION_CHECK);
          // Later certificates overwrite this, so after success it holds the age from the last one
          // that had a CRL.
          if (hasFreshness && verdict.age) {
            pRevStatus->fHasFreshnessTime = TRUE;
            pRevStatus->dwFreshnessTime = *verdict.age;
          }
          if (verdict.error) {
            // dwIndex names the failing certificate: those before it passed, those after it were
            // not looked at.
            pRevStatus->dwIndex = i;
            pRevStatus->dwError = verdict.error;
            pRevStatus->dwReason = verdict.reason;
            SetLastError(verdict.error);
            return FALSE;
          }
        }
        return TRUE;
      },
      FALSE);
}

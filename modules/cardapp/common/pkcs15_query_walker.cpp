// The shared walk over the kernel's PKCS#15 view (pkcs15_query_walker.h).
#include "modules/cardapp/common/pkcs15_query_walker.h"

#include <cstring>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "platform/contract/cardapp_ids.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void ReadPin(const CqemCardEntryJob& query, CqemPkcs15Pin& pin) {
  static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_LABEL, pin.label));
  static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_UNBLOCKID, pin.unblockId));
  static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_ID, pin.id));
  static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_MINLENGTH, pin.minLength));
  static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_TYPE, pin.type));
  static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_STOREDLENGTH, pin.storedLength));
  static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_MAXLENGTH, pin.maxLength));
  static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_PADCHAR, pin.padChar));
  static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_REFERENCE, pin.reference));
  static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_PATH, pin.path));
}

void CertificateOnly(const CqemCardRegistrar& registrar, const CqemCardEntryJob& query,
                     DWORD selector) {
  for (LONG n = 0; n < CqemPkcs15QueryWalker::kListLimit; ++n) {
    if (!query.Select(selector, n)) break;
    std::string value;
    CqemCertificate certificate;
    if (!query.GetText(QEMJOB_NP_QUERY_CERT_VALUE, value) ||
        !CqemPkcs15QueryWalker::ParsesAsCertificate(value, certificate))
      continue;
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) continue;
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, value));
    static_cast<void>(job.Commit());
  }
}

}  // namespace

bool CqemPkcs15QueryWalker::ParsesAsCertificate(const std::string& base64,
                                                CqemCertificate& certificate) {
  CqemString text;
  text.SetText(base64.c_str());
  if (!CqemSucceeded(certificate.m_der.Base64Decode(text)) || certificate.m_der.IsEmpty())
    return false;
  return CqemSucceeded(certificate.Decode());
}

bool CqemPkcs15QueryWalker::Uses(const CqemCertificate& certificate, WORD mask) {
  return certificate.HasKeyUsage(mask, 1) == QEM_S_OK;
}

bool CqemPkcs15QueryWalker::EndsWithNoCase(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  if (n == 0 || text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (Lower(text[text.size() - n + i]) != Lower(suffix[i])) return false;
  return true;
}

const char* CqemPkcs15QueryWalker::DsPinReferenceId(const std::string& reference) {
  if (EndsWithNoCase(reference, "82")) return "130_8_0";
  if (EndsWithNoCase(reference, "83")) return "131_8_0";
  return nullptr;
}

bool CqemPkcs15QueryWalker::StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (n == 0 || text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

void CqemPkcs15QueryWalker::Walk(const CqemCardRegistrar& registrar, const CqemCardEntryJob& query,
                                 CqemPkcs15Policy& policy) {
  for (LONG n = 0; n < kListLimit; ++n) {
    if (!query.Select(QEMJOB_NP_QUERY_AUTHOBJECT, n)) break;
    CqemPkcs15Pin pin;
    ReadPin(query, pin);
    policy.Pin(registrar, pin);
  }

  for (LONG n = 0; n < kListLimit; ++n) {
    if (!query.Select(QEMJOB_NP_QUERY_CERTIFICATE, n)) break;
    CqemPkcs15Certificate entry;
    if (!query.GetText(QEMJOB_NP_QUERY_CERT_VALUE, entry.value) ||
        !ParsesAsCertificate(entry.value, entry.certificate))
      continue;
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) continue;
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, entry.value));
    entry.hasKey = query.GetText(QEMJOB_NP_QUERY_CERT_ID, entry.id) &&
                   query.Select(QEMJOB_NP_QUERY_PRIVATEKEY, entry.id);
    if (entry.hasKey) {
      static_cast<void>(query.GetText(QEMJOB_NP_QUERY_CERT_PATH, entry.path));
      static_cast<void>(query.GetText(QEMJOB_NP_QUERY_KEY_REFERENCE, entry.keyReference));
      static_cast<void>(query.GetText(QEMJOB_NP_QUERY_KEY_AUTHID, entry.keyAuthId));
      entry.hasAuthObject = query.Select(QEMJOB_NP_QUERY_AUTHID, entry.keyAuthId);
      if (entry.hasAuthObject) {
        static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_LABEL, entry.auth.label));
        static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_REFERENCE, entry.auth.reference));
        static_cast<void>(
            query.GetNumber(QEMJOB_NP_QUERY_PIN_STOREDLENGTH, entry.auth.storedLength));
        static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_MAXLENGTH, entry.auth.maxLength));
      }
    }
    policy.Key(job, entry);
    static_cast<void>(job.Commit());
  }

  CertificateOnly(registrar, query, QEMJOB_NP_QUERY_TRUSTEDCERTIFICATE);
  CertificateOnly(registrar, query, QEMJOB_NP_QUERY_USEFULCERTIFICATE);
}

// Kernel jobs of the provider and the card-certificate listing.
#include "csp/kernel_road.h"

#include <openssl/evp.h>

#include "csp/csp_context.h"
#include "csp/csp_ids.h"
#include "csp/provider_state.h"
#include "platform/contract/result_codes.h"

namespace csp {

CqemCspJob::CqemCspJob() : CqemChallengedJob(ModuleHandle()) {}

CqemCspJob::CqemCspJob(IqemJob* job) : CqemChallengedJob(ModuleHandle(), job) {}

bool CqemCspJob::GetBase64(DWORD id, std::string& bytes) noexcept {
  std::string text;
  if (!CqemSucceeded(GetText(id, text)) || text.empty()) return false;
  try {
    return Base64Decode(text, bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace {

// Every certificate of the kernel's card report with its key container, reader by reader (at
// most 16 of each); false when the kernel cannot be reached.
template <class F>
bool ForEachCardCertificate(F&& take) {
  CqemCspJob readers;
  if (!CqemSucceeded(readers.Open(QEMJOB_JOB_GETSCINFO)) || !CqemSucceeded(readers.Run(0)))
    return false;
  for (DWORD i = 0; i < kMaxListed; ++i) {
    std::string reader;
    if (!CqemSucceeded(readers.GetText(QEMJOB_NP_SCT_NAME + i, reader))) break;
    CqemCspJob keys;
    if (!CqemSucceeded(keys.Open(QEMJOB_JOB_GETSCINFO)) ||
        !CqemSucceeded(keys.PutText(QEMJOB_NP_SCT_NAME, reader)) || !CqemSucceeded(keys.Run(0)))
      continue;
    for (DWORD j = 0; j < kMaxListed; ++j) {
      std::string der;
      if (!keys.GetBase64(QEMJOB_NP_TOKEN_CERTIFICATE + j, der)) break;
      std::string container;
      if (!CqemSucceeded(keys.GetText(QEMJOB_NP_TOKEN_CONTAINER + j, container))) continue;
      CqemCspCertificate certificate;
      if (!certificate.Parse(der)) continue;
      certificate.container = container;
      take(std::move(certificate));
    }
  }
  return true;
}

}  // namespace

DWORD ListCardCertificates(CqemCspContext& context) {
  context.certificates.clear();
  // A CA certificate of the card's chain has no private key behind it: no container.
  (void)ForEachCardCertificate([&](CqemCspCertificate&& certificate) {
    if (!certificate.IsAuthority()) context.certificates.push_back(std::move(certificate));
  });
  return static_cast<DWORD>(context.certificates.size());
}

bool KernelCertificateOf(const std::string& container, CqemCspCertificate& out) {
  bool found = false;
  (void)ForEachCardCertificate([&](CqemCspCertificate&& certificate) {
    if (!found && certificate.container == container) {
      out = std::move(certificate);
      found = true;
    }
  });
  return found;
}

std::string EnumeratedName(DWORD index, const std::string& commonName) {
  return "#" + std::to_string(index) + "; " + commonName;
}

std::string Base64Encode(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool Base64Decode(const std::string& text, std::string& bytes) {
  std::string clean;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != ' ') clean += c;
  if (clean.size() % 4 != 0) return false;
  std::string out(clean.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return false;
  size_t length = static_cast<size_t>(n);
  for (size_t i = clean.size(); i > 0 && clean[i - 1] == '='; --i) --length;
  out.resize(length);
  bytes = std::move(out);
  return true;
}

std::string HexText(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace csp

// Hash objects of the provider, on OpenSSL's digests.
#include "csp/csp_hash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace csp {

namespace {

// Collects the bytes fed to a hash object and turns them into a digest and then a DigestInfo. Feed
// appends to m_message, Finalize computes m_value from it once, and DigestInfo puts the
// algorithm's prefix before the value, so Finalize or SetValue has to come first. DigestName
// decides which algorithms are computed; for the others Feed still keeps the bytes and Finalize
// computes nothing.
constexpr ALG_ID kMd2 = 0x8001;
constexpr ALG_ID kMd4 = 0x8002;
constexpr ALG_ID kSchannelMasterHash = 0x4C02;

// RFC 8017 9.2 note 1: the DigestInfo prefixes; RIPEMD-160 under 1.3.36.3.2.1.
const std::string& Prefix(ALG_ID algorithm) {
  static const std::string kNone;
  // The length is given because of the zero byte inside. The second byte counts what follows,
  // digest included: 0x21 is 33, 13 bytes of prefix and 20 of SHA-1.
  static const std::string kSha1("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15);
  static const std::string kRipemd("\x30\x21\x30\x09\x06\x05\x2B\x24\x03\x02\x01\x05\x00\x04\x14", 15);
  static const std::string kSha256(
      "\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
  switch (algorithm) {
    case CALG_SHA1: return kSha1;
    case CALG_RIPEMD160: return kRipemd;
    case CALG_SHA_256: return kSha256;
    default: return kNone;
  }
}

const char* DigestName(ALG_ID algorithm) {
  switch (algorithm) {
    case CALG_SHA1: return "SHA1";
    case CALG_RIPEMD160: return "RIPEMD160";
    case CALG_SHA_256: return "SHA256";
    default: return nullptr;
  }
}

DWORD ValueLength(ALG_ID algorithm) {
  switch (algorithm) {
    case CALG_SHA1:
    case CALG_RIPEMD160: return 20;
    case CALG_SHA_256: return 32;
    // An MD5 digest of 16 bytes and a SHA-1 digest of 20.
    case CALG_SSL3_SHAMD5: return 36;
    default: return 0;
  }
}

}  // namespace

DWORD CqemCspHash::Refusal(ALG_ID algorithm) noexcept {
  switch (algorithm) {
    case kMd2:
    case kMd4:
    case CALG_SHA1:
    case CALG_RIPEMD160:
    case CALG_SHA_256:
    case kSchannelMasterHash:
    case CALG_SSL3_SHAMD5:
      return 0;
    // A hash that can never be signed is refused where it is made, not at the signature.
    case CALG_MD5:
      return static_cast<DWORD>(NTE_BAD_ALGID);
    default:
      return static_cast<DWORD>(E_NOTIMPL);
  }
}

CqemCspHash::CqemCspHash(ALG_ID algorithm) : m_algorithm(algorithm) {
  if (algorithm == CALG_SSL3_SHAMD5) {
    // With the value marked as set, Finalize computes nothing and SetValue takes 36 bytes.
    m_valueSet = true;
    m_valueLength = ValueLength(algorithm);
  }
}

CqemCspHash::~CqemCspHash() { std::fill(m_message.begin(), m_message.end(), '\0'); }

DWORD CqemCspHash::Feed(const BYTE* data, DWORD length) {
  if (length) m_message.append(reinterpret_cast<const char*>(data), length);
  // Success is TRUE, which is 1 and not 0.
  return DigestName(m_algorithm) ? TRUE : NTE_BAD_ALGID;
}

void CqemCspHash::Finalize() {
  if (m_finalized) return;
  m_finalized = true;
  if (m_valueSet) return;
  const char* name = DigestName(m_algorithm);
  if (!name) return;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(m_message.data(), m_message.size(), digest, &size,
                 EVP_get_digestbyname(name), nullptr) != 1)
    throw std::runtime_error("digest failed");
  m_value.assign(reinterpret_cast<char*>(digest), size);
  m_valueLength = size;
}

void CqemCspHash::SetValue(const BYTE* data) {
  // Finalizing first fixes how many bytes are read from data, 20 for SHA-1, and stops a later
  // Finalize from overwriting the value.
  Finalize();
  if (!m_valueLength) m_valueLength = ValueLength(m_algorithm);
  m_value.assign(reinterpret_cast<const char*>(data), m_valueLength);
}

std::string CqemCspHash::DigestInfo() const {
  if (m_algorithm == CALG_SSL3_SHAMD5) return m_value;
  const std::string& prefix = Prefix(m_algorithm);
  // SHA-256 gives 19 + 32 = 51 bytes.
  return prefix.empty() ? std::string() : prefix + m_value;
}

}  // namespace csp

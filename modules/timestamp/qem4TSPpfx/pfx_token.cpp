// CqemPfxToken: the import, the signing certificate, the SignedData and its SHA-1 signature.
#include "modules/timestamp/qem4TSPpfx/pfx_token.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/crypto/crypto_provider.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/os/text.h"

namespace {

// Imports a PKCS#12 file and builds a CMS SignedData around a request with a key from it. Open
// fills m_store and m_entries, one entry per certificate with the names of its key container. Sign
// picks an entry through SigningCertificate, puts the structure together from nested Tlv strings
// and has SignSha1 sign through the CryptoAPI and check the result against the certificate. Open
// has to succeed before Sign, which returns 0 when there are no entries. The store stays open
// until the next Open gets past reading its file, or until the destructor.
constexpr DWORD kDigestSha1 = 1212;
constexpr DWORD kNotVerified = 0xE100F00Fu;
constexpr DWORD kUsageEncryption = 1;  // bit 0 of the usage class

// The explicit length keeps the zero byte at the end, where a plain C string would stop. It has to
// be changed together with the bytes.
const std::string kSha1Algorithm("\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00", 11);
const std::string kRsaEncryption("\x30\x0D\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01\x05\x00", 15);
const std::string kSha1WithRsa("\x30\x0D\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x05\x05\x00", 15);
const std::string kContentTypeAttribute(
    "\x30\x18\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x03\x31\x0B\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 26);
const std::string kMessageDigestHead("\x30\x23\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x04\x31\x16\x04\x14", 17);
const std::string kSigningTimeHead("\x30\x1C\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x05\x31\x0F\x17\x0D", 17);
const std::string kIdData("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 11);
const std::string kIdSignedData("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
const std::string kSigningCertificateOid("\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x0C", 13);
const std::string kVersionOne("\x02\x01\x01", 3);

std::string Str(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

// One DER element: the tag, the length in short or long form, the content.
std::string Tlv(unsigned char tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = content.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    std::string length;
    // Puts the length bytes in front of each other, most significant first. For 300 (0x12C) the
    // loop inserts 2C, then 01 before it, and the lead byte becomes 0x82, so the length reads 82
    // 01 2C. A length of 127 still takes the single byte 7F above.
    for (std::size_t v = n; v; v >>= 8) length.insert(length.begin(), static_cast<char>(v & 0xFF));
    out += static_cast<char>(0x80 | length.size());
    out += length;
  }
  return out + content;
}

std::string Utf8String(const std::string& text) { return Tlv(0x0C, text); }

// The vendor attribute (1.3.6.1.4.1.32473.1): the responder's name (.1) and version (.2).
std::string VendorAttribute() {
  const std::string attribute = Tlv(0x06, std::string("\x2B\x06\x01\x04\x01\x81\xFD\x59\x01", 9));
  const std::string name = Tlv(0x30, Tlv(0x06, std::string("\x2B\x06\x01\x04\x01\x81\xFD\x59\x01\x01", 10)) +
                                         Utf8String("Varentek Quillbox TSP Responder"));
  const std::string version = Tlv(0x30, Tlv(0x06, std::string("\x2B\x06\x01\x04\x01\x81\xFD\x59\x01\x02", 10)) +
                                            Utf8String("1.0.0.2"));
  return Tlv(0x30, attribute + Tlv(0x31, Tlv(0x30, name + version)));
}

// Returns an empty string when the digest fails, so callers have to check for 20 bytes.
std::string Sha1(const std::string& data) {
  CqemString in, out;
  if (!CqemSucceeded(in.SetBytes(data.data(), static_cast<DWORD>(data.size()))) ||
      !CqemSucceeded(CqemCryptoProvider::Instance().Digest(kDigestSha1, in, out)))
    return {};
  return Str(out);
}

// UTCTime of now: YYMMDDhhmmssZ.
std::string UtcNow() {
  CqemString now;
  static_cast<void>(now.SetCurrentTime(1));
  return Str(now);
}

std::string ReadFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  // ok only says that the file could be opened; an empty file also gives true, which is why Open
  // tests for empty content itself.
  ok = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

CqemPfxToken::~CqemPfxToken() {
  if (m_store) CertCloseStore(static_cast<HCERTSTORE>(m_store), 0);
}

DWORD CqemPfxToken::Open(const std::string& path, const std::string& password) {
  bool read = false;
  std::string file = ReadFile(path, read);
  if (!read || file.empty()) return QEM_E_INVALID_PARAMETER;
  // The old token is dropped only once the new file has been read: an unreadable path leaves the
  // earlier entries usable, a file that is no PKCS#12 leaves none.
  if (m_store) CertCloseStore(static_cast<HCERTSTORE>(m_store), 0);
  m_store = nullptr;
  m_entries.clear();
  // The blob points into file, so file must stay unchanged until the import is done.
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(file.size()), reinterpret_cast<BYTE*>(file.data())};
  if (!PFXIsPFXBlob(&blob)) return QEM_E_INVALID_PARAMETER;
  std::u16string wide = platform::Utf8ToUtf16(password);
  HCERTSTORE store = PFXImportCertStore(&blob, reinterpret_cast<LPCWSTR>(wide.c_str()), 0);
  // Overwrites the UTF-16 copy of the password as soon as the import has used it; the caller's own
  // string is left to the caller.
  std::fill(wide.begin(), wide.end(), u'\0');
  if (!store) return 0;
  m_store = store;
  for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr); context;
       context = CertEnumCertificatesInStore(store, context)) {
    Entry entry;
    entry.der.assign(reinterpret_cast<const char*>(context->pbCertEncoded), context->cbCertEncoded);
    DWORD size = 0;
    // The first call asks only for the size, the second fills the buffer. A certificate without
    // this property keeps an empty container and is later embedded but not signed with.
    if (CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) &&
        size >= sizeof(CRYPT_KEY_PROV_INFO)) {
      std::vector<BYTE> buffer(size);
      if (CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) {
        // The names in info point into buffer, so they are copied into the entry while buffer is
        // still alive.
        const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
        const auto text = [](LPCWSTR w) {
          return w ? platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(w)) : std::string();
        };
        entry.container = text(info->pwszContainerName);
        entry.provider = text(info->pwszProvName);
        entry.providerType = info->dwProvType;
      }
    }
    if (std::none_of(m_entries.begin(), m_entries.end(),
                     [&](const Entry& e) { return e.der == entry.der; }))
      m_entries.push_back(std::move(entry));
  }
  // One certificate is enough for success here; whether one of them has a usable key first shows
  // in SigningCertificate.
  return m_entries.empty() ? 0 : QEM_S_OK;
}

// Returns a pointer into m_entries, valid until the next Open clears the vector, or nullptr when
// no entry qualifies.
const CqemPfxToken::Entry* CqemPfxToken::SigningCertificate() const {
  for (const Entry& entry : m_entries) {
    if (entry.container.empty()) continue;
    CqemCertificate certificate;
    static_cast<void>(certificate.m_der.SetBytes(entry.der.data(), static_cast<DWORD>(entry.der.size())));
    if (certificate.Decode() == 1 && (certificate.GetUsageClass() & kUsageEncryption)) return &entry;
  }
  return nullptr;
}

DWORD CqemPfxToken::SignSha1(const Entry& signer, const std::string& bytes,
                             std::string& signature) const {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, signer.container.c_str(), signer.provider.c_str(),
                            signer.providerType, 0))
    return 0;
  HCRYPTHASH hash = 0;
  // Holds an RSA signature for keys up to 16384 bits (2048 * 8). length goes in as the room and
  // comes back as the bytes written.
  BYTE buffer[2048];
  DWORD length = sizeof buffer;
  const bool made = CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
                    CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()), 0) &&
                    CryptSignHashA(hash, AT_KEYEXCHANGE, nullptr, 0, buffer, &length);
  // The hash belongs to the provider, so it is destroyed first, and both are given back whether or
  // not the signing worked.
  if (hash) CryptDestroyHash(hash);
  CryptReleaseContext(provider, 0);
  if (!made) return 0;
  // CryptoAPI writes the signature little-endian.
  signature.assign(reinterpret_cast<const char*>(buffer), length);
  // CMS and the check below want the most significant byte first.
  std::reverse(signature.begin(), signature.end());
  CqemCertificate certificate;
  static_cast<void>(certificate.m_der.SetBytes(signer.der.data(), static_cast<DWORD>(signer.der.size())));
  CqemString tbs, algorithm, value;
  // Checking with the certificate's public key catches a container whose key does not belong to
  // that certificate. signature is already filled when kNotVerified is returned, so the caller
  // must go by the result.
  if (certificate.Decode() != 1 ||
      !CqemSucceeded(tbs.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size()))) ||
      !CqemSucceeded(algorithm.SetBytes(kSha1WithRsa.data(), static_cast<DWORD>(kSha1WithRsa.size()))) ||
      !CqemSucceeded(value.SetBytes(signature.data(), static_cast<DWORD>(signature.size()))) ||
      CqemCryptoProvider::Instance().VerifyByAlgorithm(tbs, algorithm, value,
                                                       certificate.m_subjectPublicKeyInfo) != QEM_S_OK)
    return kNotVerified;
  return QEM_S_OK;
}

DWORD CqemPfxToken::Sign(const std::string& request, bool plain, std::string& contentInfo) {
  const Entry* signer = SigningCertificate();
  if (!signer) return 0;
  CqemCertificate certificate;
  static_cast<void>(certificate.m_der.SetBytes(signer->der.data(), static_cast<DWORD>(signer->der.size())));
  if (certificate.Decode() != 1) return 0;
  // The issuer name and the serial number are joined as they are, so both must be complete DER
  // elements with tag and length.
  const std::string issuerAndSerial =
      Tlv(0x30, Str(certificate.m_issuerName) + Str(certificate.m_serialNumber));

  // In plain form the signature covers the request itself; otherwise it covers the attributes,
  // which tie in the request through its digest.
  std::string toBeSigned = request, signedAttributes;
  if (!plain) {
    const std::string digest = Sha1(request);
    const std::string certificateHash = Sha1(signer->der);
    // kMessageDigestHead already carries the lengths for 20 digest bytes, so any other size, such
    // as the empty result of a failed Sha1, would make invalid DER.
    if (digest.size() != 20 || certificateHash.size() != 20) return 0;
    // ESSCertID with its IssuerSerial: [4] directoryName { issuer }, serialNumber.
    const std::string issuerSerial = Tlv(
        0x30, Tlv(0x30, Tlv(0xA4, Str(certificate.m_issuerName))) + Str(certificate.m_serialNumber));
    const std::string signingCertificate =
        Tlv(0x30, kSigningCertificateOid +
                      Tlv(0x31, Tlv(0x30, Tlv(0x30, Tlv(0x30, Tlv(0x04, certificateHash) + issuerSerial)))));
    std::vector<std::string> attributes = {VendorAttribute(), kContentTypeAttribute,
                                           kMessageDigestHead + digest, signingCertificate,
                                           kSigningTimeHead + UtcNow()};
    // A SET OF in DER: the elements in the order of their encodings.
    std::sort(attributes.begin(), attributes.end());
    for (const std::string& attribute : attributes) signedAttributes += attribute;
    // The attributes are signed under the SET tag 0x31 but stored in the SignerInfo under 0xA0, as
    // CMS requires. The content of both must be the same bytes, or the signature no longer
    // matches.
    toBeSigned = Tlv(0x31, signedAttributes);
  }
  std::string signature;
  const DWORD signedStatus = SignSha1(*signer, toBeSigned, signature);
  if (signedStatus != QEM_S_OK) return signedStatus;

  const std::string signerInfo =
      Tlv(0x30, kVersionOne + issuerAndSerial + kSha1Algorithm +
                    (plain ? std::string() : Tlv(0xA0, signedAttributes)) +
                    (plain ? kRsaEncryption : kSha1WithRsa) + Tlv(0x04, signature));
  std::string certificates;
  // Adds every certificate of the file, not just the signer's, so that a chain in the file travels
  // with the signature.
  for (const Entry& entry : m_entries) certificates += entry.der;
  const std::string signedData =
      Tlv(0x30, kVersionOne + Tlv(0x31, kSha1Algorithm) +
                    Tlv(0x30, kIdData + Tlv(0xA0, Tlv(0x04, request))) +
                    (certificates.empty() ? std::string() : Tlv(0xA0, certificates)) +
                    Tlv(0x31, signerInfo));
  contentInfo = Tlv(0x30, kIdSignedData + Tlv(0xA0, signedData));
  return QEM_S_OK;
}

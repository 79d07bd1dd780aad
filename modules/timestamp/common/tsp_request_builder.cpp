// SelectDigestAlgorithm, EncodeOid, BuildTimeStampReq and the nonce.
#include "modules/timestamp/common/tsp_request_builder.h"

#include <cctype>
#include <mutex>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/crypto/crypto_provider.h"
#include "platform/os/ascii_case.h"

namespace {

// Builds the DER bytes of a time-stamp request from parts encoded beforehand. The caller appends
// its digest to the prefix from SelectDigestAlgorithm or DigestAlgorithmOfLength, turns the policy
// text into DER with EncodeOid, draws a nonce, and BuildTimeStampReq joins the parts. The
// replaceable nonce source is the only changeable state shared between calls, and a lock guards
// it.
struct Row {
  const char* name;
  DWORD id;
  std::size_t length;
  const char* prefix;
  // Kept beside the prefix because the prefix contains a zero octet, at which a C string read
  // would stop.
  std::size_t prefixLength;
};

// RFC 3161 2.4.1 MessageImprint heads (the PKCS#1 DigestInfo layout, NULL parameters).
const Row kAlgorithms[] = {
    {"SHA1", 1212, 20, "\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15},
    {"SHA256", 1216, 32,
     "\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19},
    {"SHA512", 1218, 64,
     "\x30\x51\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40", 19},
    {"RIPEMD160", 1211, 20, "\x30\x21\x30\x09\x06\x05\x2B\x24\x03\x02\x01\x05\x00\x04\x14", 15},
    {"MD5", 1215, 16, "\x30\x20\x30\x0C\x06\x08\x2A\x86\x48\x86\xF7\x0D\x02\x05\x05\x00\x04\x10",
     18},
};

// Lengths below 128 take one octet; longer ones a count octet with the top bit set, then the
// length, high octet first. 300 is 0x012C and becomes 82 01 2C.
void AppendLength(std::string& out, std::size_t length) {
  if (length < 0x80) {
    out += static_cast<char>(length);
    return;
  }
  std::string octets;
  for (std::size_t n = length; n; n >>= 8) octets.insert(octets.begin(), static_cast<char>(n & 0xFF));
  out += static_cast<char>(0x80 | octets.size());
  out += octets;
}

std::string Tlv(unsigned char tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  AppendLength(out, content.size());
  out.append(content);
  return out;
}

// Seven bits to an octet, high group first, with the top bit set on all but the last. 840 is 6 x
// 128 + 72 and becomes 86 48; 0 still gives one octet.
void AppendBase128(std::string& out, unsigned long long value) {
  std::string groups(1, static_cast<char>(value & 0x7F));
  for (value >>= 7; value; value >>= 7) groups.insert(groups.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  out += groups;
}

std::mutex& SourceLock() {
  static std::mutex lock;
  return lock;
}
// To be used only while SourceLock is held.
std::function<std::string()>& Source() {
  static std::function<std::string()> source;
  return source;
}

}  // namespace

CqemTspDigestAlgorithm SelectDigestAlgorithm(std::string_view name) {
  std::string upper(name);
  upper = platform::UpperAsciiText(upper);
  // The whole name must match: "sha256" is found, "SHA-256" is not.
  for (const Row& row : kAlgorithms)
    if (upper == row.name) return {row.id, std::string(row.prefix, row.prefixLength), row.length};
  return {};
}

CqemTspDigestAlgorithm DigestAlgorithmOfLength(std::size_t length) {
  // The SHA family only: RIPEMD-160 shares SHA-1's length and MD5 is too weak to pick unasked.
  for (const char* name : {"SHA1", "SHA256", "SHA512"}) {
    CqemTspDigestAlgorithm algorithm = SelectDigestAlgorithm(name);
    if (algorithm.digestLength == length) return algorithm;
  }
  return {};
}

bool EncodeOid(std::string_view dotted, std::string& der) {
  std::vector<unsigned long long> arcs;
  unsigned long long value = 0;
  bool digits = false;
  // Runs one step past the end, so the last arc is closed by the same branch as one before a dot.
  for (std::size_t i = 0; i <= dotted.size(); ++i) {
    if (i == dotted.size() || dotted[i] == '.') {
      // Refuses an empty arc, as in "", "1..2" or "1.2.".
      if (!digits) return false;
      arcs.push_back(value);
      value = 0;
      digits = false;
    } else if (dotted[i] >= '0' && dotted[i] <= '9') {
      // Checked before the multiplication: a value up to 2^56 - 1 can take another digit without
      // overflow.
      if (value > (~0ull >> 8)) return false;
      value = value * 10 + static_cast<unsigned>(dotted[i] - '0');
      digits = true;
    } else {
      return false;
    }
  }
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return false;
  std::string content;
  // "1.2" gives 42. The limit of 40 on the second arc keeps "0.40" from encoding like "1.0".
  AppendBase128(content, arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) AppendBase128(content, arcs[i]);
  // Written only on success; on false the caller's der is unchanged.
  der = Tlv(0x06, content);
  return true;
}

std::string BuildTimeStampReq(std::string_view messageImprint, std::string_view reqPolicy,
                              std::string_view nonce) {
  std::string body = "\x02\x01\x01";
  body.append(messageImprint);
  // Appended as it is, so it must already be DER; an empty policy simply leaves the field out.
  body.append(reqPolicy);
  // The nonce must not be empty, so a failed DrawNonce has to be caught before this call.
  body += Tlv(0x02, nonce);
  body += "\x01\x01\xFF";
  return Tlv(0x30, body);
}

std::string DrawNonce() {
  {
    // Held while the source runs, so a test's source must not call DrawNonce or
    // SetNonceSourceForTest itself.
    const std::lock_guard guard(SourceLock());
    if (Source()) return Source()();
  }
  CqemString random;
  if (!CqemSucceeded(random.SetBytes("\0\0\0\0\0\0\0\0\0\0\0\0", kQemTspNonceLength)) ||
      !CqemSucceeded(CqemCryptoProvider::Instance().Random(random)) ||
      random.GetLength() != kQemTspNonceLength)
    return {};
  std::string nonce(reinterpret_cast<const char*>(random.GetData()), random.GetLength());
  // A set top bit would make the INTEGER negative. 0x9C becomes 0x1C; 0x80 becomes 0 and then 1 on
  // the next line.
  nonce[0] = static_cast<char>(nonce[0] & 0x7F);
  if (nonce[0] == 0) nonce[0] = 1;  // DER: no leading zero octet before a clear top bit
  return nonce;
}

// An empty function brings back the random nonce.
void SetNonceSourceForTest(std::function<std::string()> source) {
  const std::lock_guard guard(SourceLock());
  Source() = std::move(source);
}

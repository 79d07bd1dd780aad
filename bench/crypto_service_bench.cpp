// Bulk data through the crypto service, beside libcrypto in the same process on the same bytes:
//   - SHA-256 of 100 MB in memory: CqemCryptoProvider::Digest beside EVP_Digest;
//   - AES-256-CBC decryption of 100 MB: CqemCryptoProvider::Decrypt beside EVP_DecryptUpdate and
//     EVP_DecryptFinal_ex into a fresh output buffer (ours delivers a fresh string as well);
//   - an attached CMS signature over 10 MB verified from memory: CqemSignedData (LoadMemory,
//     message digest, signature) beside d2i_CMS_bio and CMS_verify with
//     CMS_NO_SIGNER_CERT_VERIFY (the signature alone, no chain), content to a null BIO;
//   - an RSA-2048 PKCS#1 v1.5 check over 1 KB: CqemCryptoProvider::VerifySignature (the key as
//     SubjectPublicKeyInfo bytes, as callers pass it) beside SHA-256 and EVP_PKEY_verify with the
//     key decoded once.
// The "extra_MB" counter is the resident memory one operation adds at its peak (VmHWM after a
// reset through /proc/self/clear_refs), output included.
//
// The signer's key and certificate and the signed file are made once with the openssl command
// line in a temporary folder that is removed at exit.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "core/base/byte_string.h"
#include "core/cms/signed_data.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/suite_ids.h"

namespace {

constexpr size_t kBulkBytes = 100u * 1000 * 1000;
constexpr size_t kSignedBytes = 10u * 1000 * 1000;
constexpr DWORD kAes = 1305;
constexpr DWORD kCbc = 1402;

// A xorshift generator with a fixed seed: each call starts the same sequence again and keeps the
// low byte of each state. The data is therefore the same on every run, and a shorter pattern is a
// prefix of a longer one.
std::vector<BYTE> Pattern(size_t n) {
  std::vector<BYTE> bytes(n);
  unsigned long long x = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    bytes[i] = static_cast<BYTE>(x);
  }
  return bytes;
}

// The inputs both sides of the digest and decryption pairs share. The ciphertext is held twice, as
// a CqemString for the service and as a plain vector for the EVP calls, with identical bytes.
struct Bulk {
  CqemString plain;
  CqemString cipher;
  CqemString key;
  CqemString iv;
  std::vector<BYTE> cipherBytes;
  Bulk() {
    const std::vector<BYTE> data = Pattern(kBulkBytes);
    (void)plain.SetBytes(data.data(), static_cast<DWORD>(data.size()));
    // 48 bytes split into a 32-byte AES-256 key and a 16-byte CBC initialisation vector. They
    // equal the first 48 bytes of the plaintext, because Pattern restarts from its seed.
    const std::vector<BYTE> k = Pattern(48);
    (void)key.SetBytes(k.data(), 32);
    (void)iv.SetBytes(k.data() + 32, 16);
    // PKCS#7 padding adds 1 to 16 bytes. 100,000,000 is a multiple of 16, so a whole block is
    // added and the ciphertext is 100,000,016 bytes, which fills this buffer exactly.
    cipherBytes.resize(data.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.GetData(), iv.GetData());
    EVP_EncryptUpdate(ctx, cipherBytes.data(), &n, data.data(), static_cast<int>(data.size()));
    // The padding block goes right behind the n bytes already written; n + m is then the true
    // ciphertext length.
    EVP_EncryptFinal_ex(ctx, cipherBytes.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    cipherBytes.resize(static_cast<size_t>(n + m));
    (void)cipher.SetBytes(cipherBytes.data(), static_cast<DWORD>(cipherBytes.size()));
  }
};

// Built on the first call and kept until exit. The benchmarks call it ahead of their timed loops,
// so the pattern and the encryption are not measured.
const Bulk& GetBulk() {
  static const Bulk bulk;
  return bulk;
}

// Resident kilobytes: the current ones, or the peak since the last reset.
long StatusKb(const char* field) {
  // Finds the line that starts with the field name and reads the number after it: atol skips the
  // blanks and stops at the unit, so "VmRSS:   2048 kB" gives 2048. Returns -1 when the field is
  // not found.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

// The resident memory one run of the operation adds at its peak, in MB; -1 when unknown.
template <class F>
double ExtraMegabytes(F&& operation) {
  {
    // Writing 5 to clear_refs sets the peak (VmHWM) back to the current resident size. The
    // enclosing block closes the stream, which pushes the buffered digit out before VmRSS is read
    // below; otherwise an earlier, higher peak could be taken for this operation's.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    if (!reset) return -1;
  }
  const long before = StatusKb("VmRSS:");
  operation();
  const long peak = StatusKb("VmHWM:");
  // Only growth over the starting size counts, so the shared bulk data, already resident, drops
  // out of the result.
  return before < 0 || peak < 0 ? -1 : static_cast<double>(peak - before) / 1000.0;
}

void BM_ServiceDigestSha256(benchmark::State& state) {
  const Bulk& bulk = GetBulk();
  CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
  CqemString digest;
  for (auto _ : state) {
    if (provider.Digest(kQemIdSha256, bulk.plain, digest) != QEM_S_OK)
      return state.SkipWithError("the service did not digest");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes));
}
BENCHMARK(BM_ServiceDigestSha256)->Unit(benchmark::kMillisecond);

void BM_EvpDigestSha256(benchmark::State& state) {
  const Bulk& bulk = GetBulk();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    if (!EVP_Digest(bulk.plain.GetData(), bulk.plain.GetLength(), digest, &size, EVP_sha256(),
                    nullptr))
      return state.SkipWithError("EVP_Digest failed");
    // Marks the digest as used, so the optimiser cannot treat the result as dead.
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes));
}
BENCHMARK(BM_EvpDigestSha256)->Unit(benchmark::kMillisecond);

void BM_ServiceAes256CbcDecrypt(benchmark::State& state) {
  const Bulk& bulk = GetBulk();
  CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
  for (auto _ : state) {
    // A new string on each pass, so each one pays for its output buffer as the EVP side does. The
    // length check also shows that the padding was taken off: 100,000,016 bytes in, 100,000,000
    // out.
    CqemString plain;
    if (provider.Decrypt(kAes, kCbc, bulk.key, bulk.iv, bulk.cipher, plain) != QEM_S_OK ||
        plain.GetLength() != kBulkBytes)
      return state.SkipWithError("the service did not decrypt");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes));
  // One further decryption after the loop has ended, so neither it nor the reads from /proc count
  // in the reported time.
  state.counters["extra_MB"] = ExtraMegabytes([&] {
    CqemString plain;
    (void)provider.Decrypt(kAes, kCbc, bulk.key, bulk.iv, bulk.cipher, plain);
  });
}
BENCHMARK(BM_ServiceAes256CbcDecrypt)->Unit(benchmark::kMillisecond);

bool EvpDecrypt(const Bulk& bulk) {
  // new without an initialiser leaves the buffer unset, so no time goes into zeroing 100 MB. The
  // extra 16 bytes are the spare block EVP_DecryptUpdate may ask for beyond its input length.
  std::unique_ptr<unsigned char[]> plain(new unsigned char[bulk.cipherBytes.size() + 16]);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0, m = 0;
  // EVP_DecryptUpdate holds back the last block, since it may be padding, and EVP_DecryptFinal_ex
  // checks it. Here n is 100,000,000 and m is 0, because that block is all padding. The chain
  // stops at the first failure, and the context is freed either way.
  const bool ok =
      EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, bulk.key.GetData(), bulk.iv.GetData()) &&
      EVP_DecryptUpdate(ctx, plain.get(), &n, bulk.cipherBytes.data(),
                        static_cast<int>(bulk.cipherBytes.size())) &&
      EVP_DecryptFinal_ex(ctx, plain.get() + n, &m) && static_cast<size_t>(n + m) == kBulkBytes;
  EVP_CIPHER_CTX_free(ctx);
  benchmark::DoNotOptimize(plain.get());
  return ok;
}

void BM_EvpAes256CbcDecrypt(benchmark::State& state) {
  const Bulk& bulk = GetBulk();
  for (auto _ : state) {
    if (!EvpDecrypt(bulk)) return state.SkipWithError("EVP decryption failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes));
  state.counters["extra_MB"] = ExtraMegabytes([&] { (void)EvpDecrypt(bulk); });
}
BENCHMARK(BM_EvpAes256CbcDecrypt)->Unit(benchmark::kMillisecond);

// ---- attached CMS from memory

std::string Quote(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string opened again: it's becomes 'it'\''s'.
  for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// Makes the signed file on construction and keeps just its bytes. If the folder cannot be made or
// a command fails, der stays empty, which both CMS benchmarks report as a skip.
struct Signed {
  std::string der;
  Signed() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "qemcsbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    const std::string dir = pattern;
    {
      const std::vector<BYTE> data = Pattern(kSignedBytes);
      std::ofstream(dir + "/document.bin", std::ios::binary)
          .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    // -nodes leaves the key unencrypted, so nothing asks for a passphrase. -binary keeps openssl
    // from translating line ends in the random content, and -nodetach puts the content inside the
    // CMS structure.
    const std::string command =
        "cd " + Quote(dir) +
        " && openssl req -x509 -newkey rsa:3072 -nodes -keyout key.pem -out cert.pem -subj "
        "'/C=DE/O=Bench/CN=Bench Signer' -days 30 && openssl cms -sign -binary -nodetach "
        "-outform DER -in document.bin -signer cert.pem -inkey key.pem -md sha256 -out "
        "document.p7s";
    // The parentheses make the redirection cover the whole chain, not just its last command.
    if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0) {
      std::ifstream in(dir + "/document.p7s", std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      der = s.str();
    }
    std::error_code ignored;
    // The bytes are in memory by now, so the folder with the key can go at once; errors while
    // removing it are ignored.
    fs::remove_all(dir, ignored);
  }
};

const std::string& SignedDer() {
  static const Signed made;
  return made.der;
}

void BM_SignedDataVerifyAttachedFromMemory(benchmark::State& state) {
  const std::string& der = SignedDer();
  if (der.empty()) return state.SkipWithError("the openssl command line could not sign");
  for (auto _ : state) {
    CqemSignedData sd;
    // openssl cms -sign adds signed attributes by default. The signature then covers those
    // attributes, and the digest stored in them covers the 10 MB, so it takes both checks to tie
    // the content to the signer.
    if (!CqemSucceeded(sd.LoadMemory(der.data(), static_cast<DWORD>(der.size()))) ||
        !sd.CheckMessageDigests() || !sd.VerifySignatures())
      return state.SkipWithError("the signature did not verify");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSignedBytes));
}
BENCHMARK(BM_SignedDataVerifyAttachedFromMemory)->Unit(benchmark::kMillisecond);

void BM_LibcryptoCmsVerifyAttachedFromMemory(benchmark::State& state) {
  const std::string& der = SignedDer();
  if (der.empty()) return state.SkipWithError("the openssl command line could not sign");
  for (auto _ : state) {
    // The BIO reads straight from der without copying it, so the string must outlive the BIO; it
    // is static.
    BIO* in = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
    BIO* out = BIO_new(BIO_s_null());
    CMS_ContentInfo* cms = d2i_CMS_bio(in, nullptr);
    // CMS_verify hashes the content while writing it to out, so the null BIO drops the data but
    // not the hashing. No certificate store is passed, which works because the flag leaves out the
    // chain check on the self-signed certificate.
    const bool ok = cms && CMS_verify(cms, nullptr, nullptr, nullptr, out,
                                      CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
    CMS_ContentInfo_free(cms);
    BIO_free(out);
    BIO_free(in);
    if (!ok) return state.SkipWithError("CMS_verify failed");
  }
  // Counts the 10 MB of content, not the slightly larger DER, as the service side does.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSignedBytes));
}
BENCHMARK(BM_LibcryptoCmsVerifyAttachedFromMemory)->Unit(benchmark::kMillisecond);

// ---- RSA-2048 signature checks

// A 2048-bit key, its SubjectPublicKeyInfo and a PKCS#1 v1.5 SHA-256 signature over 1 KB.
struct RsaCase {
  CqemString message;
  CqemString spki;
  CqemString signature;
  EVP_PKEY* key = nullptr;  // the peer's, decoded once
  RsaCase() {
    const std::vector<BYTE> data = Pattern(1024);
    (void)message.SetBytes(data.data(), static_cast<DWORD>(data.size()));
    // When no key can be generated, signature stays empty, and both RSA benchmarks test for that
    // before their loops.
    EVP_PKEY* pair = EVP_RSA_gen(2048);
    if (!pair) return;
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(pair, &der);
    (void)spki.SetBytes(der, static_cast<DWORD>(length));
    // d2i_PUBKEY moves the pointer it is given past the bytes it read. It gets a copy, so der
    // still points to the start of the allocation for OPENSSL_free.
    const unsigned char* p = der;
    key = d2i_PUBKEY(nullptr, &p, length);
    OPENSSL_free(der);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t size = 0;
    std::vector<unsigned char> sig(512);
    // size goes in as the buffer's capacity, 512, and comes back as the signature's length, 256
    // bytes for a 2048-bit key.
    size = sig.size();
    // No padding is set, so RSA's default, PKCS#1 v1.5, applies; the EVP benchmark below names the
    // same padding explicitly.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pair) == 1 &&
        EVP_DigestSign(ctx, sig.data(), &size, data.data(), data.size()) == 1)
      (void)signature.SetBytes(sig.data(), static_cast<DWORD>(size));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pair);
  }
};

const RsaCase& GetRsa() {
  static const RsaCase rsa;
  return rsa;
}

void BM_ServiceRsa2048Verify(benchmark::State& state) {
  const RsaCase& rsa = GetRsa();
  if (rsa.signature.IsEmpty()) return state.SkipWithError("no RSA key");
  CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
  CqemString detail;
  for (auto _ : state) {
    LONG scheme = 0;
    if (provider.VerifySignature(1209, rsa.message, rsa.signature, rsa.spki, &scheme, detail) !=
        QEM_S_OK)
      return state.SkipWithError("the signature did not verify");
  }
}
BENCHMARK(BM_ServiceRsa2048Verify)->Unit(benchmark::kMicrosecond);

// The peer with its key decoded once: SHA-256 of the message, then EVP_PKEY_verify.
void BM_EvpPkeyRsa2048Verify(benchmark::State& state) {
  const RsaCase& rsa = GetRsa();
  if (!rsa.key || rsa.signature.IsEmpty()) return state.SkipWithError("no RSA key");
  for (auto _ : state) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(rsa.key, nullptr);
    // The padding and digest type can be set once EVP_PKEY_verify_init has run. Naming SHA-256
    // makes the check cover the DigestInfo around the hash. The results are compared with 1
    // because EVP_PKEY_verify returns 0 for a bad signature and a negative number for other
    // errors, which a plain truth test would accept.
    const bool ok =
        EVP_Digest(rsa.message.GetData(), rsa.message.GetLength(), digest, &size, EVP_sha256(),
                   nullptr) == 1 &&
        ctx && EVP_PKEY_verify_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) == 1 &&
        EVP_PKEY_verify(ctx, rsa.signature.GetData(), rsa.signature.GetLength(), digest, size) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) return state.SkipWithError("EVP_PKEY_verify failed");
  }
}
BENCHMARK(BM_EvpPkeyRsa2048Verify)->Unit(benchmark::kMicrosecond);

QEM_BENCH_COMPARE("BM_ServiceRsa2048Verify", "BM_EvpPkeyRsa2048Verify",
                  "RSA-2048 PKCS#1 v1.5 SHA-256 over 1 KB, key decoded once, EVP_PKEY_verify");
QEM_BENCH_COMPARE("BM_ServiceDigestSha256", "BM_EvpDigestSha256",
                  "SHA-256 of 100 MB in memory, EVP_Digest");
QEM_BENCH_COMPARE("BM_ServiceAes256CbcDecrypt", "BM_EvpAes256CbcDecrypt",
                  "AES-256-CBC decryption of 100 MB into a fresh buffer, EVP_Decrypt*");
QEM_BENCH_COMPARE("BM_SignedDataVerifyAttachedFromMemory",
                  "BM_LibcryptoCmsVerifyAttachedFromMemory",
                  "attached CMS over 10 MB from memory, d2i_CMS_bio and CMS_verify");

}  // namespace

QEM_BENCH_MAIN()

// The signer tests' card and helpers.
#include "kernel/testing/signer_test_card.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/crypto/digest_info.h"
#include "kernel/base/wrap_iqem_job.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace signer_test {

using qem::testing::PkiFile;
using qem::testing::RunCommand;

// Signs with test PKI keys through the openssl command line in place of a card, and prepares the
// options, trust anchors, job items and module answers that a signer case needs. FindKey and Sign
// work from the same Key, so the certificate handed out matches the signature made later. Time
// stamps and OCSP answers come from shell commands placed in environment variables, which stay set
// for the process until something changes them. Failures in Sign and in the job setters are
// reported through EXPECT, so the test is marked failed but runs on.
Key Key::Erika() { return {PkiFile("erika.der"), PkiFile("erika.key")}; }
Key Key::Max() { return {PkiFile("max.der"), PkiFile("max.key")}; }
// The scheme is emptied because the member's default names an RSA padding; ec then selects the
// bare-hash branch in Sign.
Key Key::Eva() {
  Key key{PkiFile("ec_signer.der"), PkiFile("ec_signer.key")};
  key.ec = true;
  key.scheme = "";
  return key;
}

namespace {

std::string Write(const std::string& name, const std::string& bytes) {
  const std::string path = qem::testing::TempPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string Bytes(const CqemString& s) {
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

// X9.62 SEQUENCE { INTEGER r, INTEGER s } of a P-256 key to r||s of 32 bytes each.
std::string PlainOf(const std::string& der) {
  std::string out;
  // Skips the outer tag and a single length byte. Two integers of at most 33 bytes with 2 bytes of
  // header each make 70, so the length stays in DER's one-byte form.
  std::size_t at = 2;
  for (int i = 0; i < 2; ++i) {
    const std::size_t length = static_cast<unsigned char>(der.at(at + 1));
    std::string value = der.substr(at + 2, length);
    while (value.size() > 32 && value[0] == 0) value.erase(0, 1);
    // A DER integer has no fixed size: one with its top bit set has 33 bytes and loses the leading
    // zero above, one of 31 bytes gets a zero in front here. The loop's bound also keeps 32 - size
    // from wrapping.
    out += std::string(32 - value.size(), '\0') + value;
    at += 2 + length;
  }
  return out;
}

const char* DigestName(DWORD id) {
  switch (id) {
    case 1212: return "sha1";
    case 1246: return "sha224";
    case 1217: return "sha384";
    case 1218: return "sha512";
    case 1211: return "ripemd160";
    default: return "sha256";
  }
}

}  // namespace

// The container is ignored, so any search finds this card's one key. The output is reset first, so
// nothing of an earlier search remains in it.
DWORD TestCard::FindKey(const CqemString&, CqemSignerKey& out) {
  out = CqemSignerKey{};
  out.certificateDer.SetText(nullptr);
  const std::string der = qem::testing::ReadWholeFile(m_key.certificate);
  static_cast<void>(out.certificateDer.SetBytes(der.data(), static_cast<DWORD>(der.size())));
  out.defaultDigest = m_key.defaultDigest;
  out.scheme.SetText(m_key.scheme.c_str());
  return QEM_S_OK;
}

DWORD TestCard::Sign(CqemWrapIqemJob*, CqemSignerKey&, const CqemString& digestInfo,
                     CqemString& signature) {
  ++m_signed;
  // Emptied before the command runs, so a failing openssl leaves no old signature with the caller.
  signature.Free();
  std::string input = Bytes(digestInfo);
  // Flips a bit in the hash at the end and leaves the DigestInfo header whole: the digest is still
  // recognised and openssl still signs, but the signature does not fit the data.
  if (m_key.tamper) input.back() ^= 0x01;
  CqemString header;
  const DWORD digest = CqemDigestInfoAlgorithm(digestInfo, header);
  // What follows the header is the bare hash; for SHA-256 that is 19 header bytes and then 32
  // bytes of hash.
  const std::string hash = input.substr(header.GetLength());
  const std::string out = qem::testing::TempPath("card.sig");
  std::vector<std::string> args = {"openssl", "pkeyutl", "-sign", "-inkey", m_key.privateKey, "-out", out};
  if (m_key.ec) {
    args.insert(args.end(), {"-in", Write("card.hash", hash)});
  } else if (m_key.scheme == "PKCS#1-PSS") {
    // PSS builds its padding from the hash, so pkeyutl must be told the digest; the salt is as
    // long as the hash.
    args.insert(args.end(), {"-in", Write("card.hash", hash), "-pkeyopt", std::string("digest:") + DigestName(digest),
                             "-pkeyopt", "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:digest"});
  } else {
    // The DigestInfo itself, padded as PKCS#1 v1.5 block type 1 (pkeyutl refuses inputs longer
    // than a hash).
    args = {"openssl", "rsautl", "-sign", "-inkey", m_key.privateKey, "-in", Write("card.in", input), "-out", out};
  }
  const auto result = RunCommand(args);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  if (result.exitCode != 0) return QEM_E_EXCEPTION;
  std::string bytes = qem::testing::ReadWholeFile(out);
  if (m_key.ec && m_key.plainEcdsa) bytes = PlainOf(bytes);
  static_cast<void>(signature.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  return QEM_S_OK;
}

CqemOptionReader Options::Reader() {
  // The reader keeps a pointer to this object, which must outlive it, and sees values changed
  // later. An id without a value gives false and leaves the caller's variable alone.
  return [this](DWORD id, DWORD& value) {
    const auto it = values.find(id);
    if (it == values.end()) return false;
    value = it->second;
    return true;
  };
}

CqemCertList& Anchors() {
  // Built on the first call and kept until the process ends. The callers share one list, so an
  // anchor added by one test is there for the next.
  static CqemCertList* list = [] {
    auto* anchors = new CqemCertList;
    for (const char* name : {"root_rsa.der", "ca1.der", "root_ec.der"}) {
      auto certificate = std::make_unique<CqemCertificate>();
      const std::string der = qem::testing::ReadWholeFile(PkiFile(name));
      static_cast<void>(certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())));
      certificate->Decode();
      anchors->Add(std::move(certificate));
    }
    return anchors;
  }();
  return *list;
}

std::string AnswerTimeStamps(const std::string& folder) {
  std::filesystem::create_directories(folder + "/tsa");
  setenv("QEM_FIXTURE_LOG", (folder + "/calls.log").c_str(), 1);
  setenv("QEM_FIXTURE_ANSWERS_qem4TSP0", (folder + "/tsa").c_str(), 1);
  const std::string config = folder + "/tsa.cnf";
  std::ofstream(config) << "[tsa]\ndefault_tsa = t\n[t]\nserial = " << folder << "/tsa_serial"
                        << "\nsigner_cert = " << PkiFile(qem::testing::kTsaCert)
                        << "\ncerts = " << PkiFile(qem::testing::kIntermediateCert)
                        << "\nsigner_key = " << PkiFile(qem::testing::kTsaKey)
                        << "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\n"
                           "digests = sha256\ness_cert_id_alg = sha256\n";
  // openssl counts this file up with each stamp; writing it anew starts the numbers at 01 again.
  std::ofstream(folder + "/tsa_serial") << "01\n";
  // The old answer goes first and the steps are chained with &&, so another job or a failed step
  // leaves no answer file. -token_out writes the bare token, not the whole response.
  const std::string command =
      "rm -f 80000130.der; [ \"$QEM_FIXTURE_JOB\" != 2011 ] || { "
      "openssl base64 -d -A -in 800010C0.in -out data.bin && "
      "openssl ts -query -data data.bin -sha256 -cert -out query.tsq && "
      "openssl ts -reply -config " + config + " -queryfile query.tsq -token_out -out 80000130.der; } 2>/dev/null";
  setenv("QEM_FIXTURE_DOJOB_qem4TSP0", command.c_str(), 1);
  return command;
}

void AnswerOcsp(const std::string& folder, const std::string& url) {
  std::filesystem::create_directories(folder + "/ocsp");
  setenv("QEM_FIXTURE_LOG", (folder + "/calls.log").c_str(), 1);
  setenv("QEM_FIXTURE_ANSWERS_qem4OCSP0", (folder + "/ocsp").c_str(), 1);
  // Built like the time-stamp command, for job 2021. Both certificates are turned from DER into
  // PEM for the ocsp call, and -noverify leaves the response unchecked here.
  const std::string command =
      "rm -f 80000110.der; [ \"$QEM_FIXTURE_JOB\" != 2021 ] || { "
      "openssl base64 -d -A -in 80000010.in -out cert.der && "
      "openssl base64 -d -A -in 80000040.in -out issuer.der && "
      "openssl x509 -inform DER -in cert.der -out cert.pem && "
      "openssl x509 -inform DER -in issuer.der -out issuer.pem && "
      "openssl ocsp -issuer issuer.pem -cert cert.pem -no_nonce -noverify -url " + url +
      " -respout 80000110.der; } >/dev/null 2>&1";
  setenv("QEM_FIXTURE_DOJOB_qem4OCSP0", command.c_str(), 1);
}

std::string FromHex(const std::string& hex) {
  std::string out, pair;
  for (const char ch : hex) {
    // Blanks may stand anywhere, even inside a pair: "0A F F" gives the two bytes 0x0A and 0xFF.
    if (ch == ' ') continue;
    pair += ch;
    if (pair.size() == 2) {
      out += static_cast<char>(std::stoi(pair, nullptr, 16));
      pair.clear();
    }
  }
  return out;
}

std::string Sha256OfFile(const std::string& path) {
  return RunCommand({"openssl", "dgst", "-sha256", "-binary", path}).output;
}

void SetText(CqemWrapIqemJob& job, DWORD id, const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // Widens char by char, which suits ASCII text only.
  const std::u16string wide(text.begin(), text.end());
  v.bstrVal = SysAllocString(wide.c_str());
  EXPECT_EQ(job.AddItem(id, v), QEM_S_OK);
  VariantClear(&v);
}

void SetBase64(CqemWrapIqemJob& job, DWORD id, const std::string& bytes) {
  CqemString raw, text;
  static_cast<void>(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  static_cast<void>(text.Base64Encode(raw));
  SetText(job, id, std::string(text.GetText(), text.GetLength()));
}

void SetNumber(CqemWrapIqemJob& job, DWORD id, LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  EXPECT_EQ(job.AddItem(id, v), QEM_S_OK);
}

}  // namespace signer_test

// The TSTInfo walk and the token decoding, against the test PKI's openssl ts reply and token.
#include "core/timestamp/time_stamp_token.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"
#include "core/cms/digest.h"
#include "core/timestamp/time_stamp_info.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::Tlv;
using qem::testing::ToStd;

constexpr DWORD kOk = 0x21000001u;

std::string Pki(std::string_view name) {
  const auto bytes = qem::testing::ReadPkiFile(name);
  return std::string(bytes.begin(), bytes.end());
}
std::string TmpFile(const char* name) { return std::string(std::getenv("QEM_TEST_TMP")) + "/" + name; }

std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}
std::string ReadAll(const std::string& file) {
  std::string out;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}
// The value behind "label" up to the line end in openssl's text.
std::string Field(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return {};
  const auto start = at + label.size();
  return text.substr(start, text.find('\n', start) - start);
}

// The TSTInfo that the test PKI's token encapsulates, cut out by openssl asn1parse.
std::string TokenTstInfo() {
  const std::string token = qem::testing::PkiFile(qem::testing::kTsToken);
  const std::string listing = Shell("openssl asn1parse -inform DER -in '" + token + "'");
  const auto type = listing.find("id-smime-ct-TSTInfo");
  const auto octets = listing.find("OCTET STRING", type);
  const auto lineStart = listing.rfind('\n', octets) + 1;
  const std::string offset = listing.substr(lineStart, listing.find(':', lineStart) - lineStart);
  const std::string out = TmpFile("tstinfo.der");
  Shell("openssl asn1parse -inform DER -in '" + token + "' -strparse " + offset + " -noout -out '" + out + "'");
  return ReadAll(out);
}

const std::string kImprint =
    Tlv(0x30, Tlv(0x30, Hex("0609608648016503040201 0500")) + Tlv(0x04, std::string(32, '\x11')));
std::string TstInfo(const std::string& version, const std::string& tail) {
  return Tlv(0x30, Tlv(0x02, version) + Hex("0603883702") + kImprint + Hex("020105") +
                       Tlv(0x18, "20240102030405Z") + tail);
}

TEST(TimeStampInfo, TheTokenOfOpensslTsReadsAsOpensslShowsIt) {
  const std::string tst = TokenTstInfo();
  ASSERT_FALSE(tst.empty());
  CqemTimeStampInfo info;
  ASSERT_EQ(info.ReadTstInfo(Bytes(tst)), kOk);
  const std::string text =
      Shell("openssl ts -reply -in '" + qem::testing::PkiFile(qem::testing::kTsReply) + "' -text 2>/dev/null");

  EXPECT_EQ(info.tstVersion, 1);
  EXPECT_EQ(ToStd(info.policy), Hex("060488370201"));  // 2.999.2.1
  EXPECT_EQ(ToStd(info.hashAlgorithm), Hex("300d06096086480165030402010500"));
  CqemString digest;
  ASSERT_EQ(CqemDigest(1216, Bytes(Pki(qem::testing::kTsData)), digest, false), 1u);
  EXPECT_EQ(ToStd(info.hashedMessage), Tlv(0x04, ToStd(digest)));
  EXPECT_EQ(ToStd(info.messageImprint), Tlv(0x30, ToStd(info.hashAlgorithm) + ToStd(info.hashedMessage)));
  CqemString serialHex;
  ASSERT_EQ(info.tstSerial.ToHex(2, serialHex), 1u);
  EXPECT_EQ("0x" + ToStd(serialHex).substr(4), Field(text, "Serial number: "));
  CqemString utc;
  ASSERT_EQ(info.genTime.Format(utc, nullptr), kOk);
  EXPECT_NE(tst.find(ToStd(utc)), std::string::npos);  // the GeneralizedTime text itself
  EXPECT_EQ(info.hasAccuracy, 1);
  EXPECT_EQ(info.accuracySeconds, 1);
  EXPECT_EQ(info.accuracyMillis, 0);
  EXPECT_EQ(info.ordering, 1);
  CqemString nonceHex;
  ASSERT_EQ(info.nonce.ToHex(2, nonceHex), 1u);
  std::string nonce = ToStd(nonceHex);
  if (nonce.rfind("00", 0) == 0) nonce.erase(0, 2);  // the sign byte of a positive INTEGER
  EXPECT_EQ("0x" + nonce, Field(text, "Nonce: "));
  EXPECT_EQ(info.tsaName.m_bKind, 0xA4);
  CqemString name;
  EXPECT_GT(info.tsaName.GetText(name), 0u);
  EXPECT_NE(ToStd(name).find("Quillbox Test TSA"), std::string::npos);
  EXPECT_EQ(info.tstExtensions.GetCount(), 0u);
  EXPECT_EQ(ToStd(info.tstContent), tst);
}

TEST(TimeStampInfo, OptionalFieldsAndMalformedInfos) {
  const std::string tsa = Tlv(0xA0, Tlv(0xA4, Tlv(0x30, Tlv(0x31, Tlv(0x30, Hex("0603550403") + Tlv(0x0C, "TSA"))))));
  const std::string extension = Tlv(0x30, Hex("0603551D0F 0101FF") + Tlv(0x04, Hex("03020780")));
  struct Case {
    const char* name;
    std::string der;
    DWORD result;
    LONG seconds = 0, millis = 0, micros = 0;
    BYTE ordering = 0;
    const char* nonce = "";
    DWORD extensions = 0;
  };
  const Case cases[] = {
      {"minimal", TstInfo("\x01", ""), kOk, 0, 0, 0, 0, "", 0},
      {"accuracy seconds and millis", TstInfo("\x01", Tlv(0x30, Hex("020101 800201F4"))), kOk, 1, 500, 0, 0, "", 0},
      {"accuracy micros only", TstInfo("\x01", Tlv(0x30, Hex("810107"))), kOk, 0, 0, 7, 0, "", 0},
      {"ordering false, nonce, tsa, extensions",
       TstInfo("\x01", Hex("010100 02021234") + tsa + Tlv(0xA1, extension)), kOk, 0, 0, 0, 0, "\x12\x34", 1},
      {"version 2", TstInfo("\x02", ""), 0},
      {"trailing data after the extensions", TstInfo("\x01", Tlv(0xA1, extension) + Hex("0500")), 0},
      {"fields out of order", TstInfo("\x01", Hex("02021234 0101FF")), 0},
      {"ordering of two bytes", TstInfo("\x01", Hex("0102FFFF")), 0},
      {"unreadable accuracy", TstInfo("\x01", Tlv(0x30, Hex("0200"))), 0},
      {"unreadable tsa name", TstInfo("\x01", Tlv(0xA0, Hex("A300"))), 0},
      {"no serial number", Tlv(0x30, Hex("020101 0603883702") + kImprint + Tlv(0x18, "20240102030405Z")), 0},
      {"bad time", Tlv(0x30, Hex("020101 0603883702") + kImprint + Hex("020105") + Tlv(0x18, "2024130203Z")), 0},
      {"imprint without OCTET STRING", Tlv(0x30, Hex("020101 0603883702 3002 3000 020105") + Tlv(0x18, "20240102030405Z")), 0},
      {"not a SEQUENCE", Hex("0400"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemTimeStampInfo info;
    ASSERT_EQ(info.ReadTstInfo(Bytes(c.der)), c.result);
    if (c.result != kOk) continue;
    EXPECT_EQ(info.accuracySeconds, c.seconds);
    EXPECT_EQ(info.accuracyMillis, c.millis);
    EXPECT_EQ(info.accuracyMicros, c.micros);
    EXPECT_EQ(info.ordering, c.ordering);
    EXPECT_EQ(ToStd(info.nonce), c.nonce);
    EXPECT_EQ(info.tstExtensions.GetCount(), c.extensions);
    EXPECT_EQ(info.tsaName.m_bKind, c.extensions ? 0xA4 : 255);
  }
}

TEST(TimeStampInfo, AUtcGenTimeReads) {
  CqemTimeStampInfo info;
  const std::string der = Tlv(0x30, Hex("020101 0603883702") + kImprint + Hex("020105") + Tlv(0x17, "240102030405Z"));
  ASSERT_EQ(info.ReadTstInfo(Bytes(der)), kOk);
  SYSTEMTIME utc{};
  ASSERT_EQ(info.genTime.GetUniversalTime(utc), kOk);
  EXPECT_EQ(utc.wYear, 2024);
  EXPECT_EQ(info.hasAccuracy, 0);
}

// An openssl ts authority of its own in the test folder, signing with the test PKI's TSA key.
struct Tsa {
  Tsa() {
    config = TmpFile("tsa_test.cnf");
    const std::string serial = TmpFile("tsa_test_serial");
    if (FILE* f = std::fopen(serial.c_str(), "w")) { std::fputs("10\n", f); std::fclose(f); }
    if (FILE* f = std::fopen(config.c_str(), "w")) {
      const std::string text =
          "[tsa]\ndefault_tsa = t\n[t]\nserial = " + serial +
          "\nsigner_cert = " + qem::testing::PkiFile(qem::testing::kTsaCert) +
          "\nsigner_key = " + qem::testing::PkiFile(qem::testing::kTsaKey) +
          "\ncerts = " + qem::testing::PkiFile(qem::testing::kIntermediateCert) +
          "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\ndigests = sha256, sha512\n"
          "accuracy = secs:1, millisecs:500\nordering = no\ntsa_name = no\ness_cert_id_alg = sha256\n";
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
  }
  // The reply to a query over data made with the openssl digest option given.
  std::string Reply(const std::string& digest, const std::string& data, bool token = false) const {
    const std::string in = TmpFile("tsa_data.bin"), query = TmpFile("tsa_query.tsq"), out = TmpFile("tsa_out.der");
    if (FILE* f = std::fopen(in.c_str(), "wb")) { std::fwrite(data.data(), 1, data.size(), f); std::fclose(f); }
    std::remove(out.c_str());
    Shell("openssl ts -query -data '" + in + "' -" + digest + " -cert -out '" + query + "' 2>&1");
    Shell("openssl ts -reply -config '" + config + "' -queryfile '" + query + "'" + (token ? " -token_out" : "") +
          " -out '" + out + "' 2>&1");
    return ReadAll(out);
  }
  std::string config;
};

DWORD Decode(CqemTimeStampToken& token, const std::string& bytes) {
  token.m_image = Bytes(bytes);
  return token.Decode();
}

TEST(TimeStampToken, ReplyAndBareTokenOfOpensslTs) {
  CqemTimeStampToken reply;
  ASSERT_EQ(Decode(reply, Pki(qem::testing::kTsReply)), kOk);
  EXPECT_EQ(reply.m_dwDecodeResult, kOk);
  EXPECT_EQ(reply.m_lPkiStatus, 0);
  EXPECT_EQ(reply.m_bKind, CqemTimeStampToken::kTstInfo);
  EXPECT_TRUE(reply.m_failInfo.IsEmpty());
  EXPECT_EQ(ToStd(reply.m_tokenElement), Pki(qem::testing::kTsToken));
  EXPECT_EQ(reply.m_tokenInfo.tstVersion, 1);
  EXPECT_EQ(ToStd(reply.m_tokenInfo.tstContent), TokenTstInfo());

  // The token's only signer is the TSA certificate.
  CqemCertificate tsa;
  tsa.m_der = Bytes(Pki(qem::testing::kTsaCertDer));
  ASSERT_EQ(tsa.Decode(), 1u);
  CqemString sid, expected;
  ASSERT_EQ(tsa.GetIssuerAndSerial(expected), 1);
  ASSERT_EQ(reply.m_tokenInfo.GetSignerId(sid), kOk);
  EXPECT_EQ(ToStd(sid), ToStd(expected));
  CqemTime signingTime;
  EXPECT_EQ(reply.m_tokenInfo.GetSigningTime(signingTime), kOk);
  EXPECT_EQ(signingTime.Compare(reply.m_tokenInfo.genTime), 0);

  const struct { const char* name; std::string bytes; } bare[] = {
      {"bare token", Pki(qem::testing::kTsToken)},
      {"token in an OCTET STRING", Tlv(0x04, Pki(qem::testing::kTsToken))},
  };
  for (const auto& c : bare) {
    SCOPED_TRACE(c.name);
    CqemTimeStampToken token;
    ASSERT_EQ(Decode(token, c.bytes), kOk);
    EXPECT_EQ(token.m_lPkiStatus, -1);
    EXPECT_EQ(token.m_bKind, CqemTimeStampToken::kTstInfo);
    EXPECT_EQ(ToStd(token.m_tokenInfo.hashedMessage), ToStd(reply.m_tokenInfo.hashedMessage));
  }
}

TEST(TimeStampToken, RejectionsAndResponseShapes) {
  Tsa tsa;
  const std::string refused = tsa.Reply("sha1", "data");  // SHA-1 is not among the digests
  ASSERT_FALSE(refused.empty());
  const std::string token = Pki(qem::testing::kTsToken);
  const std::string granted = Hex("3003 020100");
  struct Case {
    const char* name;
    std::string bytes;
    DWORD result;
    LONG status;
    BYTE kind;
    std::string statusText = {};
    std::string failInfo = {};
  };
  const Case cases[] = {
      {"openssl refuses SHA-1", refused, kOk, 2, 255, "Message digest algorithm is not supported.", Hex("0780")},
      {"granted without token", Tlv(0x30, granted), 0, 0, 255},
      {"waiting without token", Tlv(0x30, Hex("3003 020103")), kOk, 3, 255},
      {"grantedWithMods with token", Tlv(0x30, Hex("3003 020101") + token), kOk, 1, 0},
      {"two texts, then another string type",
       Tlv(0x30, Tlv(0x30, Hex("020102") + Tlv(0x30, Tlv(0x0C, "eins") + Tlv(0x0C, "zwei") + Tlv(0x16, "drei") + Tlv(0x0C, "vier")) +
                               Hex("03 03 06 2040"))),
       kOk, 2, 255, "eins\r\nzwei", Hex("06 2040")},
      {"status not an INTEGER", Tlv(0x30, Tlv(0x30, Hex("0400"))), 0, -1, 255},
      {"no PKIStatusInfo", Tlv(0x30, Hex("020100")), 0, -1, 255},
      {"not DER at all", "hello", 0, -1, 255},
      {"empty", "", 0, -1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemTimeStampToken t;
    EXPECT_EQ(Decode(t, c.bytes), c.result);
    EXPECT_EQ(t.m_lPkiStatus, c.status);
    EXPECT_EQ(t.m_bKind, c.kind);
    EXPECT_EQ(ToStd(t.m_statusText), c.statusText);
    EXPECT_EQ(ToStd(t.m_failInfo), c.failInfo);
  }
}

TEST(TimeStampToken, DecodeReadsTheStoredBytesAnew) {
  CqemTimeStampToken t;
  t.m_image = Bytes(Pki(qem::testing::kTsReply));
  EXPECT_EQ(t.Decode(), kOk);
  EXPECT_EQ(t.Decode(), kOk);
  EXPECT_EQ(t.m_lPkiStatus, 0);
  t.m_image = Bytes(Pki(qem::testing::kTsToken));
  EXPECT_EQ(t.Decode(), kOk);
  EXPECT_EQ(t.m_lPkiStatus, -1);
  t.m_image = Bytes("garbage");
  EXPECT_EQ(t.Decode(), 0u);
  EXPECT_EQ(t.m_dwDecodeResult, 0u);
  EXPECT_EQ(t.m_bKind, CqemTimeStampToken::kUnusable);
  EXPECT_EQ(t.m_tokenInfo.tstVersion, 0);
}

TEST(TimeStampToken, ASignedDataDocumentStandsInForAToken) {
  const std::string out = TmpFile("signed_data.p7m");
  Shell("openssl cms -sign -binary -nodetach -outform DER -in '" + qem::testing::PkiFile(qem::testing::kTsData) +
        "' -signer '" + qem::testing::PkiFile(qem::testing::kSignerCert) + "' -inkey '" +
        qem::testing::PkiFile(qem::testing::kSignerKey) + "' -out '" + out + "' 2>&1");
  CqemTimeStampToken t;
  ASSERT_EQ(Decode(t, ReadAll(out)), kOk);
  EXPECT_EQ(t.m_bKind, CqemTimeStampToken::kSignedData);
  EXPECT_EQ(t.m_lPkiStatus, -1);
  EXPECT_EQ(ToStd(t.m_embeddedReader.m_content.m_data), Pki(qem::testing::kTsData));
}

}  // namespace

// The TSTInfo walk and the token decoding, against the test PKI's openssl ts reply and token.
#include "core/timestamp/time_stamp_token.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/string_table.h"
#include "core/cert/certificate.h"
#include "core/crypto/digest.h"
#include "core/crypto/digest_info.h"
#include "core/cms/signer_info.h"
#include "core/cert/cert_list.h"
#include "core/ident/data_files.h"
#include "core/timestamp/time_stamp_info.h"
#include "core/signer/time_stamp_token_fields.h"
#include "core/signer/signer_property_table.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"
#include "testing/scope_exit.h"

namespace {

using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::ReadWholeFile;
using qem::testing::TempPath;
using qem::testing::Tlv;
using qem::testing::ToStd;

// Tests the TSTInfo reader, the decoding and verification of time-stamp tokens, and their display
// texts. The inputs are files of the test PKI, replies and CMS documents made on the spot by the
// openssl program through Shell, or DER put together by hand with Tlv and Hex. The helpers build
// on one another: Tsa issues replies, SignTstInfo wraps a TSTInfo in a signed token, Decode fills
// a token from bytes, and Verified decodes and verifies one against the test root. Verification
// tests mostly compare the status bits, which name the findings, beside the returned code.
std::string Pki(std::string_view name) { return qem::testing::ReadPkiText(name); }

// Returns what the command writes to standard output; its error output is included only where the
// command itself redirects it. The exit status is dropped, so a failed command shows up as empty
// text or a missing output file, which the callers have to test for.
std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose waits for the command to end, so a file it writes is complete before the caller reads
  // it.
  pclose(pipe);
  return out;
}
// The value behind "label" up to the line end in openssl's text.
std::string Field(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return {};
  const auto start = at + label.size();
  // On the last line find gives npos, and the oversized count makes substr take the rest of the
  // text.
  return text.substr(start, text.find('\n', start) - start);
}

// The TSTInfo that the test PKI's token encapsulates, cut out by openssl asn1parse.
std::string TokenTstInfo() {
  const std::string token = qem::testing::PkiFile(qem::testing::kTsToken);
  const std::string listing = Shell("openssl asn1parse -inform DER -in '" + token + "'");
  // asn1parse prints one line per element, beginning with its offset and a colon. The first OCTET
  // STRING behind the content type name holds the TSTInfo, so the code steps back to the start of
  // that line and cuts up to the colon: "   45:d=4 ..." gives "   45".
  const auto type = listing.find("id-smime-ct-TSTInfo");
  const auto octets = listing.find("OCTET STRING", type);
  const auto lineStart = listing.rfind('\n', octets) + 1;
  const std::string offset = listing.substr(lineStart, listing.find(':', lineStart) - lineStart);
  const std::string out = TempPath("tstinfo.der");
  // With -strparse openssl parses the content of the OCTET STRING at that offset, and -out then
  // writes just this content, without the OCTET STRING header.
  Shell("openssl asn1parse -inform DER -in '" + token + "' -strparse " + offset + " -noout -out '" +
        out + "'");
  return ReadWholeFile(out);
}

// A messageImprint with SHA-256, NULL parameters and 32 bytes of 0x11 as the digest; it belongs to
// no data, so it serves for reading tests only.
const std::string kImprint =
    Tlv(0x30, Tlv(0x30, Hex("0609608648016503040201 0500")) + Tlv(0x04, std::string(32, '\x11')));
// Builds a TSTInfo with serial number 5 and a fixed genTime. The version is given as the content
// bytes of its INTEGER; tail is put unchanged behind genTime, so the caller supplies the optional
// fields as finished DER, in whatever order the case needs.
std::string TstInfo(const std::string& version, const std::string& tail) {
  return Tlv(0x30, Tlv(0x02, version) + Hex("0603883702") + kImprint + Hex("020105") +
                       Tlv(0x18, "20240102030405Z") + tail);
}

TEST(TimeStampInfo, TheTokenOfOpensslTsReadsAsOpensslShowsIt) {
  const std::string tst = TokenTstInfo();
  // Stops here when openssl could not be run or its listing did not lead to the TSTInfo.
  ASSERT_FALSE(tst.empty());
  CqemTimeStampInfo info;
  ASSERT_EQ(info.ReadTstInfo(Bytes(tst)), QEM_S_OK);
  const std::string text =
      Shell("openssl ts -reply -in '" + qem::testing::PkiFile(qem::testing::kTsReply) +
            "' -text 2>/dev/null");

  EXPECT_EQ(info.tstVersion, 1);
  EXPECT_EQ(ToStd(info.policy), Hex("060488370201"));  // 2.999.2.1
  EXPECT_EQ(ToStd(info.hashAlgorithm), Hex("300d06096086480165030402010500"));
  CqemString digest;
  // With false as the last argument the digest comes as bare bytes. The test wraps it in an OCTET
  // STRING because hashedMessage, like hashAlgorithm and messageImprint, is kept as a whole
  // element with tag and length.
  ASSERT_EQ(CqemDigest(1216, Bytes(Pki(qem::testing::kTsData)), digest, false), 1u);
  EXPECT_EQ(ToStd(info.hashedMessage), Tlv(0x04, ToStd(digest)));
  EXPECT_EQ(ToStd(info.messageImprint),
            Tlv(0x30, ToStd(info.hashAlgorithm) + ToStd(info.hashedMessage)));
  CqemString serialHex;
  ASSERT_EQ(info.tstSerial.ToHex(2, serialHex), 1u);
  // The serial number is kept with its header too: 02 01 02 becomes "020102", and dropping the
  // four digits of tag and length leaves "02", which openssl shows as 0x02.
  EXPECT_EQ("0x" + ToStd(serialHex).substr(4), Field(text, "Serial number: "));
  CqemString utc;
  ASSERT_EQ(info.genTime.Format(utc, nullptr), QEM_S_OK);
  EXPECT_NE(tst.find(ToStd(utc)), std::string::npos);  // the GeneralizedTime text itself
  EXPECT_EQ(info.hasAccuracy, 1);
  EXPECT_EQ(info.accuracySeconds, 1);
  EXPECT_EQ(info.accuracyMillis, 0);
  EXPECT_EQ(info.ordering, 1);
  CqemString nonceHex;
  // Unlike the serial number, the nonce is kept as content bytes without tag and length, so no
  // header is cut off here.
  ASSERT_EQ(info.nonce.ToHex(2, nonceHex), 1u);
  std::string nonce = ToStd(nonceHex);
  if (nonce.rfind("00", 0) == 0) nonce.erase(0, 2);  // the sign byte of a positive INTEGER
  EXPECT_EQ("0x" + nonce, Field(text, "Nonce: "));
  // The tag [4] of a GeneralName, a directoryName.
  EXPECT_EQ(info.tsaName.m_bKind, 0xA4);
  CqemString name;
  EXPECT_GT(info.tsaName.GetText(name), 0u);
  EXPECT_NE(ToStd(name).find("Quillbox Test TSA"), std::string::npos);
  EXPECT_EQ(info.tstExtensions.GetCount(), 0u);
  EXPECT_EQ(ToStd(info.tstContent), tst);
}

TEST(TimeStampInfo, OptionalFieldsAndMalformedInfos) {
  // The tsa field is [0] around a GeneralName, here a directoryName [4] with a single common name.
  const std::string tsa =
      Tlv(0xA0, Tlv(0xA4, Tlv(0x30, Tlv(0x31, Tlv(0x30, Hex("0603550403") + Tlv(0x0C, "TSA"))))));
  const std::string extension = Tlv(0x30, Hex("0603551D0F 0101FF") + Tlv(0x04, Hex("03020780")));
  // The default values let a case that must fail end after its result.
  struct Case {
    const char* name;
    std::string der;
    DWORD result;
    LONG seconds = 0, millis = 0, micros = 0;
    BYTE ordering = 0;
    const char* nonce = "";
    DWORD extensions = 0;
  };
  // In the accuracy cases 02 01 01 is one second, 80 02 01 F4 is [0] with 0x01F4 = 500
  // milliseconds, and 81 01 07 is [1] with 7 microseconds. Fields left out must read as zero or
  // empty. The failing cases each break one thing, such as a nonce placed before ordering, or a
  // BOOLEAN with two content bytes.
  const Case cases[] = {
      {"minimal", TstInfo("\x01", ""), QEM_S_OK, 0, 0, 0, 0, "", 0},
      {"accuracy seconds and millis", TstInfo("\x01", Tlv(0x30, Hex("020101 800201F4"))), QEM_S_OK,
       1, 500, 0, 0, "", 0},
      {"accuracy micros only", TstInfo("\x01", Tlv(0x30, Hex("810107"))), QEM_S_OK, 0, 0, 7, 0, "",
       0},
      {"ordering false, nonce, tsa, extensions",
       TstInfo("\x01", Hex("010100 02021234") + tsa + Tlv(0xA1, extension)), QEM_S_OK, 0, 0, 0, 0,
       "\x12\x34", 1},
      {"version 2", TstInfo("\x02", ""), 0},
      {"trailing data after the extensions", TstInfo("\x01", Tlv(0xA1, extension) + Hex("0500")),
       0},
      {"fields out of order", TstInfo("\x01", Hex("02021234 0101FF")), 0},
      {"ordering of two bytes", TstInfo("\x01", Hex("0102FFFF")), 0},
      {"unreadable accuracy", TstInfo("\x01", Tlv(0x30, Hex("0200"))), 0},
      {"unreadable tsa name", TstInfo("\x01", Tlv(0xA0, Hex("A300"))), 0},
      {"no serial number",
       Tlv(0x30, Hex("020101 0603883702") + kImprint + Tlv(0x18, "20240102030405Z")), 0},
      {"bad time",
       Tlv(0x30, Hex("020101 0603883702") + kImprint + Hex("020105") + Tlv(0x18, "2024130203Z")),
       0},
      {"imprint without OCTET STRING",
       Tlv(0x30, Hex("020101 0603883702 3002 3000 020105") + Tlv(0x18, "20240102030405Z")), 0},
      {"not a SEQUENCE", Hex("0400"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemTimeStampInfo info;
    // A wrong result ends the whole test, so later cases do not run; the trace names the case that
    // failed.
    ASSERT_EQ(info.ReadTstInfo(Bytes(c.der)), c.result);
    // After a refusal the fields are not compared, because the cases give no expected values for
    // them.
    if (c.result != QEM_S_OK) continue;
    EXPECT_EQ(info.accuracySeconds, c.seconds);
    EXPECT_EQ(info.accuracyMillis, c.millis);
    EXPECT_EQ(info.accuracyMicros, c.micros);
    EXPECT_EQ(info.ordering, c.ordering);
    // The expected nonce is a C string, so a case whose nonce holds a zero byte would be cut short
    // here.
    EXPECT_EQ(ToStd(info.nonce), c.nonce);
    EXPECT_EQ(info.tstExtensions.GetCount(), c.extensions);
    // The one accepted case with an extension is also the one with a tsa name, so the extension
    // count decides here as well; 255 marks a name that was not given. A new case with only one of
    // the two needs its own column.
    EXPECT_EQ(info.tsaName.m_bKind, c.extensions ? 0xA4 : 255);
  }
}

// Tag 0x17 is a UTCTime with a two-digit year: "24" has to be read as 2024.
TEST(TimeStampInfo, AUtcGenTimeReads) {
  CqemTimeStampInfo info;
  const std::string der =
      Tlv(0x30, Hex("020101 0603883702") + kImprint + Hex("020105") + Tlv(0x17, "240102030405Z"));
  ASSERT_EQ(info.ReadTstInfo(Bytes(der)), QEM_S_OK);
  SYSTEMTIME utc{};
  ASSERT_EQ(info.genTime.GetUniversalTime(utc), QEM_S_OK);
  EXPECT_EQ(utc.wYear, 2024);
  EXPECT_EQ(info.hasAccuracy, 0);
}

// An openssl ts authority of its own in the test folder, signing with the test PKI's TSA key.
struct Tsa {
  Tsa() {
    // The path is kept as a member because Reply hands the file to openssl on each call.
    config = TempPath("tsa_test.cnf");
    const std::string serial = TempPath("tsa_test_serial");
    // openssl ts takes the serial number from this file and stores the raised one there, so
    // writing it anew sets the count back for each Tsa.
    if (FILE* f = std::fopen(serial.c_str(), "w")) {
      std::fputs("10\n", f);
      std::fclose(f);
    }
    if (FILE* f = std::fopen(config.c_str(), "w")) {
      // Other tests depend on these settings. Only sha256 and sha512 are listed under digests, so
      // a sha1 query is refused; the 500 milliseconds and the missing tsa name are what the
      // summary test expects to find in its token.
      const std::string text =
          "[tsa]\ndefault_tsa = t\n[t]\nserial = " + serial +
          "\nsigner_cert = " + qem::testing::PkiFile(qem::testing::kTsaCert) +
          "\nsigner_key = " + qem::testing::PkiFile(qem::testing::kTsaKey) +
          "\ncerts = " + qem::testing::PkiFile(qem::testing::kIntermediateCert) +
          "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\ndigests = sha256, sha512\n"
          "accuracy = secs:1, millisecs:500\nordering = no\ntsa_name = no\ness_cert_id_alg = "
          "sha256\n";
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
  }
  // The reply to a query over data made with the openssl digest option given.
  std::string Reply(const std::string& digest, const std::string& data, bool token = false) const {
    const std::string in = TempPath("tsa_data.bin"), query = TempPath("tsa_query.tsq"),
                      out = TempPath("tsa_out.der");
    qem::testing::WriteWholeFile(in, data);
    // Without this a failed openssl call would leave the reply of an earlier call in place, and it
    // would be returned as the new one.
    std::remove(out.c_str());
    // The -cert option asks the authority to put its certificate into the token, where
    // verification can find the signer even with an empty candidate list.
    Shell("openssl ts -query -data '" + in + "' -" + digest + " -cert -out '" + query + "' 2>&1");
    // With -token_out openssl writes the bare token without the status part of a response.
    Shell("openssl ts -reply -config '" + config + "' -queryfile '" + query + "'" +
          (token ? " -token_out" : "") + " -out '" + out + "' 2>&1");
    return ReadWholeFile(out);
  }
  std::string config;
};

// Decode reads m_image, so the bytes have to be stored first. Callers drop the result where the
// bytes are meant to be unusable and only the state afterwards matters.
DWORD Decode(CqemTimeStampToken& token, const std::string& bytes) {
  token.m_image = Bytes(bytes);
  return token.Decode();
}

TEST(TimeStampToken, ReplyAndBareTokenOfOpensslTs) {
  CqemTimeStampToken reply;
  ASSERT_EQ(Decode(reply, Pki(qem::testing::kTsReply)), QEM_S_OK);
  EXPECT_EQ(reply.m_dwDecodeResult, QEM_S_OK);
  EXPECT_EQ(reply.m_lPkiStatus, 0);
  EXPECT_EQ(reply.m_bKind, CqemTimeStampToken::kTstInfo);
  EXPECT_TRUE(reply.m_failInfo.IsEmpty());
  // m_tokenElement is the complete token as it stands in the response, byte for byte the same as
  // the bare token file.
  EXPECT_EQ(ToStd(reply.m_tokenElement), Pki(qem::testing::kTsToken));
  EXPECT_EQ(reply.m_tokenInfo.tstVersion, 1);
  EXPECT_EQ(ToStd(reply.m_tokenInfo.tstContent), TokenTstInfo());

  // The token's only signer is the TSA certificate.
  CqemCertificate tsa;
  tsa.m_der = Bytes(Pki(qem::testing::kTsaCertDer));
  ASSERT_EQ(tsa.Decode(), 1u);
  CqemString sid, expected;
  // The token names its signer by issuer and serial number, so the expected identifier is built
  // from the TSA certificate itself.
  ASSERT_EQ(tsa.GetIssuerAndSerial(expected), 1);
  ASSERT_EQ(reply.m_tokenInfo.GetSignerId(sid), QEM_S_OK);
  EXPECT_EQ(ToStd(sid), ToStd(expected));
  CqemTime signingTime;
  EXPECT_EQ(reply.m_tokenInfo.GetSigningTime(signingTime), QEM_S_OK);
  // openssl takes genTime and the signingTime attribute from two clock readings.
  const auto seconds = [](const CqemTime& t) {
    SYSTEMTIME utc{};
    t.GetUniversalTime(utc);
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so January 2024 becomes 124 and 0. timegm then
    // takes the fields as UTC, which keeps the zone of the test machine out of the difference.
    tm.tm_year = utc.wYear - 1900;
    tm.tm_mon = utc.wMonth - 1;
    tm.tm_mday = utc.wDay;
    tm.tm_hour = utc.wHour;
    tm.tm_min = utc.wMinute;
    tm.tm_sec = utc.wSecond;
    return static_cast<long long>(timegm(&tm));
  };
  EXPECT_LE(std::llabs(seconds(signingTime) - seconds(reply.m_tokenInfo.genTime)), 1);

  const struct {
    const char* name;
    std::string bytes;
  } bare[] = {
      {"bare token", Pki(qem::testing::kTsToken)},
      {"token in an OCTET STRING", Tlv(0x04, Pki(qem::testing::kTsToken))},
  };
  for (const auto& c : bare) {
    SCOPED_TRACE(c.name);
    CqemTimeStampToken token;
    ASSERT_EQ(Decode(token, c.bytes), QEM_S_OK);
    // Neither form has a PKIStatusInfo, and -1 is the mark for that; 0 would mean granted. The
    // OCTET STRING around the second one is stripped on the way.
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
  // A PKIStatusInfo with just the status INTEGER 0. Wrapped in one more SEQUENCE it is a response
  // that claims success but brings no token.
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
  // A status of granted needs a token, so its absence gives 0, while waiting and refused responses
  // decode without one and keep kind 255. In the case with two texts, reading stops at the string
  // with tag 0x16, so "vier" behind it is not taken. failInfo keeps the count of unused bits in
  // front: 06 20 40 has 16 - 6 = 10 bits, of which bits 2 and 9 are set.
  const Case cases[] = {
      {"openssl refuses SHA-1", refused, QEM_S_OK, 2, 255,
       "Message digest algorithm is not supported.", Hex("0780")},
      {"granted without token", Tlv(0x30, granted), 0, 0, 255},
      {"waiting without token", Tlv(0x30, Hex("3003 020103")), QEM_S_OK, 3, 255},
      {"grantedWithMods with token", Tlv(0x30, Hex("3003 020101") + token), QEM_S_OK, 1, 0},
      {"two texts, then another string type",
       Tlv(0x30, Tlv(0x30, Hex("020102") +
                               Tlv(0x30, Tlv(0x0C, "eins") + Tlv(0x0C, "zwei") + Tlv(0x16, "drei") +
                                             Tlv(0x0C, "vier")) +
                               Hex("03 03 06 2040"))),
       QEM_S_OK, 2, 255, "eins\r\nzwei", Hex("06 2040")},
      {"status not an INTEGER", Tlv(0x30, Tlv(0x30, Hex("0400"))), 0, -1, 255},
      {"no PKIStatusInfo", Tlv(0x30, Hex("020100")), 0, -1, 255},
      {"not DER at all", "hello", 0, -1, 255},
      {"empty", "", 0, -1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemTimeStampToken t;
    EXPECT_EQ(Decode(t, c.bytes), c.result);
    // The status is compared after a refusal too: "granted without token" still reports 0, while
    // input whose status could not be read stays at -1.
    EXPECT_EQ(t.m_lPkiStatus, c.status);
    EXPECT_EQ(t.m_bKind, c.kind);
    EXPECT_EQ(ToStd(t.m_statusText), c.statusText);
    EXPECT_EQ(ToStd(t.m_failInfo), c.failInfo);
  }
}

// Uses one object for a reply, a bare token and garbage in turn. Each Decode has to clear what the
// one before left: the status goes from 0 back to -1, and in the end the kind and the TSTInfo
// version are reset too.
TEST(TimeStampToken, DecodeReadsTheStoredBytesAnew) {
  CqemTimeStampToken t;
  t.m_image = Bytes(Pki(qem::testing::kTsReply));
  EXPECT_EQ(t.Decode(), QEM_S_OK);
  EXPECT_EQ(t.Decode(), QEM_S_OK);
  EXPECT_EQ(t.m_lPkiStatus, 0);
  t.m_image = Bytes(Pki(qem::testing::kTsToken));
  EXPECT_EQ(t.Decode(), QEM_S_OK);
  EXPECT_EQ(t.m_lPkiStatus, -1);
  t.m_image = Bytes("garbage");
  EXPECT_EQ(t.Decode(), 0u);
  EXPECT_EQ(t.m_dwDecodeResult, 0u);
  EXPECT_EQ(t.m_bKind, CqemTimeStampToken::kUnusable);
  EXPECT_EQ(t.m_tokenInfo.tstVersion, 0);
}

// A CMS document whose content is plain data, not a TSTInfo, also decodes, but as kSignedData with
// the document in m_embeddedReader.
TEST(TimeStampToken, ASignedDataDocumentStandsInForAToken) {
  const std::string out = TempPath("signed_data.p7m");
  Shell("openssl cms -sign -binary -nodetach -outform DER -in '" +
        qem::testing::PkiFile(qem::testing::kTsData) + "' -signer '" +
        qem::testing::PkiFile(qem::testing::kSignerCert) + "' -inkey '" +
        qem::testing::PkiFile(qem::testing::kSignerKey) + "' -out '" + out + "' 2>&1");
  CqemTimeStampToken t;
  ASSERT_EQ(Decode(t, ReadWholeFile(out)), QEM_S_OK);
  EXPECT_EQ(t.m_bKind, CqemTimeStampToken::kSignedData);
  EXPECT_EQ(t.m_lPkiStatus, -1);
  EXPECT_EQ(ToStd(t.m_embeddedReader.m_content.m_data), Pki(qem::testing::kTsData));

  // Its fields are the property rows of its signers; its identifiers their sids.
  CqemStringTable fields, own(5), identifiers;
  // ListTimeStampTokenFields takes the rows from GetSignerReports, which puts the signers'
  // property rows one after another. With a single signer they have to equal the table built
  // directly for signer 0.
  ASSERT_EQ(qem::signer::ListTimeStampTokenFields(t, fields), QEM_S_OK);
  ASSERT_EQ(qem::signer::BuildPropertyTable(*t.m_embeddedReader.m_signerInfos.GetSigner(0), own),
            QEM_S_OK);
  // Keeps the comparison below from passing on two empty tables.
  ASSERT_GT(own.GetCount(), 2u);
  ASSERT_EQ(fields.GetCount(), own.GetCount());
  for (DWORD row = 0; row < own.GetCount(); ++row)
    EXPECT_EQ(ToStd(*fields.GetCell(row, 1)), ToStd(*own.GetCell(row, 1))) << row;
  ASSERT_EQ(t.m_embeddedReader.GetSignerIdentifiers(identifiers), QEM_S_OK);
  ASSERT_EQ(identifiers.GetCount(), 1u);
  EXPECT_EQ(ToStd(*identifiers.GetCell(0, 0)),
            ToStd(t.m_embeddedReader.m_signerInfos.GetSigner(0)->m_sidDer));
}

// A token made by openssl cms over a TSTInfo: signer and key of the test PKI, with the ESS
// signing-certificate attribute (-cades).
std::string SignTstInfo(const std::string& tstInfo, std::string_view cert, std::string_view key) {
  // The content type given to openssl is that of a TSTInfo, so the result decodes as a time-stamp
  // token and not as a signed document. Certificate and key are free to choose, which lets a test
  // sign with a certificate that is not meant for time stamps.
  const std::string in = TempPath("tst_in.der"), out = TempPath("tst_token.der");
  qem::testing::WriteWholeFile(in, tstInfo);
  // An older token must not be read when openssl fails.
  std::remove(out.c_str());
  Shell(
      "openssl cms -sign -binary -nodetach -cades -outform DER -econtent_type "
      "1.2.840.113549.1.9.16.1.4 -in '" +
      in + "' -signer '" + qem::testing::PkiFile(cert) + "' -inkey '" + qem::testing::PkiFile(key) +
      "' -out '" + out + "' 2>&1");
  return ReadWholeFile(out);
}

// Adds the test PKI's root with trust level 2 set by hand. The verified token takes this level
// over, which the test of the good reply checks. The list owns the certificate afterwards.
void AddRoot(CqemCertList& anchors) {
  auto root = std::make_unique<CqemCertificate>();
  root->m_der = Bytes(Pki(qem::testing::kRootRsaCertDer));
  EXPECT_EQ(root->Decode(), 1u);
  root->m_bTrustLevel = 2;
  anchors.Add(std::move(root));
}

// Decodes and verifies a token in its constructor. kind tells what data is: 1 for the bytes
// themselves, 2 for the path of a file. The decoding result is not checked here, because some
// tests pass tokens that cannot be used.
struct Verified {
  Verified(const std::string& token, const CqemString& data, int kind = 1) {
    t.m_image = Bytes(token);
    t.Decode();
    // The anchors live only during the constructor, so a test that verifies again has to bring its
    // own. The candidates are a member because tests look at them and use them again afterwards.
    CqemCertList anchors;
    AddRoot(anchors);
    AddRoot(candidates);  // the issuer search walks the candidates up to the anchor
    auto ca1 = std::make_unique<CqemCertificate>();
    ca1->m_der = Bytes(Pki(qem::testing::kIntermediateCertDer));
    EXPECT_EQ(ca1->Decode(), 1u);
    candidates.Add(std::move(ca1));
    result = t.Verify(data, kind, &candidates, &anchors);
  }
  CqemTimeStampToken t;
  CqemCertList candidates;
  DWORD result = 0;
};

TEST(TimeStampTokenVerify, OpensslReplyAgainstItsDataAndOthers) {
  const CqemString data = Bytes(Pki(qem::testing::kTsData));
  Verified good(Pki(qem::testing::kTsReply), data);
  // kVerified says that the check was made, not that it passed; findings are further bits beside
  // it. A good token has this bit alone.
  EXPECT_EQ(good.t.m_dwStatusBits, CqemTimeStampToken::kVerified);
  EXPECT_EQ(good.result, QEM_S_OK);
  EXPECT_FALSE(good.t.m_signerCertDer.IsEmpty());
  EXPECT_EQ(ToStd(good.t.m_signerCert.m_der), Pki(qem::testing::kTsaCertDer));
  EXPECT_GE(good.candidates.GetCount(), 2u);  // the token's certificates were added
  EXPECT_EQ(good.t.m_bTrustLevel, 2);
  // This bit is the one that the test without trust anchors expects to be set.
  EXPECT_FALSE(good.t.m_dwSignerStatus & 0x08000000u);
  CqemString report;
  ASSERT_EQ(good.t.AppendReport(report), QEM_S_OK);
  EXPECT_NE(ToStd(report).find("Vertrauensbasis: Stammzertifikat des Systems\r\n"),
            std::string::npos);

  // The same check on the data as a file.
  Verified file(Pki(qem::testing::kTsToken), Bytes(qem::testing::PkiFile(qem::testing::kTsData)),
                2);
  EXPECT_EQ(file.t.m_dwStatusBits, CqemTimeStampToken::kVerified);

  Verified other(Pki(qem::testing::kTsReply), Bytes("other data"));
  // The signature still holds, so the mismatch is the only finding, and the returned code changes
  // from QEM_S_OK to 0xE100FFFC.
  EXPECT_EQ(other.t.m_dwStatusBits,
            CqemTimeStampToken::kVerified | CqemTimeStampToken::kImprintMismatch);
  EXPECT_EQ(other.result, 0xE100FFFCu);
  // A second check changes nothing.
  CqemCertList anchors;
  AddRoot(anchors);
  // This time the matching data is passed. If the check ran again, the mismatch bit would go away;
  // the answer 0 and the unchanged bits show that the first outcome stands.
  EXPECT_EQ(other.t.Verify(data, 1, &other.candidates, &anchors), 0u);
  EXPECT_EQ(other.t.m_dwStatusBits,
            CqemTimeStampToken::kVerified | CqemTimeStampToken::kImprintMismatch);
}

TEST(TimeStampTokenVerify, AnAuthorityWithoutTrustAnchorIsAFinding) {
  CqemTimeStampToken t;
  ASSERT_EQ(Decode(t, Pki(qem::testing::kTsReply)), QEM_S_OK);
  // Both lists start out empty. The signer certificate comes from the token itself, so the
  // signature and the imprint can still be checked and only the missing anchor is left as a
  // finding.
  CqemCertList candidates, noAnchors;
  EXPECT_EQ(t.Verify(Bytes(Pki(qem::testing::kTsData)), 1, &candidates, &noAnchors), 0xE100FFFCu);
  EXPECT_EQ(t.m_dwStatusBits,
            CqemTimeStampToken::kVerified | CqemTimeStampToken::kSignerCertificateInvalid);
  EXPECT_TRUE(t.m_dwSignerStatus & 0x08000000u);
  CqemString report;
  ASSERT_EQ(t.AppendReport(report), QEM_S_OK);
  EXPECT_NE(ToStd(report).find("führt zu keinem vertrauenswürdigen Stammzertifikat"),
            std::string::npos);
}

TEST(TimeStampTokenVerify, UnusableTokens) {
  Tsa tsa;
  const std::string refused = tsa.Reply("sha1", "data");
  const CqemString data = Bytes("data");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"rejection", refused},
               {"garbage", "garbage"},
               {"granted without token", Hex("3005 3003 020100")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Verified v(c.bytes, data);
    EXPECT_EQ(v.result, 0u);
    // A token that is not usable gets this one finding and no others, and Verify answers 0 instead
    // of the code for findings.
    EXPECT_EQ(v.t.m_dwStatusBits, CqemTimeStampToken::kVerified | CqemTimeStampToken::kNotUsable);
  }
  // grantedWithMods is verified like granted.
  const std::string reply = Pki(qem::testing::kTsReply);
  std::string mods = reply;
  // The status comes first in the response, so the first 02 01 00 is its INTEGER, and the byte at
  // offset 2 is the value, changed here from 0 to 1. The status lies outside the signed token, so
  // the signature stays valid.
  const auto at = mods.find(Hex("020100"));
  ASSERT_NE(at, std::string::npos);
  mods[at + 2] = 1;
  Verified v(mods, Bytes(Pki(qem::testing::kTsData)));
  EXPECT_EQ(v.t.m_lPkiStatus, 1);
  EXPECT_EQ(v.t.m_dwStatusBits, CqemTimeStampToken::kVerified);
}

TEST(TimeStampTokenVerify, SignerWithoutTimeStampingUsageKeepsTheOtherChecks) {
  // The TSTInfo is the genuine one, signed with a certificate that lacks the time-stamping usage.
  // Imprint, signature and chain therefore pass, and the usage is the single finding.
  const std::string token =
      SignTstInfo(TokenTstInfo(), qem::testing::kSignerCert, qem::testing::kSignerKey);
  ASSERT_FALSE(token.empty());
  Verified v(token, Bytes(Pki(qem::testing::kTsData)));
  EXPECT_EQ(v.t.m_dwStatusBits,
            CqemTimeStampToken::kVerified | CqemTimeStampToken::kNoTimeStampingUsage);
  // The signer certificate is recorded in spite of the finding.
  EXPECT_EQ(ToStd(v.t.m_signerCert.m_der), Pki(qem::testing::kSignerCertDer));
}

TEST(TimeStampTokenVerify, ImprintWithoutNullParametersIsAccepted) {
  const std::string data = "stamped without NULL";
  CqemString digest;
  ASSERT_EQ(CqemDigest(1216, Bytes(data), digest, false), 1u);
  // The AlgorithmIdentifier holds only the object identifier, without the 05 00 that kImprint has
  // behind it. The TSTInfo is built by hand because its imprint must have exactly this form.
  const std::string imprint =
      Tlv(0x30, Tlv(0x30, Hex("0609608648016503040201")) + Tlv(0x04, ToStd(digest)));
  const std::string tst =
      Tlv(0x30, Hex("020101 0603883702") + imprint + Hex("020105") + Tlv(0x18, "20240102030405Z"));
  const std::string token = SignTstInfo(tst, qem::testing::kTsaCert, qem::testing::kTsaKey);
  Verified v(token, Bytes(data));
  EXPECT_EQ(v.t.m_dwStatusBits, CqemTimeStampToken::kVerified);

  CqemString withNull;
  ASSERT_EQ(CqemDigest(1216, Bytes(data), withNull, true), 1u);
  // MatchImprint compares against a complete imprint. The form that CqemDigest makes and the
  // token's own form without NULL both have to match, so the comparison cannot be one of raw
  // bytes.
  EXPECT_EQ(v.t.MatchImprint(withNull, nullptr), QEM_S_OK);
  EXPECT_EQ(v.t.MatchImprint(Bytes(imprint), nullptr), QEM_S_OK);
  CqemString otherDigest;
  ASSERT_EQ(CqemDigest(1216, Bytes("other"), otherDigest, true), 1u);
  EXPECT_EQ(v.t.MatchImprint(otherDigest, nullptr), 0xE100FFFFu);
  CqemString sha512;
  // The same data under another algorithm: the imprint does not match, because the algorithm
  // counts as well as the digest.
  ASSERT_EQ(CqemDigest(1218, Bytes(data), sha512, true), 1u);
  EXPECT_EQ(v.t.MatchImprint(sha512, nullptr), 0xE100FFFFu);
  // CheckImprint is given the data, not an imprint, and kind 1 as in Verify. Its answer to a
  // mismatch is 0xE100FFFF, whereas Verify turns the same finding into 0xE100FFFC.
  EXPECT_EQ(v.t.CheckImprint(Bytes(data), 1, nullptr), QEM_S_OK);
  EXPECT_EQ(v.t.CheckImprint(Bytes("other"), 1, nullptr), 0xE100FFFFu);
}

TEST(TimeStampTokenVerify, ASignedDocumentMatchesOnlyTheDigestOfItsContent) {
  const std::string out = TempPath("signed_data_match.p7m");
  Shell("openssl cms -sign -binary -nodetach -outform DER -in '" +
        qem::testing::PkiFile(qem::testing::kTsData) + "' -signer '" +
        qem::testing::PkiFile(qem::testing::kSignerCert) + "' -inkey '" +
        qem::testing::PkiFile(qem::testing::kSignerKey) + "' -out '" + out + "' 2>&1");
  CqemTimeStampToken t;
  ASSERT_EQ(Decode(t, ReadWholeFile(out)), QEM_S_OK);
  ASSERT_EQ(t.m_bKind, CqemTimeStampToken::kSignedData);
  CqemCertList candidates;
  CqemString own, other;
  ASSERT_EQ(CqemDigest(1216, Bytes(Pki(qem::testing::kTsData)), own, true), 1u);
  ASSERT_EQ(CqemDigest(1216, Bytes("other"), other, true), 1u);
  // A signed document has no messageImprint of its own, so the digest is held against the
  // document's content, here the test data.
  EXPECT_EQ(t.MatchImprint(own, &candidates), QEM_S_OK);
  EXPECT_EQ(t.MatchImprint(other, &candidates), 0xE100FFFFu);
  CqemTime time;
  EXPECT_EQ(t.GetTime(time), QEM_S_OK);  // openssl cms writes a signingTime
}

TEST(TimeStampTokenVerify, FindSignerCertificateNeedsExactlyOneSigner) {
  CqemTimeStampToken t;
  ASSERT_EQ(Decode(t, Pki(qem::testing::kTsToken)), QEM_S_OK);
  CqemCertificate* found = nullptr;
  ASSERT_EQ(t.FindSignerCertificate(nullptr, &found), QEM_S_OK);
  // The pointer leads to a member of the token, so the caller does not own it and it is good only
  // as long as the token lives.
  ASSERT_EQ(found, &t.m_signerCert);
  CqemTime genTime, signingTime;
  EXPECT_EQ(t.GetTime(genTime), QEM_S_OK);
  EXPECT_EQ(t.GetSigningTime(signingTime), QEM_S_OK);

  CqemTimeStampToken garbage;
  Decode(garbage, "garbage");
  // found still points into the first token here; a failed search has to set it back to null.
  EXPECT_EQ(garbage.FindSignerCertificate(nullptr, &found), 0u);
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(garbage.m_signerCertDer.IsEmpty());
  EXPECT_EQ(garbage.GetTime(genTime), 0u);
}

TEST(TimeStampTokenVerify, AlgorithmsAgainstTheCatalogue) {
  const qem::testing::TempFolder catalogue("ts_catalogue");
  const auto& folder = catalogue.path();
  std::filesystem::create_directories(folder / "Data");
  // Profile 1.2.3: SHA-256 is no longer suitable for time stamps since 2020; profile 1.2.4
  // keeps everything suitable.
  std::ofstream(folder / "Data/qemAlgCat.ini")
      << "[General]\nDescription=TS "
         "catalogue\nVersion=1\n[1.2.3]\n0=1\n1=P2020\n[1.2.4]\n0=1\n1=P2001\n"
         "[P2020]\nDate=2020-01-01\n2.16.840.1.101.3.4.2.1=0x80400000\n1.2.840.113549.1.1.11=0\n"
         "[P2001]\nDate=2001-01-01\n2.16.840.1.101.3.4.2.1=0\n1.2.840.113549.1.1.11=0\n";
  CqemFixedDataFiles files(true, (folder.string() + "/").c_str());
  // The data files are installed for the whole program, not just for this token, which is why the
  // test has to take them out again.
  CqemSetDataFiles(&files);
  const qem::testing::ScopeExit uninstall([] { CqemSetDataFiles(nullptr); });  // before files goes

  CqemTimeStampToken t;
  ASSERT_EQ(Decode(t, Pki(qem::testing::kTsToken)), QEM_S_OK);
  // The steps have an order: CheckAlgorithms answers 0 until FindSignerCertificate has filled in
  // the signer certificate whose trust attributes choose the profiles.
  EXPECT_EQ(t.CheckAlgorithms(), 0u);  // no signer certificate yet
  ASSERT_EQ(t.FindSignerCertificate(nullptr), QEM_S_OK);
  ASSERT_EQ(t.CheckAlgorithms(), QEM_S_OK);  // no trust attributes
  EXPECT_EQ(ToStd(t.m_catalogueDescription), "TS catalogue");
  // 06 02 2A 04 is the object identifier 1.2.4, as 0x2A = 42 = 1 * 40 + 2. It names the catalogue
  // section [1.2.4], where SHA-256 is still suitable.
  ASSERT_EQ(t.m_signerCert.m_trustAttributes.AddUnique(Bytes(Hex("06022A04"))), QEM_S_OK);
  EXPECT_EQ(t.CheckAlgorithms(), QEM_S_OK);
  EXPECT_EQ(t.m_dwStatusBits, 0u);
  // Now 1.2.3 is there beside 1.2.4. One profile that rejects the hash is enough for the finding,
  // even though the other accepts it.
  ASSERT_EQ(t.m_signerCert.m_trustAttributes.AddUnique(Bytes(Hex("06022A03"))), QEM_S_OK);
  EXPECT_EQ(t.CheckAlgorithms(), 0xE100FFFFu);
  EXPECT_EQ(t.m_dwStatusBits, CqemTimeStampToken::kHashUnsuitable);
  // The date is that of section [P2020], to which profile 1.2.3 refers.
  EXPECT_EQ(ToStd(t.m_unsafeSince), "2020-01-01");
}

std::string Cell(const CqemStringTable& table, DWORD row, DWORD column) {
  const CqemString* cell = table.GetCell(row, column);
  return cell ? ToStd(*cell) : std::string("<none>");
}
// The row with the title, -1 when none has it.
int FindRow(const CqemStringTable& table, const std::string& title) {
  for (DWORD i = 0; i < table.GetCount(); ++i)
    if (Cell(table, i, 0) == title) return static_cast<int>(i);
  return -1;
}

TEST(TimeStampTokenTexts, FieldsOfTheOpensslReply) {
  CqemTimeStampToken t;
  ASSERT_EQ(Decode(t, Pki(qem::testing::kTsReply)), QEM_S_OK);
  CqemStringTable table;
  ASSERT_EQ(qem::signer::ListTimeStampTokenFields(t, table), QEM_S_OK);
  ASSERT_GT(table.GetCount(), 8u);
  // The reply has a status, so its row comes before those of the TSTInfo.
  EXPECT_EQ(Cell(table, 0, 0), "Status");
  EXPECT_EQ(Cell(table, 0, 1), "gewährt");
  EXPECT_EQ(Cell(table, 1, 0), "Version");
  EXPECT_EQ(Cell(table, 1, 1), "1");
  const int accuracy = FindRow(table, "Genauigkeit (Sekunden)");
  ASSERT_GE(accuracy, 0);
  EXPECT_EQ(Cell(table, accuracy, 1), "1");
  // The token's accuracy is one second with zero milliseconds, and a zero part gets no row.
  EXPECT_LT(FindRow(table, "Genauigkeit (Millisekunden)"), 0);
  EXPECT_EQ(Cell(table, FindRow(table, "Reihenfolge"), 1), "ja");
  EXPECT_EQ(Cell(table, FindRow(table, "Seriennummer"), 1), "02");
  const int tsa = FindRow(table, "Zeitstempeldienst");
  ASSERT_GE(tsa, 0);
  // The value column has the authority's name on one line; the detail column spreads it over
  // several.
  EXPECT_EQ(Cell(table, tsa, 1).find("\r\n"), std::string::npos);
  EXPECT_NE(Cell(table, tsa, 2).find("\r\n"), std::string::npos);
  EXPECT_NE(Cell(table, tsa, 1).find("Quillbox Test TSA"), std::string::npos);
  EXPECT_GE(FindRow(table, "Nonce"), 0);

  // A bare token has no status row; an unusable one keeps only its status rows.
  CqemTimeStampToken bare;
  ASSERT_EQ(Decode(bare, Pki(qem::testing::kTsToken)), QEM_S_OK);
  // The table still holds the rows of the reply. The listing empties it first, so row 0 is now the
  // version.
  ASSERT_EQ(qem::signer::ListTimeStampTokenFields(bare, table), QEM_S_OK);
  EXPECT_EQ(Cell(table, 0, 0), "Version");
  CqemTimeStampToken failed;
  // The BIT STRING has four octets and 6 unused bits, so 4 * 8 - 6 = 26 bits are read, 0 to 25.
  // 0x20 in the first octet is bit 2, and 0x40 in the fourth is bit 24 + 1 = 25, the last one
  // read.
  Decode(failed, Tlv(0x30, Tlv(0x30, Hex("020102") + Hex("03050620000040"))));
  EXPECT_EQ(qem::signer::ListTimeStampTokenFields(failed, table), 0xE100FFFFu);
  // One row for the status and one for each of the two bits; the error code does not remove them.
  ASSERT_EQ(table.GetCount(), 3u);
  EXPECT_EQ(Cell(table, 0, 1), "abgelehnt");
  EXPECT_EQ(Cell(table, 1, 0), "fehlerhafte Anfrage");  // badRequest, bit 2
  EXPECT_EQ(Cell(table, 2, 0), "Systemfehler");         // systemFailure, bit 25
  EXPECT_EQ(Cell(table, 2, 1), "abgelehnt");
}

TEST(TimeStampTokenTexts, SummaryAndReport) {
  CqemTimeStampToken refused;
  // The failure bits are 07 80: one octet with 7 unused bits leaves just bit 0, and it is set.
  // That makes one failure row behind the status row.
  Decode(refused, Tlv(0x30, Tlv(0x30, Hex("020102") + Tlv(0x30, Tlv(0x0C, "kein Dienst")) +
                                          Hex("03020780"))));
  CqemString summary;
  ASSERT_EQ(refused.GetSummaryText(summary), QEM_S_OK);
  EXPECT_EQ(ToStd(summary), "Der Zeitstempel ist nicht verwendbar.");
  CqemStringTable table;
  qem::signer::ListTimeStampTokenFields(refused, table);
  ASSERT_EQ(table.GetCount(), 2u);
  // The authority's own text takes the detail column; without it the status name would stand there
  // again.
  EXPECT_EQ(Cell(table, 0, 2), "kein Dienst");
  EXPECT_EQ(Cell(table, 1, 0), "Algorithmus nicht unterstützt");
  CqemString report;
  CqemCertList anchors;
  refused.Verify(Bytes("x"), 1, nullptr, &anchors);
  ASSERT_EQ(refused.AppendReport(report), QEM_S_OK);
  // rfind with position 0 can only match at the very start, so this tests that the report begins
  // with the refusal.
  EXPECT_EQ(ToStd(report).rfind("Der Zeitstempeldienst hat keinen Zeitstempel "
                                "ausgestellt:\r\n\tkein Dienst\r\n\t(Status : abgelehnt)\r\n",
                                0),
            0u);

  CqemTimeStampToken reply;
  ASSERT_EQ(Decode(reply, Pki(qem::testing::kTsReply)), QEM_S_OK);
  // Emptied so that the next checks see only the new token's text.
  summary.Free();
  ASSERT_EQ(reply.GetSummaryText(summary), QEM_S_OK);
  const std::string text = ToStd(summary);
  EXPECT_EQ(text.rfind("Zeitstempel vom ", 0), 0u);
  EXPECT_NE(text.find("(UTC"), std::string::npos);
  const auto gap = text.find("\r\n\r\nZeitstempeldienst: ");
  ASSERT_NE(gap, std::string::npos);
  // Searching from gap + 4 skips the blank line in front of the label, so a line break found there
  // could only come from the name.
  EXPECT_EQ(text.find("\r\n", gap + 4), std::string::npos);  // the name's lines joined by ", "
  EXPECT_NE(text.find("Quillbox Test TSA"), std::string::npos);

  // Without tsa name, the signer certificate's subject follows the label.
  Tsa tsa;
  CqemTimeStampToken unnamed;
  // The authority's settings leave out the tsa name, so the TSTInfo itself cannot say who issued
  // the token.
  ASSERT_EQ(Decode(unnamed, tsa.Reply("sha256", "data")), QEM_S_OK);
  EXPECT_EQ(unnamed.m_tokenInfo.accuracyMillis, 500);
  EXPECT_EQ(unnamed.m_tokenInfo.tsaName.m_bKind, 255);
  CqemCertList candidates;
  // Verify has to come before the summary, since it finds the signer certificate that stands in
  // for the missing name. The data differs from what was stamped and the anchor list is empty, so
  // findings are expected here.
  ASSERT_EQ(unnamed.Verify(Bytes("other"), 1, &candidates, &anchors), 0xE100FFFCu);
  summary.Free();
  unnamed.GetSummaryText(summary);
  EXPECT_NE(ToStd(summary).find("Zeitstempeldienst:"), std::string::npos);
  EXPECT_NE(ToStd(summary).find("Quillbox Test TSA"), std::string::npos);
  report.Free();
  unnamed.AppendReport(report);
  EXPECT_NE(ToStd(report).find("Der Hashwert des Zeitstempels passt nicht zu den Daten.\r\n"),
            std::string::npos);
  EXPECT_NE(ToStd(report).find("Vertrauensbasis: "), std::string::npos);
}

}  // namespace

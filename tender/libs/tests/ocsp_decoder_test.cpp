// The OCSP response decoder on the test PKI's responses made by `openssl ocsp -index`: the
// chosen SingleResponse, its freshness, and which responders are accepted for the issuer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "tender/libs/cs/main_cert.h"
#include "tender/libs/cs/ocsp_decoder.h"
#include "tender/libs/util/date_time.h"
#include "tender/libs/ver/hash_factory.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace pelmo;
using qem::testing::ReadPkiText;

// Takes the file name without its extension: "ca1" reads ca1.der. createMainCert is given the
// range as a first byte and a position one past the last.
RefPtr<MainCert> cert(const char* name) {
  const std::string der = ReadPkiText(std::string(name) + ".der");
  return createMainCert(reinterpret_cast<const unsigned char*>(der.data()),
                        reinterpret_cast<const unsigned char*>(der.data()) + der.size());
}

// The hash is picked by its object identifier, here SHA-1. The handle has to go through update,
// final and release in that order, and final writes straight into the string, so the string must
// already hold 20 bytes.
std::string sha1(PelmoBuffer_C b) {
  static const unsigned oid[] = {1, 3, 14, 3, 2, 26};
  HashHandle h = createHash(PelmoOid_C{oid, 6});
  h.functions->update(h.holder, b.data, b.length);
  std::string out(20, '\0');
  h.functions->final(h.holder, out.data());
  h.functions->release(h.holder);
  return out;
}

// struct tm counts months from 0 and years from 1900, hence the two additions: June 2024 arrives
// as 5 and 124 and leaves as 6 and 2024. A negative argument gives a time in the past.
DateTime utcIn(int seconds) {
  const std::time_t t = std::time(nullptr) + seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  return DateTime{static_cast<uint8_t>(tm.tm_sec), static_cast<uint8_t>(tm.tm_min), static_cast<uint8_t>(tm.tm_hour),
                  static_cast<uint8_t>(tm.tm_mday), static_cast<uint16_t>(tm.tm_mon + 1), static_cast<uint16_t>(tm.tm_year + 1900)};
}

// An hour before the stored answer was made: its thisUpdate is then still in the future, however
// long ago the test PKI was built.
DateTime beforeTheAnswer(const char* file) {
  struct stat info {};
  const std::string path = qem::testing::PkiFile(file);
  const std::time_t made = stat(path.c_str(), &info) == 0 ? info.st_mtime : std::time(nullptr);
  // For a file written 600 seconds ago the argument is -600 - 3600 = -4200, which is one hour
  // before the file's own time. If stat fails, the result is simply one hour before now.
  return utcIn(static_cast<int>(made - std::time(nullptr)) - 3600);
}

// The key hash always comes from ca1, whoever is asked about, so the id fits only certificates
// that ca1 issued. The serial is copied with its length, so zero bytes in it survive.
OcspCertId idOf(const char* who) {
  const auto c = cert(who);
  const auto ca1 = cert("ca1");
  const PelmoBuffer_C serial = c->getBuffer(9);
  return {sha1(c->getBuffer(13)), sha1(ca1->getBuffer(10)), std::string(reinterpret_cast<const char*>(serial.data), serial.length)};
}

struct Decoded {
  bool ok;
  OcspResult result;
  std::string responderCn;
};

// The responder handle starts out null and is released here only if the decoder filled it in. The
// name is copied before the release, because cn is just a pointer and a length. Without a
// responder certificate responderCn stays empty.
Decoded decode(const char* file, const OcspCertId& id, const char* issuer, const DateTime& now) {
  Decoded d{};
  CertHandle responder{nullptr, nullptr};
  const auto issuerCert = cert(issuer);
  d.ok = decodeOcspResponse(d.result, responder, ReadPkiText(file), id, issuerCert->getHandle(), now);
  if (responder.object) {
    const EncodedString cn = responder.functions->encodedString(responder.object, 3);
    d.responderCn.assign(reinterpret_cast<const char*>(cn.text), static_cast<std::size_t>(cn.length));
    responder.functions->release(responder.object);
  }
  return d;
}

// Two judgements are kept apart: certStatus is 0 for good, 1 for revoked and 2 when no usable
// answer was found, while untrusted speaks only of the responder. Decoding succeeds in all of
// these cases, even when the status is 2.
TEST(OcspDecoder, ChoosesTheAskedCurrentAnswerAndJudgesTheResponder) {
  const DateTime now = utcIn(0);
  const Decoded good = decode("ocsp_resp_erika.der", idOf("erika"), "ca1", now);
  ASSERT_TRUE(good.ok);
  EXPECT_EQ(good.result.decoded, 1);
  EXPECT_EQ(good.result.responseStatus, 0);
  EXPECT_EQ(good.result.certStatus, 0);
  EXPECT_EQ(good.result.untrusted, 0);
  EXPECT_FALSE(good.responderCn.empty());

  const Decoded revoked = decode("ocsp_resp_max.der", idOf("max"), "ca1", now);
  ASSERT_TRUE(revoked.ok);
  EXPECT_EQ(revoked.result.certStatus, 1);
  EXPECT_EQ(revoked.result.revocationTime.year, 2024);
  EXPECT_EQ(revoked.result.revocationTime.month, 6);
  EXPECT_EQ(revoked.result.revocationTime.day, 1);

  struct Case {
    const char* name;
    OcspCertId id;
    const char* issuer;
    DateTime now;
    int certStatus;
    int untrusted;
  };
  OcspCertId otherSerial = idOf("erika");
  // The length is given because the first byte is zero; from the literal alone the string would
  // end there and be empty.
  otherSerial.serialNumber = std::string("\x00\x30\x01", 3);  // leading zero: still the same serial
  OcspCertId wrongSerial = idOf("erika");
  wrongSerial.serialNumber = "\x30\x02";
  // The far date is 11 * 366 * 24 * 3600 = 347846400 seconds ahead, which still fits an int. The
  // stored answer's nextUpdate must lie before it for that case to hold.
  const Case cases[] = {
      {"serial with a leading zero", otherSerial, "ca1", now, 0, 0},
      {"another serial", wrongSerial, "ca1", now, 2, 0},
      {"past nextUpdate", idOf("erika"), "ca1", utcIn(11 * 366 * 24 * 3600), 2, 0},
      {"thisUpdate in the future", idOf("erika"), "ca1", beforeTheAnswer("ocsp_resp_erika.der"), 2, 0},
      // A responder of ca1 does not speak for the root.
      {"another issuer", idOf("erika"), "root_rsa", now, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same stored answer is decoded each time; only the asked id, the issuer and the clock
    // differ.
    const Decoded d = decode("ocsp_resp_erika.der", c.id, c.issuer, c.now);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.result.certStatus, c.certStatus);
    EXPECT_EQ(d.result.untrusted, c.untrusted);
  }
  // Not an OCSP response.
  const Decoded garbage = decode("erika.der", idOf("erika"), "ca1", now);
  EXPECT_FALSE(garbage.ok);
  EXPECT_EQ(garbage.result.decoded, 0);
}

}  // namespace

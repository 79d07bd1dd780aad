// "signature/recipient.dat": round trips, key order by encoding, the flag rule within loaded
// data, refused bytes; the fingerprint against `openssl x509 -fingerprint -sha1`.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/pki/test_pki.h"
#include "tender/signer/lib/certdlg/cert_texts.h"
#include "tender/signer/lib/certdlg/recipient_selection.h"

extern "C" CertHandle pelmoParseCert(PelmoBuffer_C buffer);

namespace {

using namespace tenmark;
using qem::testing::Tlv;

// Pointer and length keep zero bytes, which DER may contain.
pelmo::ByteString bytesOf(const std::string& s) { return pelmo::ByteString(s.data(), s.size()); }

// A parsed certificate held by the test.
struct HeldCert {
  std::string der;
  CertHandle h;
  explicit HeldCert(std::string_view name) : der(qem::testing::ReadPkiText(name)) {
    h = pelmoParseCert({reinterpret_cast<const unsigned char*>(der.data()), static_cast<uint32_t>(der.size())});
    // The test's own reference keeps the certificate alive while the lists take and release
    // theirs.
    if (h.object) h.functions->addRef(h.object);
  }
  // A copy would release the same reference a second time.
  HeldCert(const HeldCert&) = delete;
  HeldCert& operator=(const HeldCert&) = delete;
  ~HeldCert() {
    if (h.object) h.functions->release(h.object);
  }
};

// A stand-in whose whole encoding is chosen; no reference counting.
struct EncodingCert {
  std::string der;
  // CertRef skips counting when addRef and release are null, as in this zeroed table. The handle
  // points at this object and its table, so the object must outlive the lists and stay in place.
  CertFunctions table{};
  static PelmoBuffer_C buffer(void* o, int) {
    auto* self = static_cast<EncodingCert*>(o);
    return {reinterpret_cast<const unsigned char*>(self->der.data()), static_cast<uint32_t>(self->der.size())};
  }
  CertHandle handle() {
    table.getBuffer = &EncodingCert::buffer;
    return {this, &table};
  }
};

TEST(RecipientSelection, SaveThenLoadRoundTrips) {
  HeldCert erika(qem::testing::kSignerCertDer), max(qem::testing::kRevokedSignerCertDer);
  RecipientSelection list;
  list.setSelected(erika.h, true);
  list.setSelected(max.h, false);
  list.setSelected(erika.h, false);  // a set flag stays set
  pelmo::ByteString bytes;
  list.save(bytes);
  // Map order follows the encodings, not the order of adding, so the expected bytes start with the
  // smaller encoding and each flag is picked by whose encoding it is.
  const std::string& first = std::min(erika.der, max.der), &second = std::max(erika.der, max.der);
  const std::string expected =
      Tlv(0x30, Tlv(first == erika.der ? 0x01 : 0x00, first) + Tlv(second == erika.der ? 0x01 : 0x00, second));
  EXPECT_EQ(bytes.toStdString(), expected);

  RecipientSelection loaded;
  ASSERT_TRUE(loaded.load(bytes));
  ASSERT_EQ(loaded.entries().size(), 2u);
  EXPECT_EQ(loaded.flag(erika.h), 1);
  EXPECT_EQ(loaded.flag(max.h), 0);
  loaded.flag(erika.h) = 0;  // writing through flag clears
  EXPECT_EQ(loaded.flag(erika.h), 0);
  pelmo::ByteString again;
  loaded.save(again);
  // save clears its target first: the bytes of the earlier save are gone and an empty list leaves
  // just 30 00.
  RecipientSelection empty;
  empty.save(again);
  EXPECT_EQ(again.toStdString(), Tlv(0x30, ""));
}

TEST(RecipientSelection, ShorterEncodingSortsFirst) {
  // The first literal needs its length because it ends in a zero byte; the second is its 5-byte
  // prefix. The longer one is added first, so only the comparison can put the shorter one in
  // front.
  EncodingCert longer{std::string("\x30\x03\x02\x01\x05\x00", 6)}, shorter{"\x30\x03\x02\x01\x05"};
  RecipientSelection list;
  list.setSelected(longer.handle(), false);
  list.setSelected(shorter.handle(), true);
  pelmo::ByteString bytes;
  list.save(bytes);
  EXPECT_EQ(bytes.toStdString(), Tlv(0x30, Tlv(0x01, shorter.der) + Tlv(0x00, longer.der)));
}

TEST(RecipientSelection, LoadAppliesTheFlagRuleAndRefusesOtherBytes) {
  HeldCert erika(qem::testing::kSignerCertDer);
  // Each body ends as one selected entry: 0 then 1 sets the flag, 1 then 0 keeps it, and tag 07
  // counts as selected because it is not zero, with the unparsable element dropped.
  for (const std::string& body : {Tlv(0x00, erika.der) + Tlv(0x01, erika.der), Tlv(0x01, erika.der) + Tlv(0x00, erika.der),
                                  Tlv(0x07, erika.der) + Tlv(0x04, "not a certificate")}) {
    RecipientSelection list;
    ASSERT_TRUE(list.load(bytesOf(Tlv(0x30, body))));
    // Counted first, because flag() would add a missing certificate.
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.flag(erika.h), 1);
  }
  RecipientSelection list;
  // Filled beforehand, so that the first refused load also shows the old entry being cleared.
  list.setSelected(erika.h, true);
  // A SET tag instead of SEQUENCE, plain text, no bytes, and a document cut to 40 bytes whose
  // outer length promises more.
  for (const std::string& bad : {Tlv(0x31, Tlv(0x01, erika.der)), std::string("garbage"), std::string(),
                                 Tlv(0x30, Tlv(0x01, erika.der)).substr(0, 40)}) {
    EXPECT_FALSE(list.load(bytesOf(bad)));
    EXPECT_TRUE(list.entries().empty());
  }
}

TEST(CertTexts, FingerprintDateAndString) {
  const std::string der = qem::testing::ReadPkiText(qem::testing::kSignerCertDer);
  const auto r = qem::testing::RunCommand(
      {"openssl", "x509", "-noout", "-fingerprint", "-sha1", "-in", qem::testing::PkiFile(qem::testing::kSignerCert)});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // openssl prints upper-case pairs with colons after the "="; stripped and lowered, AB:0C becomes
  // ab0c.
  std::string expected = r.output.substr(r.output.find('=') + 1);
  expected.erase(std::remove_if(expected.begin(), expected.end(), [](char c) { return c == ':' || c == '\n'; }),
                 expected.end());
  std::transform(expected.begin(), expected.end(), expected.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  const QString text = certFingerprintText(reinterpret_cast<const unsigned char*>(der.data()), static_cast<unsigned>(der.size()));
  EXPECT_EQ(text.toStdString(), expected);
  EXPECT_EQ(text.size(), 40);

  EXPECT_TRUE(dateTimeText(DateTime{}, true).isNull());
  const QString date = dateTimeText(DateTime{9, 8, 7, 5, 1, 2026}, false);
  EXPECT_FALSE(date.isEmpty());
  // Short formats differ by locale; a two-digit and a four-digit year both contain 26.
  EXPECT_TRUE(date.contains("26")) << date.toStdString();

  const EncodedString printable{reinterpret_cast<const unsigned char*>("Quillbox"), 8, 19};
  EXPECT_EQ(asnStringText(printable), QString("Quillbox"));
}

}  // namespace

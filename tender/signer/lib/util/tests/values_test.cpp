// Version numbers, certificate handle assignment, Base64 codec and date texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "tender/signer/lib/util/base64_codec.h"
#include "tender/signer/lib/util/byte_string_text.h"
#include "tender/signer/lib/util/cert_handle.h"
#include "tender/signer/lib/util/date_texts.h"
#include "tender/signer/lib/util/version_number.h"
#include "testing/command.h"
#include "testing/files.h"

namespace tenmark {
namespace {

// Runs small value helpers over tables of inputs and expected results. Where a table would not be
// convincing, the reference comes from outside: Python and the base64 tool for the codec, a
// counting function table for certificate references. One codec object serves many cases in a row,
// so each result has to replace the previous one completely. The zone tests change the TZ of the
// whole process and go through UnderZone, which puts it back.
TEST(VersionNumber, ReadsTextAndOrdersByKey) {
  struct Text {
    const char* text;
    int major, minor, release, build;
  };
  // "x.1" keeps its first part, which reads 0, so the 1 lands in minor. "1..2" loses its empty
  // part, so the 2 moves up to minor.
  for (const Text& t :
       {Text{"  3.1.0.15 \t", 3, 1, 0, 15}, Text{"2.7", 2, 7, 0, 0}, Text{"x.1", 0, 1, 0, 0},
        Text{"", 0, 0, 0, 0}, Text{"1..2", 1, 2, 0, 0}, Text{"1.2.3.4.5", 1, 2, 3, 4}}) {
    SCOPED_TRACE(t.text);
    const VersionNumber v(t.text);
    EXPECT_EQ(v, VersionNumber(t.major, t.minor, t.release, t.build));
  }
  // The closest neighbours within the field widths: ((1*32+31)*32+31)*65536+65535 is 134217727,
  // one less than 2*32*32*65536.
  EXPECT_LT(VersionNumber("1.31.31.65535"), VersionNumber("2.0.0.0"));
  const VersionNumber a("1.0.32.0"), b("1.1.0.0");
  // Both give 1056*65536: 32*32+32 for 1.0.32 and 33*32 for 1.1.0.
  EXPECT_EQ(a.key(), b.key());
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a == b);
  // operator> is the negation of <=, which needs equality or a smaller key. With equal keys and
  // different fields neither holds, so > is true in both directions.
  EXPECT_TRUE(a > b);
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(VersionNumber("2.0") <= VersionNumber("2.0.0.0"));
  EXPECT_FALSE(VersionNumber("2.0") > VersionNumber("2.0.0.0"));
}

// Starts at 1, the reference held by the handle that the test builds around it.
struct FakeCert {
  int refs = 1;
};
// Release only counts down and frees nothing, so a test can still read the counter after it has
// reached 0.
CertFunctions CountingTable() {
  CertFunctions t{};
  t.addRef = [](void* c) -> void* {
    ++static_cast<FakeCert*>(c)->refs;
    return c;
  };
  t.release = [](void* c) { --static_cast<FakeCert*>(c)->refs; };
  return t;
}

TEST(CertHandle, AssignmentMovesReferences) {
  const CertFunctions table = CountingTable();
  FakeCert one, two;
  CertHandle a{&one, &table}, sameObject{&one, &table}, b{&two, &table};
  assignCertHandle(a, a);
  // A different handle to the same object: the count must neither change nor touch 0 on the way,
  // where a real object would be destroyed.
  assignCertHandle(a, sameObject);
  EXPECT_EQ(one.refs, 1);
  // The old object goes from 1 to 0 and the new one from 1 to 2, because b keeps its own
  // reference.
  assignCertHandle(a, b);
  EXPECT_EQ(one.refs, 0);
  EXPECT_EQ(two.refs, 2);
  EXPECT_EQ(a.object, &two);
  FakeCert three;
  CertHandle noTable{&three, nullptr};
  assignCertHandle(a, noTable);
  EXPECT_EQ(two.refs, 1);
  EXPECT_EQ(three.refs, 1);  // no table: no reference taken
  CertHandle empty{};
  assignCertHandle(empty, b);  // nothing to release
  EXPECT_EQ(two.refs, 2);
}

TEST(Base64Codec, MatchesBase64ForEveryLength) {
  std::string bytes(4100, '\0');
  std::mt19937 random(4100);
  // The fixed seed gives the same bytes on each run, so a failing length can be reproduced.
  for (char& c : bytes) c = static_cast<char>(random());
  qem::testing::TempFolder folder("base64_prefixes");
  const std::string file = folder.File("4100");
  qem::testing::WriteWholeFile(file, bytes);
  // One process for all lengths (a tool started per length took seconds): line n is Python's
  // standard Base64 of the first n bytes.
  const auto encoded = qem::testing::RunCommand(
      {"python3", "-c",
       "import base64, sys\n"
       "data = open(sys.argv[1], 'rb').read()\n"
       "for n in range(len(data) + 1): print(base64.b64encode(data[:n]).decode())\n",
       file});
  ASSERT_EQ(encoded.exitCode, 0) << encoded.output;
  Base64Codec codec;
  std::size_t start = 0;
  // Both ends are included: length 0 is Python's empty first line. The lengths cover each
  // remainder modulo 3, hence every form of padding.
  for (std::size_t n = 0; n <= 4100; ++n) {
    const std::size_t end = encoded.output.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    codec.encode(bytes.data(), n);
    ASSERT_EQ(std::string(codec.text(), codec.textLength()),
              encoded.output.substr(start, end - start))
        << n;
    ASSERT_EQ(codec.text()[codec.textLength()], '\0');
    start = end + 1;
  }
  // Wrapped output puts a newline after every 76 characters, so this decode also has to skip line
  // ends inside the text.
  const auto wrapped = qem::testing::RunCommand({"base64", "-w76", file});
  ASSERT_EQ(wrapped.exitCode, 0);
  codec.decode(wrapped.output.c_str());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(codec.data()), codec.dataLength()), bytes);
}

TEST(Base64Codec, DecodesGroupsAndRefusesOtherCharacters) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  // Missing padding is accepted: "QUI" carries 18 bits, giving two bytes with two bits left over,
  // while "Q" has only 6 bits and gives none. Wrong padding, or anything after it, is refused. A
  // refusal empties the whole result, so "QUJD!" does not return the "ABC" already decoded.
  const Case cases[] = {
      {"QUJD", "ABC"}, {"QUI=", "AB"}, {"QQ==", "A"},    {"Q U\r\nJ\tD", "ABC"},
      {"QQ\n==", "A"}, {"QUI", "AB"},  {"QQ", "A"},      {"Q", ""},
      {"", ""},        {"Q*==", ""},   {"QQ==QUJD", ""}, {"Q===", ""},
      {"QQ=", ""},     {"=QQQ", ""},   {"QUJD!", ""},
      {"QUJ\xC4", ""},  // "D" with its top bit set
  };
  Base64Codec codec;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    codec.decode(c.text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(codec.data()), codec.dataLength()),
              c.bytes);
  }
  for (const char* bytes : {"A", "AB", "ABC"}) {
    codec.encode(bytes, std::strlen(bytes));
    codec.decode(codec.text());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(codec.data()), codec.dataLength()), bytes);
  }
  codec.encode("A", 1);
  EXPECT_STREQ(codec.text(), "QQ==");
  codec.decode(static_cast<const char*>(nullptr));  // nothing happens
  EXPECT_STREQ(codec.text(), "QQ==");
}

// Runs the body under the time zone, then restores the caller's.
template <class F>
void UnderZone(const char* zone, F body) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards that pointer
  // only tells whether TZ was set at all.
  const std::string saved = old ? old : "";
  setenv("TZ", zone, 1);
  // Makes the C library take up the changed variable; the same is needed after restoring it.
  tzset();
  body();
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

DateTime At(int year, int month, int day, int hour, int minute, int second) {
  DateTime t{};
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint16_t>(month);
  t.day = static_cast<uint8_t>(day);
  t.hour = static_cast<uint8_t>(hour);
  t.minute = static_cast<uint8_t>(minute);
  t.second = static_cast<uint8_t>(second);
  return t;
}

TEST(DateTexts, UtcToLocalAcrossZonesAndChanges) {
  UnderZone("Europe/Berlin", [] {
    struct Case {
      DateTime utc;
      DateTime local;
    };
    // In March local time jumps from 01:59:59 to 03:00:00. In October the hour from 02:00 runs
    // twice, so 00:59:59 UTC gives 02:59:59 and the next second 02:00:00.
    const Case cases[] = {
        {At(2026, 1, 5, 23, 30, 0), At(2026, 1, 6, 0, 30, 0)},     // one hour ahead, next day
        {At(2026, 3, 29, 0, 59, 59), At(2026, 3, 29, 1, 59, 59)},  // just before summer time
        {At(2026, 3, 29, 1, 0, 0), At(2026, 3, 29, 3, 0, 0)},      // summer time begins
        {At(2026, 10, 25, 0, 59, 59), At(2026, 10, 25, 2, 59, 59)},
        {At(2026, 10, 25, 1, 0, 0), At(2026, 10, 25, 2, 0, 0)},  // back to winter time
        {At(2026, 12, 31, 23, 0, 0), At(2027, 1, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(formatDateTime(c.utc));
      EXPECT_EQ(formatDateTime(utcToLocal(c.utc, true)), formatDateTime(c.local));
    }
    // With false the time is only passed through; Berlin would otherwise show 14:00 in July.
    EXPECT_EQ(formatDateTime(utcToLocal(At(2026, 7, 1, 12, 0, 0), false)), "01.07.2026 12:00:00");
  });
  UnderZone("Asia/Kolkata", [] {
    // The offset of five and a half hours checks the minutes as well, and carries the result into
    // the next day and month.
    EXPECT_EQ(formatDateTime(utcToLocal(At(2026, 6, 30, 20, 0, 0), true)), "01.07.2026 01:30:00");
  });
}

TEST(ByteStringText, LocalEightBitText) {
  EXPECT_EQ(toQString(pelmo::ByteString("M\xc3\xbcnchen")), QString::fromUtf8("M\u00fcnchen"));
  // The length comes from the byte string, so a zero byte inside does not end the text.
  EXPECT_EQ(toQString(pelmo::ByteString("a\0b", 3)).size(), 3);
  EXPECT_TRUE(toQString(pelmo::ByteString()).isEmpty());
}

TEST(DateTexts, Formats) {
  EXPECT_EQ(formatDateTime(At(2026, 1, 5, 7, 8, 9)), "05.01.2026 07:08:09");
  EXPECT_EQ(formatDateTime(DateTime{}), "");
  EXPECT_EQ(formatIsoDateTime(At(2026, 1, 5, 7, 8, 9)), "2026-01-05T07:08:09");
  EXPECT_EQ(formatIsoDateTime(DateTime{}), "");
  EXPECT_EQ(formatZeroPadded(42, 4), "0042");
  // The sign is not counted in the width: three digits follow it. The width is a minimum, so 12345
  // is not cut to 2.
  EXPECT_EQ(formatZeroPadded(-7, 3), "-007");
  EXPECT_EQ(formatZeroPadded(12345, 2), "12345");
}

}  // namespace
}  // namespace tenmark

// The identifier table against openssl's DER of every row, and CqemOidToId on edge inputs.
#include "core/ident/oid_to_id.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/ident/internal/oid_table.h"
#include "core/ident/oid_text.h"
#include "core/ident/tests/ident_test_util.h"

namespace {

using namespace qem::ident::test;

// `openssl asn1parse -genstr OID:<text>` for each text, in one shell run: the DER elements.
std::vector<std::string> OpensslOids(const std::vector<std::string>& texts) {
  // Each text is pasted between single quotes, so it must not contain one itself; dotted OIDs do
  // not.
  std::string script = "for t in";
  for (const auto& t : texts) script += " '" + t + "'";
  script +=
      "; do openssl asn1parse -genstr \"OID:$t\" -noout -out - | od -An -tx1 -v | tr -d ' \\n';"
      " echo; done";
  // The echo ends each round with one newline even if openssl printed nothing. A refused text thus
  // gives an empty entry and the results stay in step with texts.
  std::istringstream lines(Shell(script));
  std::vector<std::string> der;
  for (std::string line; std::getline(lines, line);) der.push_back(Hex(line));
  return der;
}

TEST(OidTable, EveryRowIsOpensslsDerBothWaysAndMapsToItsId) {
  std::vector<std::string> texts;
  for (const auto& row : qem::ident::kOidRows) texts.emplace_back(row.text);
  const auto der = OpensslOids(texts);
  // The loop pairs both vectors by index, so a missing line would compare a row with its
  // neighbour's DER.
  ASSERT_EQ(der.size(), texts.size());

  for (size_t i = 0; i < texts.size(); ++i) {
    const auto& row = qem::ident::kOidRows[i];
    SCOPED_TRACE(texts[i]);
    // Shell does not notice a failing openssl inside the loop, so it shows here as an empty entry.
    // Three bytes are the least for tag, length and one content byte, and substr(2) below needs
    // the first two.
    ASSERT_GE(der[i].size(), 3u) << "openssl gave no OID";

    CqemString element, content, text;
    ASSERT_EQ(CqemOidFromText(Bytes(texts[i]), element, kQemOidElement), QEM_S_OK);
    EXPECT_EQ(ToHex(ToStd(element)), ToHex(der[i]));
    ASSERT_EQ(CqemOidFromText(Bytes(texts[i]), content, kQemOidContentOnly), QEM_S_OK);
    // Dropping two bytes leaves the content because the length of these OIDs fits into one byte.
    EXPECT_EQ(ToHex(ToStd(content)), ToHex(der[i].substr(2)));

    ASSERT_EQ(CqemOidToText(Bytes(der[i]), text), QEM_S_OK);
    EXPECT_EQ(ToStd(text), texts[i]);
    // Two rows with the same OID but different ids could not both pass this.
    EXPECT_EQ(CqemOidToId(Bytes(der[i])), row.id);
    // What follows the element does not count (the parameters of an AlgorithmIdentifier).
    EXPECT_EQ(CqemOidToId(Bytes(der[i] + Hex("05 00"))), row.id);
  }
}

TEST(OidTable, ArcsAtTheEdgesOfTheirRangeMatchOpenssl) {
  // 2.999 starts with 2 * 80 - 80 + 999 = 1079, written 88 37, and 1.39 with 79, the highest start
  // under arc 1. 127 takes one byte, 128 and 16383 two, 16384 three. In the last text 4294967215 +
  // 80 is 4294967295, the largest 32-bit value.
  const std::vector<std::string> texts = {"2.999.4294967295", "1.39.127.128.16383.16384", "0.0",
                                          "2.4294967215"};
  const auto der = OpensslOids(texts);
  ASSERT_EQ(der.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    CqemString element, text;
    ASSERT_EQ(CqemOidFromText(Bytes(texts[i]), element, kQemOidElement), QEM_S_OK);
    EXPECT_EQ(ToHex(ToStd(element)), ToHex(der[i]));
    ASSERT_EQ(CqemOidToText(Bytes(der[i]), text), QEM_S_OK);
    EXPECT_EQ(ToStd(text), texts[i]);
    // None of these OIDs has a row, so a valid element alone must not produce an id.
    EXPECT_EQ(CqemOidToId(Bytes(der[i])), -1);
  }
}

TEST(OidToId, TakesOnlyWholeBareOidsOfTheTable) {
  struct Case {
    const char* name;
    std::string der;
    LONG id;
  };
  // The refused rows are near misses: one arc more than SHA-256, a length of 9 with only 7 bytes
  // behind it, and 81 03 as a long-form length for an otherwise known OID. Unlike CqemOidToText,
  // CqemOidToId does not look inside an AlgorithmIdentifier.
  const Case cases[] = {
      {"commonName", Hex("06 03 55 04 03"), 1001},
      {"keyUsage", Hex("06 03 55 1D 0F"), 2015},
      {"RSA with RIPEMD-160", Hex("06 06 2B 24 03 03 01 02"), 1201},
      {"SHA-1", Hex("06 05 2B 0E 03 02 1A"), 1212},
      {"SHA-256", Hex("06 09 60 86 48 01 65 03 04 02 01"), 1216},
      {"key agreement 1.3.133.16.840.63.0.8", Hex("06 09 2B 81 05 10 86 48 3F 00 08"), 4116},
      {"longer than SHA-256", Hex("06 0A 60 86 48 01 65 03 04 02 01 05"), -1},
      {"SHA-256 cut short", Hex("06 09 60 86 48 01 65 03 04"), -1},
      {"AlgorithmIdentifier", Hex("30 0B 06 09 60 86 48 01 65 03 04 02 01"), -1},
      {"own arc, other OID", Hex("06 09 2B 06 01 04 01 81 FD 59 02"), -1},
      {"2.5.4.45 without row", Hex("06 03 55 04 2D"), -1},
      {"long-form length", Hex("06 81 03 55 04 03"), -1},
      {"tag only", Hex("06"), -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CqemOidToId(Bytes(c.der)), c.id);
  }
}

}  // namespace

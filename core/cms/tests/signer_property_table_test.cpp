// The property table of a CMS signer made by openssl cms, and of time-stamp attributes made by
// an openssl ts authority.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/base/string_array.h"
#include "core/base/string_table.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/ess_signing_certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/base/language_texts.h"
#include "core/ident/oid_names.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/signer/signer_property_table.h"
#include "testing/attribute_certificate.h"
#include "testing/bytes.h"
#include "testing/number_texts.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

// Keeps the shell from splitting or expanding a path; the text must not contain a single quote
// itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

using qem::testing::ReadWholeFile;

// An existing folder is no error, so each test may call this. All of them work in the same folder
// and overwrite one another's files.
std::string TmpDir() {
  const std::string dir = qem::testing::TempPath("signer_property_table");
  std::filesystem::create_directories(dir);
  return dir;
}

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The length is passed along, so zero bytes inside DER data survive.
CqemString Bytes(const std::string& s) {
  CqemString out;
  (void)out.SetBytes(s.data(), static_cast<DWORD>(s.size()));
  return out;
}

// Accepts null, because a row cell may be absent, and copies by length so that binary cells such
// as references keep their zero bytes.
std::string Std(const CqemString* s) {
  return s && s->GetLength()
             ? std::string(reinterpret_cast<const char*>(s->GetData()), s->GetLength())
             : "";
}

using qem::testing::Tlv;

// These constants are complete encodings with tag and length, so they serve both as the start of
// an attribute and as the argument of OidName. The explicit lengths 11 and 9 have to match the
// number of escaped bytes.
const std::string kTokenOid =
    Tlv(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x0E", 11));
const std::string kContentTypeOid =
    Tlv(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x03", 9));
const std::string kSigningTimeOid =
    Tlv(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x05", 9));
const std::string kMessageDigestOid =
    Tlv(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x04", 9));
const std::string kSmimeCapabilitiesOid =
    Tlv(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x0F", 9));
const std::string kDataOid = Tlv(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 9));

using qem::testing::NumberTexts;

// Flags are stored as four bytes, low byte first: 00 01 00 80 reads as 0x80000100. A cell of
// another size gives 0xFFFFFFFF, which no test expects. The cast of the last byte keeps the shift
// by 24 out of the sign bit of an int.
DWORD Word(const CqemString* s) {
  if (!s || s->GetLength() != 4) return 0xFFFFFFFF;
  const BYTE* b = s->GetData();
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
}

// One table row in column order. Column 3 is the binary flag word, and reference holds the raw
// bytes of column 4.
struct RowView {
  std::string title, value, detail;
  DWORD flags = 0;
  std::string reference;
};

// Copies the cells, so the result stays valid when the table is built again; the first test relies
// on this when it compares two builds.
std::vector<RowView> Rows(const CqemStringTable& table) {
  std::vector<RowView> rows;
  for (DWORD i = 0; i < table.GetCount(); ++i) {
    CqemStringArray* row = table.GetAt(i);
    EXPECT_EQ(row->GetCount(), 5u);
    rows.push_back({Std(row->GetAt(0)), Std(row->GetAt(1)), Std(row->GetAt(2)), Word(row->GetAt(3)),
                    Std(row->GetAt(4))});
  }
  return rows;
}

// The tests use kind 4 for attribute titles and values and kind 3 for the digest algorithm. The
// expected names come from the same lookup, so no display name is fixed here.
std::string OidName(const std::string& oid, int kind) {
  CqemString name;
  (void)CqemOidName(Bytes(oid), kind, name);
  return Std(&name);
}

// Three characters for each byte, including the last: F7 0D becomes "F7 0D " with a space at the
// end. The buffer holds these three and the terminator. The loop variable is unsigned, so F7 is
// not widened to a negative int.
std::string Hex3(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

std::string TimeText(const CqemTime& time) {
  CqemString out;
  (void)time.Format(out, "");
  return Std(&out);
}

class SignerPropertyTable : public ::testing::Test {
 protected:
  // The texts are registered globally for the suite and taken back at its end. With NumberTexts a
  // text appears as T and its number, so the expected values name numbers and not wording in some
  // language.
  static void SetUpTestSuite() { CqemSetLanguageTexts(&s_texts); }
  static void TearDownTestSuite() { CqemSetLanguageTexts(nullptr); }

  // Each test signs and loads a new document, so it can replace the signer's attributes without
  // affecting other tests.
  void SetUp() override {
    m_dir = TmpDir();
    using qem::testing::PkiFile;
    Shell("cd " + Quote(m_dir) +
          " && printf 'Los 1\\n' > data.txt && openssl cms -sign -binary "
          "-outform DER -nodetach -in data.txt -out signed.p7m -signer " +
          Quote(PkiFile(qem::testing::kSignerCert)) + " -inkey " +
          Quote(PkiFile(qem::testing::kSignerKey)) + " >/dev/null 2>&1");
    ASSERT_EQ(m_document.LoadPath((m_dir + "/signed.p7m").c_str()), QEM_S_OK);
    // Points into m_document, which owns the signer and must not be loaded again while the pointer
    // is in use.
    m_signer = m_document.m_signerInfos.GetSigner(0);
    ASSERT_NE(m_signer, nullptr);
  }

  // A token of the test PKI's TSA over data, made by an openssl ts authority of the test.
  std::string Token(const std::string& data) {
    const std::string config = m_dir + "/tsa.cnf", serial = m_dir + "/tsa_serial";
    // The serial file is written anew for each token, so two tokens are not told apart by a rising
    // serial number; their data must differ. The temporary streams are closed before the shell
    // command reads the files.
    std::ofstream(serial) << "20\n";
    using qem::testing::PkiFile;
    std::ofstream(config)
        << "[tsa]\ndefault_tsa = t\n[t]\nserial = " << serial
        << "\nsigner_cert = " << PkiFile(qem::testing::kTsaCert)
        << "\nsigner_key = " << PkiFile(qem::testing::kTsaKey)
        << "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\ndigests = sha256\n"
           "ess_cert_id_alg = sha256\n";
    qem::testing::WriteWholeFile(m_dir + "/ts_in.bin", data);
    // -cert asks the authority to put its certificate into the token, and -token_out writes the
    // bare token, not the reply around it.
    Shell(
        "cd " + Quote(m_dir) +
        " && openssl ts -query -data ts_in.bin -sha256 -cert -out q.tsq 2>/dev/null && "
        "openssl ts -reply -config tsa.cnf -queryfile q.tsq -token_out -out token.der 2>/dev/null");
    return ReadWholeFile(m_dir + "/token.der");
  }

  static NumberTexts s_texts;
  std::string m_dir;
  CqemSignedData m_document;
  CqemSignerInfo* m_signer = nullptr;
};

NumberTexts SignerPropertyTable::s_texts;

TEST_F(SignerPropertyTable, DefaultAttributesOfOpensslCms) {
  CqemCertificate erika;
  const std::string der = ReadWholeFile(qem::testing::PkiFile(qem::testing::kSignerCertDer));
  erika.m_der = Bytes(der);
  ASSERT_EQ(erika.Decode(), 1u);
  // Without this call the table has no certificate row and every index below moves down by one.
  ASSERT_EQ(m_signer->SetSignerCertificate(erika), 1u);

  CqemStringTable table;
  ASSERT_EQ(qem::signer::BuildPropertyTable(*m_signer, table), QEM_S_OK);
  EXPECT_EQ(table.GetColumnCount(), 5u);
  const std::vector<RowView> rows = Rows(table);
  ASSERT_EQ(rows.size(), 8u);  // certificate, four attributes, signature, scheme, closing row

  // Status text 102 is the value of the certificate row and 101 its detail.
  CqemString subject, summary;
  (void)erika.BuildStatusText(102, subject);
  (void)erika.BuildStatusText(101, summary);
  EXPECT_EQ(rows[0].title, "T303");
  EXPECT_EQ(rows[0].value, Std(&subject));
  EXPECT_EQ(rows[0].detail, Std(&summary));
  EXPECT_EQ(rows[0].flags, 4u);
  EXPECT_FALSE(rows[0].value.empty());

  // The attribute rows, found by their titles (openssl sorts the SET).
  auto find = [&](const std::string& oid) -> const RowView* {
    // Rows 1 to 4 hold the signed attributes, between the certificate row and the signature row. A
    // title that is not found gives null, which the assertion below catches before it is used.
    for (size_t i = 1; i < 5; ++i)
      if (rows[i].title == OidName(oid, 4)) return &rows[i];
    return nullptr;
  };
  const RowView* contentType = find(kContentTypeOid);
  const RowView* signingTime = find(kSigningTimeOid);
  const RowView* messageDigest = find(kMessageDigestOid);
  const RowView* capabilities = find(kSmimeCapabilitiesOid);
  ASSERT_TRUE(contentType && signingTime && messageDigest && capabilities);
  // If the name lookup gave one common title to these attributes, find would return the same row
  // for them and the checks below would mean little.
  EXPECT_NE(contentType->title, signingTime->title);

  EXPECT_EQ(contentType->value, OidName(kDataOid, 4));
  EXPECT_EQ(contentType->detail, contentType->value);
  EXPECT_EQ(contentType->flags, 0x80000000u);

  CqemString timeValues;
  // TRUE selects the signed attributes. The expected text is built from the encoded value itself,
  // so the test does not depend on the time at which openssl signed.
  ASSERT_EQ(m_signer->GetAttribute(TRUE, Bytes(kSigningTimeOid), timeValues), QEM_S_OK);
  CqemTime signedAt(timeValues);
  ASSERT_EQ(signedAt.GetKind(), 0);
  EXPECT_EQ(signingTime->value, TimeText(signedAt));
  EXPECT_EQ(signingTime->detail, signingTime->value);
  // 0x80000000 marks the signed part, and 0x100 is added for the signing time. Rows of unsigned
  // attributes start from 0.
  EXPECT_EQ(signingTime->flags, 0x80000100u);

  CqemString digest;
  ASSERT_EQ(m_signer->GetMessageDigest(digest), QEM_S_OK);
  // 32 bytes is the size of a SHA-256 digest.
  ASSERT_EQ(digest.GetLength(), 32u);
  EXPECT_EQ(messageDigest->detail, Hex3(Std(&digest)));
  EXPECT_EQ(messageDigest->value, OidName(Std(&m_signer->m_digestAlgorithmDer), 3));
  EXPECT_EQ(messageDigest->flags, 0x80000000u);

  // A SEQUENCE of capabilities, longer than 19 bytes: the first 20 bytes as 0x.., and " ...".
  EXPECT_EQ(capabilities->value.rfind("0x30,", 0), 0u) << capabilities->value;
  // Each of the 20 bytes takes five characters, "0x30," for the first, so the ending starts at
  // position 100 and the value has 104 characters.
  EXPECT_EQ(capabilities->value.size(), 20 * 5 + 4);
  EXPECT_EQ(capabilities->value.substr(100), " ...");
  EXPECT_EQ(capabilities->flags, 0x80000000u);

  // Index 5 follows from one certificate row and four attribute rows before it.
  EXPECT_EQ(rows[5].title, "T4105");
  EXPECT_NE(rows[5].value.find(" (2048bit)"), std::string::npos) << rows[5].value;
  EXPECT_EQ(rows[5].detail, Hex3(Std(&m_signer->m_signature)));
  EXPECT_EQ(rows[5].flags, 0x80000000u);
  EXPECT_EQ(rows[6].title, "T5445");
  // Before verification the scheme row shows text 5446; after VerifySignatures, at the end of this
  // test, it shows 5447.
  EXPECT_EQ(rows[6].value, "T5446");
  EXPECT_EQ(rows[6].flags, 0x80000000u);
  EXPECT_EQ(rows[7].title, "T5477");
  EXPECT_EQ(rows[7].value, "T5478");
  EXPECT_EQ(rows[7].detail, "T5478");
  EXPECT_EQ(rows[7].flags, 0x80000000u);
  for (const RowView& row : rows) EXPECT_TRUE(row.reference.empty()) << row.title;

  // Built again: the same rows, not twice as many.
  ASSERT_EQ(qem::signer::BuildPropertyTable(*m_signer, table), QEM_S_OK);
  const std::vector<RowView> again = Rows(table);
  ASSERT_EQ(again.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(again[i].value, rows[i].value);

  // Once the signature is verified, the scheme row names the one the crypto service used.
  ASSERT_TRUE(m_document.VerifySignatures());
  // A second table is used, so the scheme text cannot be left over from the build before
  // verification.
  CqemStringTable verified;
  ASSERT_EQ(qem::signer::BuildPropertyTable(*m_signer, verified), QEM_S_OK);
  const std::vector<RowView> after = Rows(verified);
  ASSERT_EQ(after.size(), rows.size());
  EXPECT_EQ(after[6].value, "T5447");  // PKCS#1 v1.5
}

TEST_F(SignerPropertyTable, TwoTimeStampsGiveTwoRowsAndAnEqualOneIsReused) {
  const std::string first = Token(Std(&m_signer->m_signature));
  const std::string second = Token("another signature value");
  ASSERT_FALSE(first.empty());
  // Equal tokens would share one entry, and the expected second reference would be wrong.
  ASSERT_NE(first, second);
  // Unsigned attributes: two tokens, the first once more, and a token attribute without values.
  m_signer->m_unsignedAttributes =
      Bytes(Tlv(0x30, kTokenOid + Tlv(0x31, first)) + Tlv(0x30, kTokenOid + Tlv(0x31, second)) +
            Tlv(0x30, kTokenOid + Tlv(0x31, first)) + Tlv(0x30, kTokenOid));

  // AddAttributeRows adds to a table that already has its five columns, while BuildPropertyTable
  // prepares an empty table itself.
  CqemStringTable table(5);
  ASSERT_EQ(qem::signer::AddAttributeRows(*m_signer, FALSE, table), QEM_S_OK);
  const std::vector<RowView> rows = Rows(table);
  ASSERT_EQ(rows.size(), 4u);
  // The reference is the token's index in the signer's list, as four bytes with the low byte
  // first. The third attribute repeats the first token and so refers to index 0 again. The length
  // 4 is needed because the literals contain zero bytes.
  const std::string expectedReference[] = {std::string("\0\0\0\0", 4), std::string("\1\0\0\0", 4),
                                           std::string("\0\0\0\0", 4)};
  for (size_t i = 0; i < 3; ++i) {
    CqemTimeStampToken token;
    token.m_image = Bytes(i == 1 ? second : first);
    ASSERT_EQ(token.Decode(), QEM_S_OK);
    CqemString summary;
    (void)token.GetSummaryText(summary);
    EXPECT_EQ(rows[i].title, OidName(kTokenOid, 4));
    EXPECT_EQ(rows[i].value, TimeText(token.m_tokenInfo.genTime));
    EXPECT_FALSE(rows[i].value.empty());
    EXPECT_EQ(rows[i].detail, Std(&summary));
    EXPECT_EQ(rows[i].flags, 0x10u);  // unsigned part: base 0
    EXPECT_EQ(rows[i].reference, expectedReference[i]) << i;
  }
  // A token attribute without values still gets a row, but with the fallback text 4985 and without
  // the 0x10 flag of a readable token.
  EXPECT_EQ(rows[3].value, "T4985");
  EXPECT_EQ(rows[3].detail, "T4985");
  EXPECT_EQ(rows[3].flags, 0u);

  // In the whole table they follow the signature rows.
  CqemStringTable whole;
  ASSERT_EQ(qem::signer::BuildPropertyTable(*m_signer, whole), QEM_S_OK);
  const std::vector<RowView> all = Rows(whole);
  // Four signed attributes, signature and scheme, four unsigned attributes and the closing row.
  // Without a certificate row the scheme is at index 5, the tokens start at 6, and index 7 holds
  // the second one.
  ASSERT_EQ(all.size(), 4u + 2u + 4u + 1u);  // no signer certificate row
  EXPECT_EQ(all[5].title, "T5445");
  EXPECT_EQ(all[6].flags, 0x10u);
  EXPECT_EQ(all[7].reference, expectedReference[1]);
}

TEST_F(SignerPropertyTable, SigningCertificateV2OfCades) {
  using qem::testing::PkiFile;
  Shell("cd " + Quote(m_dir) +
        " && openssl cms -sign -cades -binary -outform DER -nodetach -in data.txt "
        "-out cades.p7m -signer " +
        Quote(PkiFile(qem::testing::kSignerCert)) + " -inkey " +
        Quote(PkiFile(qem::testing::kSignerKey)) + " >/dev/null 2>&1");
  CqemSignedData document;
  ASSERT_EQ(document.LoadPath((m_dir + "/cades.p7m").c_str()), QEM_S_OK);
  CqemSignerInfo* signer = document.m_signerInfos.GetSigner(0);
  // The last byte 0x2F is 47, so this is 1.2.840.113549.1.9.16.2.47, the signing certificate
  // attribute in version 2 that -cades adds.
  const std::string oid =
      Tlv(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x2F", 11));
  CqemString values;
  ASSERT_EQ(signer->GetAttribute(TRUE, Bytes(oid), values), QEM_S_OK);
  CqemEssSigningCertificate ess;
  ess.value = values;
  ASSERT_EQ(ess.Parse(), QEM_S_OK);
  CqemString text;
  (void)ess.GetText(text, 0);
  // The text must have more than one line; otherwise the check for a one-line value below would
  // prove nothing.
  ASSERT_NE(Std(&text).find("\r\n"), std::string::npos);

  CqemStringTable table(5);
  ASSERT_EQ(qem::signer::AddAttributeRows(*signer, TRUE, table), QEM_S_OK);
  bool found = false;
  for (const RowView& row : Rows(table)) {
    if (row.title != OidName(oid, 4)) continue;
    found = true;
    // The detail keeps the line breaks. The value is the one-line form and must not end in a
    // left-over comma.
    EXPECT_EQ(row.detail, Std(&text));
    EXPECT_EQ(row.value.find('\r'), std::string::npos) << row.value;
    EXPECT_NE(row.value.back(), ',');
    EXPECT_EQ(row.flags, 0x80000000u);
  }
  // The loop skips rows with other titles, so a table without the attribute would otherwise pass.
  EXPECT_TRUE(found);
}

TEST_F(SignerPropertyTable, UnreadableValuesAndTextValues) {
  // A token that does not parse, a UTF8String attribute of another type and a long one.
  const std::string other = Tlv(0x06, std::string("\x2A\x03\x04", 3));
  // 30 characters are more than the 20 shown in a value, while "Los 1" fits without being cut.
  const std::string longText(30, 'x');
  m_signer->m_unsignedAttributes =
      Bytes(Tlv(0x30, kTokenOid + Tlv(0x31, Tlv(0x30, "\x02\x01\x01"))) +
            Tlv(0x30, other + Tlv(0x31, Tlv(0x0C, "Los 1"))) +
            Tlv(0x30, other + Tlv(0x31, Tlv(0x0C, longText))));
  CqemStringTable table(5);
  ASSERT_EQ(qem::signer::AddAttributeRows(*m_signer, FALSE, table), QEM_S_OK);
  const std::vector<RowView> rows = Rows(table);
  ASSERT_EQ(rows.size(), 3u);
  // A token that cannot be read must not be linked: its row has the fallback text, no flags and no
  // reference.
  EXPECT_EQ(rows[0].value, "T4985");
  EXPECT_EQ(rows[0].flags, 0u);
  EXPECT_TRUE(rows[0].reference.empty());
  EXPECT_EQ(rows[1].value, "Los 1");
  // Text is cut after 20 characters and gets the same ending as binary data; the detail still
  // holds all 30.
  EXPECT_EQ(rows[2].value, std::string(20, 'x') + " ...");
  EXPECT_NE(rows[2].detail.find(longText), std::string::npos);
}

TEST_F(SignerPropertyTable, AttributeCertificatesLinkedToTheSigner) {
  CqemCertificate erika;
  erika.m_der = Bytes(ReadWholeFile(qem::testing::PkiFile(qem::testing::kSignerCertDer)));
  ASSERT_EQ(erika.Decode(), 1u);
  ASSERT_EQ(m_signer->SetSignerCertificate(erika), 1u);
  // Issuer and serial are taken from the decoded certificate, so a certificate built with both
  // names this signer as its holder. The one with serial 7F does not.
  const std::string issuer = Std(&erika.m_issuerName), serial = Std(&erika.m_serialNumber);
  using qem::testing::AttributeCertificate;
  const std::string own = AttributeCertificate(issuer, serial, "\x01");
  const std::string other =
      AttributeCertificate(issuer, Tlv(0x02, "\x7F"), "\x02");  // another holder
  const std::string revoked = AttributeCertificate(issuer, serial, "\x03");
  const std::string later = AttributeCertificate(issuer, serial, "\x04");
  const std::string oid = Tlv(0x06, "\x55\x04\x3A");
  auto attribute = [&](const std::string& value) { return Tlv(0x30, oid + Tlv(0x31, value)); };
  // Five attributes give three list entries: the second copy of the first certificate is reused
  // and the junk value is left out. The order of first appearance sets the indexes 0, 1 and 2.
  m_signer->m_signedAttributes = Bytes(attribute(own) + attribute(other) + attribute(revoked) +
                                       attribute(own) + attribute(Tlv(0x30, "junk")));
  m_signer->m_unsignedAttributes = Bytes(attribute(later));  // not among the signed ones
  CqemCertList& list = m_signer->GetAttributeCertificates();
  ASSERT_EQ(list.GetCount(), 3u);
  // The list belongs to the signer, so these words are seen when the rows are built. They have to
  // be set before AddAttributeRows.
  list.GetAt(1)->m_dwStatusWord = 0xC0000000;
  list.GetAt(2)->m_dwStatusWord = 0xC0000001;

  CqemStringTable table(5);
  ASSERT_EQ(qem::signer::AddAttributeRows(*m_signer, TRUE, table), QEM_S_OK);
  const std::vector<RowView> rows = Rows(table);
  ASSERT_EQ(rows.size(), 5u);
  auto text = [](CqemCertificate* c, DWORD kind) {
    CqemString out;
    (void)c->BuildStatusText(kind, out);
    return Std(&out);
  };
  const std::string role = text(list.GetAt(0), 113);
  ASSERT_FALSE(role.empty());
  // Builds the four reference bytes from a list of characters, so the three zero bytes are kept.
  auto index = [](char i) { return std::string{i, 0, 0, 0}; };
  // The linked rows have 0x80000003. The two with a failing status word get 0x40000000 and bits in
  // the upper half on top, plus text 5458 after the role. The unreadable value keeps only the mark
  // of the signed part and has no reference.
  struct Expected {
    std::string value;
    DWORD flags;
    std::string reference;
  } expected[] = {
      {role, 0x80000003, index(0)},
      {"T5456; T5458", 0xC0030003, index(1)},  // no holder, invalid
      {role + "; T5458", 0xC0010003, index(2)},
      {role, 0x80000003, index(0)},  // the listed one reused
      {"T4985", 0x80000000, ""},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].title, OidName(oid, 4));
    EXPECT_EQ(rows[i].value, expected[i].value);
    EXPECT_EQ(rows[i].flags, expected[i].flags);
    EXPECT_EQ(rows[i].reference, expected[i].reference);
  }
  CqemCertificate* first = list.GetAt(0);
  EXPECT_EQ(rows[0].detail, text(first, 114) + text(first, 101));  // no line end between
  // Linking also fills in the holder's subject from the signer's certificate.
  EXPECT_EQ(Std(&first->m_holderSubject), Std(&erika.m_subjectName));

  CqemStringTable unsignedRows(5);
  ASSERT_EQ(qem::signer::AddAttributeRows(*m_signer, FALSE, unsignedRows), QEM_S_OK);
  const std::vector<RowView> added = Rows(unsignedRows);
  ASSERT_EQ(added.size(), 1u);
  // The same flags as for a good signed row, but without 0x80000000, since this attribute is
  // unsigned.
  EXPECT_EQ(added[0].flags, 3u);
  EXPECT_EQ(added[0].reference, index(3));
  // Building the unsigned rows added the new certificate to the same list behind the three signed
  // ones, so references handed out earlier stay valid.
  ASSERT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(Std(&list.GetAt(3)->m_der), later);
  EXPECT_EQ(Std(&list.GetAt(3)->m_holderSubject), Std(&erika.m_subjectName));
}

}  // namespace

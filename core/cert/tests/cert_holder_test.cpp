// Attribute certificates found for their holder in a folder, holder links and distribution points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

using qem::testing::Tlv;

// Takes the length from the string object, because DER may contain zero bytes at which a C string
// would end.
std::string Bytes(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

using qem::testing::ReadWholeFile;

// Reads a DER file and decodes it into a certificate owned by the caller. The cast to LONG makes a
// result with the top bit set count as a failure; compared as unsigned, it would pass as greater
// than 0. Failures are reported, but the object is still returned.
std::unique_ptr<CqemCertificate> Load(std::string_view file) {
  auto certificate = std::make_unique<CqemCertificate>();
  const std::string der = ReadWholeFile(PkiFile(file));
  EXPECT_GT(
      static_cast<LONG>(certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size()))),
      0);
  EXPECT_EQ(certificate->Decode(), 1u);
  return certificate;
}

// An attribute certificate (old layout: holder [0] baseCertificateID) whose holder is the
// issuer Name and serial INTEGER given.
std::string AttributeCertificate(const std::string& issuerName, const std::string& serial,
                                 const std::string& ownSerial) {
  // This element is used twice, inside the signed part and again before the signature. The
  // explicit length 2 keeps the trailing zero byte, which a plain literal would lose.
  const std::string alg =
      Tlv(0x30, Tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B") + std::string("\x05\x00", 2));
  // issuerName and serial go in as complete DER elements, tag and length included. ownSerial
  // differs: it is the bare content and gets its tag below. Callers therefore pass Tlv(0x02,
  // "\x7F") for one and "\x01" for the other.
  const std::string holder = Tlv(0xA0, Tlv(0x30, Tlv(0xA4, issuerName)) + serial);
  const std::string aa =
      Tlv(0x30,
          Tlv(0xA4, Tlv(0x30, Tlv(0x31, Tlv(0x30, Tlv(0x06, "\x55\x04\x03") + Tlv(0x0C, "AA"))))));
  const std::string validity =
      Tlv(0x30, Tlv(0x18, "20240101000000Z") + Tlv(0x18, "20400101000000Z"));
  const std::string role = Tlv(0x30, Tlv(0x06, "\x55\x04\x48") + Tlv(0x31, Tlv(0x0C, "Prokurist")));
  const std::string info =
      Tlv(0x30, holder + aa + alg + Tlv(0x02, ownSerial) + validity + Tlv(0x30, role));
  // The signature is two fixed bytes, so the result can be decoded but would not pass a signature
  // check.
  return Tlv(0x30, info + alg + Tlv(0x03, std::string("\x00\x11", 2)));
}

}  // namespace

TEST(AttributeCertificates, BelongToTheirHolderOnly) {
  const auto erika = Load(qem::testing::kSignerCertDer);
  const auto max = Load(qem::testing::kRevokedSignerCertDer);
  // Issuer and serial come from the decoded certificate, so the attribute certificate built from
  // them refers to exactly this holder.
  const std::string erikaIssuer = Bytes(erika->m_issuerName);
  const std::string erikaSerial = Bytes(erika->m_serialNumber);

  const fs::path dir = qem::testing::TestTempDir() / "acs";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  const std::string own = AttributeCertificate(erikaIssuer, erikaSerial, "\x01");
  std::ofstream(dir / "erika.ac", std::ios::binary) << own;
  // The same image followed by other bytes. The count of 1 below holds only if the search cuts the
  // file to the length of its DER element before comparing it with erika.ac.
  std::ofstream(dir / "copy.ac", std::ios::binary) << own << "trailing bytes";
  // Right issuer but another serial, so a match on the issuer alone would wrongly count this one.
  std::ofstream(dir / "other_serial.ac", std::ios::binary)
      << AttributeCertificate(erikaIssuer, Tlv(0x02, "\x7F"), "\x02");
  std::ofstream(dir / "junk.ac", std::ios::binary) << "not DER";
  fs::copy_file(PkiFile(qem::testing::kSignerCertDer), dir / "erika.der");  // no kind 5

  CqemCertificate ac;
  EXPECT_GT(static_cast<LONG>(ac.m_der.SetBytes(own.data(), static_cast<DWORD>(own.size()))), 0);
  ASSERT_EQ(ac.Decode(), 1u);
  ASSERT_EQ(ac.m_bKind, CqemCertificate::kAttributeCertificate);
  CqemString holderRef, erikaRef;
  EXPECT_EQ(ac.GetHolderIssuerAndSerial(holderRef), 1u);
  EXPECT_EQ(erika->GetHolderIssuerAndSerial(erikaRef), 1u);  // not kind 5: its own
  EXPECT_EQ(Bytes(holderRef), Bytes(erikaRef));

  // The refusal has to be tried before the accepted link: once that has filled m_holderSubject,
  // the check for an empty field would show nothing.
  EXPECT_EQ(ac.LinkHolder(max.get()), QEM_E_INVALID_PARAMETER);
  EXPECT_TRUE(ac.m_holderSubject.IsEmpty());
  EXPECT_EQ(ac.LinkHolder(erika.get()), QEM_S_OK);
  EXPECT_EQ(Bytes(ac.m_holderSubject), Bytes(erika->m_subjectName));
  // The link goes one way, from the attribute certificate to its holder; the holder refuses the
  // reverse.
  EXPECT_EQ(erika->LinkHolder(&ac), QEM_E_INVALID_PARAMETER);

  const std::string folder = dir.string();
  CqemCertList found;
  EXPECT_EQ(erika->FindAttributeCertificates(&found, folder.c_str()), QEM_S_OK);
  EXPECT_EQ(found.GetCount(), 1u);  // the copy is the same image; other_serial is not hers
  EXPECT_EQ(erika->HasAttributeCertificates(folder.c_str()), QEM_S_OK);

  CqemCertList none;
  // No match gives 0, not an error code. A missing folder and a null list give 0 too, so the
  // result alone does not tell these cases apart.
  EXPECT_EQ(max->FindAttributeCertificates(&none, folder.c_str()), 0u);
  EXPECT_EQ(none.GetCount(), 0u);
  EXPECT_EQ(max->HasAttributeCertificates(folder.c_str()), 0u);
  EXPECT_EQ(erika->HasAttributeCertificates((dir / "missing").string().c_str()), 0u);
  EXPECT_EQ(erika->FindAttributeCertificates(nullptr, folder.c_str()), 0u);
}

// The test PKI's attribute certificates have the RFC 5755 v2 layout (holder SEQUENCE, issuer
// v2Form): they read as kind 5 with Erika as holder and ca1 as issuer, and are found for her.
TEST(AttributeCertificates, VersionTwoReadsAsTheOlderLayout) {
  const auto erika = Load(qem::testing::kSignerCertDer);
  const auto max = Load(qem::testing::kRevokedSignerCertDer);
  const auto ca1 = Load(qem::testing::kIntermediateCertDer);
  const fs::path dir = qem::testing::TestTempDir() / "acs_v2";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Each file is checked by itself and then copied, so the folder searched afterwards holds
  // exactly these two attribute certificates.
  for (const std::string_view file :
       {qem::testing::kSignerAttributeCert1, qem::testing::kSignerAttributeCert2}) {
    SCOPED_TRACE(file);
    const auto ac = Load(file);
    EXPECT_EQ(ac->m_bKind, CqemCertificate::kAttributeCertificate);
    EXPECT_EQ(ac->m_lVersion, 2);
    CqemString holderRef, erikaRef, issuer;
    EXPECT_EQ(ac->GetHolderIssuerAndSerial(holderRef), 1u);
    EXPECT_EQ(erika->GetIssuerAndSerial(erikaRef), 1);
    EXPECT_EQ(Bytes(holderRef), Bytes(erikaRef));
    EXPECT_EQ(ac->LinkHolder(erika.get()), QEM_S_OK);
    // The comparison with ca1's subject needs the bare Name, so the call has to take it out of the
    // newer layout's wrapping.
    EXPECT_EQ(ac->GetIssuerNameDer(issuer), QEM_S_OK);
    EXPECT_EQ(Bytes(issuer), Bytes(ca1->m_subjectName));
    fs::copy_file(PkiFile(file), dir / file);
  }
  CqemCertList found, none;
  EXPECT_EQ(erika->FindAttributeCertificates(&found, dir.string().c_str()), QEM_S_OK);
  // Two different certificates for one holder both stay, unlike the identical copies in the test
  // above, which count once.
  EXPECT_EQ(found.GetCount(), 2u);
  EXPECT_EQ(max->FindAttributeCertificates(&none, dir.string().c_str()), 0u);
}

TEST(CrlDistributionPoint, FilledFromTheExtensionOnce) {
  const auto erika = Load(qem::testing::kSignerCertDer);
  // This call fills m_distributionPoints, so it has to come before the text is read.
  EXPECT_EQ(erika->GetCrlDistributionPoint(), QEM_S_OK);
  CqemString text;
  EXPECT_EQ(erika->m_distributionPoints.GetText(text), QEM_S_OK);
  EXPECT_NE(Bytes(text).find("http://127.0.0.1:18080/ca1.crl"), std::string::npos);
  EXPECT_EQ(erika->GetCrlDistributionPoint(), QEM_S_OK);  // already known

  const auto root = Load(qem::testing::kRootRsaCertDer);  // a root names no list
  // A certificate without the extension gives 0 and leaves the field empty.
  EXPECT_EQ(root->GetCrlDistributionPoint(), 0u);
  EXPECT_TRUE(root->m_distributionPoints.m_der.IsEmpty());
}

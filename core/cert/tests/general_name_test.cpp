// General names, GeneralNames lists, IssuerSerial and the two name choices.
#include "core/cert/general_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/cert/issuer_serial.h"
#include "core/cert/name_choice.h"
#include "core/cert/subject_choice.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/base/der_cursor.h"
#include "core/ident/data_files.h"
#include "testing/files.h"

namespace {

using namespace qem::cert::test;

const std::string kCaName = Tlv(0x30, Tlv(0x31, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x13, "CA"))));
const std::string kOtherCaName =
    Tlv(0x30, Tlv(0x31, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x13, "Alias CA"))));
const std::string kUpn =
    Tlv(0xA0, Oid("1.3.6.1.4.1.311.20.2.3") + Tlv(0xA0, Tlv(0x0C, "j\xC3\xB6rg@example.test")));

std::unique_ptr<CqemGeneralNames> ReadNames(const std::string& der, DWORD* rc = nullptr) {
  auto names = std::make_unique<CqemGeneralNames>();
  const DWORD result = names->ReadDer(Bytes(der));
  if (rc) *rc = result;
  return names;
}

std::string NamesText(const std::string& der, DWORD flags = 0) {
  CqemString text("stale");
  (void)ReadNames(der)->GetText(text, flags);
  return ToStd(text);
}

TEST(GeneralName, ReadsEachKind) {
  struct Case {
    const char* name;
    std::string der;
    DWORD result;
    BYTE kind;
    std::string value;
    DWORD textResult;
    std::string text;
  };
  const Case kCases[] = {
      {"e-mail", Tlv(0x81, "a@b.de"), QEM_S_OK, 0x81, "a@b.de", QEM_S_OK, "a@b.de"},
      {"DNS name", Tlv(0x82, "example.test"), QEM_S_OK, 0x82, "example.test", QEM_S_OK,
       "example.test"},
      {"URI", Tlv(0x86, "http://x/"), QEM_S_OK, 0x86, "http://x/", QEM_S_OK, "http://x/"},
      {"IP address, read without text", Hex("87 04 7F 00 00 01"), QEM_S_OK, 0x87,
       Hex("7F 00 00 01"), QEM_E_EXCEPTION, ""},
      {"other name", kUpn, QEM_S_OK, 0xA0, Tlv(0x0C, "j\xC3\xB6rg@example.test"), QEM_S_OK,
       "Benutzerprinzipalname\r\n   j\xC3\xB6rg@example.test"},
      {"other name without OID", Tlv(0xA0, Tlv(0x02, "\x01")), QEM_E_EXCEPTION, 255, "",
       QEM_E_EXCEPTION, ""},
      {"directory name", Tlv(0xA4, kCaName), QEM_S_OK, 0xA4, kCaName, 1, "CN = CA\r\n"},
      {"directory name that is no Name", Tlv(0xA4, Tlv(0x31, "")), QEM_E_EXCEPTION, 255,
       Tlv(0x31, ""), QEM_E_EXCEPTION, ""},
      {"registered ID", Tlv(0xA8, Hex("55 04 03")), QEM_S_OK, 0xA8, "", QEM_S_OK,
       "Allgemeiner Name"},
      {"registered ID, primitive", Tlv(0x88, Hex("55 04 03")), QEM_S_OK, 0x88, "", QEM_S_OK,
       "Allgemeiner Name"},
      {"x400Address", Tlv(0xA3, ""), QEM_E_EXCEPTION, 255, "", QEM_E_EXCEPTION, ""},
      {"ediPartyName", Tlv(0xA5, ""), QEM_E_EXCEPTION, 255, "", QEM_E_EXCEPTION, ""},
      {"unknown tag", Tlv(0x83, "x"), 0, 255, "", QEM_E_EXCEPTION, ""},
      {"cut off", Hex("86 05 41"), 0, 255, "", QEM_E_EXCEPTION, ""},
      {"empty", "", 0, 255, "", QEM_E_EXCEPTION, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemGeneralName name;
    name.m_der = Bytes(c.der);
    EXPECT_EQ(name.ReadDer(), c.result);
    EXPECT_EQ(name.m_bKind, c.kind);
    EXPECT_EQ(ToStd(name.m_value), c.value);
    CqemString text("stale");
    EXPECT_EQ(name.GetText(text), c.textResult);
    EXPECT_EQ(ToStd(text), c.text);
  }
  CqemGeneralName registered;
  registered.m_der = Bytes(Tlv(0xA8, Hex("55 04 03")));
  ASSERT_EQ(registered.ReadDer(), QEM_S_OK);
  EXPECT_EQ(ToStd(registered.m_otherNameOid), Oid("2.5.4.3"));
}

TEST(GeneralNames, Texts) {
  const std::string email = Tlv(0x81, "a@b.de");
  const std::string uri = Tlv(0x86, "http://x/");
  const std::string dns = Tlv(0x82, "example.test");
  EXPECT_EQ(NamesText(Tlv(0x30, email + uri)), "a@b.de\r\nhttp://x/");
  EXPECT_EQ(NamesText(Tlv(0x30, email + dns), 0x10000001), "a@b.de");
  EXPECT_EQ(NamesText(Tlv(0x30, email + dns), 0x10000002), "example.test");
  EXPECT_EQ(NamesText(Tlv(0x30, Hex("87 04 7F 00 00 01") + uri)), "http://x/");
  EXPECT_EQ(NamesText(Tlv(0x30, Tlv(0xA4, kCaName) + email)), "CN = CA\r\na@b.de");
  EXPECT_EQ(NamesText(Tlv(0x30, email + Tlv(0xA4, kCaName))), "a@b.de\r\nCN = CA\r\n");

  CqemString text("stale");
  EXPECT_EQ(ReadNames(Tlv(0x30, Hex("87 04 7F 00 00 01")))->GetText(text), 0u);
  EXPECT_EQ(text.GetLength(), 0u);
}

TEST(GeneralNames, ReadingKeepsTheNamesThatRead) {
  DWORD rc = 0;
  auto names = ReadNames(Tlv(0x30, Tlv(0x81, "a@b.de") + Tlv(0xA3, "") + Tlv(0x86, "u")), &rc);
  EXPECT_EQ(rc, QEM_S_OK);  // the result of the last name
  EXPECT_EQ(names->GetCount(), 2u);

  names = ReadNames(Tlv(0x30, Tlv(0x81, "a@b.de") + Tlv(0xA3, "")), &rc);
  EXPECT_EQ(rc, QEM_E_EXCEPTION);
  EXPECT_EQ(names->GetCount(), 1u);

  EXPECT_EQ(ReadNames(Hex("30 00"), &rc)->GetCount(), 0u);
  EXPECT_EQ(rc, 0u);
  EXPECT_EQ(ReadNames(Tlv(0x31, Tlv(0x81, "a")), &rc)->GetCount(), 0u);
  EXPECT_EQ(rc, 0u);
}

TEST(GeneralName, DirectoryNameEquality) {
  CqemName name;
  ASSERT_EQ(name.ReadDer(Bytes(Tlv(0x30, Tlv(0x31, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x13, "ca")))))),
            1u);
  auto names =
      ReadNames(Tlv(0x30, Tlv(0xA4, kCaName) + Tlv(0x81, "CN = CA") + Tlv(0x86, "CN = CA")));
  ASSERT_EQ(names->GetCount(), 3u);
  EXPECT_TRUE(names->GetAt(0)->IsDirectoryNameEqual(name));
  EXPECT_FALSE(names->GetAt(1)->IsDirectoryNameEqual(name));
  EXPECT_FALSE(names->GetAt(2)->IsDirectoryNameEqual(name));
}

// Data/qemCertCRL.ini in a folder of the test's own, behind a checker that accepts or refuses.
class IssuerAlias : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = qem::testing::TestTempDir() / "cert_alias";
    std::filesystem::create_directories(folder_ / "Data");
    std::string section;
    for (unsigned char b : kCaName) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      section += kDigits[b >> 4];
      section += kDigits[b & 15];
    }
    std::string alias;
    for (unsigned char b : kOtherCaName) {
      static constexpr char kDigits[] = "0123456789abcdef";
      alias += kDigits[b >> 4];
      alias += kDigits[b & 15];
    }
    std::ofstream(folder_ / "Data" / "qemCertCRL.ini")
        << "[" << section << "]\r\nIssuer2Hex=" << alias << "\r\n";
  }
  void TearDown() override {
    CqemSetDataFiles(nullptr);
    std::filesystem::remove_all(folder_);
  }
  void Accept(bool accept) {
    files_ = std::make_unique<CqemFixedDataFiles>(accept, folder_.c_str());
    CqemSetDataFiles(files_.get());
  }

  std::filesystem::path folder_;
  std::unique_ptr<CqemFixedDataFiles> files_;
};

TEST_F(IssuerAlias, ContainsMatchesTheNameOrItsAlias) {
  const std::string other = Tlv(0xA4, kOtherCaName);
  auto names = ReadNames(Tlv(0x30, Tlv(0x86, "http://x/") + other));
  Accept(true);
  EXPECT_EQ(names->Contains(Bytes(other), 0), 1u);
  EXPECT_EQ(names->Contains(Bytes(kOtherCaName), 0), 0u);
  EXPECT_EQ(names->Contains(Bytes(kOtherCaName), kQemMatchIssuerAlias), 1u);
  EXPECT_EQ(names->Contains(Bytes(kCaName), 0), 0u);
  EXPECT_EQ(names->Contains(Bytes(kCaName), kQemMatchIssuerAlias), 1u);  // through the alias
  Accept(false);
  EXPECT_EQ(names->Contains(Bytes(kCaName), kQemMatchIssuerAlias), 0u);  // file not read
}

TEST(IssuerSerial, ReadsAndWritesItsText) {
  FakeLanguageTexts texts(" 411 ");
  ScopedLanguageTexts scope(&texts);
  const std::string fields = Tlv(0x30, Tlv(0xA4, kCaName)) + Hex("02 02 10 00");
  CqemIssuerSerial serial;
  ASSERT_EQ(serial.ReadDer(Bytes(Tlv(0x30, fields + Hex("03 02 00 A5")))), QEM_S_OK);
  EXPECT_EQ(ToStd(serial.m_der), fields + Hex("03 02 00 A5"));
  EXPECT_EQ(serial.m_serial.m_dwValue, 0x1000u);
  EXPECT_EQ(ToStd(serial.m_issuerUid), "03 02 00 A5 ");
  CqemString text;
  EXPECT_EQ(serial.GetText(text), QEM_S_OK);
  EXPECT_EQ(ToStd(text), "CN = CA\r\nT411 = 0x1000");

  struct Case {
    const char* name;
    std::string der;
  };
  const Case kBad[] = {
      {"no names", Tlv(0x30, Hex("30 00 02 01 01"))},
      {"no serial", Tlv(0x30, Tlv(0x30, Tlv(0xA4, kCaName)))},
      {"not a SEQUENCE", Tlv(0x31, fields)},
  };
  for (const Case& c : kBad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serial.ReadDer(Bytes(c.der)), 0u);
  }
  EXPECT_EQ(serial.GetText(text), 0u);  // the record was cleared
}

TEST(SubjectChoice, ReadsNameOrHolder) {
  FakeLanguageTexts texts(" 411 ");
  ScopedLanguageTexts scope(&texts);
  struct Case {
    const char* name;
    std::string der;
    DWORD result;
    LONG kind;
    std::string text;
  };
  const Case kCases[] = {
      {"subject name", kCaName, 1, CqemSubjectChoice::kDirectoryName, "CN = CA\r\n"},
      {"baseCertificateID", Tlv(0xA0, Tlv(0x30, Tlv(0xA4, kCaName)) + Hex("02 01 07")), QEM_S_OK,
       CqemSubjectChoice::kBaseCertificateId, "CN = CA\r\nT411 = 0x07"},
      {"entityName", Tlv(0xA1, Tlv(0x81, "a@b.de")), QEM_S_OK, CqemSubjectChoice::kEntityName,
       "a@b.de"},
      {"entityName without names", Tlv(0xA1, ""), 0, CqemSubjectChoice::kNone, ""},
      {"other tag", Tlv(0xA2, ""), 0, CqemSubjectChoice::kNone, ""},
      {"empty", "", QEM_E_INVALID_PARAMETER, CqemSubjectChoice::kNone, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemSubjectChoice choice;
    EXPECT_EQ(choice.ReadDer(Bytes(c.der)), c.result);
    EXPECT_EQ(choice.m_lKind, c.kind);
    CqemString text;
    (void)choice.GetText(text);
    EXPECT_EQ(ToStd(text), c.text);
    CqemString value("stale");
    EXPECT_EQ(choice.GetNthValue(1001, value, 0), c.kind == 0 ? 1u : 0u);
    EXPECT_EQ(ToStd(value), c.kind == 0 ? "CA" : "");
  }
  // The holder inside an attribute certificate, reached with a cursor.
  const CqemString holder = Bytes(Tlv(0x30, Tlv(0xA1, Tlv(0xA4, kCaName))));
  CqemDerCursor c;
  ASSERT_EQ(c.ReadNext(holder), 0x30);
  CqemSubjectChoice choice;
  EXPECT_EQ(choice.ReadDer(holder, &c), QEM_S_OK);
  EXPECT_EQ(choice.m_lKind, CqemSubjectChoice::kEntityName);
}

TEST(NameChoice, DirectoryNameOrGeneralNames) {
  struct Case {
    const char* name;
    std::string der;
    DWORD result;
    BYTE kind;
    DWORD nameResult;
    std::string nameDer;
  };
  const Case kCases[] = {
      {"directory name", kCaName, 1, CqemNameChoice::kDirectoryName, QEM_S_OK, kCaName},
      {"one directory name in GeneralNames", Tlv(0x30, Tlv(0xA4, kCaName)), QEM_S_OK,
       CqemNameChoice::kGeneralNames, QEM_S_OK, kCaName},
      {"two GeneralNames", Tlv(0x30, Tlv(0xA4, kCaName) + Tlv(0x81, "a")), QEM_S_OK,
       CqemNameChoice::kGeneralNames, 0, "stale"},
      {"one URI", Tlv(0x30, Tlv(0x86, "u")), QEM_S_OK, CqemNameChoice::kGeneralNames, 0, "stale"},
      {"empty SEQUENCE", Hex("30 00"), 0, CqemNameChoice::kNone, 0, "stale"},
      {"not a SEQUENCE", Tlv(0x31, ""), QEM_E_INVALID_PARAMETER, CqemNameChoice::kNone, 0, "stale"},
      {"empty", "", QEM_E_INVALID_PARAMETER, CqemNameChoice::kNone, 0, "stale"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemNameChoice choice;
    EXPECT_EQ(choice.ReadDer(Bytes(c.der)), c.result);
    EXPECT_EQ(choice.m_bKind, c.kind);
    CqemString der("stale");
    EXPECT_EQ(choice.GetDirectoryNameDer(der), c.nameResult);
    EXPECT_EQ(ToStd(der), c.nameDer);
  }
}

}  // namespace

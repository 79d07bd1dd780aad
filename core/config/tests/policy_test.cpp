// The policy table and the algorithm catalogue over small .ini fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/algorithm_catalogue.h"
#include "core/config/policy_file.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/data_files.h"
#include "core/ident/tests/ident_test_util.h"
#include "testing/files.h"

namespace {

using qem::ident::test::Shell;
using qem::ident::test::ToStd;

// A folder of its own with a checker that accepts or refuses every file.
class PolicyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Data subfolder must exist before a test writes the catalogue there, because ofstream
    // creates files but no folders.
    folder_ = qem::testing::TestTempDir() / "policy";
    std::filesystem::create_directories(folder_ / "Data");
    Accept(true);
  }
  // The policy table and the data files pointer outlive the fixture. The table is emptied so that
  // no entries reach the next test, and the pointer is cleared before files_ is destroyed.
  void TearDown() override {
    CqemGetPolicyTable().DeleteAll();
    CqemSetDataFiles(nullptr);
    std::filesystem::remove_all(folder_);
  }
  // Call this before the load it should affect: LoadPolicy or the catalogue's constructor. The
  // object handed over stays owned by files_, and the folder is passed with its closing slash.
  void Accept(bool accept) {
    files_ = std::make_unique<CqemFixedDataFiles>(accept, (folder_.string() + "/").c_str());
    CqemSetDataFiles(files_.get());
  }
  void Write(const char* name, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the next call reads it.
    std::ofstream(folder_ / name) << content;
  }

  std::filesystem::path folder_;
  std::unique_ptr<CqemFixedDataFiles> files_;
};

const char kPolicy[] =
    "[/Verification/FailOnRevocation/]\n"
    "FailOnRevocation=long:0\n"
    "FailOnRevocation=long:1\n"
    "ReasonsNonFail=string:a:b\n"
    "Typed=dword:5\n"
    "NoColon=long\n"
    "Odd=float:1\n"
    "[/Verification/TrustLists]\n"
    "AcceptListsWithoutCRL=long:0x10\n";

TEST_F(PolicyFiles, PolicyReadsTypedValuesOnlyWhenAccepted) {
  Write("qemPolicy.ini", kPolicy);
  CqemIniTable& table = CqemGetPolicyTable();
  table.LoadPolicy();
#if QEM_CONNECTOR_BUILD
  EXPECT_EQ(table.GetCount(), 0u);  // the connector never loads a policy
  GTEST_SKIP();
#endif
  // The two results tell absence from a wrong type. 0 means no such entry, as for NoColon and Odd,
  // which are dropped on loading. QEM_E_INVALID_PARAMETER means the entry exists but holds another
  // type. Typed=dword:5 is kept, yet answers neither as a number nor as a string.
  struct Case {
    const char* section;
    const char* key;
    DWORD numberResult;
    LONG number;
    DWORD stringResult;
    const char* text;
  } cases[] = {
      // trailing "/" dropped; the later line wins; names match without regard to case
      {"/Verification/FailOnRevocation", "FailOnRevocation", QEM_S_OK, 1, QEM_E_INVALID_PARAMETER,
       ""},
      {"/verification/failonrevocation", "FAILONREVOCATION", QEM_S_OK, 1, QEM_E_INVALID_PARAMETER,
       ""},
      {"/Verification/FailOnRevocation", "ReasonsNonFail", QEM_E_INVALID_PARAMETER, 0, QEM_S_OK,
       "a:b"},
      {"/Verification/FailOnRevocation", "Typed", QEM_E_INVALID_PARAMETER, 0,
       QEM_E_INVALID_PARAMETER, ""},
      {"/Verification/FailOnRevocation", "NoColon", 0, 0, 0, ""},
      {"/Verification/FailOnRevocation", "Odd", 0, 0, 0, ""},
      {"/Verification/TrustLists", "AcceptListsWithoutCRL", QEM_S_OK, 16, QEM_E_INVALID_PARAMETER,
       ""},
      {"/Verification/TrustLists", "Missing", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.key);
    LONG number = 0;
    CqemString text;
    EXPECT_EQ(table.GetNumber(c.section, c.key, number), c.numberResult);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(table.GetString(c.section, c.key, text), c.stringResult);
    EXPECT_EQ(ToStd(text), c.text);
  }
  // The four are FailOnRevocation, counted once despite its two lines, ReasonsNonFail, Typed and
  // AcceptListsWithoutCRL.
  EXPECT_EQ(table.GetCount(), 4u);

  Accept(false);  // a refused file reads as absent
  table.LoadPolicy();
  // Starting from 7 shows that a failed lookup leaves the caller's number alone; a start of 0
  // could not be told from a written 0.
  LONG number = 7;
  EXPECT_EQ(table.GetNumber("/Verification/FailOnRevocation", "FailOnRevocation", number), 0u);
  EXPECT_EQ(number, 7);
}

TEST_F(PolicyFiles, TableStaysSortedAndFindsInsertionPoints) {
  CqemIniTable table;
  // The keys arrive unsorted and end as a, C, m, x. The missing b would go between a and C, hence
  // index 1, and section t sorts after all of s, hence 4, one past the last entry.
  for (const char* key : {"m", "c", "x", "a", "C"}) {
    auto entry = std::make_unique<CqemIniEntry>();
    entry->section.SetText("s");
    entry->key.SetText(key);
    ASSERT_EQ(table.Insert(std::move(entry)), QEM_S_OK);
  }
  EXPECT_EQ(table.GetCount(), 4u);  // "C" replaced "c"
  EXPECT_EQ(table.FindIndex("s", "a"), 0);
  EXPECT_EQ(table.FindIndex("s", "b"), 1);
  EXPECT_EQ(table.FindIndex("s", "M"), 2);
  EXPECT_EQ(table.FindIndex("t", "a"), 4);
  // The replacing entry brings its own spelling, so a search for c returns the key written as C.
  EXPECT_EQ(ToStd(table.Find("S", "c")->key), "C");
  EXPECT_EQ(table.Find("s", "b"), nullptr);
}

// Profile 1.2.3: periods 1 (2001), 2 (2010), 3 (2020) in that order, period 3 in force.
const char kCatalogue[] =
    "[General]\nDescription=Test catalogue\nVersion=7\n"
    "[1.2.3]\n0=3\n1=P2001\n2=P2010\n3=P2020\n"
    "[1.9]\n0=2\n1=P2001\n"
    "[P2001]\nDate=2001-01-01\nsha1=0\nsha256=0\nrsa=0\nrsaNoKey=0\n"
    "[P2010]\nDate=2010-01-01\nsha1=0x80800000\nsha256=0\nrsa=0xC0008002\nrsaNoKey=0x80008002\n"
    "[P2020]\nDate=2020-01-01\nsha1=0x80C00000\nsha256=0\nrsa=0xC0008002\nrsaNoKey=0x80008002\n";

TEST_F(PolicyFiles, HashValidUntilADate) {
  // The file must be written before the catalogue is constructed, since there is no separate call
  // to open it.
  Write("Data/qemAlgCat.ini", kCatalogue);
  CqemAlgorithmCatalogue catalogue;
  ASSERT_TRUE(catalogue.IsOpen());
  CqemString description, version;
  EXPECT_EQ(catalogue.GetDescription(description, version), QEM_S_OK);
  EXPECT_EQ(ToStd(version), "7");

  // The use is matched as a bit against the period's value. For sha1, 0x800000 is set in both
  // 0x80800000 (2010) and 0x80C00000 (2020), so the date is 2010; 0x400000 is set only in the
  // latter, so it is 2020; 0x200000 is set in neither. Profile 1.9 names period 2 as in force but
  // lists only period 1, which gives an exception, not the 0 of an unknown profile.
  struct Case {
    const char* profile;
    const char* algorithm;
    DWORD use;
    const char* dateIn;
    DWORD result;
    LONG unsuitable;
    const char* dateOut;
  } cases[] = {
      // sha1 is unsuitable for signatures since the first listed period with that verdict
      {"1.2.3", "sha1", 0x800000, "", QEM_S_OK, -1, "2010-01-01"},
      {"1.2.3", "sha1", 0x800000, "2005-06-01", QEM_S_OK, -1, "2005-06-01"},  // smaller kept
      {"1.2.3", "sha1", 0x800000, "2015-06-01", QEM_S_OK, -1, "2010-01-01"},
      {"1.2.3", "sha1", 0x400000, "", QEM_S_OK, -1, "2020-01-01"},  // time stamps: later
      {"1.2.3", "sha1", 0x200000, "", QEM_S_OK, 0, ""},             // OCSP: not restricted
      {"1.2.3", "sha256", 0x800000, "", QEM_S_OK, 0, ""},
      {"1.2.3.4", "sha1", 0x800000, "", QEM_S_OK, -1, "2010-01-01"},  // parent profile
      {"1.2.3", "md5", 0x800000, "", QEM_S_OK, -1, "2001-01-01"},     // unknown: never suitable
      {"7.7", "sha1", 0x800000, "", 0, 0, ""},                        // profile missing
      {"1.9", "sha1", 0x800000, "", QEM_E_EXCEPTION, 0, ""},          // period in force missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.algorithm + " " + c.dateIn);
    LONG unsuitable = 0;
    // The date goes in and out: the earlier of the given and the found date remains, and an empty
    // one counts as no limit. So 2005-06-01 stays, while 2015-06-01 becomes 2010-01-01.
    CqemString date(c.dateIn);
    EXPECT_EQ(catalogue.CheckHash(unsuitable, date, c.profile, c.algorithm, c.use), c.result);
    EXPECT_EQ(unsuitable, c.unsuitable);
    EXPECT_EQ(ToStd(date), c.dateOut);
  }
}

TEST_F(PolicyFiles, SignatureKeySizeCondition) {
  Write("Data/qemAlgCat.ini", kCatalogue);
  CqemAlgorithmCatalogue catalogue;
  const CqemString key1400 =
      qem::testing::Bytes(Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1400 "
                                "2>/dev/null | openssl pkey -pubout -outform DER"));
  const CqemString key2048 =
      qem::testing::Bytes(Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 "
                                "2>/dev/null | openssl pkey -pubout -outform DER"));
  // This stops the test if key generation went wrong, before a bad key could pass for an
  // unsuitable one.
  ASSERT_EQ(CqemRsaKeyBits(key1400), 1400u);
  // The values of rsa and rsaNoKey differ only in bit 0x40000000, and with it the key size
  // matters: 2048 bits pass under rsa but not under rsaNoKey. Both are 0 in the 2001 period, so
  // the date found is that of 2010.
  struct Case {
    const char* algorithm;
    const CqemString* key;
    LONG unsuitable;
    const char* date;
  } cases[] = {
      {"rsa", &key1400, -1, "2010-01-01"},  // needs at least 1536 bits
      {"rsa", &key2048, 0, ""},
      {"rsaNoKey", &key2048, -1, "2010-01-01"},  // without the key condition: never
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm);
    LONG unsuitable = 0;
    CqemString date;
    EXPECT_EQ(catalogue.CheckSignature(unsuitable, date, "1.2.3", c.algorithm, 0x8000, *c.key),
              QEM_S_OK);
    EXPECT_EQ(unsuitable, c.unsuitable);
    EXPECT_EQ(ToStd(date), c.date);
  }
}

TEST_F(PolicyFiles, RefusedCatalogueIsNotOpened) {
  Write("Data/qemAlgCat.ini", kCatalogue);
  // The file is present and well formed, so the refusal alone keeps the catalogue closed.
  Accept(false);
  CqemAlgorithmCatalogue catalogue;
  EXPECT_FALSE(catalogue.IsOpen());
  LONG unsuitable = 0;
  CqemString date;
  EXPECT_EQ(catalogue.CheckHash(unsuitable, date, "1.2.3", "sha1", 0x800000), QEM_E_FAILURE);
  // The verdict stays 0, the same value a suitable algorithm gets. Callers must look at the result
  // before they trust it.
  EXPECT_EQ(unsuitable, 0);
}

}  // namespace

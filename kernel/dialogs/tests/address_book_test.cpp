// The address book: the directory list from the registry and qemLDAP.ini, the filter with its
// escapes and T.61 copy, the certificate search against a loopback slapd, and the wizard over
// the recipient dialog with its messages answered by the dialog script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMessageBox>
#include <QTreeWidget>

#include <cstring>
#include <memory>
#include <string>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "kernel/cards/card_layer.h"
#include "kernel/dialogs/address_book_sheet.h"
#include "kernel/dialogs/recipient_dialog.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/jobs/ldap_directory.h"
#include "modules/support/tests/slapd_fixture.h"
#include "platform/certstore/cert_store.h"
#include "platform/os/registry.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/title_fit.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;
// The two account keys the directory list reads, both below HKEY_CURRENT_USER. Outlook's accounts
// come first in the list the tests expect.
constexpr const char* kOutlook =
    "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts";
constexpr const char* kInternet = "Software\\Microsoft\\Internet Account Manager\\Accounts";
constexpr std::string_view kTender = qem::testing::kTenderExtCertDer;
constexpr std::string_view kSignatureOnly = qem::testing::kEcSignerCertDer;  // digitalSignature

// An account key with string values and DWORD values.
void Account(const char* path, const char* subkey,
             std::vector<std::pair<const char*, std::string>> texts,
             std::vector<std::pair<const char*, DWORD>> numbers = {}) {
  HKEY key = nullptr;
  const std::string name = std::string(path) + "\\" + subkey;
  // ASSERT_EQ returns from the function it stands in, which is why Account returns void. A failure
  // here ends Account, not the test that called it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The length includes the terminating NUL, as REG_SZ data should.
  for (const auto& [value, text] : texts)
    ASSERT_EQ(RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  for (const auto& [value, number] : numbers)
    ASSERT_EQ(RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
              ERROR_SUCCESS);
  RegCloseKey(key);
}

// One "name@server:port" per directory, separated by blanks and in list order, so a single string
// comparison checks content and order together. Port() is printed rather than the stored m_dwPort,
// which makes the default ports visible: a secure account stored with port 0 shows as 636.
std::string Describe(const CqemLdapDirectoryList& list) {
  std::string out;
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    const CqemLdapDirectory& d = *list.GetAt(i);
    out += std::string(out.empty() ? "" : " ") + d.m_strName.GetText() + "@" +
           d.m_strServer.GetText() + ":" + std::to_string(d.Port());
  }
  return out;
}

// Turns certificates into the names of the test files they came from, by comparing the whole DER
// encoding; one that matches no known file shows as "?". known.data() is used as a C string, so
// the constants must be views of complete string literals.
std::string Names(const CqemCertList& list) {
  std::string out;
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    const CqemCertificate& certificate = *list.GetAt(i);
    const char* name = "?";
    for (std::string_view known : {qem::testing::kEncryptionCertDer, kTender, kSignatureOnly}) {
      const auto der = qem::testing::ReadPkiFile(known);
      if (certificate.m_der.GetLength() == der.size() &&
          std::memcmp(der.data(), certificate.m_der.GetData(), der.size()) == 0)
        name = known.data();
    }
    out += std::string(out.empty() ? "" : " ") + name;
  }
  return out;
}

// One slapd serves the whole suite, while the registry is emptied around each test. When the
// server cannot start, s_server stays null and s_problem keeps the reason, so the tests that need
// it can skip with a message.
class AddressBook : public DialogTest {
 protected:
  static void SetUpTestSuite() {
    auto file = [](std::string_view name) { return "file://" + qem::testing::PkiFile(name); };
    // Builds one LDIF entry. cn brings its own separator, because LDIF writes plain text after one
    // colon and base64 after two, which the name with umlauts needs. The ":<" form makes the
    // certificate's value come from the file at that URL. The blank line at the end separates the
    // entries.
    auto person = [&](const std::string& uid, const std::string& cn, std::string_view certificate,
                      const std::string& more = {}) {
      return "dn: uid=" + uid + "," + slapdtest::kSuffix + "\nobjectClass: inetOrgPerson\n" + more +
             "uid: " + uid + "\ncn" + cn + "\nsn: Mustermann\nmail: " + uid +
             "@example.test\nuserCertificate;binary:< " + file(certificate) + "\n\n";
    };
    // Erika twice (her encryption certificate and the tender one), Eva with a signature key
    // only, Max with his entry revoked, and Jürgen Müller stored in UTF-8.
    const std::string entries =
        person("erika", ": Erika Mustermann", qem::testing::kEncryptionCertDer) +
        person("vergabe", ": Erika Mustermann", kTender) +
        person("eva", ": Eva Mustermann", kSignatureOnly) +
        person("max", ": Max Mustermann", kTender,
               "objectClass: qemRevocable\nrevokeTimestamp: 20250101000000Z\n") +
        person("mueller", ":: SsO8cmdlbiBNw7xsbGVy", qem::testing::kEncryptionCertDer);
    // revokeTimestamp is no standard attribute: a schema of the test's own.
    const std::string schema =
        "include /etc/ldap/schema/cosine.schema\ninclude /etc/ldap/schema/inetorgperson.schema\n"
        "attributetype ( 1.3.6.1.4.1.32473.77.1 NAME 'revokeTimestamp'\n"
        "  EQUALITY generalizedTimeMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.24 )\n"
        "objectclass ( 1.3.6.1.4.1.32473.77.2 NAME 'qemRevocable'\n"
        "  AUXILIARY MAY revokeTimestamp )\n";
    std::string problem;
    const auto dir =
        slapdtest::MakeDirectory("slapd_address_book", false, problem, schema, entries);
    // An empty dir means the preparation failed and problem already says why, so no start is
    // attempted.
    if (!dir.empty()) s_server = slapdtest::StartSlapd(dir, false, problem);
    s_problem = problem;
  }
  static void TearDownTestSuite() { s_server.reset(); }
  void SetUp() override {
    DialogTest::SetUp();
    // Drops the accounts an earlier test may have left; otherwise they would show up in the
    // directory lists compared here.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft");
  }
  void TearDown() override {
    DialogScript::Deactivate();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft");
    DialogTest::TearDown();
  }
  // A directory on the loopback server. Timeout and security keep their defaults; a test that
  // needs another search base overwrites it afterwards.
  static CqemLdapDirectory Directory(int port) {
    CqemLdapDirectory directory;
    directory.m_strName.SetText("Test");
    directory.m_strServer.SetText("127.0.0.1");
    directory.m_dwPort = static_cast<DWORD>(port);
    directory.m_strSearchBase.SetText(slapdtest::kSuffix);
    return directory;
  }
  // Message boxes answered with OK, as many as given.
  static void AnswerBoxes(std::size_t count) {
    // A count of 0 still activates a script, one without any steps, for the cases that expect no
    // message box.
    DialogScript::Activate(DialogScript(std::vector<DialogStep>(count)));
  }

  static inline std::unique_ptr<qem::testing::LoopbackServer> s_server;
  static inline std::string s_problem;
};

// Each account stands for one rule. The first is secure with port 0 and so gets 636; the one whose
// server is the text "NULL" is left out; the third carries its own timeout. The Internet account
// "a" repeats the name Firma and loses to Outlook's entry, so doppelt.test appears in no expected
// list.
TEST_F(AddressBook, DirectoriesComeFromTheAccountsAndTheIniFile) {
  Account(kOutlook, "00000001", {{"Account Name", "Firma"}, {"LDAP Server", "ldap.firma.test"}},
          {{"LDAP Secure Connection", 1}, {"LDAP Port", 0}});
  Account(kOutlook, "00000002", {{"Account Name", "Leer"}, {"LDAP Server", "NULL"}});
  Account(kOutlook, "00000003", {{"Account Name", "Zweite"}, {"LDAP Server", "zweite.test"}},
          {{"LDAP Timeout", 30}});
  Account(kInternet, "a", {{"Account Name", "Firma"}, {"LDAP Server", "doppelt.test"}});
  Account(kInternet, "b", {{"Account Name", "Dritte"}, {"LDAP Server", "dritte.test"}});
  // OhneServer has a URL but no Server and is skipped. Sicher names no port, and its "Secure=ja"
  // is what turns the default 389 into 636.
  const std::string sections =
      "[Firma]\nServer=ini.firma.test\n[OhneServer]\nURL=http://x.test/\n"
      "[Verzeichnis]\nServer=dir.test\nPort=1389\nTimeout=5\nSearchBase=o=Test\n"
      "[Sicher]\nServer=tls.test\nSecure=ja\n";
  struct Case {
    const char* name;
    std::string ignore;
    std::string expected;
  };
  // The file's part is the same in each case, since the ignore section acts on the registry
  // accounts: "Ignore2=Firma" removes ldap.firma.test but leaves the file's own Firma, and
  // IgnoreAll leaves just these three.
  const std::string fromFile =
      "Firma@ini.firma.test:389 Verzeichnis@dir.test:1389 Sicher@tls.test:636";
  const Case kCases[] = {
      {"no ignore section", "",
       "Firma@ldap.firma.test:636 Zweite@zweite.test:389 Dritte@dritte.test:389 " + fromFile},
      // Ignore3 is missing: Ignore4 is never read.
      {"Ignore1, Ignore2", "[#Ignore#]\nIgnore1=Zweite\nIgnore2=Firma\nIgnore4=Dritte\n",
       "Dritte@dritte.test:389 " + fromFile},
      {"IgnoreAll", "[#Ignore#]\nIgnoreAll=1\n", fromFile},
      {"names compare by case", "[#Ignore#]\nIgnore1=zweite\n",
       "Firma@ldap.firma.test:636 Zweite@zweite.test:389 Dritte@dritte.test:389 " + fromFile},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A numbered folder for each case keeps the ini file of one from being read by the next.
    qem::testing::TempFolder folder("ldap-ini-" + std::to_string(++n));
    qem::testing::WriteWholeFile(folder.path() / "qemLDAP.ini", sections + c.ignore);
    CqemLdapDirectoryList list;
    list.Build(CqemString((folder.path().string() + "/").c_str()));
    EXPECT_EQ(Describe(list), c.expected);
  }

  qem::testing::TempFolder folder("ldap-ini-fields");
  qem::testing::WriteWholeFile(folder.path() / "qemLDAP.ini", sections);
  CqemLdapDirectoryList list;
  list.Build(CqemString((folder.path().string() + "/").c_str()));
  ASSERT_EQ(list.GetCount(), 6u);
  // The list is now 0 Firma, 1 Zweite, 2 Dritte, 3 Firma from the file, 4 Verzeichnis and 5
  // Sicher. Index 1 thus checks a timeout from the registry and index 4 one from the file.
  EXPECT_EQ(list.GetAt(1)->m_dwTimeout, 30u);
  EXPECT_EQ(list.GetAt(0)->m_dwTimeout, 10u) << "the default";
  EXPECT_EQ(list.GetAt(4)->m_dwTimeout, 5u);
  EXPECT_STREQ(list.GetAt(4)->m_strSearchBase.GetText(), "o=Test");
  EXPECT_FALSE(list.Append(std::make_unique<CqemLdapDirectory>(*list.GetAt(0))))
      << "a name already held";
}

// Two steps are checked in a row: the filter built from the input, then the form sent to the
// server, which repeats a term with non-ASCII characters in T.61 and joins the two with "|".
TEST_F(AddressBook, FilterEscapesTheInputAndAddsTheT61Copy) {
  struct Case {
    const char* name;
    std::string commonName, mail;
    std::string filter, sent;
  };
  // LDAP filters write special characters as a backslash and two hex digits, so "*" becomes \2a
  // and cannot act as a wildcard. T.61 puts the diaeresis before its letter: "ü", C3 BC in UTF-8,
  // becomes C8 and "u", while "ß" is the single byte FB. The literal with C8 is split because the
  // "A" after it would otherwise be read as part of the hex escape. The NUL case passes its
  // length, 5, since a C string would end at the NUL.
  const Case kCases[] = {
      {"name only", "Erika Mustermann", "", "(cn=Erika Mustermann)", "(cn=Erika Mustermann)"},
      {"mail only", "", "erika@example.test", "(mail=erika@example.test)",
       "(mail=erika@example.test)"},
      {"both", "Erika", "erika@example.test", "(&(cn=Erika)(mail=erika@example.test))",
       "(&(cn=Erika)(mail=erika@example.test))"},
      {"Müller", "M\xC3\xBCller", "", "(cn=M\xC3\xBCller)", "(|(cn=M\xC3\xBCller)(cn=M\xC8uller))"},
      {"Äß", "\xC3\x84\xC3\x9F", "", "(cn=\xC3\x84\xC3\x9F)",
       "(|(cn=\xC3\x84\xC3\x9F)(cn=\xC8"
       "A\xFB))"},
      {"a wildcard", "*", "", "(cn=\\2a)", "(cn=\\2a)"},
      {"a closing term", "x)(objectClass=*", "", "(cn=x\\29\\28objectClass=\\2a)",
       "(cn=x\\29\\28objectClass=\\2a)"},
      {"backslash and NUL", std::string("a\\b\0c", 5), "", "(cn=a\\5cb\\00c)", "(cn=a\\5cb\\00c)"},
      {"neither", "", "", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string filter = CqemLdapCertificateFilter(c.commonName, c.mail);
    EXPECT_EQ(filter, c.filter);
    // Takes the first function's output, so its escapes have to pass through unchanged; pure ASCII
    // filters come back as they were.
    EXPECT_EQ(CqemLdapT61Filter(filter), c.sent);
  }
}

// Runs real searches and checks status, certificates and message boxes together. A search that
// matches nothing usable gives status 0 and message 5069, and so does a search base that does not
// exist.
TEST_F(AddressBook, SearchFindsEncryptionCertificatesOfEntriesNotRevoked) {
  if (!s_server) GTEST_SKIP() << "slapd cannot start here: " << s_problem;
  struct Case {
    const char* name;
    const char* filter;
    const char* base;
    DWORD status;
    std::string found;
    QStringList messages;
  };
  // Certificates are expected in the order in which the entries were loaded. The surname matches
  // five entries but yields three certificates: Eva's is dropped for its key usage and Max's for
  // his revokeTimestamp, which leaves erika, vergabe and mueller. The last uses the same
  // certificate file as the first, so that name appears twice.
  const Case kCases[] = {
      {"two entries",
       "(cn=Erika Mustermann)",
       slapdtest::kSuffix,
       QEM_S_OK,
       "erika_enc.der tender_ext.der",
       {}},
      {"the surname: Eva and Max left out",
       "(sn=Mustermann)",
       slapdtest::kSuffix,
       QEM_S_OK,
       "erika_enc.der tender_ext.der erika_enc.der",
       {}},
      {"a signature key only", "(cn=Eva Mustermann)", slapdtest::kSuffix, 0, "", {German(5069)}},
      {"a revoked entry", "(cn=Max Mustermann)", slapdtest::kSuffix, 0, "", {German(5069)}},
      {"name and mail",
       "(&(cn=Erika Mustermann)(mail=vergabe@example.test))",
       slapdtest::kSuffix,
       QEM_S_OK,
       "tender_ext.der",
       {}},
      {"an umlaut",
       "(cn=J\xC3\xBCrgen M\xC3\xBCller)",
       slapdtest::kSuffix,
       QEM_S_OK,
       "erika_enc.der",
       {}},
      {"no such base", "(cn=*)", "ou=Nirgends,dc=test,dc=quillbox", 0, "", {German(5069)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // As many answers as messages expected; the comparison of texts below then also catches a box
    // too few.
    AnswerBoxes(c.messages.size());
    BoxTexts boxes;
    CqemLdapDirectory directory = Directory(s_server->port());
    directory.m_strSearchBase.SetText(c.base);
    CqemCertList found;
    EXPECT_EQ(directory.SearchCertificates(c.filter, CqemAddressBook::kKeyUsage, found), c.status);
    EXPECT_EQ(Names(found), c.found);
    EXPECT_EQ(boxes.texts, c.messages);
    EXPECT_TRUE(DialogScript::Failures().empty());
  }

  // Nothing listens on port 1: server down.
  AnswerBoxes(1);
  BoxTexts boxes;
  CqemLdapDirectory down = Directory(1);
  CqemCertList found;
  // The low part 0x51 is LDAP_SERVER_DOWN. Joined by OR the two give 0xC0000059, not a sum,
  // because they share a bit.
  EXPECT_EQ(down.SearchCertificates("(cn=Erika Mustermann)", CqemAddressBook::kKeyUsage, found),
            0xC0000009u | 0x51u);
  EXPECT_EQ(boxes.texts, QStringList{German(5070)});
  EXPECT_EQ(found.GetCount(), 0u);
}

// Adds what the recipient dialog needs to the address book fixture: an account that points at the
// running slapd, an options client and a card layer.
class Wizard : public AddressBook {
 protected:
  void SetUp() override {
    AddressBook::SetUp();
    // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body, so the tests
    // below may use s_server without checking it.
    if (!s_server) GTEST_SKIP() << "slapd cannot start here: " << s_problem;
    Account(kOutlook, "00000001",
            {{"Account Name", "Testverzeichnis"},
             {"LDAP Server", "127.0.0.1"},
             {"LDAP Search Base", slapdtest::kSuffix}},
            {{"LDAP Port", static_cast<DWORD>(s_server->port())}});
    m_options = FileOptions({}, "wizard-options");
    // m_sources holds plain pointers to the fixture's members. They outlive the dialogs, which are
    // locals of the test bodies.
    m_sources.options = m_options.get();
    m_sources.cards = &m_cards;
    m_sources.componentFolder.SetText("/nonexistent/");
  }
  CqemCardLayer m_cards;
  std::unique_ptr<CqemOptionsClient> m_options;
  CqemRecipientSelection::Sources m_sources;
};

// Follows one user through the wizard: an empty search, a search without result, then one with two
// hits that are installed, taken over and, after searching again, deleted. The steps build on each
// other, so the order matters.
TEST_F(Wizard, SearchesAndHandsCheckedCertificatesToTheRecipientDialog) {
  CqemRecipientDialog dialog(nullptr);
  dialog.m_sources = m_sources;
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_TRUE(dialog.findChild<CqemButton*>(QStringLiteral("457"))->isEnabled());

  // The dialog is passed as the parent, and its recipient list is where the certificates taken
  // over arrive.
  CqemAddressBookSheet sheet(&dialog);
  sheet.OnInitSheet();
  CqemAddressBookSearchPage& search = *sheet.SearchPage();
  CqemAddressBookResultPage& result = *sheet.ResultPage();
  ASSERT_EQ(search.Directories()->count(), 1);
  EXPECT_EQ(search.Directories()->currentText(), QStringLiteral("Testverzeichnis"));
  EXPECT_EQ(sheet.windowTitle(), QString(German(4898)).replace("%s", "Varentek Quillbox"));
  EXPECT_TRUE(sheet.NextButton()->isEnabled());
  EXPECT_FALSE(sheet.BackButton()->isEnabled());
  EXPECT_EQ(result.List()->headerItem()->text(0), QStringLiteral("Zertifikat"));

  {
    // The empty input is refused with a message before any search, and the sheet stays on page 0.
    SCOPED_TRACE("both fields empty");
    AnswerBoxes(1);
    BoxTexts boxes;
    search.StartButton()->click();
    EXPECT_EQ(boxes.texts, QStringList{German(4148)});
    EXPECT_EQ(sheet.ActivePage(), 0);
  }
  {
    // Unlike the empty input, a search without hits does turn to the result page, where the finish
    // button takes the place of "next".
    SCOPED_TRACE("nothing found");
    AnswerBoxes(1);
    BoxTexts boxes;
    search.MailEdit()->setText(QStringLiteral("niemand@example.test"));
    search.StartButton()->click();
    EXPECT_EQ(boxes.texts, QStringList{German(5069)});
    EXPECT_EQ(sheet.ActivePage(), 1);
    EXPECT_EQ(result.List()->topLevelItemCount(), 0);
    EXPECT_FALSE(sheet.FinishButton()->isHidden());
    EXPECT_TRUE(sheet.NextButton()->isHidden());
    sheet.BackButton()->click();
    EXPECT_EQ(sheet.ActivePage(), 0);
  }

  // From here on no message box is expected. The script has no steps, and the check of Failures at
  // the end covers the rest of the test.
  DialogScript::Activate(DialogScript(std::vector<DialogStep>{}));
  search.MailEdit()->clear();
  search.NameEdit()->setText(QStringLiteral("Erika Mustermann"));
  search.StartButton()->click();
  ASSERT_EQ(sheet.ActivePage(), 1);
  EXPECT_EQ(sheet.windowTitle(), QString(German(4897)).replace("%s", "Varentek Quillbox"));
  ASSERT_EQ(result.List()->topLevelItemCount(), 2);
  for (CqemButton* button : {result.TakeOverButton(), result.DeleteButton(), result.DetailsButton(),
                             result.InstallButton()})
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();

  // Install with nothing selected does nothing; with a row selected, the store holds it once.
  result.InstallButton()->setEnabled(true);
  result.InstallButton()->click();
  HCERTSTORE store = CertOpenSystemStoreA(0, "Addressbook");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(CertEnumCertificatesInStore(store, nullptr), nullptr);
  CertCloseStore(store, 0);
  // Row 1 holds the tender certificate; the comparison with kTender below depends on that.
  result.List()->topLevelItem(1)->setSelected(true);
  EXPECT_TRUE(result.InstallButton()->isEnabled());
  EXPECT_TRUE(result.DetailsButton()->isEnabled());
  EXPECT_FALSE(result.DetailsText()->toPlainText().isEmpty());
  // Clicked twice on purpose: the count below must still be 1.
  result.InstallButton()->click();
  result.InstallButton()->click();
  store = CertOpenSystemStoreA(0, "Addressbook");
  int stored = 0;
  // CertEnumCertificatesInStore frees the context passed in as the previous one. Run to its end,
  // the loop leaves nothing to free; leaving it early would require freeing the current context.
  for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr); context;
       context = CertEnumCertificatesInStore(store, context)) {
    ++stored;
    const auto der = qem::testing::ReadPkiFile(kTender);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(context->pbCertEncoded), context->cbCertEncoded),
        std::string(der.begin(), der.end()));
  }
  EXPECT_EQ(stored, 1) << "a second install replaces the copy";
  CertCloseStore(store, 0);

  // Both rows checked and taken over: they leave the results for the recipient list.
  for (int row = 0; row < 2; ++row) result.List()->topLevelItem(row)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(result.TakeOverButton()->isEnabled());
  EXPECT_TRUE(result.DeleteButton()->isEnabled());
  result.TakeOverButton()->click();
  EXPECT_EQ(result.List()->topLevelItemCount(), 0);
  // The book's own list has to shrink along with the rows on screen.
  EXPECT_EQ(sheet.Book().m_results.GetCount(), 0u);
  EXPECT_FALSE(result.TakeOverButton()->isEnabled());
  ASSERT_EQ(dialog.Recipients()->topLevelItemCount(), 2);
  EXPECT_EQ(Names(dialog.m_selection.m_candidates), "erika_enc.der tender_ext.der");
  EXPECT_TRUE(dialog.OkButton()->isEnabled());

  // A second search: the checked row deleted, the other one stays.
  sheet.BackButton()->click();
  // The name is still in its field, so the same search runs again. Both certificates are found
  // once more although they are already recipients.
  search.StartButton()->click();
  ASSERT_EQ(result.List()->topLevelItemCount(), 2);
  result.List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  result.DeleteButton()->click();
  // Row 0 was erika_enc.der, so the tender certificate remains. Deleting a result does not touch
  // the recipient list, which keeps its two entries.
  EXPECT_EQ(Names(sheet.Book().m_results), "tender_ext.der");
  EXPECT_EQ(dialog.Recipients()->topLevelItemCount(), 2);
  EXPECT_TRUE(DialogScript::Failures().empty());
}

// The wizard's buttons and the result page's in the language chosen (no directory needed); its
// labels without a button's "&", the sheet as wide as its title; a search without any directory
// service set up says so and where one is set up, and stays on the search page.
TEST_F(AddressBook, TheWizardsButtonsSpeakTheLanguageChosen) {
  const struct {
    const char* code;
    const char* back;
    const char* next;
    const char* finish;
    const char* cancel;
    const char* takeOver;
    const char* remove;
    const char* noDirectory;
  } kLanguages[] = {
      {"deu", "< &Zurück", "&Weiter >", "Fertig stellen", "Abbrechen", "&Auswählen", "&Löschen",
       "Es ist kein Verzeichnisdienst eingerichtet"},
      {"eng", "< &Back", "&Next >", "Finish", "Cancel", "&Select", "&Delete",
       "No directory service is set up"},
  };
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.code);
    // Set before the sheet is made, because the button texts are compared before OnInitSheet and
    // so must come from the constructor.
    const ChosenLanguage chosen(language.code);
    CqemAddressBookSheet sheet(nullptr);
    EXPECT_EQ(sheet.BackButton()->text(), language.back);
    EXPECT_EQ(sheet.NextButton()->text(), language.next);
    EXPECT_EQ(sheet.FinishButton()->text(), language.finish);
    EXPECT_EQ(sheet.findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->text(), language.cancel);
    EXPECT_EQ(sheet.ResultPage()->findChild<CqemButton*>(QStringLiteral("464"))->text(),
              language.takeOver);
    EXPECT_EQ(sheet.ResultPage()->findChild<CqemButton*>(QStringLiteral("458"))->text(),
              language.remove);

    sheet.OnInitSheet();
    sheet.show();
    // Lets Qt handle the pending show and layout events, so that the width is measured on the
    // sheet as displayed.
    QApplication::processEvents();
    EXPECT_TRUE(WideAsItsTitle(sheet)) << "the search page's title";
    // Looks for "&" directly before a word character, the way a shortcut is marked. An "&"
    // followed by a blank in ordinary text would pass.
    for (const QLabel* label : sheet.findChildren<QLabel*>())
      EXPECT_FALSE(QRegularExpression(QStringLiteral("&\\w")).match(label->text()).hasMatch())
          << label->objectName().toStdString() << ": " << label->text().toStdString();
    EXPECT_EQ(sheet.ResultPage()->findChild<CqemStatic*>(QStringLiteral("474"))->text(), "Details");
    // SetUp removed the accounts, so the list is empty; the message checked next depends on it.
    ASSERT_EQ(sheet.SearchPage()->Directories()->count(), 0);
    AnswerBoxes(1);
    BoxTexts boxes;
    sheet.SearchPage()->NameEdit()->setText(QStringLiteral("Erika Mustermann"));
    sheet.SearchPage()->StartButton()->click();
    ASSERT_EQ(boxes.texts.size(), 1);
    // Compares the beginning and the ini file's path, which leaves the wording between them free
    // to change.
    EXPECT_TRUE(boxes.texts.front().startsWith(QString::fromUtf8(language.noDirectory)))
        << boxes.texts.front().toStdString();
    EXPECT_TRUE(boxes.texts.front().contains(QString::fromStdString(CqemLdapDirectoryList::IniFile())))
        << boxes.texts.front().toStdString();
    EXPECT_EQ(sheet.ActivePage(), 0);
    EXPECT_TRUE(DialogScript::Failures().empty());
    sheet.hide();
  }
}

TEST_F(Wizard, TheAddressBookButtonRunsTheSheetModally) {
  CqemRecipientDialog dialog(nullptr);
  dialog.m_sources = m_sources;
  ASSERT_TRUE(dialog.OnInitDialog());
  // The step names the sheet's class, types into field 459 and closes it with IDCANCEL. It has to
  // be active before the click, since the sheet runs modally inside click() and the test continues
  // only after it has closed.
  DialogScript::Activate(DialogScript(
      {DialogStep{"CqemAddressBookSheet", {{"459", "Erika Mustermann"}}, "IDCANCEL"}}));
  dialog.findChild<CqemButton*>(QStringLiteral("457"))->click();
  EXPECT_TRUE(DialogScript::Failures().empty());
  // No step left shows that the sheet really opened and used up its step.
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  // The sheet was cancelled without a search, so no recipient may have been added.
  EXPECT_EQ(dialog.Recipients()->topLevelItemCount(), 0);
}

}  // namespace

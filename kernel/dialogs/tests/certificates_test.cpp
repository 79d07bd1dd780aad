// Certificate collection over cards and the "My" store, the selection dialog, the viewer and
// the kernel's file dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/language_dlls.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/cert_select_dialog.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/kernel_file_dialog.h"
#include "kernel/dialogs/pin_job.h"
#include "kernel/dialogs/signer_certificate.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/certstore/cert_store.h"
#include "platform/os/text.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/paint.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/tests/test_window.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/german_words.h"
#include "testing/pki/test_pki.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;
using CertificateTest = DialogTest;

// Fills the DER image first and decodes it second, as Decode works on the stored image. Both calls
// answer 1 on success. A failed expectation does not stop the helper, so the caller gets an object
// in any case and the failure shows in the test's report.
std::unique_ptr<CqemCertificate> LoadCertificate(std::string_view name) {
  auto certificate = std::make_unique<CqemCertificate>();
  const auto bytes = qem::testing::ReadPkiFile(name);
  EXPECT_EQ(certificate->m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  EXPECT_EQ(certificate->Decode(), 1u);
  return certificate;
}

bool SameDer(const CqemCertificate& certificate, std::string_view name) {
  const auto bytes = qem::testing::ReadPkiFile(name);
  // The lengths have to match before std::equal runs, since it takes the second range's length
  // from the first and could otherwise read past the end.
  return certificate.m_der.GetLength() == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), certificate.m_der.GetData());
}

// Counts instead of merely searching, so an expected 1 also rules out that a certificate was
// collected twice.
int Count(const CqemCertList& list, std::string_view name) {
  int n = 0;
  for (DWORD i = 0; i < list.GetCount(); ++i) n += SameDer(*list.GetAt(i), name) ? 1 : 0;
  return n;
}

// A present card with Erika's signature key and Max's exchange key (both marked for every
// usage), in its own card layer.
struct CardFixture {
  CqemCardLayer layer;
  // Shared with the layer, which lets a test change the card after it was added, for example to
  // make it absent.
  std::shared_ptr<CqemCardEntry> card = std::make_shared<CqemCardEntry>();
  CardFixture() {
    card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
    // With 8 the card counts as present. The collection test later sets 0, and the same card then
    // offers nothing.
    card->m_pTokenEntry->m_lTokenKind = 8;
    card->m_strAtrText.SetText("3B8F80");
    card->m_strCardName.SetText("Testkarte");
    // The signature key has kind 2 and no container name of its own; the exchange key has kind 1
    // and names one. The pair covers both the filter by key kind and the two ways to a container
    // name.
    AddKey(qem::testing::kSignerCertDer, 2, "SIG", "");
    AddKey(qem::testing::kRevokedSignerCertDer, 1, "ENC", "Explizit");
    EXPECT_EQ(layer.AddCard(card), 0x21000001u);
  }
  void AddKey(std::string_view der, LONG keyKind, const char* path, const char* container) {
    CqemCardKeyEntry* key = card->m_keys.AddNew();
    const auto bytes = qem::testing::ReadPkiFile(der);
    EXPECT_EQ(key->m_certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())),
              1u);
    EXPECT_EQ(key->m_certificate.Decode(), 1u);
    // The mark contains both usages the collection test asks for, 3 and 0x10000. A key left out
    // there is therefore excluded by its kind or its certificate, not by the mark.
    key->m_lCertificateMark = 0x10003;
    key->m_lKeyKind = keyKind;
    key->m_strSelectPath.SetText(path);
    key->m_strContainerName.SetText(container);
  }
};

// The root in "My" under another provider, the EC signer under the card provider.
void FillMyStore() {
  HCERTSTORE store = CertOpenSystemStoreA(0, "My");
  // The assertion macro returns from the function on failure, which needs a void return type; the
  // lambda below is void for the same reason.
  ASSERT_TRUE(store);
  const auto add = [&](std::string_view name, const char16_t* provider, const char16_t* container) {
    const auto bytes = qem::testing::ReadPkiFile(name);
    PCCERT_CONTEXT context = nullptr;
    // Replacing an existing entry keeps one copy when several tests fill the same store.
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, bytes.data(),
                                                 static_cast<DWORD>(bytes.size()),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, &context));
    // The key info takes non-const pointers, so the literals are copied into writable strings,
    // which have to live until the property is set.
    std::u16string c(container), p(provider);
    CRYPT_KEY_PROV_INFO info{reinterpret_cast<LPWSTR>(c.data()),
                             reinterpret_cast<LPWSTR>(p.data()),
                             1,
                             0,
                             0,
                             nullptr,
                             AT_SIGNATURE};
    // This property ties the certificate to its provider and container. The collection filters by
    // the provider, and the search by container name compares the other part.
    ASSERT_TRUE(CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
    // Releases just this reference; the certificate itself stays in the store.
    CertFreeCertificateContext(context);
  };
  add(qem::testing::kRootRsaCertDer, u"Andere CSP", u"Wurzel");
  add(qem::testing::kEcSignerCertDer, u"Quillbox CSP", u"Karte;EC");
  CertCloseStore(store, 0);
}

TEST_F(CertificateTest, CollectionFollowsTheOptionsAndKeepsExchangeKeysForTheViewers) {
  FillMyStore();
  CardFixture cards;
  struct Case {
    const char* name;
    const char* cardsOnly;      // 0x12
    const char* availableOnly;  // 0x13
    DWORD usage;
    int root, ec, erika, max;
  };
  // Each row narrows the one before. With both options 0 the store's root and EC certificate and
  // the card's signature key are found. Option 0x12 drops the root, which belongs to another
  // provider. Option 0x13 also drops the EC certificate, which no present card holds. Usage
  // 0x10000 finally drops the signature key, although its mark would allow it.
  const Case kCases[] = {
      {"store and cards", "dword:00000000", "dword:00000000", 3, 1, 1, 1, 0},
      {"card provider only", "dword:00000001", "dword:00000000", 3, 0, 1, 1, 0},
      {"cards only", "dword:00000001", "dword:00000001", 3, 0, 0, 1, 0},
      {"encipherment: Erika's key has none", "dword:00000001", "dword:00000001", 0x10000, 0, 0, 0,
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto options = FileOptions({{0x12, c.cardsOnly}, {0x13, c.availableOnly}}, c.name);
    CqemCertList list;
    // The call answers 0 whether or not anything was found, so the counts below carry the result.
    // The last member of the argument is the time to wait for running identifications, here none.
    EXPECT_EQ(CollectUsableCertificates(list, c.usage, {options.get(), &cards.layer, 0}), 0u);
    EXPECT_EQ(Count(list, qem::testing::kRootRsaCertDer), c.root);
    EXPECT_EQ(Count(list, qem::testing::kEcSignerCertDer), c.ec);
    EXPECT_EQ(Count(list, qem::testing::kSignerCertDer), c.erika);
    EXPECT_EQ(Count(list, qem::testing::kRevokedSignerCertDer), c.max) << "exchange key";
  }

  CqemCertList viewers;
  // This collection keeps both keys, the exchange key included, and works without options.
  EXPECT_EQ(CollectCardCertificates(viewers, 0xFFFFFFFFu, {nullptr, &cards.layer, 0}), 0u);
  ASSERT_EQ(viewers.GetCount(), 2u);
  for (DWORD i = 0; i < viewers.GetCount(); ++i) {
    const CqemCertificate& certificate = *viewers.GetAt(i);
    EXPECT_STREQ(certificate.m_providerName.GetText(), "Quillbox CSP");
    EXPECT_EQ(certificate.m_dwProviderType, 1u);
    // The viewers get three-part names, also where the card named its container.
    const std::string name = certificate.m_containerName.GetText();
    // The parts are the ATR text, the card name and the select path, as in 3B8F80;Testkarte;SIG.
    // The second key's own name, Explizit, must not appear.
    EXPECT_TRUE(name == "3B8F80;Testkarte;SIG" || name == "3B8F80;Testkarte;ENC") << name;
  }
  // A card that is not present offers nothing.
  cards.card->m_pTokenEntry->m_lTokenKind = 0;
  CqemCertList none;
  CollectCardCertificates(none, 0xFFFFFFFFu, {nullptr, &cards.layer, 0});
  EXPECT_EQ(none.GetCount(), 0u);

  CqemCertificate found;
  // Searches the store by container name and copies the match into the given object. A miss
  // answers 0 and a hit 0x21000001.
  EXPECT_EQ(FindKeyContainerCertificate("Karte;EC", found), 0x21000001u);
  EXPECT_TRUE(SameDer(found, qem::testing::kEcSignerCertDer));
  EXPECT_STREQ(found.m_providerName.GetText(), "Quillbox CSP");
  CqemCertificate other;
  EXPECT_EQ(FindKeyContainerCertificate("karte;ec", other), 0u) << "letter case counts";
}

// A key its card application registered without a mark (as the soft token's does for a key it
// can use) is offered by its KeyUsage; one marked 0 (no key use) is not.
TEST_F(CertificateTest, AnUnmarkedCardKeyIsOfferedByItsKeyUsageAndOneMarkedZeroIsNot) {
  // Both rounds build the same card and key; the one difference is the mark set further down.
  for (const bool markedZero : {false, true}) {
    SCOPED_TRACE(markedZero ? "marked 0" : "unmarked");
    CqemCardLayer layer;
    auto card = std::make_shared<CqemCardEntry>();
    card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
    card->m_pTokenEntry->m_lTokenKind = 8;
    card->m_strAtrText.SetText("50465800");
    card->m_strCardName.SetText("Soft-Token");
    CqemCardKeyEntry* key = card->m_keys.AddNew();
    const auto bytes = qem::testing::ReadPkiFile(qem::testing::kSignerCertDer);
    CqemString base64, der;
    ASSERT_EQ(der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    ASSERT_GE(base64.Base64Encode(der, nullptr, 0), 1);
    // Makes a BSTR variant from a byte string. The caller owns the BSTR and has to clear the
    // variant.
    const auto text = [](const CqemString& s) {
      VARIANT v;
      v.vt = VT_BSTR;
      const std::u16string wide = platform::Utf8ToUtf16(std::string(s.GetText(), s.GetLength()));
      v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
      return v;
    };
    VARIANT certificate = text(base64);
    // The certificate arrives as Base64 text, the way a card application registers it. This item
    // answers 1, while the numeric items below answer 0x21000001.
    EXPECT_EQ(key->SetItem(0x80001320u, certificate), 1u);
    // Cleared straight after the call, so the collection below works on what the key entry holds
    // itself.
    VariantClear(&certificate);
    VARIANT kind;
    kind.vt = VT_I4;
    kind.lVal = 2;
    EXPECT_EQ(key->SetItem(0x80001330u, kind), 0x21000001u);
    // Leaving the item out and setting it to 0 are different states: without it the certificate's
    // KeyUsage decides, with 0 the key is barred.
    if (markedZero) {
      VARIANT zero;
      zero.vt = VT_I4;
      zero.lVal = 0;
      EXPECT_EQ(key->SetItem(0x800013F0u, zero), 0x21000001u);
    }
    ASSERT_EQ(layer.AddCard(card), 0x21000001u);
    // Both options are on, so the store cannot contribute and the count shows the card key alone.
    auto options = FileOptions({{0x12, "dword:00000001"}, {0x13, "dword:00000001"}},
                               markedZero ? "zero" : "unmarked");
    CqemCertList list;
    EXPECT_EQ(CollectUsableCertificates(list, 3, {options.get(), &layer, 0}), 0u);
    EXPECT_EQ(Count(list, qem::testing::kSignerCertDer), markedZero ? 0 : 1);
  }
}

TEST_F(CertificateTest, PfxImportsJoinTheStoreStepByTheirKeyKind) {
  // openssl makes the files; the import keys them under the Microsoft provider, the RSA key as
  // an exchange key, the EC key as a signature key.
  HCERTSTORE my = CertOpenSystemStoreA(0, "My");
  ASSERT_TRUE(my);
  // Keeps the contexts of the added certificates, since the end of the test needs them to delete
  // exactly these.
  std::vector<PCCERT_CONTEXT> added;
  const std::pair<std::string_view, std::string_view> kFiles[] = {
      {qem::testing::kSignerCert, qem::testing::kSignerKey},
      {qem::testing::kEcSignerCert, qem::testing::kEcSignerKey}};
  for (const auto& [certificate, key] : kFiles) {
    const std::string pfx = qem::testing::TempPath(std::string(certificate) + ".pfx");
    // The files are made at run time, so the openssl program has to be on the path. The password
    // has to match the one given to the import below.
    const auto made = qem::testing::RunCommand(
        {"openssl", "pkcs12", "-export", "-in", qem::testing::PkiFile(certificate), "-inkey",
         qem::testing::PkiFile(key), "-passout", "pass:Geheim", "-out", pfx});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::vector<unsigned char> bytes = qem::testing::ReadWholeFileBytes(pfx);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()), bytes.data()};
    HCERTSTORE imported = PFXImportCertStore(&blob, reinterpret_cast<LPCWSTR>(u"Geheim"), 0);
    ASSERT_TRUE(imported);
    // Each enumeration call frees the context passed in and returns the next one or null. The loop
    // must therefore not free it itself.
    for (PCCERT_CONTEXT context = nullptr;
         (context = CertEnumCertificatesInStore(imported, context)) != nullptr;) {
      // The add returns a context that belongs to the target store, which stays usable after the
      // imported store is closed.
      PCCERT_CONTEXT copy = nullptr;
      ASSERT_TRUE(CertAddCertificateContextToStore(my, context, CERT_STORE_ADD_REPLACE_EXISTING,
                                                   &copy));
      added.push_back(copy);
    }
    CertCloseStore(imported, 0);
  }
  // One certificate per file is expected; a chain in a file would raise the count.
  ASSERT_EQ(added.size(), 2u);
  CqemCardLayer noCards;
  struct Case {
    const char* cardsOnly;  // 0x12
    DWORD usage;
    int erika, ec;
  };
  // The RSA certificate is expected in no row because its key was imported for exchange. The EC
  // certificate appears as long as option 0x12 does not demand the card provider. In the last row
  // the same usage 3 gives nothing, as the import used another provider.
  const Case kCases[] = {
      {"dword:00000000", 3, 0, 1},  // the exchange key is no signing key
      {"dword:00000000", 2, 0, 1},  // non-repudiation: both have it, only EC signs
      {"dword:00000001", 3, 0, 0},  // not the card provider
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.cardsOnly) + " " + std::to_string(c.usage));
    auto options = FileOptions({{0x12, c.cardsOnly}, {0x13, "dword:00000000"}},
                               std::string("pfx-") + c.cardsOnly + std::to_string(c.usage));
    CqemCertList list;
    EXPECT_EQ(CollectUsableCertificates(list, c.usage, {options.get(), &noCards, 0}), 0u);
    EXPECT_EQ(Count(list, qem::testing::kSignerCertDer), c.erika);
    EXPECT_EQ(Count(list, qem::testing::kEcSignerCertDer), c.ec);
  }
  // Deleting from the store also frees the context, so no separate free follows. The store is
  // closed afterwards, and no later test meets these two certificates.
  for (PCCERT_CONTEXT context : added) CertDeleteCertificateFromStore(context);
  CertCloseStore(my, 0);
}

TEST_F(CertificateTest, RegisterCertsWritesTheChosenCertificatesContainerImageAndUsage) {
  // The kernel's own options (none readable here): store certificates of the card provider.
  FillMyStore();
  // The user picks the one row; the script then presses OK.
  QTimer::singleShot(0, [] {
    // The job creates the dialog itself and hands out no pointer, so it is looked up among the
    // open windows by type.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<CqemCertSelectDialog*>(widget))
        dialog->List()->setCurrentItem(dialog->List()->topLevelItem(0));
  });
  // A step with no button named presses OK.
  DialogScript::Activate(DialogScript({DialogStep{}}));
  CqemWrapIqemJob job;
  EXPECT_EQ(CqemRunPinJob(CqemKernel(), 4, job, 0), 0x21000001u);
  EXPECT_TRUE(DialogScript::Failures().empty());
  // A missing item gives an empty text here, so the comparison fails visibly without a separate
  // check of the code.
  const auto text = [&](DWORD id) {
    CqemString out;
    static_cast<void>(job.GetString(id, out));
    return std::string(out.GetText());
  };
  EXPECT_EQ(text(0x80001310u), "Karte;EC");
  CqemString image;
  ASSERT_EQ(job.GetString(0x80001320u, image), 0x21000001u);
  CqemString der;
  ASSERT_TRUE(CqemSucceeded(der.Base64Decode(image))) << "Base64";
  // The image goes through openssl instead of the kernel's own decoder, so the subject is
  // confirmed by independent code.
  const std::string file = qem::testing::TempPath("chosen.der");
  qem::testing::WriteWholeFile(file, std::string(reinterpret_cast<const char*>(der.GetData()),
                                                 der.GetLength()));
  const auto read = qem::testing::RunCommand(
      {"openssl", "x509", "-inform", "DER", "-in", file, "-noout", "-subject"});
  EXPECT_EQ(read.exitCode, 0) << read.output;
  // The expected subject comes from the PEM file by the same tool, which keeps the two outputs
  // alike in format.
  const auto expected = qem::testing::RunCommand(
      {"openssl", "x509", "-in", qem::testing::PkiFile(qem::testing::kEcSignerCert), "-noout",
       "-subject"});
  EXPECT_EQ(read.output, expected.output);
  LONG usage = 0;
  // The usage comes back as 3, a value that the store certificate itself does not carry as a mark.
  EXPECT_EQ(job.GetNumber(0x800013F0u, usage), 0x21000001u);
  EXPECT_EQ(usage, 3) << "a store certificate: the usage code it was chosen by";

  // OK with no row chosen cannot happen; Cancel answers 0xE100FFF5 and writes nothing.
  DialogStep cancel;
  cancel.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({cancel}));
  CqemWrapIqemJob cancelled;
  EXPECT_EQ(CqemRunPinJob(CqemKernel(), 4, cancelled, 0), 0xE100FFF5u);
  // The item itself is absent, not just empty, so a caller can tell a cancel from a written empty
  // container.
  EXPECT_EQ(cancelled.FindItem(0x80001310u), nullptr);
}

TEST_F(CertificateTest, TheSignersChoiceGivesTheChosenContainerOrTheReasonWhyNot) {
  CqemString container;
  {
    // Nothing usable: no selection, but a box that says so (no soft token is closed here).
    DialogScript::Activate(DialogScript({DialogStep{}}));
    BoxTexts boxes;
    // An empty choice has its own code, different from the 0xE100FFF5 of a cancelled one. A null
    // job is accepted on this path.
    EXPECT_EQ(CqemDialogSignerCertificateChoice(nullptr, container), 0xE100FFFCu);
    EXPECT_EQ(boxes.texts, QStringList{German(4867)});
    EXPECT_TRUE(DialogScript::Failures().empty());
  }

  FillMyStore();
  // Queued before the blocking call, as the selection waits for a row to be picked before OK can
  // be pressed.
  QTimer::singleShot(0, [] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<CqemCertSelectDialog*>(widget))
        dialog->List()->setCurrentItem(dialog->List()->topLevelItem(0));
  });
  DialogScript::Activate(DialogScript({DialogStep{}}));
  CqemWrapIqemJob job;
  EXPECT_EQ(CqemDialogSignerCertificateChoice(&job, container), 0x21000001u);
  EXPECT_STREQ(container.GetText(), "Karte;EC");
  EXPECT_TRUE(DialogScript::Failures().empty());

  DialogStep cancel;
  cancel.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({cancel}));
  // The container still holds Karte;EC from the choice before, so the next check proves that a
  // cancel clears the old value.
  EXPECT_EQ(CqemDialogSignerCertificateChoice(&job, container), 0xE100FFF5u);
  EXPECT_TRUE(container.IsEmpty());
  DialogScript::Deactivate();
}

TEST_F(CertificateTest, IdentificationsStillRunningAreAwaitedOnlyUntilTheLimit) {
  CardFixture cards;
  // Nothing in this test lowers the counter again, so the wait can end by its limit alone.
  cards.layer.m_lIdentifying = 1;
  auto options = FileOptions({{0x12, "dword:00000001"}, {0x13, "dword:00000001"}}, "waiting");
  CqemCertList list;
  // The limit of 600 makes the call return with the card that is already in the layer. Its result
  // code is not checked, just what was collected.
  CollectUsableCertificates(list, 3, {options.get(), &cards.layer, 600});
  EXPECT_EQ(Count(list, qem::testing::kSignerCertDer), 1) << "the cards identified so far";
}

TEST_F(CertificateTest, SelectionAnswersWithoutAWindowOrCopiesTheChosenRowsInOrder) {
  {
    // An empty input leads to a message box and the answer Cancel, even though the script presses
    // OK in that box.
    CqemCertList empty;
    CqemCertSelectDialog dialog(nullptr);
    dialog.m_pInput = &empty;
    DialogStep ok;
    DialogScript::Activate(DialogScript({ok}));
    BoxTexts boxes;
    EXPECT_EQ(dialog.DoModal(), kDialogCancel);
    EXPECT_EQ(boxes.texts, QStringList{German(4867)});
  }
  CqemCertList input;
  ASSERT_EQ(input.Add(LoadCertificate(qem::testing::kSignerCertDer)), 0x21000001u);
  {
    // With option 0x03 set to 1 and a single candidate, the dialog takes it without asking. The
    // unused script step shows that no window came up.
    auto options = FileOptions({{0x03, "dword:00000001"}}, "single");
    CqemCertSelectDialog dialog(nullptr, nullptr, options.get());
    dialog.m_pInput = &input;
    DialogScript::Activate(DialogScript({DialogStep{}}));
    EXPECT_EQ(dialog.DoModal(), kDialogOk);
    EXPECT_EQ(DialogScript::StepsLeft(), 1u) << "no window";
    ASSERT_EQ(dialog.m_output.GetCount(), 1u);
    // The output holds an object of its own, so it does not depend on the life of the input list.
    EXPECT_NE(dialog.m_output.GetAt(0), input.GetAt(0)) << "a copy";
    EXPECT_TRUE(SameDer(*dialog.m_output.GetAt(0), qem::testing::kSignerCertDer));
  }
  ASSERT_EQ(input.Add(LoadCertificate(qem::testing::kRevokedSignerCertDer)), 0x21000001u);
  ASSERT_EQ(input.Add(LoadCertificate(qem::testing::kEcSignerCertDer)), 0x21000001u);
  // The option is off now and three candidates are present, so the choice is left to the user.
  auto options = FileOptions({{0x03, "dword:00000000"}}, "multiple");
  CqemCertSelectDialog dialog(nullptr, nullptr, options.get());
  dialog.m_pInput = &input;
  dialog.m_bMultiple = 1;
  ASSERT_TRUE(dialog.OnInitDialog());
  // Nothing is selected after initialisation, so neither OK nor the details have anything to work
  // on.
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  EXPECT_FALSE(dialog.DetailsButton()->isEnabled());
  // Selected in the order 2, 0, 1 on purpose: the output has to follow the list's order 0, 1, 2
  // and not that of the clicks.
  for (int row : {2, 0, 1}) dialog.List()->topLevelItem(row)->setSelected(true);
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  EXPECT_FALSE(dialog.Summary()->Text().isEmpty());
  dialog.OnOK();
  ASSERT_EQ(dialog.m_output.GetCount(), 3u);
  EXPECT_TRUE(SameDer(*dialog.m_output.GetAt(0), qem::testing::kSignerCertDer));
  EXPECT_TRUE(SameDer(*dialog.m_output.GetAt(1), qem::testing::kRevokedSignerCertDer));
  EXPECT_TRUE(SameDer(*dialog.m_output.GetAt(2), qem::testing::kEcSignerCertDer));
  // The chosen certificates are not taken out of the input.
  EXPECT_EQ(input.GetCount(), 3u);
  EXPECT_EQ(dialog.RowImage(0), 1) << "Erika signs with non-repudiation";
}

TEST_F(CertificateTest, ViewerShowsThePathAndSavesTheImage) {
  auto erika = LoadCertificate(qem::testing::kSignerCertDer);
  CqemCertList candidates;
  ASSERT_EQ(candidates.Add(LoadCertificate(qem::testing::kIntermediateCertDer)), 0x21000001u);
  ASSERT_EQ(candidates.Add(LoadCertificate(qem::testing::kRootRsaCertDer)), 0x21000001u);
  // Links the certificate to its issuer and that one to the root before the viewer sees it, which
  // is why the viewer has no need to search.
  ASSERT_EQ(erika->FindIssuers(&candidates), 0x21000001u);

  CqemCertViewDialog viewer(nullptr);
  viewer.m_pCertificate = erika.get();
  ASSERT_TRUE(viewer.OnInitDialog());
  EXPECT_EQ(viewer.Candidates().GetCount(), 0u) << "issuers known: no search";
  QTreeWidget* path = viewer.PathTree();
  // The tree stands on its head: the viewed certificate is the top item, its issuer the child and
  // the root the grandchild.
  ASSERT_EQ(path->topLevelItemCount(), 1);
  QTreeWidgetItem* leaf = path->topLevelItem(0);
  ASSERT_EQ(leaf->childCount(), 1);
  ASSERT_EQ(leaf->child(0)->childCount(), 1);
  EXPECT_TRUE(leaf->text(0).contains("Erika")) << leaf->text(0).toStdString();
  EXPECT_TRUE(leaf->child(0)->text(0).contains("CA 1")) << leaf->child(0)->text(0).toStdString();
  EXPECT_TRUE(leaf->child(0)->child(0)->text(0).contains("Root"))
      << leaf->child(0)->child(0)->text(0).toStdString();
  leaf->setSelected(true);
  // The button opens the certificate of the selected row, which would be pointless for the one
  // already on view.
  EXPECT_FALSE(viewer.PathButton()->isEnabled()) << "the viewed certificate itself";
  EXPECT_FALSE(viewer.PathDetails()->Text().isEmpty());
  // The issuer is selected before the leaf is released, so the selection is not empty in between.
  // Afterwards the issuer alone is selected and the button comes on.
  leaf->child(0)->setSelected(true);
  leaf->setSelected(false);
  EXPECT_TRUE(viewer.PathButton()->isEnabled());
  // The viewer is not shown in this test, so isVisible would be false for any child. isVisibleTo
  // asks whether the hint would appear with its parent.
  EXPECT_FALSE(viewer.KeyHint()->isVisibleTo(&viewer)) << "no key container";
  viewer.Tabs()->setCurrentIndex(1);
  ASSERT_GT(viewer.DetailsList()->topLevelItemCount(), 3);
  // One details row is selected without any click, so the value field has something to show.
  EXPECT_EQ(viewer.DetailsList()->selectedItems().size(), 1);
  EXPECT_TRUE(viewer.ProposedFileName().endsWith(".cer"));
  // The proposal must be a bare file name; a slash from the certificate's texts would turn it into
  // a path.
  EXPECT_FALSE(viewer.ProposedFileName().contains('/'));

  // Save through the scripted file dialog: the file holds the DER image. The folder is new: the
  // file dialog puts the bare name of a file it shows in place of the typed path.
  const std::string saved = qem::testing::TempPath("viewer/erika.cer");
  const std::filesystem::path folder = std::filesystem::path(saved).parent_path();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The step waits for the file dialog by its class name and fills in the name before it presses
  // OK.
  DialogStep save;
  save.match = "CqemKernelFileDialog";
  save.entries = {{"fileNameEdit", saved}};
  DialogScript::Activate(DialogScript({save}));
  viewer.OnSave();
  EXPECT_TRUE(DialogScript::Failures().empty());
  std::ifstream file(saved, std::ios::binary);
  // Read in binary and compared byte for byte, so both an added line end and a text encoding would
  // show up.
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(bytes, qem::testing::ReadPkiFile(qem::testing::kSignerCertDer));
  // A folder that does not exist: reported, nothing left behind.
  DialogScript::Activate(DialogScript({DialogStep{}}));
  // The message also goes to stderr; capturing it keeps the expected failure out of the test log.
  testing::internal::CaptureStderr();
  EXPECT_EQ(viewer.SaveTo(QString::fromStdString(saved + ".missing/x.cer")), 0u);
  testing::internal::GetCapturedStderr();
  // The save must not create the folder on its own.
  EXPECT_FALSE(std::filesystem::exists(saved + ".missing"));
  std::filesystem::remove_all(folder);
}

// The labels of the viewer's boxes and rows come from the language module, also those the
// core library's field rows and certificate texts ask for: no row without its name, no line
// of the General box that is only a label's colon.
TEST_F(CertificateTest, ViewerRowsAndBoxesCarryTheirLabels) {
  auto erika = LoadCertificate(qem::testing::kSignerCertDer);
  CqemCertViewDialog viewer(nullptr);
  viewer.m_pCertificate = erika.get();
  ASSERT_TRUE(viewer.OnInitDialog());
  QStringList names;
  for (int i = 0; i < viewer.DetailsList()->topLevelItemCount(); ++i) {
    const QString name = viewer.DetailsList()->topLevelItem(i)->text(0);
    // The row's value is printed along with its number, since a row without a name could not be
    // identified otherwise.
    EXPECT_FALSE(name.trimmed().isEmpty()) << "row " << i << ": " << viewer.DetailsList()->topLevelItem(i)->text(1).toStdString();
    // A name that begins with the word Text and a blank is refused like an empty one.
    EXPECT_FALSE(name.startsWith(QStringLiteral("Text "))) << name.toStdString();
    names << name;
  }
  for (const char* label : {"Version", "Seriennummer", "Herausgeber", "Gültig bis", "Signaturalgorithmus",
                            "Öffentlicher Schlüssel"})
    EXPECT_TRUE(names.contains(QString::fromUtf8(label))) << label << "\n" << names.join('|').toStdString();
  // The box is found by its control number, which serves as its object name.
  auto* purposes = viewer.findChild<QWidget*>(QStringLiteral("243"));
  ASSERT_NE(purposes, nullptr);
  // Read through the property, so the test does not depend on the widget's class. Without such a
  // property the text would be empty and the next check would fail.
  const QString box = purposes->property("plainText").toString();
  EXPECT_TRUE(box.contains(QStringLiteral("Schlüsselverwendung"))) << box.toStdString();
  // Splitting at runs of line ends and skipping empty parts leaves the lines with text. One that
  // starts with a colon has lost its label.
  for (const QString& line : box.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
    EXPECT_FALSE(line.trimmed().startsWith(':')) << box.toStdString();
}

// In each language the General tab's labels, the tabs, the buttons, the path's rows and the
// message of an image that could not be saved speak it, and every tab shows its whole name (the
// tab as wide as its text, inside the bar).
TEST_F(CertificateTest, ViewerSpeaksTheLanguageChosenWithWholeTabNames) {
  CqemLanguageDlls& languages = CqemKernelLanguageDlls();
  const std::string english = std::string(std::getenv("QEM_STAGE_DIR")) + "/engSEMk.so";
  // The English module is loaded here because the test selects it below; loading alone does not
  // make the choice.
  ASSERT_EQ(languages.LoadModule(english.c_str(), 2), QEM_S_OK);
  // Puts German back when the test ends, also when an assertion leaves it early, so the tests that
  // follow find the language they expect.
  struct German {
    CqemLanguageDlls& languages;
    ~German() { static_cast<void>(languages.SelectLanguage("deu")); }
  } back{languages};
  struct Case {
    const char* code;
    QStringList labels, tabs;
    QStringList path;  // the rows' names before the certificate's: Erika's, her CA's, the root's
    const char* unsaved;
  };
  const Case cases[] = {
      {"deu",
       {"Ausgestellt für", "Ausgestellt von", "Gültig ab", "bis"},
       {"Allgemein", "Details", "Zertifizierungspfad"},
       {"Zertifikat: ", "Zertifikat: ", "Selbst ausgestelltes Zertifikat: "},
       "Die Datei konnte nicht geschrieben werden:\n"},
      {"eng",
       {"Issued to", "Issued by", "Valid from", "to"},
       {"General", "Details", "Certification path"},
       {"Certificate: ", "Certificate: ", "Self-issued certificate: "},
       "The file could not be written:\n"},
  };
  auto erika = LoadCertificate(qem::testing::kSignerCertDer);
  CqemCertList candidates;
  ASSERT_EQ(candidates.Add(LoadCertificate(qem::testing::kIntermediateCertDer)), 0x21000001u);
  ASSERT_EQ(candidates.Add(LoadCertificate(qem::testing::kRootRsaCertDer)), 0x21000001u);
  ASSERT_EQ(erika->FindIssuers(&candidates), 0x21000001u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(CqemSucceeded(languages.SelectLanguage(c.code)));
    // Made after the language was selected, because the texts are fetched while the dialog is
    // initialised.
    CqemCertViewDialog viewer(nullptr);
    viewer.m_pCertificate = erika.get();
    ASSERT_TRUE(viewer.OnInitDialog());
    // Tab sizes are settled once the window is shown and its events have run; measured earlier,
    // the widths below would say nothing.
    viewer.show();
    QCoreApplication::processEvents();
    // Gathers every text checked in this round, so that the English one can be searched for German
    // words at the end.
    QStringList shown{viewer.windowTitle()};
    for (int i = 0; i < c.labels.size(); ++i) {
      // The four labels carry consecutive numbers as object names, from 405 for the first to 408
      // for the last.
      const auto* label = viewer.findChild<QLabel*>(QString::number(405 + i));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), c.labels[i]);
      shown << label->text();
    }
    QTabBar* bar = viewer.Tabs()->tabBar();
    ASSERT_EQ(bar->count(), c.tabs.size());
    for (int i = 0; i < bar->count(); ++i) {
      EXPECT_EQ(bar->tabText(i), c.tabs[i]);
      // The tab must be at least as wide as its text in the bar's own font, otherwise the name
      // would be shortened.
      EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
          << bar->tabText(i).toStdString() << " cut";
      // A tab that is wide enough could still reach beyond the bar's edge and be hidden there.
      EXPECT_LE(bar->tabRect(i).right(), bar->width()) << bar->tabText(i).toStdString();
      shown << bar->tabText(i);
    }
    for (const QAbstractButton* button : viewer.findChildren<QAbstractButton*>())
      shown << button->text();
    int row = 0;
    // Walks down the single chain from the viewed certificate to the root. Row counts the levels,
    // and the assertion keeps a longer chain from reading past the expected names.
    for (const QTreeWidgetItem* item = viewer.PathTree()->topLevelItem(0); item;
         item = item->childCount() ? item->child(0) : nullptr, ++row) {
      ASSERT_LT(row, c.path.size());
      EXPECT_TRUE(item->text(0).startsWith(c.path[row])) << item->text(0).toStdString();
      shown << item->text(0);
    }
    // Catches a chain that is too short, which the loop itself would pass over.
    EXPECT_EQ(row, c.path.size());
    // An image the folder does not take: the message the script answered.
    DialogScript::Activate(DialogScript({DialogStep{}}));
    testing::internal::CaptureStderr();
    // The folder does not exist, so the save fails and answers 0, and its message is what the
    // round wants to read.
    EXPECT_EQ(viewer.SaveTo(QString::fromStdString(qem::testing::TempPath("none/x.cer"))), 0u);
    const std::string said = testing::internal::GetCapturedStderr();
    DialogScript::Deactivate();
    EXPECT_NE(said.find(c.unsaved), std::string::npos) << said;
    shown << QString::fromStdString(said);
    // The search makes sense for English alone, since the German round is full of such words.
    if (std::string(c.code) == "eng") {
      for (const QString& text : shown)
        EXPECT_EQ(qem::testing::GermanWordIn(text.toStdString()), "") << text.toStdString();
    }
  }
}

TEST_F(CertificateTest, ASelfIssuedCertificateGetsNoIssuerSearch) {
  auto root = LoadCertificate(qem::testing::kRootRsaCertDer);
  CqemCertViewDialog viewer(nullptr);
  viewer.m_pCertificate = root.get();
  ASSERT_TRUE(viewer.OnInitDialog());
  // No issuers were linked beforehand, so an empty candidate list shows here that a self-issued
  // certificate skips the search.
  EXPECT_EQ(viewer.Candidates().GetCount(), 0u);
  // The root stands alone in the path and is not shown again as its own issuer.
  EXPECT_EQ(viewer.PathTree()->topLevelItem(0)->childCount(), 0);
}

TEST_F(CertificateTest, FileDialogCancelsAfterItsWatcherAndRepaintsTheCallerWhenMoved) {
  std::map<UINT, int> painted;
  // Counts the paint messages and returns no answer, so the window goes on handling each message
  // as usual.
  TestWindow caller([&painted](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_PAINT) ++painted[message];
    return std::nullopt;
  });
  // The filter text is a list of name and pattern pairs separated by bars and closed by two bars.
  CqemKernelFileDialog dialog(caller.Get(), false, "cer", "x.cer",
                              "Zertifikate (*.cer)|*.cer|Alle Dateien (*.*)|*.*||");
  // Two pairs become two Qt filters joined by two semicolons. The names already contain their
  // patterns, so the pattern halves are dropped.
  EXPECT_EQ(CqemKernelFileDialog::QtFilter("Zertifikate (*.cer)|*.cer|Alle Dateien (*.*)|*.*||"),
            "Zertifikate (*.cer);;Alle Dateien (*.*)");
  // Starts at -1, so the check at the end also fails if the closing timer did not run.
  int paintsWhileOpen = -1;
  // The move comes 300 ms after the start and the reject at 1500 ms, which leaves 1200 ms for the
  // move to be noticed and the caller repainted.
  QTimer::singleShot(300, [&] { dialog.Dialog()->move(dialog.Dialog()->pos() + QPoint(40, 30)); });
  QTimer::singleShot(1500, [&] {
    // Taken before the reject, so a repaint caused by closing the dialog does not count.
    paintsWhileOpen = painted[WM_PAINT];
    dialog.Dialog()->reject();
  });
  EXPECT_EQ(dialog.DoModal(), 2);
  // The watcher has to be finished by the time DoModal returns, since the dialog it observes may
  // be destroyed right after.
  EXPECT_FALSE(dialog.WatcherRunning());
  EXPECT_GE(paintsWhileOpen, 1) << "the move repainted the caller";

  // Without a caller there is no window to repaint, and without a proposed name the field stays
  // unset. The dialog still has to open, cancel and return 2.
  CqemKernelFileDialog orphan(nullptr, false, "ors", nullptr, "OCSP (*.ors)|*.ors||");
  QTimer::singleShot(200, [&] { orphan.Dialog()->reject(); });
  EXPECT_EQ(orphan.DoModal(), 2);
}

}  // namespace

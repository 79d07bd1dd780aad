// The signature request dialogs offscreen: what 425 and 544 show, the option boxes written
// back, the viewer's pre-check and display run against the test viewer, the NetKey key choice
// and the confirmation installed into the kernel's dialog services.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "core/crypto/digest.h"
#include "core/ident/suite_ids.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/kernel_dialogs_install.h"
#include "kernel/dialogs/nks_key_dialog.h"
#include "kernel/dialogs/sign_confirm_dialog.h"
#include "kernel/dialogs/sign_request_dialog.h"
#include "kernel/dialogs/signer_lines.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/dialogs/viewer_road.h"
#include "kernel/jobs/signer.h"
#include "platform/automation/bstr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/variant.h"
#include "platform/certstore/cert_store.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/tests/peer_process.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/german_words.h"
#include "testing/pki/test_pki.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;
namespace fs = std::filesystem;

// The text has three parts separated by semicolons. The kernel card test below builds the same
// form from a card's ATR text, the card's name and a name for the key. TestCards compares the
// whole text, so a change in any part means no card.
constexpr char kContainer[] = "3B8F80;Testkarte;ERIKA";

// A job object keeping every item it is given, so what a dialog writes reads back.
class ItemJob final : public platform::DispatchObject, public IqemJob {
 public:
  ItemJob() : DispatchObject("Test.ItemJob") {}
  // Each stored variant may own a string, which the map's destructor would not free.
  ~ItemJob() override {
    for (auto& [id, value] : m_items) VariantClear(&value);
  }
  // Each char is widened on its own, which is right for ASCII only. A UTF-8 umlaut would turn into
  // two wrong characters, so the texts passed in here stay ASCII.
  void SetText(DWORD id, const std::string& text) {
    const std::u16string wide(text.begin(), text.end());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(wide.c_str());
    Put(id, v);
    // Put has stored a copy with its own string, so the one allocated here must be freed.
    VariantClear(&v);
  }
  void SetNumber(DWORD id, LONG number) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = number;
    // Nothing has to be cleared afterwards, because a VT_I4 variant owns no memory.
    Put(id, v);
  }
  bool Has(DWORD id) const { return m_items.count(id) != 0; }
  // A missing item makes at() throw, which the framework reports as a failure instead of returning
  // a made-up number. It reads lVal without looking at the type, so it suits items stored as
  // VT_I4.
  LONG Number(DWORD id) const { return m_items.at(id).lVal; }

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    // The cast selects the IqemJob part of the object, whose address can differ from the
    // DispatchObject part because of the two bases. All other interfaces, and a null result
    // pointer, are left to the base class.
    if (ppvObject && riid == IID_IqemJob) {
      *ppvObject = static_cast<IqemJob*>(this);
      AddRef();
      return S_OK;
    }
    return DispatchObject::QueryInterface(riid, ppvObject);
  }
  ULONG AddRef() override { return DispatchObject::AddRef(); }
  ULONG Release() override { return DispatchObject::Release(); }
  HRESULT GetTypeInfoCount(UINT* p) override { return DispatchObject::GetTypeInfoCount(p); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** p) override {
    return DispatchObject::GetTypeInfo(i, l, p);
  }
  HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return DispatchObject::GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                 UINT* u) override {
    return DispatchObject::Invoke(d, r, l, f, p, v, e, u);
  }
  HRESULT SetJob(VARIANT, LONG, LONG* plResult) override { return Ok(plResult); }
  // The id is taken from lVal, so it has to arrive as a VT_I4. Ids such as 0xF0030005 are negative
  // as a LONG, and the cast brings back the same DWORD that SetText and Has use as the key.
  HRESULT SetData(VARIANT vDataId, VARIANT vValue, LONG, LONG* plResult) override {
    Put(static_cast<DWORD>(vDataId.lVal), vValue);
    return Ok(plResult);
  }
  HRESULT DoJob(VARIANT, LONG, LONG* plResult) override { return Ok(plResult); }
  // Success is told in two places. The HRESULT is S_OK even for an unknown id, and only *plResult
  // says that the item is missing, so a caller has to look at both. The output is cleared first,
  // which requires an initialised variant and leaves it empty when there is no item.
  HRESULT GetData(VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) override {
    VariantClear(pvValue);
    const auto it = m_items.find(static_cast<DWORD>(vDataId.lVal));
    if (it == m_items.end()) {
      *plResult = static_cast<LONG>(QEM_E_INVALID_PARAMETER);
      return S_OK;
    }
    VariantCopy(pvValue, &it->second);
    return Ok(plResult);
  }
  HRESULT CloseJob(LONG, LONG* plResult) override { return Ok(plResult); }
  // This reports success and removes nothing, so what a dialog wrote can still be read after it
  // has cleared its data.
  HRESULT ClearData(VARIANT, LONG, LONG* plResult) override { return Ok(plResult); }

 private:
  static HRESULT Ok(LONG* result) {
    *result = static_cast<LONG>(QEM_S_OK);
    return S_OK;
  }
  void Put(DWORD id, const VARIANT& value) {
    // For a new id the map creates a zeroed slot, which is a valid empty variant, so clearing it
    // is harmless. For a known id the clearing frees the old string before it is replaced.
    VARIANT& slot = m_items[id];
    VariantClear(&slot);
    VariantCopy(&slot, &value);
  }
  std::map<DWORD, VARIANT> m_items;
};

// One card with Erika's key in a reader, found for kContainer only.
class TestCards final : public CqemSignerCard {
 public:
  // The card entry already exists here, made by its member initialiser. The PIN is linked to the
  // key by name: the key asks for "PIN.QES", the card has a PIN of that name, and the dialogs show
  // its display name "Signatur-PIN". Changing one of the two names breaks the link.
  TestCards() {
    m_card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
    m_card->m_pTokenEntry->m_strReaderName.SetText("Testleser 0");
    m_card->m_strCardName.SetText("Testkarte");
    m_card->m_strApplicationText.SetText("Signaturkarte");
    auto pin = std::make_unique<CqemPinEntry>();
    pin->m_strName.SetText("PIN.QES");
    pin->m_strDisplayName.SetText("Signatur-PIN");
    m_card->m_pins.Add(std::move(pin));
    m_key = m_card->m_keys.AddNew();
    const auto bytes = qem::testing::ReadPkiFile(qem::testing::kSignerCertDer);
    EXPECT_EQ(m_key->m_certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    EXPECT_EQ(m_key->m_certificate.Decode(), 1u);
    m_key->m_strFirstUsePins.SetText("PIN.QES");
  }
  DWORD FindKey(const CqemString& container, CqemSignerKey& out) override {
    // The output is reset before the container is compared, so a failed look-up cannot leave the
    // key of an earlier one behind.
    out = CqemSignerKey{};
    if (!container.IsEqualText(kContainer)) return QEM_E_NULL_POINTER;
    // The card is handed out as a shared pointer and the key as a plain one. The key belongs to
    // the card, so it stays valid as long as somebody holds the card.
    out.card = m_card;
    out.key = m_key;
    out.certificateDer = m_key->m_certificate.m_der;
    return QEM_S_OK;
  }
  // With m_bSigns Erika's key signs the DigestInfo (PKCS#1 v1.5, openssl rsautl), and the
  // job's parent window at that moment is kept; else the card refuses.
  DWORD Sign(CqemWrapIqemJob* job, CqemSignerKey&, const CqemString& digestInfo,
             CqemString& signature) override {
    if (!m_bSigns) return QEM_E_NOT_SUPPORTED;
    if (job) static_cast<void>(job->GetNumber(QEMJOB_NP_WNDPARENT, m_lParentWhileSigning));
    // openssl works on files, so the DigestInfo goes out through one and the signature comes back
    // through another. The names are fixed, and each signature overwrites the files of the one
    // before.
    const std::string in = qem::testing::TempPath("card.in"), out = qem::testing::TempPath("card.sig");
    qem::testing::WriteWholeFile(
        in, std::string(reinterpret_cast<const char*>(digestInfo.GetData()), digestInfo.GetLength()));
    const auto result = qem::testing::RunCommand(
        {"openssl", "rsautl", "-sign", "-inkey", qem::testing::PkiFile(qem::testing::kSignerKey),
         "-in", in, "-out", out});
    if (result.exitCode != 0) return QEM_E_EXCEPTION;
    const std::string bytes = qem::testing::ReadWholeFile(out);
    // SetBytes answers 1 for success, which is not the suite's success code, so the result is
    // translated for the signer.
    return signature.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) == 1 ? QEM_S_OK
                                                                                 : QEM_E_MEMORY;
  }
  bool m_bSigns = false;
  LONG m_lParentWhileSigning = 0;

 private:
  std::shared_ptr<CqemCardEntry> m_card = std::make_shared<CqemCardEntry>();
  // This points into m_card's key list and owns nothing.
  CqemCardKeyEntry* m_key;
};

std::string Base64DigestInfo(const std::string& bytes) {
  CqemString raw, digest, text;
  EXPECT_EQ(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  // The last argument asks for the DigestInfo around the hash. The kernel card test passes false
  // for its SHA-1, since it needs the bare hash for a container name.
  EXPECT_EQ(CqemDigest(kQemIdSha256, raw, digest, true), 1u);
  EXPECT_EQ(text.Base64Encode(digest), 1u);
  return text.GetText();
}

// Max's certificate in "My" under the container name of Erika's key.
void FileNamesakeInMyStore() {
  HCERTSTORE store = CertOpenSystemStoreA(0, "My");
  ASSERT_TRUE(store);
  const auto bytes = qem::testing::ReadPkiFile(qem::testing::kRevokedSignerCertDer);
  PCCERT_CONTEXT context = nullptr;
  // Replacing an existing entry lets the test run again on a store that still holds the
  // certificate.
  ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, bytes.data(),
                                               static_cast<DWORD>(bytes.size()),
                                               CERT_STORE_ADD_REPLACE_EXISTING, &context));
  // The array's size includes the terminating null, which the - 1 leaves out of the string.
  std::u16string container(kContainer, kContainer + sizeof kContainer - 1), provider(u"Quillbox CSP");
  // The structure only points to the two strings, so both have to live until the property has been
  // set. The store keeps its own copy from then on.
  CRYPT_KEY_PROV_INFO info{reinterpret_cast<LPWSTR>(container.data()),
                           reinterpret_cast<LPWSTR>(provider.data()), 1, 0, 0, nullptr, AT_SIGNATURE};
  ASSERT_TRUE(CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  CertFreeCertificateContext(context);
  CertCloseStore(store, 0);
}

class SignRequestTest : public DialogTest {
 protected:
  // Every test starts with an empty viewer log, the test container in the job and the option
  // readable as 0 with usage 1. The dialogs take m_sources by copy, so a test has to change it
  // before assigning it to a dialog.
  void SetUp() override {
    DialogTest::SetUp();
    m_log = qem::testing::TempPath("viewer.log");
    fs::remove(m_log);
    setenv("QEM_TEST_VIEWER_LOG", m_log.c_str(), 1);
    // Tests set this variable without removing it, so it is cleared here to keep one test's exit
    // code out of the next.
    unsetenv("QEM_TEST_VIEWER_EXIT");
    m_job->SetText(QEMJOB_NP_TOKEN_CONTAINER, kContainer);
    m_sources.cards = &m_cards;
    // 1 stands for a time-stamp module that is there and 0 for none. With -1, as used in the test
    // of the fronts, the kernel's own module is asked.
    m_sources.timeStampModule = 1;
    m_sources.pinPadFirst = 0;
    Option(0, 1);
  }
  void TearDown() override {
    DialogScript::Deactivate();
    unsetenv("QEM_TEST_VIEWER_LOG");
    m_job->Release();
    DialogTest::TearDown();
  }
  // Option 0x00010001 reads as value with usage flags usage; unreadable when usage is -1.
  void Option(DWORD value, int usage) {
    // The values are captured by copy, so a dialog that already holds its sources keeps the answer
    // it was given when Option is called again.
    m_sources.readOption = [value, usage](DWORD id, DWORD& out, DWORD& scope) {
      EXPECT_EQ(id, kQemOptionSignatureFormat);
      // Written as DWORD{0} because a lambda without a stated return type needs all its returns to
      // have the same type. The two outputs are left untouched on this path.
      if (usage < 0) return DWORD{0};
      out = value;
      scope = static_cast<DWORD>(usage);
      return QEM_S_OK;
    };
  }
  // Runs are counted from 0. The log has a line "run" for each start, followed by one "arg: " line
  // per argument. With "run", "arg: -V", "arg: a.pdf" the counter reaches 1 at the first line, so
  // ViewerArgs(0) returns "-V" and "a.pdf". A run that did not happen gives an empty list.
  std::vector<std::string> ViewerArgs(std::size_t run) const {
    std::vector<std::string> args;
    std::ifstream in(m_log);
    std::size_t runs = 0;
    for (std::string line; std::getline(in, line);) {
      if (line == "run") ++runs;
      else if (runs == run + 1 && line.rfind("arg: ", 0) == 0) args.push_back(line.substr(5));
    }
    return args;
  }
  std::size_t ViewerRuns() const {
    std::ifstream in(m_log);
    std::size_t runs = 0;
    // The comparison adds 1 for each start. If the viewer never ran there is no log, the loop
    // reads nothing and the count is 0.
    for (std::string line; std::getline(in, line);) runs += line == "run";
    return runs;
  }

  std::string m_log;
  TestCards m_cards;
  CqemSignRequestSources m_sources;
  ItemJob* m_job = new ItemJob;  // one reference, released in TearDown
  // This has to stand after m_job, because members are initialised in the order of their
  // declaration and the wrapper is given that pointer.
  CqemWrapIqemJob m_wrap{m_job};
};

TEST_F(SignRequestTest, TheFullDialogShowsTheCallerTheCardAndTheKeysOwnCertificate) {
  // The store entry has to exist before the dialog is initialised. It is the trap of this test: a
  // dialog that looked up the container in the store would show Max.
  FileNamesakeInMyStore();
  m_job->SetText(0xF0030005u, "Vergabeportal");
  m_job->SetText(0xF0030004u, "Angebot 17");
  m_job->SetText(0xF0030003u, "Bitte signieren Sie das Angebot.");
  CqemSignRequestDialog dialog(nullptr);
  dialog.m_pJob = &m_wrap;
  dialog.m_sources = m_sources;
  // OnInitDialog is called directly, without showing the dialog or running a loop. It reads the
  // job and the sources, so both must be set beforehand.
  ASSERT_TRUE(dialog.OnInitDialog());
  const CqemSignRequest& shown = dialog.Contents();
  EXPECT_EQ(CqemToQString(shown.m_strApplication), "Vergabeportal (Angebot 17)");
  EXPECT_EQ(CqemToQString(shown.m_strApplicationText), "Bitte signieren Sie das Angebot.");
  EXPECT_EQ(CqemToQString(shown.m_strCardName), "Testkarte");
  EXPECT_EQ(CqemToQString(shown.m_strCardText), "Signaturkarte");
  EXPECT_EQ(CqemToQString(shown.m_strReader), "Testleser 0");
  EXPECT_EQ(CqemToQString(shown.m_strPin), "Signatur-PIN");
  // The store's certificate of the same container is Max's: the line names Erika, the key's.
  const QString line = dialog.CertificateField()->text();
  EXPECT_TRUE(line.startsWith("Erika Mustermann (")) << line.toStdString();
  EXPECT_FALSE(line.contains("Max")) << line.toStdString();
  EXPECT_TRUE(line.endsWith(")")) << line.toStdString();
  EXPECT_TRUE(dialog.windowTitle().endsWith(German(5100))) << dialog.windowTitle().toStdString();
  EXPECT_EQ(SendMessageA(dialog.WindowHandle(), 0x8100, 0, 0), 1) << "repaints on 0x8100";
  EXPECT_EQ(SendMessageA(dialog.WindowHandle(), 0x8101, 0, 0), 0) << "others as before";
}

TEST_F(SignRequestTest, TheBoxesWriteBits31To29IntoTheFormat) {
  struct Case {
    const char* name;
    bool timeStamp, ocsp, attributeCerts;
    LONG written;
  };
  const Case kCases[] = {
      {"none", false, false, false, 0x00000001},
      {"time stamp", true, false, false, static_cast<LONG>(0x80000001u)},
      {"online status", false, true, false, 0x40000001},
      {"attribute certificates", false, false, true, 0x20000001},
      {"all three", true, true, true, static_cast<LONG>(0xE0000001u)},
  };
  // All three bits are set in the option, so the first row shows that they are cleared as well as
  // set: 0xE0000001 becomes 0x00000001. From the second row on the shared job also carries the
  // format written by the row before. Either way bit 0 is 1 and must survive.
  Option(0xE0000001u, 1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemSignRequestDialog dialog(nullptr);
    dialog.m_pJob = &m_wrap;
    dialog.m_sources = m_sources;
    ASSERT_TRUE(dialog.OnInitDialog());
    // setChecked changes a box even when it is disabled for the user, so all combinations can be
    // tried whatever the card and the modules allow.
    dialog.TimeStampBox()->setChecked(c.timeStamp);
    dialog.OcspBox()->setChecked(c.ocsp);
    dialog.AttributeCertsBox()->setChecked(c.attributeCerts);
    dialog.OnSign();
    EXPECT_EQ(m_job->Number(QEMJOB_NP_SIGNATUREFORMAT), c.written);
  }
}

// Three things decide about the boxes: the job's format, if it has one, goes before the option;
// the usage says whether the user may change them; and the module decides whether the time-stamp
// box is shown at all.
TEST_F(SignRequestTest, OptionBoxesFollowTheFlagsTheUsageAndTheModules) {
  struct Case {
    const char* name;
    LONG jobFormat;  // -1: no item
    DWORD option;
    int usage;       // -1: the option cannot be read
    int timeStampModule;
    bool tsTicked, tsEnabled, tsShown, ocspTicked, ocspEnabled;
  };
  // In the first row bit 31 of 0x80010000 ticks the time stamp and bit 16 locks both boxes,
  // although usage 1 would allow changes. The third row has no bit 16, so the boxes stay open, and
  // its 0x40000000 ticks the online status while the option's 0x80000000 is ignored. In the second
  // row the tick remains although the box is hidden.
  const Case kCases[] = {
      {"fixed flags from the job", static_cast<LONG>(0x80010000u), 0, 1, 1, true, false, true, false, false},
      {"fixed flags, no time-stamp module", static_cast<LONG>(0x80010000u), 0, 1, 0, true, false, false, false, false},
      {"the job's flags, the user may change them", static_cast<LONG>(0x40000000), 0x80000000u, 1, 1, false, true, true, true, true},
      {"no job flags: the option's", -1, 0xC0000000u, 1, 1, true, true, true, true, true},
      {"the user may not change the options", -1, 0xC0000000u, 0, 1, true, false, true, true, false},
      {"option unreadable: nothing ticked", -1, 0xC0000000u, -1, 1, false, false, true, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new job, because OnSign writes the format into it and the next row would
    // find it as the job's own flags.
    ItemJob* job = new ItemJob;
    job->SetText(QEMJOB_NP_TOKEN_CONTAINER, kContainer);
    if (c.jobFormat != -1) job->SetNumber(QEMJOB_NP_SIGNATUREFORMAT, c.jobFormat);
    CqemWrapIqemJob wrap(job);
    Option(c.option, c.usage);
    m_sources.timeStampModule = c.timeStampModule;
    CqemSignRequestDialog dialog(nullptr);
    dialog.m_pJob = &wrap;
    dialog.m_sources = m_sources;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.TimeStampBox()->isChecked(), c.tsTicked);
    EXPECT_EQ(dialog.TimeStampBox()->isEnabled(), c.tsEnabled);
    // isHidden is asked rather than isVisible, because the dialog itself is not shown and
    // isVisible would be false for every box in it.
    EXPECT_EQ(!dialog.TimeStampBox()->isHidden(), c.tsShown);
    EXPECT_EQ(dialog.OcspBox()->isChecked(), c.ocspTicked);
    EXPECT_EQ(dialog.OcspBox()->isEnabled(), c.ocspEnabled);
    // No attribute certificate of Erika's: that box is never offered.
    EXPECT_FALSE(dialog.AttributeCertsBox()->isChecked());
    EXPECT_FALSE(dialog.AttributeCertsBox()->isEnabled());
    dialog.OnSign();
    // The expected format starts from the value the boxes came from: the job's, else the option's,
    // else 0 when the option cannot be read. For the third row that is 0x40000000 with only the
    // online status ticked, which gives 0x40000000 again.
    const DWORD expected = CqemSignRequest::ApplyBoxes(
        c.jobFormat != -1 ? static_cast<DWORD>(c.jobFormat) : (c.usage < 0 ? 0 : c.option),
        c.tsTicked, c.ocspTicked, false);
    EXPECT_EQ(static_cast<DWORD>(job->Number(QEMJOB_NP_SIGNATUREFORMAT)), expected);
    job->Release();
  }
}

TEST_F(SignRequestTest, ThePreCheckOffersTheDataOnlyForTheViewersExactSuccess) {
  const std::string file = qem::testing::TempPath("angebot.pdf");
  qem::testing::WriteWholeFile(file, std::string("%PDF-1.4 angebot\n"));
  struct Case {
    const char* name;
    std::string file;
    const char* exit;
    bool enabled;
    bool ran;
  };
  // The second row returns a code that also counts as success elsewhere in the suite, yet the data
  // must not be offered: only 0x21000001 will do. The third row would get the right code, but the
  // viewer must not even be started for a file that does not exist.
  const Case kCases[] = {
      {"verified", file, "0x21000001", true, true},
      {"another positive code", file, "0x21000002", false, true},
      {"a file that is not there", file + ".fehlt", "0x21000001", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removing the log for each row makes the count below the number of runs of this row alone.
    fs::remove(m_log);
    setenv("QEM_TEST_VIEWER_EXIT", c.exit, 1);
    CqemSignRequestDialog dialog(nullptr);
    dialog.m_pJob = &m_wrap;
    dialog.m_sources = m_sources;
    dialog.m_strDataFile.SetText(c.file.c_str());
    // The pre-check is part of the initialisation, so the button, the field and the viewer's log
    // can be examined right after it.
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.ShowDataButton()->isEnabled(), c.enabled);
    EXPECT_EQ(dialog.DataField()->text(),
              c.enabled ? QString::fromStdString(c.file) : CqemViewerStatusText(kQemTextDataNotShown));
    // This must be fatal, since the arguments are read from the first run next.
    ASSERT_EQ(ViewerRuns(), c.ran ? 1u : 0u);
    if (c.ran) {
      EXPECT_EQ(ViewerArgs(0), (std::vector<std::string>{"-V", c.file}));
    }
  }
  EXPECT_TRUE(CqemViewerStatusText(kQemTextDataNotShown).contains(kQemViewerDisplayName));
  EXPECT_TRUE(CqemViewerStatusText(kQemTextViewerMissing).contains(kQemViewerDisplayName));
}

TEST_F(SignRequestTest, TheDisplayRunShowsTheFileAndADifferingDigestDisablesSigning) {
  // The alert is a window message to other programs, so it is observed from a second process whose
  // window is ready before any dialog exists.
  PeerProcess listener({"serve", "qemAlertListener"});
  ASSERT_TRUE(listener.WaitReady());
  char alert[32];
  // The system gives every process the same number for the same message name, so the number
  // registered here is the one the listener reports.
  std::snprintf(alert, sizeof alert, "msg %x 0 0", RegisterWindowMessageA(kQemAlertMessageName));
  // The space in the name shows that the path reaches the viewer as one argument.
  const std::string file = qem::testing::TempPath("angebot b.pdf");
  qem::testing::WriteWholeFile(file, std::string("%PDF-1.4 angebot\n"));
  struct Case {
    const char* name;
    std::string digest;
    bool signEnabled;
  };
  const Case kCases[] = {
      {"the file's digest", Base64DigestInfo("%PDF-1.4 angebot\n"), true},
      {"another document's digest", Base64DigestInfo("%PDF-1.4 anderes\n"), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_job->SetText(QEMJOB_NP_DATADIGEST, c.digest);
    CqemSignRequestDialog dialog(nullptr);
    dialog.m_pJob = &m_wrap;
    dialog.m_sources = m_sources;
    dialog.m_strDataFile.SetText(file.c_str());
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_TRUE(dialog.ShowDataButton()->isEnabled());
    // The pre-check has already written a run. Removing the log here makes the display run number
    // 0.
    fs::remove(m_log);
    setenv("QEM_TEST_VIEWER_SLEEP_MS", "300", 1);
    dialog.OnShowData();
    unsetenv("QEM_TEST_VIEWER_SLEEP_MS");
    char window[16];
    // The viewer gets the dialog's window as eight hex digits, padded with zeros: a handle of
    // 0x1a2b gives "/R00001a2b".
    std::snprintf(window, sizeof window, "/R%08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(dialog.WindowHandle())));
    EXPECT_EQ(ViewerArgs(0), (std::vector<std::string>{window, "/X", "/TOP", "/Option=S-V-", file}))
        << "shown in both cases";
    // The viewer shows the same file in both rows. Only the digest in the job differs, so a button
    // that is now disabled comes from comparing the digest with the file.
    EXPECT_EQ(dialog.SignButton()->isEnabled(), c.signEnabled);
    EXPECT_TRUE(dialog.ShowDataButton()->isEnabled()) << "enabled again after the run";
    // When an alert is due the test waits up to ten seconds for it and goes on as soon as it
    // comes. When none is due the full time has to pass, so that wait is kept to 300 ms.
    EXPECT_EQ(listener.Expect(alert, std::chrono::milliseconds(c.signEnabled ? 300 : 10000)).has_value(),
              !c.signEnabled);
  }
}

TEST_F(SignRequestTest, TheShortDialogNamesTheDataOrSaysThatNoneCanBeShown) {
  const QString prompt = German(5302);
  ASSERT_FALSE(prompt.isEmpty());
  {
    // The first dialog is built while the job has no file name. The item is added after this
    // scope, and a second dialog reads it.
    CqemSignConfirmDialog dialog(nullptr);
    dialog.m_pJob = &m_wrap;
    dialog.m_sources = m_sources;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_FALSE(dialog.DataShown());
    EXPECT_EQ(dialog.PromptText(), prompt + "\n\n" + CqemViewerStatusText(kQemTextDataNotShown));
    EXPECT_EQ(dialog.PinField()->text(), "Signatur-PIN");
  }
  // This test writes no file of that name, and it starts no viewer check for the short dialog; the
  // name in the job is what the dialog shows.
  m_job->SetText(QEMJOB_NP_INPUTFILENAME, "/tmp/angebot.pdf");
  CqemSignConfirmDialog dialog(nullptr);
  dialog.m_pJob = &m_wrap;
  dialog.m_sources = m_sources;
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_TRUE(dialog.DataShown());
  EXPECT_EQ(dialog.DataField()->text(), "/tmp/angebot.pdf");
  EXPECT_EQ(dialog.PromptText(), prompt);
}

// A caller that has a working copy signed names its document: both request dialogs show that
// name in "Daten", while the copy stays the file that is checked and shown.
TEST_F(SignRequestTest, TheRequestNamesTheCallersDocumentForItsWorkingCopy) {
  const std::string copy = qem::testing::TempPath("angebot.pdf.tmp");
  qem::testing::WriteWholeFile(copy, std::string("%PDF-1.4 angebot\n"));
  // The job holds two names: the copy, which is read, and the caller's document, which is only
  // displayed. No file is made for the second one, so any attempt to open it would show up.
  m_job->SetText(QEMJOB_NP_INPUTFILENAME, copy);
  m_job->SetText(kQemShownDataNameItem, "/home/erika/angebot.pdf");
  {
    CqemSignConfirmDialog dialog(nullptr);
    dialog.m_pJob = &m_wrap;
    dialog.m_sources = m_sources;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.DataField()->text(), "/home/erika/angebot.pdf");
  }
  // The full dialog enables its button only after a successful pre-check, so the viewer has to be
  // told to succeed.
  setenv("QEM_TEST_VIEWER_EXIT", "0x21000001", 1);
  fs::remove(m_log);
  CqemSignRequestDialog dialog(nullptr);
  dialog.m_pJob = &m_wrap;
  dialog.m_sources = m_sources;
  dialog.m_strDataFile.SetText(copy.c_str());
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.DataField()->text(), "/home/erika/angebot.pdf");
  EXPECT_TRUE(dialog.ShowDataButton()->isEnabled());
  ASSERT_EQ(ViewerRuns(), 1u);
  EXPECT_EQ(ViewerArgs(0), (std::vector<std::string>{"-V", copy})) << "the copy is what the viewer checks";
}

TEST_F(SignRequestTest, DetailsLeadToTheFullDialogWhoseAnswerEndsTheShortOne) {
  Option(0xC0000001u, 0);
  struct Case {
    const char* name;
    std::vector<DialogStep> steps;
    DWORD result;
    bool written;
  };
  // Only the full dialog has option boxes, so the format is written only when that dialog is
  // confirmed. Confirming the short one leaves the job without the item, and cancelling the full
  // one cancels the whole request instead of returning to the short dialog.
  const Case kCases[] = {
      {"Signatur erzeugen", {DialogStep{"dialog544", {}, "IDOK"}}, QEM_S_OK, false},
      {"Details, then Signatur erzeugen",
       {DialogStep{"dialog544", {}, "5444"}, DialogStep{"dialog425", {}, "IDOK"}}, QEM_S_OK, true},
      {"Details, then Abbrechen",
       {DialogStep{"dialog544", {}, "5444"}, DialogStep{"dialog425", {}, "IDCANCEL"}},
       QEM_E_CANCELLED, false},
      {"Abbrechen", {DialogStep{"dialog544", {}, "IDCANCEL"}}, QEM_E_CANCELLED, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ItemJob* job = new ItemJob;
    job->SetText(QEMJOB_NP_TOKEN_CONTAINER, kContainer);
    CqemWrapIqemJob wrap(job);
    // The script has to be active before Request, which does not return until the dialogs have
    // been answered. Each step names the dialog it expects and the button to press.
    DialogScript::Activate(DialogScript(c.steps));
    CqemSignConfirmDialog dialog(nullptr);
    dialog.m_pJob = &wrap;
    dialog.m_sources = m_sources;
    EXPECT_EQ(dialog.Request(), c.result);
    EXPECT_TRUE(DialogScript::Failures().empty());
    // No step may be left over, otherwise a dialog that should have appeared did not. The failures
    // cover the opposite case of an unexpected dialog.
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    // This is fatal because Number throws for an item that was not written.
    ASSERT_EQ(job->Has(QEMJOB_NP_SIGNATUREFORMAT), c.written);
    // The boxes could not be changed (usage 0): the option's bits go back as they were.
    if (c.written) {
      EXPECT_EQ(static_cast<DWORD>(job->Number(QEMJOB_NP_SIGNATUREFORMAT)), 0xC0000001u);
    }
    job->Release();
  }
}

TEST_F(SignRequestTest, TheShortDialogCancelsWithoutTheContainersCard) {
  m_job->SetText(QEMJOB_NP_TOKEN_CONTAINER, "3B8F80;Andere Karte;MAX");
  // An active script without steps turns any dialog that appears into a failure, where an inactive
  // one would let it wait for a user.
  DialogScript::Activate(DialogScript(std::vector<DialogStep>{}));
  CqemSignConfirmDialog dialog(nullptr);
  dialog.m_pJob = &m_wrap;
  dialog.m_sources = m_sources;
  EXPECT_EQ(dialog.Request(), QEM_E_CANCELLED);
  EXPECT_TRUE(DialogScript::Failures().empty()) << "no window was shown";
}

TEST_F(SignRequestTest, TheKernelsConfirmationIsTheShortDialogOnTheKernelsCards) {
  // Installing fills the process-wide hooks. The test goes through the hook and not through the
  // dialog class, and so uses the sources the kernel itself supplies.
  CqemInstallKernelDialogs();
  ASSERT_NE(CqemGetUiHooks().signConfirm, nullptr);
  // The kernel's card list names a key by its certificate's SHA-1 in upper-case hex.
  auto card = std::make_shared<CqemCardEntry>();
  card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
  card->m_pTokenEntry->m_lTokenKind = 8;
  card->m_pTokenEntry->m_strReaderName.SetText("Kernleser");
  card->m_strAtrText.SetText("3B8F81");
  card->m_strCardName.SetText("Kernkarte");
  CqemCardKeyEntry* key = card->m_keys.AddNew();
  const auto bytes = qem::testing::ReadPkiFile(qem::testing::kSignerCertDer);
  ASSERT_EQ(key->m_certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  CqemString sha1;
  ASSERT_EQ(CqemDigest(kQemIdSha1, key->m_certificate.m_der, sha1, false), 1u);
  std::string container = "3B8F81;Kernkarte;";
  // Each byte gives two digits, with a leading zero where needed: 0x0A becomes "0A". The 20 bytes
  // of a SHA-1 make 40 characters, and pair has room for two digits and the terminating null.
  for (DWORD i = 0; i < sha1.GetLength(); ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", sha1.GetData()[i]);
    container += pair;
  }
  ASSERT_EQ(CqemKernelCardLayer().AddCard(card), QEM_S_OK);

  struct Case {
    const char* name;
    std::string container;
    std::vector<DialogStep> steps;
    DWORD result;
  };
  // The second container names the right card but a key that is not on it. It has no steps, so the
  // cancellation must come without any dialog.
  const Case kCases[] = {
      {"the card is there: the dialog asks", container, {DialogStep{"dialog544", {}, "IDOK"}}, QEM_S_OK},
      {"no card for the container: cancelled unseen", "3B8F81;Kernkarte;00", {}, QEM_E_CANCELLED},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ItemJob* job = new ItemJob;
    job->SetText(QEMJOB_NP_TOKEN_CONTAINER, c.container);
    CqemWrapIqemJob wrap(job);
    DialogScript::Activate(DialogScript(c.steps));
    EXPECT_EQ(CqemGetUiHooks().signConfirm(nullptr, CqemString(""), nullptr, &wrap, nullptr), c.result);
    EXPECT_TRUE(DialogScript::Failures().empty());
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    job->Release();
  }
  // The card layer and the hooks outlive this test, so both are put back for the tests that
  // follow.
  CqemKernelCardLayer().Clear();
  CqemRemoveKernelDialogs();
  EXPECT_EQ(CqemGetUiHooks().signConfirm, nullptr);
}

// The PIN-pad shortcut: the buttons wait for the timer, the signer signs with the dialog as the
// job's parent window, and a failed signature leaves the dialog to the user.
TEST_F(SignRequestTest, ThePinPadShortcutSignsUnattendedOrGivesTheButtonsBack) {
  CqemSEM kernel;
  CqemSigner signer(kernel);
  signer.m_pCard = &m_cards;
  ASSERT_EQ(signer.SetContainer(CqemString(kContainer)), 1u);
  // The number is only a mark. Signing puts the dialog's window in its place for a while, and
  // finding 0x4711 again shows that the old value was restored.
  m_job->SetNumber(QEMJOB_NP_WNDPARENT, 0x4711);
  // The road's look-up before the dialog: the key the dialog shows and the timer signs with.
  CqemSignChoice choice;
  // The choice keeps the result code together with the key, and m_sources only points to it, so it
  // has to outlive the dialogs below.
  choice.found = m_cards.FindKey(CqemString(kContainer), choice.key);
  m_sources.choice = &choice;
  m_sources.pinPadFirst = 1;
  CqemSignConfirmDialog dialog(nullptr);
  dialog.m_pJob = &m_wrap;
  dialog.m_pSigner = &signer;
  dialog.m_sources = m_sources;
  ASSERT_TRUE(dialog.OnInitDialog());
  auto* sign = dialog.findChild<CqemButton*>("IDOK");
  auto* details = dialog.findChild<CqemButton*>("5444");
  ASSERT_TRUE(sign && details);
  EXPECT_FALSE(sign->isEnabled());
  EXPECT_FALSE(details->isEnabled());
  // The timer's handler is called directly, so nothing has to be waited for. The card still
  // refuses at this point, which is the failed signature the buttons are given back for.
  dialog.OnPinPadTimer();
  EXPECT_TRUE(sign->isEnabled());
  EXPECT_TRUE(details->isEnabled());
  EXPECT_EQ(m_job->Number(QEMJOB_NP_WNDPARENT), 0x4711) << "the job's window given back";

  // A card that signs: the timer's signature ends the dialog with 0x21000002, unattended.
  m_cards.m_bSigns = true;
  const std::string data = qem::testing::TempPath("pinpad.txt");
  qem::testing::WriteWholeFile(data, std::string("signiert am Kartenleser\n"));
  signer.m_pJob = &m_wrap;
  signer.m_readOption = [](DWORD, DWORD&) { return false; };
  // The signer needs its data before the timer fires, because by then it only has the prepared
  // digest signed by the card.
  ASSERT_EQ(signer.Prepare(CqemString(data.c_str()), 1, nullptr), QEM_S_OK);
  // No script may answer this dialog. It has to end through its own timer inside the real event
  // loop.
  DialogScript::Deactivate();
  CqemSignConfirmDialog signing(nullptr);
  signing.m_pJob = &m_wrap;
  signing.m_pSigner = &signer;
  signing.m_sources = m_sources;
  QTimer guard;  // a dialog left open fails the test instead of hanging it
  guard.setSingleShot(true);
  // The dialog is the connection's context object, so the lambda can no longer run once the dialog
  // is gone.
  QObject::connect(&guard, &QTimer::timeout, &signing, [&] { signing.reject(); });
  guard.start(20000);
  EXPECT_EQ(signing.Request(), QEM_S_PIN_PAD);
  // TestCards noted this value during Sign. Reading the job afterwards would not do, since the old
  // window has been put back by then, as the next check shows.
  EXPECT_EQ(m_cards.m_lParentWhileSigning,
            static_cast<LONG>(reinterpret_cast<ULONG_PTR>(signing.WindowHandle())))
      << "the dialog is the job's window while the card signs";
  EXPECT_EQ(m_job->Number(QEMJOB_NP_WNDPARENT), 0x4711);

  m_sources.pinPadFirst = 0;
  CqemSignConfirmDialog off(nullptr);
  off.m_pJob = &m_wrap;
  off.m_pSigner = &signer;
  off.m_sources = m_sources;
  ASSERT_TRUE(off.OnInitDialog());
  EXPECT_TRUE(off.findChild<CqemButton*>("IDOK")->isEnabled()) << "option 36 bit 0 clear";
}

TEST_F(SignRequestTest, TheNetKeyChoiceGivesTheSelectListsOfItsButton) {
  const auto& choices = CqemNksKeyChoices();
  ASSERT_EQ(choices.size(), 6u);
  // Both tables run parallel to the choices, with two certificates for each key. Choice 2, for
  // example, ends its key list with C200 and its certificate list with 43B1; the part before that
  // is the same for all.
  const char* const kKeyFiles[] = {"C000", "C000", "C200", "C200", "C100", "C100"};
  const char* const kCertificateFiles[] = {"4331", "4332", "43B1", "43B2", "4371", "4372"};
  for (std::size_t i = 0; i < choices.size(); ++i) {
    SCOPED_TRACE(choices[i].id);
    CqemNksKeyDialog dialog(nullptr);
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_NE(dialog.Choice(choices[i].id), nullptr);
    // The expected ids run without a gap from 494 to 499. The object names have to match them,
    // because dialogs are also driven by object name.
    EXPECT_EQ(dialog.Choice(choices[i].id)->objectName(), QString::number(494 + static_cast<int>(i)));
    // The click alone fills both lists; the dialog does not have to be confirmed first.
    dialog.Choice(choices[i].id)->click();
    EXPECT_EQ(std::string(dialog.m_strKeySelect.GetText()),
              std::string("00A4040C07D2760000030102;00A4020C02") + kKeyFiles[i]);
    EXPECT_EQ(std::string(dialog.m_strCertificateSelect.GetText()),
              std::string("00A4040C07D2760000030102;00A4020C02") + kCertificateFiles[i]);
  }
  // The title and the choices in the language chosen.
  const struct {
    const char* code;
    const char* title;
    const char* first;
  } kLanguages[] = {{"deu", "Zertifikatsanforderung", "NKS, 1. Schl\u00fcssel, 1. Zertifikat (nur Signatur)"},
                    {"eng", "Certificate request", "NKS, 1st key, 1st certificate (signature only)"}};
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.code);
    const ChosenLanguage chosen(language.code);
    CqemNksKeyDialog dialog(nullptr);
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_TRUE(dialog.windowTitle().contains(QString::fromUtf8(language.title))) << dialog.windowTitle().toStdString();
    EXPECT_EQ(dialog.Choice(494)->text(), QString::fromUtf8(language.first));
    if (std::string(language.code) != "eng") continue;
    QStringList shown{dialog.windowTitle()};
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) shown << button->text();
    for (const QString& text : shown)
      EXPECT_EQ(qem::testing::GermanWordIn(text.toStdString()), "") << text.toStdString();
  }
  // Confirming without a choice still returns OK, but both lists stay empty. A caller therefore
  // cannot tell from the result alone that a key was chosen.
  DialogScript::Activate(DialogScript({DialogStep{"dialog424", {}, "IDOK"}}));
  CqemNksKeyDialog none(nullptr);
  EXPECT_EQ(none.DoModal(), kDialogOk);
  EXPECT_TRUE(none.m_strKeySelect.IsEmpty());
  EXPECT_TRUE(none.m_strCertificateSelect.IsEmpty());
}

// The signing dialogs' option boxes speak the language chosen.
TEST_F(SignRequestTest, TheOptionBoxesSpeakTheLanguageChosen) {
  const struct {
    const char* code;
    QStringList labels;  // time stamp, online status, attribute certificates
  } kLanguages[] = {{"deu", {"Zeitstempel", "Online Status", "Attribut-Zertifikate"}},
                    {"eng", {"Time stamp", "Online status", "Attribute certificates"}}};
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.code);
    // The boxes take their texts when they are created, so the language has to be set before that.
    const ChosenLanguage chosen(language.code);
    // The parent is declared first and so outlives the object that puts its boxes on it.
    QWidget parent;
    const CqemSignatureOptionBoxes boxes(&parent);
    EXPECT_EQ(QStringList({boxes.TimeStamp()->text(), boxes.Ocsp()->text(), boxes.AttributeCerts()->text()}),
              language.labels);
  }
}

// Where the user may change the options, the kernel's fronts are asked (the test front modules,
// whose preparation jobs answer by the command's exit code): a time-stamp front without a
// service and an OCSP front without an answer untick and disable their boxes.
TEST_F(SignRequestTest, TheFrontsWithoutServiceUntickAndDisableTheirBoxes) {
  // The test front modules find their folder, their log and the command for each job through
  // environment variables, which carry the module's name where the two fronts differ.
  const std::string folder = qem::testing::TestTempDir().string() + "/fronts";
  fs::create_directories(folder);
  const std::string calls = folder + "/calls.log";
  setenv("QEM_FIXTURE_LOG", calls.c_str(), 1);
  setenv("QEM_FIXTURE_ANSWERS_qem4TSP0", folder.c_str(), 1);
  setenv("QEM_FIXTURE_ANSWERS_qem4OCSP0", folder.c_str(), 1);
  // These are references to the kernel's own modules, not copies. Loading affects the whole
  // process, hence the unloading at the end.
  CqemModule& tsp = CqemKernelFixedModules().TimeStampFront();
  CqemModule& ocsp = CqemKernelFixedModules().OcspFront();
  ASSERT_TRUE(CqemSucceeded(tsp.Load((std::string(QEM_TEST_FRONT_MODULES) + "/qem4TSP0.so").c_str())));
  ASSERT_TRUE(CqemSucceeded(ocsp.Load((std::string(QEM_TEST_FRONT_MODULES) + "/qem4OCSP0.so").c_str())));
  // Counts the log lines that contain the text. If no front was asked there may be no log at all,
  // and the count is then 0.
  const auto count = [&](const char* text) {
    std::ifstream in(calls);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
  };
  struct Case {
    const char* name;
    int usage;
    bool tspServes, ocspAnswers;
    bool tsTicked, tsEnabled, ocspTicked, ocspEnabled;
    std::size_t asked;  // preparation jobs per front
  };
  // In the last row both fronts would refuse, yet both boxes stay ticked and no preparation job is
  // logged. With usage 0 the boxes are locked and keep the option's flags, so the fronts are not
  // consulted.
  const Case kCases[] = {
      {"both fronts serve", 1, true, true, true, true, true, true, 1},
      {"no time-stamp service", 1, false, true, false, false, true, true, 1},
      {"no OCSP answer for the certificate", 1, true, false, true, true, false, false, 1},
      {"the user may not change the options: nobody is asked", 0, false, false, true, false, true, false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(calls);
    // The command's exit code is the job's answer. "true" accepts every job; the bracket test
    // fails for job 2013 only, so loading and any other job of the front still succeed. The OCSP
    // front is treated the same way with 2022.
    setenv("QEM_FIXTURE_DOJOB_qem4TSP0", c.tspServes ? "true" : "[ \"$QEM_FIXTURE_JOB\" != 2013 ]", 1);
    setenv("QEM_FIXTURE_DOJOB_qem4OCSP0", c.ocspAnswers ? "true" : "[ \"$QEM_FIXTURE_JOB\" != 2022 ]", 1);
    Option(0xC0000000u, c.usage);
    m_sources.timeStampModule = -1;  // the kernel's front decides
    ItemJob* job = new ItemJob;
    job->SetText(QEMJOB_NP_TOKEN_CONTAINER, kContainer);
    CqemWrapIqemJob wrap(job);
    CqemSignRequestDialog dialog(nullptr);
    dialog.m_pJob = &wrap;
    dialog.m_sources = m_sources;
    ASSERT_TRUE(dialog.OnInitDialog());
    // The module is loaded in every row, so the box is shown even where it is disabled. It is
    // hidden only when there is no module.
    EXPECT_FALSE(dialog.TimeStampBox()->isHidden());
    EXPECT_EQ(dialog.TimeStampBox()->isChecked(), c.tsTicked);
    EXPECT_EQ(dialog.TimeStampBox()->isEnabled(), c.tsEnabled);
    EXPECT_EQ(dialog.OcspBox()->isChecked(), c.ocspTicked);
    EXPECT_EQ(dialog.OcspBox()->isEnabled(), c.ocspEnabled);
    EXPECT_EQ(count("qem4TSP0 SetJob 0x2013"), c.asked);
    EXPECT_EQ(count("qem4OCSP0 SetJob 0x2022"), c.asked);
    dialog.OnSign();
    // A box that was unticked by its front also loses its bit in the format: without a time-stamp
    // service 0xC0000000 is written back as 0x40000000.
    EXPECT_EQ(static_cast<DWORD>(job->Number(QEMJOB_NP_SIGNATUREFORMAT)),
              CqemSignRequest::ApplyBoxes(0xC0000000u, c.tsTicked, c.ocspTicked, false));
    job->Release();
  }
  tsp.Unload();
  ocsp.Unload();
  // The variables belong to the process and would otherwise reach the modules in later tests.
  for (const char* name : {"QEM_FIXTURE_LOG", "QEM_FIXTURE_ANSWERS_qem4TSP0", "QEM_FIXTURE_ANSWERS_qem4OCSP0",
                           "QEM_FIXTURE_DOJOB_qem4TSP0", "QEM_FIXTURE_DOJOB_qem4OCSP0"})
    unsetenv(name);
}

// Another window that takes the focus while the short dialog waits loses it again on the
// loop's next turn; one of this process's dialogs opened over it keeps it.
TEST_F(SignRequestTest, TheShortDialogComesBackToTheFrontWhileItWaits) {
  // A script would answer the dialog at once. Here it has to stay open in the real event loop
  // while other windows come and go.
  DialogScript::Deactivate();
  CqemSignConfirmDialog dialog(nullptr);
  dialog.m_pJob = &m_wrap;
  dialog.m_sources = m_sources;
  QWidget other;
  other.setObjectName(QStringLiteral("other"));
  QDialog own;
  own.setObjectName(QStringLiteral("own"));
  std::vector<std::string> active;
  // The name of the active window is recorded at each stage and compared at the end, with "-" for
  // none. The dialog's own object name is "dialog544".
  const auto note = [&] {
    QWidget* now = QApplication::activeWindow();
    active.push_back(now ? now->objectName().toStdString() : "-");
  };
  // The timers are set up first because Request blocks until the dialog ends. Each stage starts
  // the next one, so their order is fixed and every change of focus gets 200 ms to take effect
  // before it is recorded.
  QTimer::singleShot(100, &dialog, [&] {
    note();
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    // Recorded in the same turn of the loop, before the dialog can react, so the other window must
    // still be active here. The next record shows that the dialog has come back.
    note();
    QTimer::singleShot(200, &dialog, [&] {
      note();
      own.show();
      QApplication::setActiveWindow(&own);
      QTimer::singleShot(200, &dialog, [&] {
        note();
        // Without this the dialog would wait for ever, because there is neither a user nor a
        // script. Ending it this way makes Request report a cancellation.
        dialog.EndDialog(kDialogCancel);
      });
    });
  });
  EXPECT_EQ(dialog.Request(), QEM_E_CANCELLED);
  EXPECT_EQ(active, (std::vector<std::string>{"dialog544", "other", "dialog544", "own"}));
}

}  // namespace

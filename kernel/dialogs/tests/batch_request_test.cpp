// The batch signature request 537 offscreen: the file list and the batch's own viewer rules
// against the test viewer, the shown file checked against its entry, and the XML preview's
// items and list on a recording component, shown in the details dialog.
#include "kernel/dialogs/batch_request_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "core/crypto/digest.h"
#include "core/ident/suite_ids.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/dialogs/details_select_dialog.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/jobs/batch_list.h"
#include "kernel/jobs/signer.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;
namespace fs = std::filesystem;

// The first two parts repeat the reader and card names that OneKeyCard sets. FindKey compares the
// whole string, so no other container finds the key.
constexpr char kContainer[] = "Testleser 0;Testkarte;ERIKA";

// Copies by length, so zero bytes inside DER content survive; the preview test takes a binary
// description apart with it.
std::string ToStd(const CqemString& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()); }
// The way back, also by length. A failed copy is recorded by EXPECT, but the test goes on with
// what is there.
CqemString Bytes(const std::string& s) {
  CqemString out;
  EXPECT_EQ(out.SetBytes(s.data(), static_cast<DWORD>(s.size())), 1u);
  return out;
}

// Builds the form in which a batch entry carries its digest in text[1]: hashed with the given
// algorithm, then Base64.
std::string Base64DigestInfo(LONG digestId, const std::string& bytes) {
  CqemString digest, text;
  EXPECT_EQ(CqemDigest(static_cast<DWORD>(digestId), Bytes(bytes), digest, true), 1u);
  EXPECT_EQ(text.Base64Encode(digest), 1u);
  return text.GetText();
}

// An MD5 DigestInfo: a header outside the viewer's table.
std::string Md5DigestInfo() {
  CqemString text;
  // The length 18 is given because the header contains a zero byte, at which a plain C string
  // would end. The sixteen filler bytes are no real digest, so the case rests on the header alone.
  EXPECT_EQ(text.Base64Encode(Bytes(std::string("\x30\x20\x30\x0c\x06\x08\x2a\x86\x48\x86\xf7\x0d\x02\x05\x05\x00\x04\x10", 18) +
                                    std::string(16, '\x11'))),
            1u);
  return text.GetText();
}

// One card whose key holds a certificate of the test PKI, found for kContainer only.
class OneKeyCard final : public CqemSignerCard {
 public:
  // The member initialisers run before this body, so m_card already exists here although it is
  // declared after m_der. A default digest of 0 stands for a key that names none.
  explicit OneKeyCard(std::string_view certificate, DWORD defaultDigest = 0) : m_dwDigest(defaultDigest) {
    m_card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
    m_card->m_pTokenEntry->m_strReaderName.SetText("Testleser 0");
    m_card->m_strCardName.SetText("Testkarte");
    m_key = m_card->m_keys.AddNew();
    m_der = Bytes(qem::testing::ReadWholeFile(qem::testing::PkiFile(certificate)));
  }
  DWORD FindKey(const CqemString& container, CqemSignerKey& out) override {
    // Reset first, so that a container not found leaves no card or key from an earlier lookup in
    // the result.
    out = CqemSignerKey{};
    if (!container.IsEqualText(kContainer)) return QEM_E_NULL_POINTER;
    out.card = m_card;
    out.key = m_key;
    out.certificateDer = m_der;
    out.defaultDigest = m_dwDigest;
    return QEM_S_OK;
  }
  // The request only asks for consent, so signing is not simulated: a call that got this far would
  // receive an error.
  DWORD Sign(CqemWrapIqemJob*, CqemSignerKey&, const CqemString&, CqemString&) override { return QEM_E_NOT_SUPPORTED; }

 private:
  DWORD m_dwDigest;
  CqemString m_der;
  std::shared_ptr<CqemCardEntry> m_card = std::make_shared<CqemCardEntry>();
  // Points into the key list of m_card, which this object keeps alive through the shared pointer.
  CqemCardKeyEntry* m_key;
};

// The component's job as the preview drives it: the items it is given, and a preview list.
class RecordingComponent final : public CqemXmlComponentJob {
 public:
  DWORD Open(LONG jobId) override {
    job = jobId;
    return QEM_S_OK;
  }
  DWORD Set(const CqemXmlPreviewItem& item) override {
    // Recorded before the answer, so a refused item appears in the list too.
    items.push_back(item);
    // With refuse left at 0 the items of these tests pass, since none of them has that id.
    return item.id == refuse ? QEM_E_INVALID_PARAMETER : QEM_S_OK;
  }
  DWORD Run() override {
    ++runs;
    return QEM_S_OK;
  }
  DWORD GetDecoded(DWORD id, CqemString& out) override {
    // Only the preview list can be fetched. Asking for another id fails, so the tests also pin
    // which item the preview reads.
    if (id != 0x80000620u) return QEM_E_INVALID_PARAMETER;
    out = Bytes(list);
    return QEM_S_OK;
  }
  void Close() override { ++closed; }

  LONG job = 0;
  int runs = 0, closed = 0;
  DWORD refuse = 0;
  std::string list;
  std::vector<CqemXmlPreviewItem> items;
};

// The texts the details dialogs showed while it lives.
class ShownDetails final : public QObject {
 public:
  // A filter on the application object sees the events of the dialogs that OnShowData() creates
  // itself and that the test has no pointer to.
  ShownDetails() { QCoreApplication::instance()->installEventFilter(this); }
  ~ShownDetails() override { QCoreApplication::instance()->removeEventFilter(this); }
  std::vector<QString> texts;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* details = dynamic_cast<CqemDetailsSelectDialog*>(object))
        texts.push_back(details->Text()->toPlainText());
    // Returning false passes the event on; true would swallow it.
    return false;
  }
};

class BatchRequestTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    m_log = qem::testing::TempPath("batch-viewer.log");
    // The viewer's log is counted line by line, so entries of an earlier test must be gone.
    fs::remove(m_log);
    setenv("QEM_TEST_VIEWER_LOG", m_log.c_str(), 1);
    // Without this variable the test viewer gives an answer that offers the file, as the file list
    // test relies on for its first entry.
    unsetenv("QEM_TEST_VIEWER_EXIT");
    static_cast<void>(m_job.SetString(QEMJOB_NP_TOKEN_CONTAINER, CqemString(kContainer), 0));
    m_sources.cards = &m_cards;
    m_sources.timeStampModule = 0;
    m_sources.readOption = [](DWORD, DWORD&, DWORD&) { return DWORD{0}; };
    // The second name is the longer one on purpose: the width check of the file list measures it.
    for (const char* name : {"los1.pdf", "ein-recht-langer-name-fuer-das-zweite-los.pdf"}) {
      const std::string path = qem::testing::TempPath(name);
      // The name is part of the content, so the two files have different digests and one entry's
      // digest cannot match the other file.
      const std::string content = std::string("%PDF-1.4 ") + name + "\n";
      qem::testing::WriteWholeFile(path, content);
      CqemBatchFile entry;
      entry.text[0].SetText(path.c_str());
      entry.text[1].SetText(Base64DigestInfo(kQemIdSha256, content).c_str());
      m_entries.push_back(entry);
    }
    // Only the first entry gets these two texts; the XML preview passes them on as items
    // 0x80000500 and 0x80000510.
    m_entries[0].text[2].SetText("#data");
    m_entries[0].text[3].SetText("S1");
  }
  void TearDown() override {
    DialogScript::Deactivate();
    // Environment variables hold for the whole process and would reach the viewer runs of later
    // tests.
    unsetenv("QEM_TEST_VIEWER_LOG");
    unsetenv("QEM_TEST_VIEWER_EXIT");
    DialogTest::TearDown();
  }
  void Format(LONG format) { static_cast<void>(m_job.SetNumber(QEMJOB_NP_SIGNATUREFORMAT, format)); }
  // Each call builds a new dialog on the fixture's job and component. Entries and sources are
  // taken as they stand at the call, so a test has to change them beforehand.
  std::unique_ptr<CqemBatchRequestDialog> Dialog(bool withEntries = true) {
    auto dialog = std::make_unique<CqemBatchRequestDialog>(nullptr);
    dialog->m_pJob = &m_job;
    dialog->m_sources = m_sources;
    if (withEntries) dialog->m_entries = m_entries;
    dialog->m_pComponent = &m_component;
    return dialog;
  }
  size_t ViewerRuns() const {
    std::ifstream in(m_log);
    size_t runs = 0;
    // Counts the lines that are exactly "run". If the log does not exist the stream yields no line
    // and the result is 0, which is how "not started" is told.
    for (std::string line; std::getline(in, line);) runs += line == "run";
    return runs;
  }
  std::string Path(size_t i) const { return m_entries[i].text[0].GetText(); }

  std::string m_log;
  OneKeyCard m_cards{qem::testing::kSignerCertDer};
  CqemSignRequestSources m_sources;
  CqemWrapIqemJob m_job;
  std::vector<CqemBatchFile> m_entries;
  RecordingComponent m_component;
};

// The viewer's answer counts as a signed number: 0x21000002 is positive and offers the file,
// 0xE100FFFF is negative and does not, nor does 0. An XML batch and a missing file are decided
// without starting the viewer, which the last column checks through the log.
TEST_F(BatchRequestTest, ThePreCheckOffersAFileForAnyPositiveViewerAnswer) {
  struct Case {
    const char* name;
    std::string file;
    const char* exit;
    bool xml, enabled, ran;
  };
  const Case kCases[] = {
      {"verified", Path(0), "0x21000001", false, true, true},
      {"another positive code", Path(0), "0x21000002", false, true, true},
      {"a failure code", Path(0), "0xE100FFFF", false, false, true},
      {"zero", Path(0), "0", false, false, true},
      {"an XML batch needs no run", Path(0), "0", true, true, false},
      {"a file that is not there", Path(0) + ".fehlt", "0x21000001", false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_log);
    setenv("QEM_TEST_VIEWER_EXIT", c.exit, 1);
    const CqemViewerPreCheck check = CqemPreCheckBatchFile(CqemString(c.file.c_str()), c.xml);
    EXPECT_EQ(check.enabled, c.enabled);
    // Button and field go together: the path when the file is offered, otherwise the text saying
    // that the data is not shown.
    EXPECT_EQ(check.field, c.enabled ? QString::fromStdString(c.file) : CqemViewerStatusText(kQemTextDataNotShown));
    EXPECT_EQ(ViewerRuns(), c.ran ? 1u : 0u);
  }
}

TEST_F(BatchRequestTest, TheFileListShowsEveryPathAndEachChoiceIsPreChecked) {
  // Format 0 takes the way through the viewer; the XML formats used below, 0x100 and 0x101, do
  // not.
  Format(0);
  auto dialog = Dialog();
  ASSERT_TRUE(dialog->OnInitDialog());
  QComboBox* files = dialog->Files();
  ASSERT_EQ(files->count(), 2);
  EXPECT_EQ(files->currentText().toStdString(), Path(0));
  EXPECT_EQ(files->toolTip().toStdString(), Path(0));
  // The opened list must be wide enough in pixels for the second, longer path, whatever the width
  // of the closed box.
  EXPECT_GE(files->view()->minimumWidth(), files->fontMetrics().horizontalAdvance(QString::fromStdString(Path(1))))
      << "as wide as the widest path";
  EXPECT_EQ(dialog->Status()->text().toStdString(), Path(0));
  EXPECT_TRUE(dialog->ShowDataButton()->isEnabled());
  EXPECT_TRUE(dialog->SignButton()->isEnabled());
  EXPECT_TRUE(dialog->windowTitle().endsWith(German(5100)));
  EXPECT_EQ(CqemToQString(dialog->Contents().m_request.m_strReader), "Testleser 0");
  EXPECT_TRUE(dialog->CertificateField()->text().startsWith("Erika Mustermann ("));

  // Set after initialisation, so the first file was accepted and only the choice that follows
  // meets the refusal.
  setenv("QEM_TEST_VIEWER_EXIT", "0", 1);
  files->setCurrentIndex(1);
  EXPECT_EQ(files->toolTip().toStdString(), Path(1));
  EXPECT_FALSE(dialog->ShowDataButton()->isEnabled()) << "the viewer refused the second file";
  EXPECT_EQ(dialog->Status()->text(), CqemViewerStatusText(kQemTextDataNotShown));
  EXPECT_TRUE(dialog->SignButton()->isEnabled()) << "a refused pre-check never blocks the batch";
  // One run came from OnInitDialog() for the first file and one from the change of selection.
  EXPECT_EQ(ViewerRuns(), 2u);

  auto empty = Dialog(false);
  ASSERT_TRUE(empty->OnInitDialog());
  EXPECT_EQ(empty->Status()->text(), CqemViewerStatusText(kQemTextDataNotShown));
  EXPECT_FALSE(empty->Files()->isEnabled());
  EXPECT_FALSE(empty->ShowDataButton()->isEnabled());
  // Only the empty batch blocks signing here; a refused pre-check above did not.
  EXPECT_FALSE(empty->SignButton()->isEnabled());
}

// A PDF prepared for signing comes as its data file N.tmp with the index N.tmp.idx beside it:
// the list and the field name the document N, while the pre-check still reads the data file.
// Any other file keeps its path.
TEST_F(BatchRequestTest, APreparedPdfIsListedByItsDocumentsName) {
  const fs::path folder = qem::testing::TempPath("batch-prepared");
  fs::create_directories(folder / "temp");
  struct Case {
    const char* name;
    const char* file;
    const char* index;  // beside the file: "" none, "/" a folder of that name
    const char* shown;  // "" the path
  };
  // The shorter name needs three things at once: the ending .tmp, a regular file with .idx added
  // beside it, and something left once .tmp is removed. Each later row breaks one of them and must
  // show the full path.
  const Case kCases[] = {
      {"a prepared PDF", "Angebot Los 4.pdf.tmp", "Angebot Los 4.pdf.tmp.idx", "Angebot Los 4.pdf"},
      {"a data file without its index", "b.pdf.tmp", "", ""},
      {"a folder in the index's place", "c.pdf.tmp", "c.pdf.tmp.idx/", ""},
      {"another file", "d.pdf", "d.pdf.idx", ""},
      {"a file named only .tmp", ".tmp", ".tmp.idx", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder / "temp" / c.file).string();
    qem::testing::WriteWholeFile(path, "%PDF-1.4 prepared\n");
    const std::string index = c.index;
    // A trailing slash in the table asks for a folder of that name, so mere existence of the index
    // path is not enough.
    if (!index.empty() && index.back() == '/') {
      fs::create_directories(folder / "temp" / index);
    } else if (!index.empty()) {
      qem::testing::WriteWholeFile((folder / "temp" / index).string(), "EOF  0x00000010\r\n");
    }
    const std::string shown = *c.shown ? std::string(c.shown) : path;
    EXPECT_EQ(ToStd(CqemBatchShownName(CqemString(path.c_str()))), shown);
    // Only the path is replaced. The entry's digest no longer fits the file, which does not matter
    // here because the pre-check does not compare it.
    m_entries[0].text[0].SetText(path.c_str());
    auto dialog = Dialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    EXPECT_EQ(dialog->Files()->currentText().toStdString(), shown);
    EXPECT_EQ(dialog->Status()->text().toStdString(), shown);
    EXPECT_TRUE(dialog->ShowDataButton()->isEnabled()) << "the viewer's pre-check read the data file";
  }
}

TEST_F(BatchRequestTest, SignaturErzeugenConfirmsAndEverythingElseCancels) {
  Format(1);
  using Answer = std::pair<const char*, DWORD>;
  for (const auto& [button, expected] : {Answer{"IDOK", QEM_S_OK}, Answer{"IDCANCEL", QEM_E_CANCELLED}}) {
    SCOPED_TRACE(button);
    DialogStep step;
    step.match = "dialog537";
    step.button = button;
    DialogScript::Activate(DialogScript({step}));
    // The temporary dialog lives until the end of the full expression, so it exists throughout
    // Request().
    EXPECT_EQ(Dialog()->Request(), expected);
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    EXPECT_TRUE(DialogScript::Failures().empty());
  }
}

// OnShowData() compares the shown file with the digest in its entry. A digest that cannot be
// evaluated counts like a wrong one: the file is still shown, but the batch can no longer be
// signed.
TEST_F(BatchRequestTest, AShownFileThatIsNotItsEntrysKeepsTheBatchFromBeingSigned) {
  struct Case {
    const char* name;
    std::string digest;
    bool signEnabled;
  };
  const std::string content = qem::testing::ReadWholeFile(Path(0));
  const Case kCases[] = {
      {"the file's digest", Base64DigestInfo(kQemIdSha256, content), true},
      {"another document's digest", Base64DigestInfo(kQemIdSha256, "anderes Dokument"), false},
      {"a digest outside the table (MD5)", Md5DigestInfo(), false},
  };
  Format(0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_entries[0].text[1].SetText(c.digest.c_str());
    auto dialog = Dialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    // Initialisation has already started the viewer once for its pre-check. Removing the log here
    // lets the count below cover OnShowData() alone.
    fs::remove(m_log);
    dialog->OnShowData();
    EXPECT_EQ(ViewerRuns(), 1u) << "shown in every case";
    EXPECT_EQ(dialog->SignButton()->isEnabled(), c.signEnabled);
    dialog->Files()->setCurrentIndex(1);
    // The second entry's own digest is correct, yet signing stays blocked: the mismatch holds for
    // the dialog, not for the chosen file.
    EXPECT_EQ(dialog->SignButton()->isEnabled(), c.signEnabled) << "another choice does not lift it";
  }
}

TEST_F(BatchRequestTest, TheXmlPreviewSendsTheEntryAndTheKeysAlgorithmsAndShowsTheFirstEntry) {
  Format(0x101);
  static_cast<void>(m_job.SetNumber(0x80000530u, 1));
  // The list: a SEQUENCE of two OCTET STRINGs.
  const std::string first = "<ds:SignedInfo>Los 1</ds:SignedInfo>", second = "<weitere/>";
  // One length byte is enough only below 128. The two texts have 36 and 10 bytes, so the inner
  // content is 38 + 12 = 50 bytes, and the outer length fits as well.
  const auto octets = [](const std::string& content) { return std::string(1, '\x04') + char(content.size()) + content; };
  const std::string inner = octets(first) + octets(second);
  m_component.list = std::string(1, '\x30') + char(inner.size()) + inner;
  auto dialog = Dialog();
  ASSERT_TRUE(dialog->OnInitDialog());
  EXPECT_TRUE(dialog->ShowDataButton()->isEnabled());
  EXPECT_EQ(ViewerRuns(), 0u) << "an XML batch is previewed, not pre-checked";
  DialogStep close;
  close.match = "dialog501";
  close.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({close}));
  // Installed before OnShowData(), which returns only after the script has closed the details
  // dialog.
  ShownDetails shown;
  dialog->OnShowData();
  EXPECT_TRUE(DialogScript::Failures().empty());
  // Exactly one dialog with the first text: the second entry of the list is not shown.
  EXPECT_EQ(shown.texts, std::vector<QString>{QString::fromStdString(first)});
  EXPECT_EQ(m_component.job, 0x5002);
  EXPECT_EQ(m_component.closed, 1);

  std::vector<DWORD> ids;
  for (const CqemXmlPreviewItem& item : m_component.items) ids.push_back(item.id);
  // The order is checked along with the ids, because the checks below address the items by
  // position.
  EXPECT_EQ(ids, (std::vector<DWORD>{0x80001030u, 0x80000300u, 0x80000310u, 0x80001090u, 0x80000500u, 0x80000510u,
                                     0x80000640u}));
  const auto& items = m_component.items;
  EXPECT_EQ(ToStd(items[0].value), Path(0));
  EXPECT_EQ(ToStd(items[1].value), "http://www.w3.org/2001/04/xmlenc#sha256") << "no key default: SHA-256";
  EXPECT_EQ(ToStd(items[2].value), "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
  EXPECT_EQ(items[3].number, 0x101);
  EXPECT_EQ(ToStd(items[4].value), "#data");
  EXPECT_EQ(ToStd(items[5].value), "S1");
  EXPECT_EQ(items[6].kind, CqemXmlPreviewItem::Kind::Bytes);

  // The description: [0] issuer and [2] subject on one line each, [1] the serial, [3] the chain.
  const std::string description = ToStd(items[6].value);
  // The expected serial is read from the same certificate by openssl, whose output has the form
  // "serial=" followed by hex digits and a line end; the next lines cut both off.
  const auto serial = qem::testing::RunCommand(
      {"openssl", "x509", "-noout", "-serial", "-in", qem::testing::PkiFile(qem::testing::kSignerCert)});
  ASSERT_EQ(serial.exitCode, 0);
  std::string serialHex = serial.output.substr(serial.output.find('=') + 1);
  serialHex.erase(serialHex.find_last_not_of("\r\n") + 1);
  std::vector<std::pair<int, std::string>> elements;
  // A small DER reader for elements with one tag byte. If the top bit of the length byte is set,
  // its low seven bits count the length bytes that follow, highest first: 82 03 10 gives two
  // bytes, length 0x0310 = 784 and a header of 4.
  for (size_t at = 0; at + 2 <= description.size();) {
    const auto tag = static_cast<unsigned char>(description[at]);
    size_t length = static_cast<unsigned char>(description[at + 1]), header = 2;
    if (length & 0x80) {
      const size_t octets = length & 0x7F;
      length = 0;
      for (size_t i = 0; i < octets; ++i) length = (length << 8) | static_cast<unsigned char>(description[at + 2 + i]);
      header += octets;
    }
    elements.emplace_back(tag, description.substr(at + header, length));
    at += header + length;
  }
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[0].first, 0xA0);
  // The serial is carried as hex text exactly as openssl prints it, not as a binary integer.
  EXPECT_EQ(elements[1], std::make_pair(0xA1, serialHex));
  EXPECT_EQ(elements[2].first, 0xA2);
  EXPECT_EQ(elements[3].first, 0xA3);
  // Issuer and subject must be joined into one line, without spaces around the equals sign and
  // without a comma left at the end.
  for (const size_t i : {0, 2}) {
    const std::string& line = elements[i].second;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_EQ(line.find(" = "), std::string::npos) << line;
    EXPECT_NE(line.back(), ',') << line;
  }
  EXPECT_NE(elements[2].second.find("Erika Mustermann"), std::string::npos) << elements[2].second;
  const std::string signer = qem::testing::ReadWholeFile(qem::testing::PkiFile(qem::testing::kSignerCertDer));
  // The whole DER file must appear byte for byte. The search works with std::string lengths, so
  // zero bytes do not end it.
  EXPECT_NE(elements[3].second.find(signer), std::string::npos) << "the signer's certificate in the chain";
}

// A key digest of 0 or -1 falls back to 1216; the others in the table are kept. For EC keys 1211
// and 1212 share the signature algorithm 1232, while RSA has one for each, 1201 and 1202.
TEST_F(BatchRequestTest, TheAlgorithmsFollowTheKeysDefaultDigestAndKind) {
  struct Case {
    LONG keyDigest;
    bool ec;
    LONG digest, signature;
  };
  const Case kCases[] = {
      {0, false, 1216, 1209},    {-1, false, 1216, 1209},   {1211, false, 1211, 1201},
      {1215, false, 1215, 1205}, {1217, false, 1217, 1210}, {1218, false, 1218, 1229},
      {1246, false, 1246, 1248}, {1212, false, 1212, 1202}, {0, true, 1216, 1235},
      {1217, true, 1217, 1236},  {1218, true, 1218, 1237},  {1246, true, 1246, 1234},
      {1211, true, 1211, 1232},  {1212, true, 1212, 1232},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.keyDigest << (c.ec ? " EC" : " RSA"));
    const LONG digest = CqemXmlPreviewDigest(c.keyDigest);
    // The signature algorithm is looked up from the chosen digest, not from the key's value: an EC
    // key with 0 goes to 1216 first and from there to 1235.
    EXPECT_EQ(digest, c.digest);
    EXPECT_EQ(CqemXmlPreviewSignatureAlgorithm(digest, c.ec), c.signature);
  }
  // An EC certificate is told by its key: ecdsa-sha384 for a SHA-384 key.
  OneKeyCard ec(qem::testing::kEcSignerCertDer, 1217);
  // The dialog reaches this card through a plain pointer, so it is declared before the dialog and
  // outlives it.
  m_sources.cards = &ec;
  Format(0x100);
  auto dialog = Dialog();
  ASSERT_TRUE(dialog->OnInitDialog());
  DialogScript::Activate(DialogScript({DialogStep{"dialog501", {}, "IDCANCEL"}}));
  // Plain XML instead of a SEQUENCE: the preview must still succeed with a list in this form.
  m_component.list = "<ds:SignedInfo/>";
  EXPECT_EQ(dialog->ShowPreview(), QEM_S_OK);
  // Stops the test before the access by index if fewer items arrived.
  ASSERT_GE(m_component.items.size(), 3u);
  EXPECT_EQ(ToStd(m_component.items[2].value), "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384");
}

TEST_F(BatchRequestTest, APreviewTheComponentRefusesShowsNothing) {
  Format(0x100);
  // This is the last item that the preview sends, so the refusal comes after the job was opened
  // and the others were accepted. The component's own code must be returned, Run() must not
  // follow, and Close() must still be called once.
  m_component.refuse = 0x80000640u;
  m_component.list = "<ds:SignedInfo/>";
  auto dialog = Dialog();
  ASSERT_TRUE(dialog->OnInitDialog());
  ShownDetails shown;
  EXPECT_EQ(dialog->ShowPreview(), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(m_component.runs, 0);
  EXPECT_EQ(m_component.closed, 1) << "closed on every path";
  EXPECT_TRUE(shown.texts.empty());
}

}  // namespace

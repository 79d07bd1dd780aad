// Signature entries verified against the package tree: the verifier's code read as a state, the
// covered files found under their printed names, the documents counted as signed, the repaint
// after verifying all, and the protocol folder.
#include "tender/signer/bid/signature_checks.h"

#include <QStandardPaths>

#include <sys/stat.h>

#include "tender/signer/bid/tests/bid_test_support.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/lib/util/base64_codec.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/sign_item_proxy.h"
#include "tender/signer/ui/smime_reader.h"

namespace {

std::int32_t g_verifyCode = 0;
int g_verifyCalls = 0;
std::int32_t answerVerify(std::int32_t, const char*, const char*, std::int32_t, std::int32_t, const char*,
                          const char*, const char*) {
  ++g_verifyCalls;
  return g_verifyCode;
}

// The answer follows the signature part's text, so that an answer given to the wrong item
// shows; the texts arrive in the order asked.
std::vector<std::string> g_askedSignatures;
std::int32_t answerBySignature(std::int32_t, const char*, const char* signature, std::int32_t, std::int32_t,
                               const char*, const char*, const char*) {
  std::string text(signature);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  g_askedSignatures.push_back(text);
  if (text == "dmFsaWQ=") return 0x21000001;                              // "valid"
  if (text == "YnJva2Vu") return static_cast<std::int32_t>(0xE1002002u);  // "broken"
  return 0;
}

std::string Base64(const std::string& bytes) {
  tenmark::Base64Codec codec;
  codec.encode(bytes.data(), bytes.size());
  return std::string(codec.text(), codec.textLength());
}

// A signed-bid message covering the files (printed name, package path) by placeholder.
std::string SignedMessage(const std::vector<std::pair<std::string, std::string>>& files,
                          const std::string& signature = "U0lHTkFUVVJF") {
  std::string m =
      "MIME-Version: 1.0\r\nContent-Type: multipart/signed;\r\n    micalg=sha256;\r\n"
      "    boundary=\"Outer\";\r\n    protocol=\"application/pkcs7-signature\"\r\n\r\n--Outer\r\n"
      "Content-Type: multipart/mixed;\r\n    boundary=\"Inner\"\r\n\r\n--Inner\r\n"
      "Content-Type: text/plain;\r\n    charset=\"utf-8\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\nBid text\r\n";
  for (const auto& [printed, path] : files)
    m += "--Inner\r\nContent-Type: application/octet-stream;\r\n    name=\"" + printed +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n    filename=\"" + printed +
         "\"\r\n\r\n" + Base64("Placeholder:" + path) + "\r\n\r\n";
  m += "--Inner--\r\n\r\n--Outer\r\nContent-Type: application/pkcs7-signature;\r\n    name=\"smime.p7s\"\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n" +
       signature + "\r\n\r\n--Outer--\r\n";
  return m;
}

class SignatureChecksTest : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    tenmark::SMimeReader::useVerifyFunction(&answerVerify);
    g_verifyCalls = 0;
  }
  void TearDown() override {
    tenmark::SMimeReader::useVerifyFunction(nullptr);
    ViewsTest::TearDown();
  }
  // The package with doc.pdf and x.pdf in the contract tree and one signature entry "sig.1"
  // holding the message.
  void OpenSigned(const std::string& message) { OpenSignedMany({message}); }
  // The same with the entries "sig.1", "sig.2", ... holding the messages.
  void OpenSignedMany(const std::vector<std::string>& messages) {
    window->closeFileDontSave(operation, true);
    std::string signature = "<signature><file><name>heftung2</name>";
    std::vector<std::pair<std::string, std::string>> entries = {
        {"heftung1/note.txt", "n"}, {"heftung2/doc.pdf", "document bytes"}, {"heftung2/x.pdf", "x"}};
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const std::string name = "sig." + std::to_string(i + 1);
      signature += "<file><name>" + name + "</name><dattyp>101</dattyp></file>";
      entries.emplace_back("signature/heftung2/" + name, messages[i]);
    }
    signature += "</file></signature>";
    ASSERT_TRUE(Open(bid_test::ContractTable(bid_test::FileElement("doc.pdf", 0) + bid_test::FileElement("x.pdf", 0),
                                             signature),
                     entries));
  }
  // The tree item standing for the package path; null when there is none.
  static DokuListViewItem* TreeItem(const QString& packagePath) {
    for (DokuListViewItem* item : DokuListViewItem::registeredItems())
      if (item->proxy() && item->proxy()->packagePaths().contains(packagePath)) return item;
    return nullptr;
  }
  SignItemProxy* Signature() {
    const auto signatures = tenmark::collectSignatures(*window);
    return signatures.size() == 1 ? signatures.front() : nullptr;
  }
};

TEST_F(SignatureChecksTest, StateFollowsVerifierAndCoveredNames) {
  struct Case {
    std::int32_t code;
    std::vector<std::pair<std::string, std::string>> files;
    int state;
    bool docSigned;
    std::string diagnostic;
    bool docFlagged;  // doc.pdf found under the name it was signed as
  };
  const std::pair<std::string, std::string> doc{"heftung2/doc.pdf", "heftung2/doc.pdf"};
  const Case cases[] = {
      {0x21000001, {doc}, 1, true, "", true},
      {0x21000001, {{"heftung2/x.pdf", "heftung2/doc.pdf"}}, 2, false,
       "printedName fail : heftung2/doc.pdf  heftung2/x.pdf   heftung2/doc.pdf", false},
      {0x21000001, {doc, {"heftung2/gone.pdf", "heftung2/gone.pdf"}}, 2, false,
       "file not found : heftung2/gone.pdf   heftung2/gone.pdf", true},
      {0, {doc}, 3, false, "", true},
      {static_cast<std::int32_t>(0xE1002002u), {doc}, 2, false, "", true},
      {static_cast<std::int32_t>(0x80004005u), {doc}, 3, false, "", true},
      {0x40000001, {doc}, 3, false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.diagnostic);
    OpenSigned(SignedMessage(c.files));
    ASSERT_NE(Signature(), nullptr);
    g_verifyCode = c.code;
    tenmark::SignatureResult result;
    Signature()->verify(operation, result, 1);
    EXPECT_EQ(result.state, c.state);
    EXPECT_EQ(result.diagnostics.join("|").toStdString(), c.diagnostic);
    EXPECT_EQ(tenmark::isDocumentSigned(*window, operation, "heftung2/doc.pdf"), c.docSigned);
    EXPECT_FALSE(tenmark::isDocumentSigned(*window, operation, "heftung2/x.pdf"));
    // The covered item found under its signed name is flagged until it is refreshed.
    DokuListViewItem* docItem = TreeItem("heftung2/doc.pdf");
    ASSERT_NE(docItem, nullptr);
    EXPECT_EQ(docItem->signatureFlag(), c.docFlagged);
    EXPECT_FALSE(TreeItem("heftung2/x.pdf")->signatureFlag());
    docItem->refresh();
    EXPECT_FALSE(docItem->signatureFlag());
  }
}

TEST_F(SignatureChecksTest, VerifySignaturesSetsIconsAndRepaints) {
  OpenSigned(SignedMessage({{"heftung2/doc.pdf", "heftung2/doc.pdf"}}));
  g_verifyCode = 0x21000001;
  tenmark::lastSignatureState() = 0;
  const QImage blank = Signature()->icon().toImage();
  tenmark::verifySignatures(*window, operation);
  EXPECT_EQ(g_verifyCalls, 1);
  EXPECT_EQ(tenmark::lastSignatureState(), 1);
  EXPECT_NE(Signature()->icon().toImage(), blank);
  EXPECT_EQ(gui_util::BusyScope::depth(), 0);
  QApplication::processEvents();
}

// The tree item shows the state's icon once the repaint posted by the check has run.
TEST_F(SignatureChecksTest, TheTreeShowsEachStatesIconAfterTheRepaint) {
  const std::pair<std::int32_t, int> codes[] = {{0x21000001, 1}, {static_cast<std::int32_t>(0xE1002002u), 2}, {0, 3}};
  for (const auto& [code, state] : codes) {
    SCOPED_TRACE(state);
    OpenSigned(SignedMessage({{"heftung2/doc.pdf", "heftung2/doc.pdf"}}));
    g_verifyCode = code;
    tenmark::verifySignatures(*window, operation);
    QApplication::processEvents();
    ASSERT_NE(Signature(), nullptr);
    DokuListViewItem* item = Signature()->treeItem();
    ASSERT_NE(item, nullptr);
    const QImage shown = item->data(0, Qt::DecorationRole).value<QPixmap>().toImage();
    EXPECT_EQ(shown, signStateIcon(state).toImage());
  }
}

// verifySignatures asks about one item while it reads the next: every item still ends with its
// own answer and its own covered names, the questions go in the items' order (last first), and
// the state left behind is the last checked item's, as one check after another gives.
TEST_F(SignatureChecksTest, VerifyingAllGivesEachItemItsOwnAnswerInOrder) {
  const std::pair<std::string, std::string> doc{"heftung2/doc.pdf", "heftung2/doc.pdf"};
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    std::string signature;
    int state;
  } items[] = {
      {{doc}, "dmFsaWQ=", 1},
      {{doc}, "YnJva2Vu", 2},
      {{doc}, "dW5rbm93bg==", 3},                        // "unknown": answer 0
      {{{"heftung2/x.pdf", "heftung2/doc.pdf"}}, "dmFsaWQ=", 2},  // valid, but shown under another name
      {{doc}, "dmFsaWQ=", 1},
  };
  std::vector<std::string> messages;
  for (const auto& item : items) messages.push_back(SignedMessage(item.files, item.signature));
  OpenSignedMany(messages);
  tenmark::SMimeReader::useVerifyFunction(&answerBySignature);
  const std::vector<SignItemProxy*> signatures = tenmark::collectSignatures(*window);
  ASSERT_EQ(signatures.size(), std::size(items));
  g_askedSignatures.clear();
  tenmark::lastSignatureState() = 0;
  tenmark::verifySignatures(*window, operation);
  QApplication::processEvents();

  std::vector<std::string> expectedAsked;
  for (auto it = signatures.rbegin(); it != signatures.rend(); ++it) {
    const int index = std::stoi((*it)->caption().section('.', 1, 1).toStdString()) - 1;
    expectedAsked.push_back(items[index].signature);
  }
  EXPECT_EQ(g_askedSignatures, expectedAsked);
  for (SignItemProxy* signature : signatures) {
    const int index = std::stoi(signature->caption().section('.', 1, 1).toStdString()) - 1;
    SCOPED_TRACE(signature->caption().toStdString());
    EXPECT_EQ(signature->icon().toImage(), signStateIcon(items[index].state).toImage());
    tenmark::SignatureResult alone;
    signature->verify(operation, alone, 1);
    EXPECT_EQ(alone.state, items[index].state);
  }
  const int firstIndex = std::stoi(signatures.front()->caption().section('.', 1, 1).toStdString()) - 1;
  g_askedSignatures.clear();
  tenmark::verifySignatures(*window, operation);
  EXPECT_EQ(tenmark::lastSignatureState(), items[firstIndex].state) << "the last item checked is the first collected";
  EXPECT_TRUE(TreeItem("heftung2/doc.pdf")->signatureFlag());
  EXPECT_EQ(gui_util::BusyScope::depth(), 0);
  QApplication::processEvents();
}

TEST_F(SignatureChecksTest, DataAndEmlHoldTheFilesInsteadOfPlaceholders) {
  const std::string message = SignedMessage({{"heftung2/doc.pdf", "heftung2/doc.pdf"}});
  OpenSigned(message);
  QByteArray data;
  ASSERT_TRUE(Signature()->readData(operation, data));
  EXPECT_TRUE(data.contains(Base64("document bytes").c_str()));
  EXPECT_FALSE(data.contains(Base64("Placeholder:heftung2/doc.pdf").c_str()));
  EXPECT_EQ(Signature()->caption().toStdString(), "sig.1.eml");
  const std::string eml = folder.File("out.eml");
  ASSERT_TRUE(Signature()->exportEml(operation, QString::fromStdString(eml)));
  EXPECT_EQ(qem::testing::ReadWholeFile(eml), data.toStdString());
}

TEST(VerificationProtocolFolder, PrivateFolderInTheDocumentsFolder) {
  bid_test::MessageReceiver unused;  // the application exists
  (void)unused;
  const std::string documents = qem::testing::TempPath("docs");
  std::filesystem::create_directories(documents);
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents << "\"\n";
  const QString folder = tenmark::verificationProtocolFolder();
  EXPECT_EQ(folder.toStdString(), documents + "/VerificationProtocols");
  struct stat info {};
  ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace

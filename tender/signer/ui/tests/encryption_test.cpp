// Encrypting and decrypting packages in the main window. The card library's envelope calls are
// stood in by openssl cms (encrypting for exactly the certificates handed over, decrypting with
// Erika's encryption key); the openers' certificates come from the test PKI and the certificate
// manager trusts its root through a store of its own.
#include <QFileDialog>
#include <QLineEdit>
#include <QTabWidget>

#include <deque>
#include <map>
#include <set>
#include <regex>

#include "tender/signer/ui/encrypted_file.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/recipient_certificates.h"
#include "tender/signer/lib/certdlg/recipient_selection.h"
#include "tender/signer/ui/tests/encryption_test_support.h"
#include "tender/signer/ui/tests/views_test_support.h"
#include "tender/libs/util/pelmo_c.h"
#include "testing/pki/test_pki.h"

namespace {

using encryption_test::EncryptionDialogs;
using encryption_test::InstallCertStore;
using encryption_test::OpenersEntries;
using encryption_test::OpenersKeyTable;
using encryption_test::RecipientInfoCount;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

// The envelope double: each call's certificates (base64 DER) and input, the scripted answers.
struct EnvelopeScript {
  // One scripted reply to an encrypt call. Any result other than 0x21000001 is handed back before
  // openssl runs, so no output file appears. With 0x21000001 the envelope is really written, even
  // when count claims fewer recipients than were handed over.
  struct Answer {
    int32_t result;
    int32_t count;  // -1: the number of certificates handed over
  };
  // Taken from the front, one for each encrypt call. Once the queue is empty, further calls
  // succeed and report all their certificates.
  std::deque<Answer> answers;
  // One entry for each call in calling order, recorded before the scripted answer is looked at, so
  // refused calls are counted too.
  std::vector<std::vector<std::string>> encryptCalls;
  std::vector<std::string> decryptInputs;
  std::vector<bool> clearBesideEnvelope;  // at each decrypt call: a ".dat" beside the original
  // Where EncryptWithOpenssl puts the recipients' PEM files it hands to openssl.
  std::string folder;
  // The path whose ".dat" neighbour the decrypt double looks for: the package after SetUp, the
  // envelope in the decryption test.
  std::string original;
};

// The two doubles are free functions with no object to keep state in, so the script and the
// recordings live in this one static object. It outlasts a single test, which is why SetUp
// replaces it each time.
EnvelopeScript& Script() {
  static EnvelopeScript script;
  return script;
}

// Records the certificates, takes the next scripted answer and, if that is a success, lets openssl
// build a real DER envelope. The count is written before the result is examined, so a refusal can
// carry a number as well: {0xE100FFF1, 1} is how the window comes to say "no more than 1
// certificates".
int32_t EncryptWithOpenssl(int32_t, const char* input, const char* output,
                           std::vector<std::string>* certificates, int32_t* count) {
  EnvelopeScript& script = Script();
  script.encryptCalls.push_back(*certificates);
  // A copy, not a reference: the pop_front below destroys the element at the front of the queue.
  const EnvelopeScript::Answer answer =
      script.answers.empty() ? EnvelopeScript::Answer{0x21000001, -1} : script.answers.front();
  if (!script.answers.empty()) script.answers.pop_front();
  *count = answer.count < 0 ? static_cast<int32_t>(certificates->size()) : answer.count;
  // Has to come before openssl runs, so that a scripted failure leaves nothing at the output path.
  if (answer.result != 0x21000001) return answer.result;
  // -binary keeps openssl from translating line ends; the tests compare the decrypted package with
  // the original byte for byte.
  std::vector<std::string> args{"openssl", "cms", "-encrypt", "-aes256", "-binary", "-outform",
                                "DER",     "-in", input,      "-out",    output};
  // openssl cms takes the recipients as certificate files after the options, so each base64 text
  // gets a PEM file of its own. Two certificates become recipient0.pem and recipient1.pem, which
  // the next call overwrites.
  for (size_t i = 0; i < certificates->size(); ++i) {
    const std::string pem = script.folder + "/recipient" + std::to_string(i) + ".pem";
    // The unnamed stream is destroyed at the end of this statement, which closes the file, so it
    // is complete on disk when openssl reads it.
    std::ofstream(pem) << "-----BEGIN CERTIFICATE-----\n"
                       << (*certificates)[i] << "\n-----END CERTIFICATE-----\n";
    args.push_back(pem);
  }
  // A failing openssl run returns the code that the "failed" case scripts, so the window takes it
  // for a failed encryption. The cast is there because the value lies above the largest positive
  // int32_t.
  return RunCommand(args).exitCode == 0 ? answer.result : static_cast<int32_t>(0xE100F000);
}

// Leaves the clear content at the input path with ".dat" appended, which is where the decryption
// test looks for leftovers once the command has ended.
int32_t DecryptWithOpenssl(int32_t, const char* input) {
  EnvelopeScript& script = Script();
  script.decryptInputs.push_back(input);
  // Looked up before openssl writes anything, so the entry tells what lay beside the original at
  // the moment of the call.
  script.clearBesideEnvelope.push_back(std::filesystem::exists(script.original + ".dat"));
  const auto result = RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", input,
                                  "-recip", PkiFile("erika_enc.pem"), "-inkey",
                                  PkiFile("erika_enc.key"), "-out", std::string(input) + ".dat"});
  return result.exitCode == 0 ? 0x21000001 : static_cast<int32_t>(0xE100F000);
}

// Runs the tests on a real main window whose envelope calls are replaced by the two functions
// above. The calls are static to MainWindow and so outlive a single test; each test has to put the
// former ones back.
class Encryption : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    InstallCertStore();
    ViewsTest::SetUp();
    // Drops the answers and recordings of the test before. The two paths are set afterwards
    // because this assignment clears them.
    Script() = EnvelopeScript{};
    Script().folder = folder.File("");
    Script().original = package;
    // Must be read before the doubles go in, or TearDown would put the doubles back instead of the
    // former calls.
    m_saved = MainWindow::envelopeCalls();
    MainWindow::envelopeCalls() = {&EncryptWithOpenssl, &DecryptWithOpenssl};
  }
  void TearDown() override {
    MainWindow::envelopeCalls() = m_saved;
    ViewsTest::TearDown();
  }
  // The names of the Encrypted tab's recipients.
  std::vector<std::string> RecipientNames() {
    std::vector<std::string> names;
    QTreeWidget* view = window->encryptedTab()->view();
    // No view, or a tree without exactly one top row, gives an empty list, so a comparison with
    // expected names fails instead of the test crashing.
    if (!view || view->topLevelItemCount() != 1) return names;
    QTreeWidgetItem* root = view->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
      names.push_back(root->child(i)->text(0).toStdString());
    return names;
  }
  // Makes an envelope with openssl directly, past the window and the doubles, so nothing is
  // recorded in the script. The parameter content is the path of the file to encrypt, and
  // recipients are file names in the test PKI such as "erika_enc.pem". If openssl fails, the test
  // is marked as failed but the path is still returned.
  std::string Envelope(const std::string& name, const std::string& content,
                       const std::vector<std::string>& recipients) {
    const std::string out = folder.File(name);
    std::vector<std::string> args{"openssl", "cms", "-encrypt", "-aes256", "-binary", "-outform",
                                  "DER",     "-in", content,    "-out",    out};
    for (const std::string& r : recipients) args.push_back(PkiFile(r));
    const auto made = RunCommand(args);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return out;
  }

  // The calls found at SetUp, kept until TearDown.
  MainWindow::EnvelopeCalls m_saved{};
};

// The first call is refused because of the number of recipients, the box is answered with Retry,
// and the second call succeeds. The envelope is then decrypted with each opener's own key and
// finally opened in the window, so the recipients are checked in the file as well as on screen.
TEST_F(Encryption, EncryptsForTheCheckedOpenersOnlyAndRetriesWithTheSameSet) {
  ASSERT_TRUE(
      Open(OpenersKeyTable({"opener_a", "opener_b"}), OpenersEntries({"opener_a", "opener_b"})));
  const std::string target = folder.File("P.psp7");
  // The first call gets a refusal with count 1, the number quoted in the box. The second succeeds,
  // and -1 turns into the two certificates handed over, so no box about fewer recipients follows.
  Script().answers = {{static_cast<int32_t>(0xE100FFF1), 1}, {0x21000001, -1}};
  QString chosen = QString::fromStdString(target);
  {
    // Has to exist before encryptPackage, which waits in a modal box that only this object's timer
    // answers. The block ends its life early, because two such objects alive together would both
    // answer the same box.
    EncryptionDialogs dialogs({"IDRETRY"});
    ASSERT_TRUE(window->encryptPackage(operation, window.get(), false, chosen, 0));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0],
              "tooManyRecipients|Please select no more than 1 certificates\nto allow for "
              "preselected recipients.");
  }
  ASSERT_EQ(Script().encryptCalls.size(), 2u);
  EXPECT_EQ(Script().encryptCalls[0].size(), 2u) << "only the openers' folder counts";
  EXPECT_EQ(Script().encryptCalls[1], Script().encryptCalls[0]) << "Retry hands over the same set";

  // Counted in the file itself, so the number does not depend on what the double reported.
  EXPECT_EQ(RecipientInfoCount(target), 2);
  for (const char* opener : {"opener_a", "opener_b"}) {
    SCOPED_TRACE(opener);
    const std::string opened = folder.File(std::string(opener) + ".zip");
    const auto result = RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", target,
                                    "-recip", PkiFile(std::string(opener) + ".pem"), "-inkey",
                                    PkiFile(std::string(opener) + ".key"), "-out", opened});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Either key alone must give back the package's exact bytes.
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(opened), qem::testing::ReadFileOrEmpty(package));
  }

  // Opened, the envelope lists its recipients by their certificates.
  window->closeFileDontSave(operation, true);
  ASSERT_TRUE(window->openFile(operation, chosen, false));
  ASSERT_NE(window->encryptedFile(), nullptr);
  EXPECT_EQ(RecipientNames(), (std::vector<std::string>{"Anna Opener", "Bernd Opener"}));
}

// Each answer ends the same way: encryptPackage returns false, nothing lies at the target and the
// package stays open; only the box differs. Being encrypted for one of two openers counts as a
// failure too. In that case openssl does write an envelope for both, and none of it may remain at
// the target.
TEST_F(Encryption, FewerRecipientsCancelAndFailuresLeaveNoEnvelope) {
  ASSERT_TRUE(
      Open(OpenersKeyTable({"opener_a", "opener_b"}), OpenersEntries({"opener_a", "opener_b"})));
  // A null box means that no dialog may appear: a cancel in the connector is not reported a second
  // time.
  const struct {
    const char* what;
    EnvelopeScript::Answer answer;
    const char* box;
  } cases[] = {
      {"encrypted for one of two",
       {0x21000001, 1},
       "fewerRecipients|Due to technical reasons, only 1 of 2\npreselected recipients has been "
       "encrypted for."},
      {"cancelled in the connector", {static_cast<int32_t>(0xE100FFF5), 0}, nullptr},
      {"failed", {static_cast<int32_t>(0xE100F000), 0}, "encryptionFailed|Encryption failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = folder.File("P.psp7");
    // Replaces the queue instead of adding to it, so an answer left from one round cannot shift
    // the next.
    Script().answers = {c.answer};
    QString chosen = QString::fromStdString(target);
    EncryptionDialogs dialogs({"IDOK"});
    EXPECT_FALSE(window->encryptPackage(operation, window.get(), false, chosen, 0));
    // The whole list is compared, so a box too many fails the case just as a missing one does.
    EXPECT_EQ(dialogs.shown(),
              c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(tenmark::TenMarkFile::instance().isOpen()) << "the package stays open";
  }
}

// One expired opener out of two stops the whole encryption, and the box names the holder together
// with the reason.
TEST_F(Encryption, AnExpiredOpenerIsRefusedBeforeAnyCall) {
  ASSERT_TRUE(Open(OpenersKeyTable({"opener_a", "opener_expired"}),
                   OpenersEntries({"opener_a", "opener_expired"})));
  QString chosen = QString::fromStdString(folder.File("P.psp7"));
  EncryptionDialogs dialogs({"IDOK"});
  EXPECT_FALSE(window->encryptPackage(operation, window.get(), false, chosen, 0));
  // Nothing recorded means that the double was not reached, so the valid opener was not encrypted
  // for alone either.
  EXPECT_TRUE(Script().encryptCalls.empty());
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_NE(dialogs.shown()[0].find("openersRefused|"), std::string::npos);
  EXPECT_NE(dialogs.shown()[0].find("Expired Opener: The certificate is not valid now."),
            std::string::npos)
      << dialogs.shown()[0];
}

// Opens an envelope made without the window and compares the tab with openssl's view of the same
// file. Two recipients can be named from their certificates; the third falls back to the plain
// word "Recipient". The second half feeds the reader files that are no envelopes.
TEST_F(Encryption, EncryptedTabNamesUnknownRecipientsAndSignedDataIsNoEnvelope) {
  const std::string content = folder.File("content.bin");
  std::ofstream(content) << "PK bid";
  const std::string envelope =
      Envelope("three.psp7", content, {"opener_a.pem", "erika_enc.pem", "opener_b.pem"});
  ASSERT_TRUE(window->openFile(operation, QString::fromStdString(envelope), false));
  // The envelope's order (a DER SET is sorted) as openssl prints it, Erika's unknown here.
  const auto printed =
      RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", envelope});
  // The test certificates' serial numbers in decimal, as openssl prints them. A serial outside
  // this table makes at() throw below instead of adding an empty name.
  const std::map<std::string, std::string> bySerial{
      {"12544", "Recipient"}, {"13057", "Anna Opener"}, {"13058", "Bernd Opener"}};
  std::vector<std::string> expected;
  // Each recipient prints one such serial, so the matches taken in sequence give the order within
  // the envelope.
  const std::regex serial("serialNumber: (\\d+)");
  for (auto it = std::sregex_iterator(printed.output.begin(), printed.output.end(), serial);
       it != std::sregex_iterator(); ++it)
    expected.push_back(bySerial.at((*it)[1]));
  // Checked first because a print format that did not match would leave expected empty, and an
  // empty tab would then pass the comparison below.
  ASSERT_EQ(expected.size(), 3u) << printed.output;
  EXPECT_EQ(RecipientNames(), expected);
  EXPECT_NE(window->windowCaption().toStdString().find("Encrypted"), std::string::npos);

  const std::string signedData = folder.File("signed.psp7");
  const auto made = RunCommand({"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in",
                                content, "-signer", PkiFile("erika.pem"), "-inkey",
                                PkiFile("erika.key"), "-out", signedData});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // Signed data is a DER-encoded CMS structure too and differs from an envelope in its content
  // type, so recognising CMS is not enough. The plain bytes below are no CMS at all; both must
  // give null.
  EXPECT_EQ(tenmark::EncryptedFile::read(QString::fromStdString(signedData)), nullptr);
  EXPECT_EQ(tenmark::EncryptedFile::read(QString::fromStdString(content)), nullptr);
}

// Decrypts the same envelope twice. The cancelled round has to come first: it checks that
// Decrypted.tenmark does not exist, and the answered round creates that file. It must also leave
// the envelope intact for the second round to open.
TEST_F(Encryption, DecryptionWritesTheClearPackageOnlyInThePrivateFolder) {
  // No openers are needed here, as the package only serves as content to be encrypted for Erika,
  // whose key the decrypt double uses.
  views_test::MakePackage(package, OpenersKeyTable({}), OpenersEntries({}));
  const std::string envelope = Envelope("P.psp7", package, {"erika_enc.pem"});
  // Takes the place of the package path from SetUp, so the double now looks for a clear P.psp7.dat
  // beside the envelope.
  Script().original = envelope;
  const std::string decrypted = folder.File("Decrypted.tenmark");
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "Decrypt to answered" : "Decrypt to cancelled");
    ASSERT_TRUE(window->openFile(operation, QString::fromStdString(envelope), false));
    // The answer is for the file dialog that asks where the clear package goes.
    EncryptionDialogs dialogs({answered ? "file:" + decrypted : "cancel"});
    window->encryptDecrypt();
    ASSERT_FALSE(Script().decryptInputs.empty());
    // The recordings of both rounds pile up, so the last one belongs to this round.
    const std::string input = Script().decryptInputs.back();
    // rfind with position 0 matches at the very start only, so the file given to the decrypt call
    // must lie under the temporary folder and not be the envelope in its own place.
    EXPECT_EQ(input.rfind(tenmark::TenMarkFile::instance().tempFolder().toStdString(), 0), 0u)
        << input;
    // This was recorded during the call, while the next line looks again after the command has
    // ended; the clear file may show up beside the envelope at neither time.
    EXPECT_FALSE(Script().clearBesideEnvelope.back());
    EXPECT_FALSE(std::filesystem::exists(envelope + ".dat"));
    EXPECT_FALSE(std::filesystem::exists(input + ".dat")) << "the clear copy is moved or deleted";
    EXPECT_FALSE(std::filesystem::exists(input));
    EXPECT_EQ(std::filesystem::exists(decrypted), answered);
    if (answered) {
      // Success swaps what the window holds: the envelope is gone and the package is open from the
      // path chosen in the dialog.
      EXPECT_EQ(window->encryptedFile(), nullptr);
      EXPECT_TRUE(tenmark::TenMarkFile::instance().isOpen());
      EXPECT_EQ(tenmark::TenMarkFile::instance().archivePath().toStdString(), decrypted);
    } else {
      EXPECT_NE(window->encryptedFile(), nullptr) << "the envelope stays open";
    }
  }
}

// Covers what comes before the encryption proper: the warning about an unsigned bid, which depends
// on the flags, the question about unsaved changes, and the file name proposed for the envelope.
TEST_F(Encryption, ChecksAndNamesBeforeEncrypting) {
  ASSERT_TRUE(Open(OpenersKeyTable({"opener_a"}), OpenersEntries({"opener_a"})));
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  // Saved first: loading may have rewritten the key table.
  file.applyModifications(&operation);
  ASSERT_TRUE(file.strip(&operation, nullptr));
  // With changes pending, mayEncrypt would also ask about saving, and the exact box lists below
  // would no longer match.
  ASSERT_FALSE(file.isModified());
  // An empty boxes list means that mayEncrypt goes on without asking. Where the warning does
  // appear, Yes lets it return true and No makes it return false.
  const struct {
    const char* what;
    uint32_t flags;
    std::deque<std::string> answers;
    bool mayGoOn;
    std::vector<std::string> boxes;
  } cases[] = {
      {"flags 1: no signing warning", 1, {}, true, {}},
      {"flags 4: the warning, answered No",
       4,
       {"IDNO"},
       false,
       {"unsignedBid|You are trying to encrypt your document. For submission use the Bidding "
        "wizard please.\nPress Yes if you want to encrypt your unsigned document."}},
      {"flags 2: the warning, answered Yes",
       2,
       {"IDYES"},
       true,
       {"unsignedBid|You are trying to encrypt your document. For submission use the Bidding "
        "wizard please.\nPress Yes if you want to encrypt your unsigned document."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The flags belong to the one TenMarkFile instance, so each round sets them anew and they go
    // back to 0 afterwards.
    file.flags = c.flags;
    EncryptionDialogs dialogs(c.answers);
    EXPECT_EQ(window->mayEncrypt(window.get(), "P.tenmark"), c.mayGoOn);
    EXPECT_EQ(dialogs.shown(), c.boxes);
  }
  file.flags = 0;
  static const unsigned char bytes[] = "x";
  // The two pointers are the begin and end of the data, so a single byte is stored without the
  // literal's closing zero. The addition marks the package as modified, which brings up the save
  // question.
  file.addFile(&operation, "heftung1/added.pdf", bytes, bytes + 1);
  {
    EncryptionDialogs dialogs({"IDYES"});
    EXPECT_TRUE(window->mayEncrypt(window.get(), "P.tenmark")) << "Yes: the caller saves";
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].rfind("saveBeforeEncrypt|", 0), 0u);
  }

  // The extension is replaced if there is one and appended if not, so "offer.tenmark" and "offer"
  // both lead to "offer.psp7".
  for (const auto& [path, proposal] : std::vector<std::pair<std::string, std::string>>{
           {folder.File("offer.tenmark"), "offer.psp7"}, {folder.File("offer"), "offer.psp7"}}) {
    SCOPED_TRACE(path);
    EncryptionDialogs dialogs({"cancel"});
    // An empty name is the sign of a cancelled dialog.
    EXPECT_TRUE(window->encryptTargetName(window.get(), QString::fromStdString(path)).isEmpty());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0], "file dialog|Encrypt|" + proposal);
  }
}

// Three ways out for a file that already lies at the path: renamed, overwritten, or kept because
// the user aborts. True is returned once the path is free, false when the file stays.
TEST_F(Encryption, AnIntermediateFileInTheWayIsOverwrittenOrRenamed) {
  const std::string existing = folder.File("P.psp7.dat");
  const std::string other = folder.File("kept.psp7.dat");
  std::ofstream(existing) << "old";
  {
    // The answers in turn: "rename" in the first box, the file's own path in the file dialog,
    // Retry in the box that objects to the same name, and another name in the second file dialog.
    // So shown()[2] is the objection and shown()[3] the repeated dialog.
    EncryptionDialogs dialogs({"rename", "file:" + existing, "IDRETRY", "file:" + other});
    EXPECT_TRUE(
        window->resolveExistingTarget(window.get(), QFileInfo(QString::fromStdString(existing))));
    ASSERT_GE(dialogs.shown().size(), 4u);
    EXPECT_EQ(dialogs.shown()[2], "sameName|You didn't select a different filename.");
    EXPECT_EQ(dialogs.shown()[3].rfind("file dialog|", 0), 0u) << "the dialog again after Retry";
  }
  EXPECT_FALSE(std::filesystem::exists(existing));
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(other), "old");
  std::ofstream(existing) << "old";
  {
    EncryptionDialogs dialogs({"overwrite"});
    EXPECT_TRUE(
        window->resolveExistingTarget(window.get(), QFileInfo(QString::fromStdString(existing))));
  }
  // Overwriting means that the old file is deleted before the method returns; nothing new has been
  // written at this point.
  EXPECT_FALSE(std::filesystem::exists(existing));
  std::ofstream(existing) << "old";
  EncryptionDialogs dialogs({"IDABORT"});
  EXPECT_FALSE(
      window->resolveExistingTarget(window.get(), QFileInfo(QString::fromStdString(existing))));
  EXPECT_TRUE(std::filesystem::exists(existing));
}

// Checks the info text of an opener's certificate, then the copy of the openers' folder that
// dupRecipients makes from the first root into the second, both in the tree and in the package.
TEST_F(Encryption, OpenerCertificatesShowTheirHolderAndAreCopiedHidden) {
  ASSERT_TRUE(
      Open(OpenersKeyTable({"opener_a", "opener_b"}), OpenersEntries({"opener_a", "opener_b"})));
  // The award documents tab may be absent, so its view is tried only if there is one, and the
  // contract view serves otherwise.
  DokuListViewItem* item = Find(
      window->awardDocumentsTab(false) ? window->awardDocumentsTab(false)->view() : ContractView(),
      "opener_a.crt");
  if (!item) item = Find(ContractView(), "opener_a.crt");
  ASSERT_NE(item, nullptr);
  ItemInfo info;
  item->proxy()->fillInfo(operation, info);
  ASSERT_EQ(info.rows.size(), 1u);
  // The holder's name comes from inside the certificate; the row itself is only called
  // opener_a.crt.
  EXPECT_NE(info.rows[0].value.toStdString().find("Issued to: Anna Opener"), std::string::npos)
      << info.rows[0].value.toStdString();
  EXPECT_EQ(info.help.toStdString(), "The ten-mark document is encrypted for this recipient.");

  RootItems& roots = window->rootItems();
  const int before = roots.item(1)->childCount();
  tenmark::dupRecipients(operation, roots.item(0), roots.item(1));
  ASSERT_EQ(roots.item(1)->childCount(), before + 1);
  // The copy is appended, so its index is the number of rows counted beforehand.
  QTreeWidgetItem* copy = roots.item(1)->child(before);
  EXPECT_TRUE(copy->isHidden());
  EXPECT_EQ(copy->childCount(), 2) << "the openers only, not the stray certificate";
  QByteArray stored;
  // The copy is more than a row in the tree: the certificates lie under heftung1 in the package,
  // and after the call they can be read under heftung2 as well, byte for byte.
  EXPECT_TRUE(tenmark::TenMarkFile::instance().readFile(
      &operation, "heftung2/Eröffnungsberechtigte/opener_b.crt", stored, false));
  EXPECT_EQ(stored.toStdString(), qem::testing::ReadPkiText("opener_b.der"));

  // A tree without the openers' folder: nothing changes.
  const int now = roots.item(1)->childCount();
  tenmark::dupRecipients(
      operation,
      roots.item(1)->child(0) ? DokuListViewItem::fromItem(roots.item(1)->child(0)) : nullptr,
      roots.item(1));
  // Compared with the count taken after the first copy, so only a further row would show up here.
  EXPECT_EQ(roots.item(1)->childCount(), now);
}

// Saves the contract and reads the recipient list back out of the finished archive. The package
// holds four certificates, but only the two in the openers' folder belong in the list.
TEST_F(Encryption, TheContractPackageCarriesTheCheckedOpenersAsItsRecipientList) {
  ASSERT_TRUE(
      Open(OpenersKeyTable({"opener_a", "opener_b"}), OpenersEntries({"opener_a", "opener_b"})));
  QFileInfo target(QString::fromStdString(folder.File("contract/x")));
  std::filesystem::create_directories(folder.File("contract"));
  ASSERT_TRUE(window->saveContract(operation, window.get(), target));
  // With -p, unzip writes the bare content of the entry to its standard output, so the output can
  // be loaded as the list itself.
  const auto list = RunCommand(
      {"unzip", "-p", target.absoluteFilePath().toStdString(), "signature/recipient.dat"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  tenmark::RecipientSelection recipients;
  ASSERT_TRUE(recipients.load(pelmo::ByteString(list.output)));
  std::set<std::string> ders;
  for (const auto& [cert, flag] : recipients.entries()) ders.insert(cert.der().toStdString());
  // Compared as sets, so the order in the list does not matter, while a missing opener or an extra
  // certificate fails.
  EXPECT_EQ(ders, (std::set<std::string>{qem::testing::ReadPkiText("opener_a.der"),
                                         qem::testing::ReadPkiText("opener_b.der")}))
      << "the stray and the bidder's certificates stay out";
}

// Runs the whole command through its dialogs: the save question, the target's name, the encryption
// and the change from the package to the new envelope. A second run with a failing encryption
// shows that this change happens only on success.
TEST_F(Encryption, TheCommandSavesNamesEncryptsAndOpensTheEnvelope) {
  ASSERT_TRUE(
      Open(OpenersKeyTable({"opener_a", "opener_b"}), OpenersEntries({"opener_a", "opener_b"})));
  const std::string target = folder.File("Offer.psp7");
  // A document added before: the save question comes first, answered Yes.
  const unsigned char note[] = "note";
  tenmark::TenMarkFile::instance().addFile(&operation, "heftung2/note.txt", note, note + 4);
  {
    // No envelope answer is scripted here, so the double falls back to success for all
    // certificates and writes a real envelope.
    EncryptionDialogs dialogs({"IDYES", "file:" + target});
    window->encryptDecrypt();
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].rfind("saveBeforeEncrypt|", 0), 0u);
    EXPECT_EQ(dialogs.shown()[1], "file dialog|Encrypt|P.psp7");
  }
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(RecipientInfoCount(target), 2);
  ASSERT_NE(window->encryptedFile(), nullptr) << "the new envelope is open";
  EXPECT_EQ(RecipientNames(), (std::vector<std::string>{"Anna Opener", "Bernd Opener"}));
  // The window goes over from the package to the envelope, so the package must be closed by now.
  EXPECT_FALSE(tenmark::TenMarkFile::instance().isOpen());

  // A failed encryption of the package opened again (unchanged: nothing to save) leaves it open.
  window->closeFileDontSave(operation, true);
  ASSERT_TRUE(window->openFile(operation, QString::fromStdString(package), false));
  Script().answers = {{static_cast<int32_t>(0xE100F000), 0}};
  {
    // Without a save question the first answer goes to the file dialog, and "IDOK" is left for the
    // failure message.
    EncryptionDialogs dialogs({"file:" + folder.File("Second.psp7"), "IDOK"});
    window->encryptDecrypt();
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back(), "encryptionFailed|Encryption failed.");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("Second.psp7")));
  EXPECT_TRUE(tenmark::TenMarkFile::instance().isOpen());
  EXPECT_EQ(window->encryptedFile(), nullptr);
}

}  // namespace

// Receipts written in the test: an openssl ts token of the test TSA over the receipted file and
// an openssl cms signature of a test signer over the first part; the reader, the receipt tree
// and the stamp check against the file as it is.
#include "tender/signer/bid/time_stamp_file.h"

#include "tender/signer/bid/certificate_subject.h"
#include "tender/signer/bid/signer_check.h"

#include <QBuffer>
#include <QDir>
#include <QTreeWidget>

#include <unistd.h>

#include "tender/signer/bid/tests/bid_test_support.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PkiFile;
using qem::testing::RunCommand;

// The tests share one receipted file, which is written anew for each of them, and build the
// receipt around it with the openssl command line. The token and signatures are therefore real,
// and a test can break one thing at a time.
class ReceiptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt widgets need an application object, and the tree tests create QTreeWidget objects.
    UiTestApp();
    qem::testing::WriteWholeFile(folder.File("Angebot.enc"), "the handed-in bid");
  }
  // Gives the Base64 text as one long line, because toBase64 adds no line breaks.
  std::string Base64File(const std::string& path) {
    return QByteArray::fromStdString(qem::testing::ReadWholeFile(path)).toBase64().toStdString();
  }
  // The receipt for Angebot.enc; header lines as given.
  std::string WriteReceipt(const std::string& subjectLine = "Subject: Empfangsbestaetigung",
                           const std::string& fileName = "Angebot.enc") {
    const std::string config = folder.File("tsa.cnf");
    // openssl ts reads the next serial number from this file and updates it, so it must exist
    // before the reply is made. Writing it again on each call makes the tokens start from the same
    // number.
    qem::testing::WriteWholeFile(folder.File("serial"), "01\n");
    qem::testing::WriteWholeFile(config, "[tsa]\ndefault_tsa = t\n[t]\nserial = " + folder.File("serial") +
                                             "\ndefault_policy = 1.2.3.4\ndigests = sha256\nsigner_digest = sha256\n"
                                             "ess_cert_id_alg = sha256\naccuracy = secs:1\n");
    // A failed command is recorded with its output but does not stop the helper, which returns a
    // path and so cannot use the ASSERT macros.
    auto run = [](const std::vector<std::string>& args) {
      const auto result = RunCommand(args);
      EXPECT_EQ(result.exitCode, 0) << result.output;
    };
    // The query is made over the file as it is now, so a later change to Angebot.enc breaks the
    // match with the token. The -cert option asks for the signing certificate to be put into the
    // token.
    run({"openssl", "ts", "-query", "-data", folder.File("Angebot.enc"), "-sha256", "-cert", "-out", folder.File("q.tsq")});
    // With -token_out the bare token is written and not the whole response around it; that is what
    // goes between the TIMESTAMP lines.
    run({"openssl", "ts", "-reply", "-config", config, "-queryfile", folder.File("q.tsq"), "-signer",
         PkiFile(qem::testing::kTsaCert), "-inkey", PkiFile(qem::testing::kTsaKey), "-token_out", "-out",
         folder.File("token.der")});
    // The file name is only text in this part, while the token covers Angebot.enc in any case. A
    // test can thus name a file that does not exist and still have a well-formed token.
    const std::string part1 = "Content-Type: text/plain; charset=\r\n\r\nIhr Angebot ist eingegangen.\r\n-----BEGIN TIMESTAMP-----\r\n" +
                              Base64File(folder.File("token.der")) + "\r\n-----END TIMESTAMP-----\r\nfile=\"" + fileName +
                              "\"\r\n";
    // The service signs the part as the reader takes it: stripped of white space.
    qem::testing::WriteWholeFile(folder.File("part1"), QByteArray::fromStdString(part1).trimmed().toStdString());
    // The signature is detached, as cms -sign makes it by default, so the reader must supply the
    // part's text itself. With -binary openssl does not convert line ends, and the signed bytes
    // stay those of the file.
    run({"openssl", "cms", "-sign", "-binary", "-in", folder.File("part1"), "-signer", PkiFile(qem::testing::kSignerCert),
         "-inkey", PkiFile(qem::testing::kSignerKey), "-outform", "DER", "-out", folder.File("part1.p7s")});
    // The first part brings its own header and so follows the boundary line directly. Its closing
    // line break ends the line before the next boundary.
    const std::string message =
        "MIME-Version: 1.0\r\n" + subjectLine +
        "\r\nContent-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256;\r\n"
        " boundary=\"RCPT\"\r\n\r\n--RCPT\r\n" + part1 +
        "--RCPT\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n\r\n" +
        Base64File(folder.File("part1.p7s")) + "\r\n--RCPT--\r\n";
    const std::string path = folder.File("Empfang.p7m");
    qem::testing::WriteWholeFile(path, message);
    return path;
  }
  // Takes only the direct children in tree order, which lets the tests check a label by its
  // position.
  static QStringList Labels(QTreeWidgetItem* root) {
    QStringList labels;
    for (int i = 0; i < root->childCount(); ++i) labels << root->child(i)->text(0);
    return labels;
  }

  qem::testing::TempFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(ReceiptTest, TreeShowsTheFactsAndTheStampCheck) {
  const std::string path = WriteReceipt();
  // Loaded from elsewhere: the receipted file is found beside the receipt, and the working
  // folder stays where it was.
  const QString before = QDir::currentPath();
  // Moves to the root folder so that a relative search for Angebot.enc could not succeed. The old
  // folder is restored before the checks on the receipt, so that a failed one does not leave the
  // process elsewhere.
  ASSERT_EQ(::chdir("/"), 0);
  const auto receipt = tenmark::TimeStampFile::load(path.c_str());
  EXPECT_EQ(QDir::currentPath(), "/");
  ASSERT_EQ(::chdir(before.toLocal8Bit().constData()), 0);
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->receipt().message().toStdString(), "Ihr Angebot ist eingegangen.");
  EXPECT_TRUE(receipt->receipt().checkSignature());
  QTreeWidget view;
  receipt->showReceipt(&view);
  ASSERT_EQ(view.topLevelItemCount(), 1);
  QTreeWidgetItem* root = view.topLevelItem(0);
  EXPECT_EQ(root->text(0), "Receipt");
  const QStringList labels = Labels(root);
  ASSERT_EQ(labels.size(), 5);
  EXPECT_EQ(labels[0], "File has been verified successfully.");
  // The date changes from run to run, so only the prefix and a minimum length are checked. The
  // prefix has 17 characters, and a size above 20 means that something follows it.
  EXPECT_TRUE(labels[1].startsWith("Date of receipt: ") && labels[1].size() > 20) << labels[1].toStdString();
  EXPECT_TRUE(labels[2].endsWith(" time stamp:") && labels[2].size() > 13) << labels[2].toStdString();
  EXPECT_EQ(labels[3].toStdString(), "File: " + folder.File("Angebot.enc"));
  EXPECT_EQ(labels[4], "Proof of receipt for:");

  // The receipt stays as it is and only the file changes, so the digest in the token no longer
  // fits. The receipt still loads; the mismatch shows in the first label.
  qem::testing::WriteWholeFile(folder.File("Angebot.enc"), "the handed-in bid, changed");
  QTreeWidget again;
  tenmark::TimeStampFile::load(path.c_str())->showReceipt(&again);
  EXPECT_EQ(Labels(again.topLevelItem(0))[0], "File could not be verified.");
}

// The first case is refused for its subject. The second has its subject line in lower case and
// still gets as far as looking for the file, which shows that case does not matter there.
TEST_F(ReceiptTest, RefusedReceiptsGiveTheirReason) {
  struct Case {
    std::string subject, fileName, error;
  };
  const Case cases[] = {
      {"Subject: Angebot", "Angebot.enc", "Source damaged or not a receipt."},
      {"subject: empfangsbestaetigung", "missing.enc", "File not found:\n" + folder.File("missing.enc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    QFile file(QString::fromStdString(WriteReceipt(c.subject, c.fileName)));
    try {
      tenmark::Receipt receipt(file, QString::fromStdString(folder.path().string()));
      ADD_FAILURE() << "read";
    } catch (const tenmark::io::IOException& refused) {
      EXPECT_EQ(refused.what(), c.error);
    }
    // The same receipt makes the constructor throw with a reason, whereas load() throws nothing
    // and gives an empty result.
    EXPECT_FALSE(tenmark::TimeStampFile::load(file.fileName().toLocal8Bit().constData()));
  }
  QBuffer plain;
  // The subject is the right one but there is no multipart content, so it is the message reader
  // that refuses it, with a FormatException.
  plain.setData("Subject: Empfangsbestaetigung\r\n\r\nno multipart\r\n");
  try {
    tenmark::SmimeMessage message(plain);
    ADD_FAILURE() << "read";
  } catch (const tenmark::io::FormatException& refused) {
    EXPECT_STREQ(refused.what(), "Source damaged or not an S/MIME message.");
  }
}

TEST_F(ReceiptTest, SignerCheckNeedsEverySignerAndSignedData) {
  const std::string content = folder.File("content.txt");
  qem::testing::WriteWholeFile(content, "signed content");
  const auto der = [&](const std::vector<std::string>& args) {
    const std::string out = folder.File("out.der");
    std::vector<std::string> command{"openssl", "cms"};
    command.insert(command.end(), args.begin(), args.end());
    command.insert(command.end(), {"-in", content, "-outform", "DER", "-out", out});
    const auto result = RunCommand(command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The bytes are read into memory here, so the next call may overwrite out.der.
    return QByteArray::fromStdString(qem::testing::ReadWholeFile(out));
  };
  const QByteArray two = der({"-sign", "-binary", "-signer", PkiFile(qem::testing::kSignerCert), "-inkey",
                              PkiFile(qem::testing::kSignerKey), "-signer", PkiFile(qem::testing::kTsaCert), "-inkey",
                              PkiFile(qem::testing::kTsaKey)});
  // This is valid CMS in the same encoding but holds encrypted data and no signers. It must fail
  // just as junk does, not pass because no signer was found to be wrong.
  const QByteArray enveloped = der({"-encrypt", "-aes256", "-recip", PkiFile(qem::testing::kSignerCert)});
  struct Case {
    const char* what;
    QByteArray content, signature;
    bool passes;
    // Goes with the verdict: 2 when both signers fit the content. One added character spoils both
    // signatures at once, so that case expects 0 and not a partial count.
    int verified;
  };
  const Case cases[] = {{"two good signers", "signed content", two, true, 2},
                        {"changed content", "signed content!", two, false, 0},
                        {"enveloped data", "signed content", enveloped, false, 0},
                        {"no document", "signed content", "junk", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tenmark::SignerCheck check;
    EXPECT_EQ(check.check(c.content, c.signature), c.passes);
    EXPECT_EQ(check.verifiedSigners, c.verified);
    if (c.passes) {
      EXPECT_TRUE(check.certificate().object);
      EXPECT_FALSE(tenmark::certificateSubjectText(check.certificate()).isEmpty());
    }
  }
}

// Kept outside the function below, which ignores its arguments, so that a test can choose the
// answer before the verification runs.
std::int32_t g_receiptCode = 0;
std::int32_t answerReceiptVerify(std::int32_t, const char*, const char*, std::int32_t, std::int32_t, const char*,
                                 const char*, const char*) {
  return g_receiptCode;
}

TEST_F(ReceiptTest, SignaturesTreeShowsTokenAndHiddenServiceSignature) {
  tenmark::pkcs::SignedData::useVerifyFunction(&answerReceiptVerify);
  // This code leads to state 1, as the table of codes further down shows, and both entries are
  // expected to have that state.
  g_receiptCode = 0x21002FFF;
  const auto receipt = tenmark::TimeStampFile::load(WriteReceipt().c_str());
  ASSERT_TRUE(receipt);
  QTreeWidget view;
  receipt->showSignatures(&view);
  // Taken out before the assertions that follow, since a failed one returns at once and would
  // leave the function in place for later tests.
  tenmark::pkcs::SignedData::useVerifyFunction(nullptr);
  ASSERT_EQ(view.topLevelItemCount(), 1);
  QTreeWidgetItem* root = view.topLevelItem(0);
  EXPECT_EQ(root->text(0), "Signatures");
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_FALSE(root->child(0)->isHidden());
  // The service's signature is in the tree but hidden, so code that goes through the children
  // still meets it and counts two.
  EXPECT_TRUE(root->child(1)->isHidden());
  for (int i = 0; i < 2; ++i) {
    auto* proxy = dynamic_cast<tenmark::SignedDataProxy*>(DokuListViewItem::fromItem(root->child(i))->proxy().get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->state(), 1) << i;
    EXPECT_FALSE(proxy->displayName().isEmpty()) << i;
  }
}

TEST(SignedDataState, CodesOfTheVerification) {
  // The codes are written unsigned because those from 0x80000000 up do not fit a signed 32-bit
  // literal; the call casts them. The leading byte alone does not decide: 0xE1002003 gives 2, but
  // 0xE1002004 gives 3. A code of 0 also gives 3, so zero does not mean success.
  const std::pair<std::uint32_t, int> cases[] = {{0x21002FFFu, 1}, {0x21000001u, 1}, {0x61002FF0u, 3}, {0xA1002005u, 3},
                                                 {0xE1002004u, 3}, {0xE1002001u, 2}, {0xE1002003u, 2}, {0xE100F000u, 2},
                                                 {0u, 3},          {0x80004005u, 3}, {0x40000001u, 3}};
  for (const auto& [code, state] : cases)
    EXPECT_EQ(tenmark::pkcs::SignedData::stateOfCode(static_cast<std::int32_t>(code)), state) << std::hex << code;
}

TEST(HashMatches, ComparesTheDigestAtTheAlgorithmsOffset) {
  const QByteArray digest(32, '\x5a');
  // The digest of 32 bytes follows 19 bytes of prefix, so for SHA256 the comparison has to begin
  // at byte 19. The same bytes are refused under SHA1 and MD2, so the algorithm's name matters as
  // well as the digest.
  const QByteArray info = QByteArray::fromHex("3031300d060960864801650304020105000420") + digest;
  EXPECT_TRUE(tenmark::hashMatches(info, "SHA256", digest));
  EXPECT_FALSE(tenmark::hashMatches(info, "SHA256", QByteArray(32, '\x5b')));
  EXPECT_FALSE(tenmark::hashMatches(info, "SHA1", digest));
  EXPECT_FALSE(tenmark::hashMatches(info, "MD2", digest));
}

}  // namespace

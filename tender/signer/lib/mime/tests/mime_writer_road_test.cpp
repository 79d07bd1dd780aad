// The writer through the staged road: the certificate choice (0x3001) and the file signature
// (0x2000) on the soft token; the data-to-sign bytes and the expanded message against openssl.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tender/signer/lib/mime/tests/mime_road_fixture.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::RunCommand;
using tenmark::mime_test::MimeRoad;

// The signature part's Base64 lines joined.
std::string signaturePart(const std::string& message) {
  // The blank line after this header ends the part's headers, so the Base64 text starts right
  // behind the match.
  const std::string head = "filename=\"smime.p7s\"\r\n\r\n";
  const std::size_t start = message.find(head);
  if (start == std::string::npos) return {};
  std::string text;
  for (std::size_t at = start + head.size(); at < message.size();) {
    const std::size_t end = message.find("\r\n", at);
    // An empty line (end equals at) closes the Base64 text. A last line without CR LF also ends
    // the loop and is not added.
    if (end == at || end == std::string::npos) break;
    text += message.substr(at, end - at);
    at = end + 2;
  }
  return text;
}

class MimeWriterRoad : public MimeRoad {};

TEST_F(MimeWriterRoad, SignsZeroOneAndThreeFiles) {
  // The input files are written once and shared by the three runs, so this folder has to outlive
  // the loop.
  const qem::testing::TempFolder inputs("writer-inputs");
  std::vector<std::pair<std::string, std::string>> all;
  const char* names[] = {"Angebot.pdf", "Leistungsverzeichnis.x84", "leer.txt"};
  // The contents are 5003 bytes, 203 bytes and none. The second starts with a zero byte, so its
  // length of 3 is given: a string built from the bare literal would end at that zero.
  const std::string contents[] = {std::string(5000, '\x25') + "PDF", std::string("\x00\xff\x10", 3) + std::string(200, 'L'), ""};
  for (int i = 0; i < 3; ++i) {
    qem::testing::WriteWholeFile(inputs.File(names[i]), contents[i]);
    all.emplace_back(names[i], inputs.File(names[i]));
  }
  for (std::size_t count : {0u, 1u, 3u}) {
    SCOPED_TRACE(std::to_string(count) + " files");
    // A work folder for each count keeps one run's files out of the next run's check of
    // folderAfter.
    const qem::testing::TempFolder work("writer-work-" + std::to_string(count));
    const std::vector<std::pair<std::string, std::string>> files(all.begin(), all.begin() + count);
    const auto signedMessage = tenmark::mime_test::signFiles(work.path().string(), files);
    // This has to stop the run: the checks below cut pieces out of the message, and substr throws
    // when its start lies past the end.
    ASSERT_EQ(signedMessage.result, 0x21000001);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(signedMessage.folderAfter.empty()) << signedMessage.folderAfter.front();
    const std::string& message = signedMessage.message;
    EXPECT_NE(message.find("    micalg=SHA256;\r\n"), std::string::npos) << message.substr(0, 300);
    // A search with rfind from position 0 can match only at the very start, which makes this a
    // test of the first header lines and their order.
    EXPECT_EQ(message.rfind("from: \"Muster GmbH\" <bieter@example.org>\r\nsubject: Angebot\r\nMIME-Version: 1.0\r\n", 0), 0u);
    EXPECT_NE(message.find(count ? "This is a multi-part message in MIME format." : "This is an S/MIME signed message"),
              std::string::npos);
    // The closing boundary with its line ends is 29 characters: 4 for the two line ends before it,
    // 23 for the boundary line and 2 for the last CR LF.
    EXPECT_EQ(message.substr(message.size() - 29), "\r\n\r\n--NextPart_00_1244128--\r\n");
    EXPECT_EQ(message.find("Content-Type: Multipart/Mixed;") != std::string::npos, count > 0);
    if (count == 0) {
      // Without files the signed bytes are short enough to compare whole. The empty first line and
      // the closing line ends count too, as a signature covers every byte.
      EXPECT_EQ(signedMessage.dataToSign, "\r\nAngebot zur Ausschreibung 4711\r\nLos 3\r\n\r\n");
    }

    // The data-to-sign bytes against the signature, detached.
    qem::testing::WriteWholeFile(work.File("data"), signedMessage.dataToSign);
    // The -A option below reads the Base64 as a single line, so the joined text is written with
    // one line end.
    qem::testing::WriteWholeFile(work.File("sig.b64"), signaturePart(message) + "\n");
    ASSERT_EQ(RunCommand({"openssl", "base64", "-d", "-A", "-in", work.File("sig.b64"), "-out", work.File("sig.der")}).exitCode, 0);
    // The signature does not carry the data, so -content supplies it, and -binary keeps openssl
    // from changing its line ends before hashing. The intermediate is passed so that the chain
    // reaches the root; -purpose any lifts the check of the certificate's purpose.
    const auto detached = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", work.File("sig.der"),
                                      "-content", work.File("data"), "-CAfile", qem::testing::PkiFile(qem::testing::kRootRsaCert),
                                      "-certfile", qem::testing::PkiFile(qem::testing::kIntermediateCert), "-purpose", "any",
                                      "-out", "/dev/null"});
    EXPECT_EQ(detached.exitCode, 0) << detached.output;

    // The message itself, its placeholders expanded, as S/MIME.
    const std::string expanded = tenmark::mime_test::expandPlaceholders(message);
    // The signature covers the real file contents while the message still holds placeholders, so
    // only the expanded text can verify.
    qem::testing::WriteWholeFile(work.File("expanded.eml"), expanded);
    const auto smime = RunCommand({"openssl", "smime", "-verify", "-in", work.File("expanded.eml"), "-CAfile",
                                   qem::testing::PkiFile(qem::testing::kRootRsaCert), "-certfile",
                                   qem::testing::PkiFile(qem::testing::kIntermediateCert), "-purpose", "any", "-out",
                                   work.File("content")});
    EXPECT_EQ(smime.exitCode, 0) << smime.output;
    EXPECT_NE(signedMessage.dataToSign.find("Los 3"), std::string::npos);
    // The text after each part's blank line is the same for all three files, the empty one
    // included: a placeholder stands there, whatever the content.
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_NE(message.find("    filename=\"" + files[i].first + "\"\r\n\r\nUGxhY2Vob2xkZXI6"), std::string::npos);
  }
}

}  // namespace

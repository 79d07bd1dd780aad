// The reader over the writer's messages on the staged road: the same file hook re-expands the
// placeholders, the digest is the one of the writer's data-to-sign bytes, and the kernel's
// digest verification (0x2102) judges the signature.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tender/libs/util/input.h"
#include "tender/signer/lib/mime/mime_reader.h"
#include "tender/signer/lib/mime/tests/mime_road_fixture.h"
#include "testing/pki/revocation_lists.h"
#include "testing/pki/test_pki.h"

namespace {

using tenmark::mime_test::MimeRoad;

std::string readerSha256(const std::string& file) {
  const std::string out = file + ".sha";
  EXPECT_EQ(qem::testing::RunCommand({"openssl", "dgst", "-sha256", "-binary", "-out", out, file}).exitCode, 0);
  return qem::testing::ReadWholeFile(out);
}

std::int32_t readBack(const std::string& message, std::string* digest) {
  tenmark::MimeReader reader(0, true, "", "", "");
  reader.setFileHook(nullptr, &tenmark::readFileContent);
  const pelmo::MemoryRange range{reinterpret_cast<const unsigned char*>(message.data()), static_cast<unsigned>(message.size())};
  pelmo::RefPtr<pelmo::SeekableInput> input(pelmo::SeekableInput::createMemoryInput(range));
  input->release();  // created with a count of 1
  std::int32_t code = 0;
  EXPECT_TRUE(reader.verify(*input, code));
  if (digest) *digest = reader.digest();
  return code;
}

class MimeReaderRoad : public MimeRoad {};

TEST_F(MimeReaderRoad, VerifiesTheWritersMessageAndNoticesAChangedAttachment) {
  const qem::testing::TempFolder inputs("reader-inputs");
  const qem::testing::TempFolder work("reader-work");
  qem::testing::WriteWholeFile(inputs.File("Angebot.pdf"), std::string(3000, 'A') + "%%EOF");
  qem::testing::WriteWholeFile(inputs.File("Preise.x84"), std::string(1001, 'P'));
  const auto signedMessage = tenmark::mime_test::signFiles(
      work.path().string(), {{"Angebot.pdf", inputs.File("Angebot.pdf")}, {"Preise.x84", inputs.File("Preise.x84")}});
  ASSERT_EQ(signedMessage.result, 0x21000001);
  qem::testing::WriteWholeFile(inputs.File("data"), signedMessage.dataToSign);

  // The CAs publish their next lists, issued after the check's time (the verification checks as
  // of now): every status is established.
  ASSERT_FALSE(qem::testing::PublishNextRevocationLists(qem::testing::PkiDir(), CrlFolder(), work.path().string(),
                                                        std::time(nullptr) + 120)
                   .empty());
  std::string digest;
  const std::int32_t valid = readBack(signedMessage.message, &digest);
  EXPECT_EQ(digest, readerSha256(inputs.File("data"))) << "the reader hashes the writer's data-to-sign bytes";
  EXPECT_EQ(static_cast<std::uint32_t>(valid), 0x21002FFFu) << std::hex << valid;

  // One byte of an attachment changed after signing.
  qem::testing::WriteWholeFile(inputs.File("Preise.x84"), std::string(1000, 'P') + "Q");
  const std::int32_t changed = readBack(signedMessage.message, nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(changed) >> 30, 3u) << std::hex << changed;
}

}  // namespace

// One staged road for the S/MIME road tests (its start and the soft token's key take most of
// the time), the writer run through it, and the expansion of a message's placeholders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "tender/libs/card/pkavr_signer.h"
#include "tender/signer/lib/mime/mime_writer.h"
#include "testing/command.h"
#include "testing/files.h"

namespace tenmark::mime_test {

// The kernel's certificate choice takes the soft token's single certificate without showing it.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

class MimeRoad : public ::testing::Test {
 protected:
  // The road runs from a private installation, so a test can publish revocation lists into its
  // CRL folder.
  static void SetUpTestSuite() {
    // One installation per suite: each suite sets up its own road.
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    s_installation = std::make_unique<qem::testing::PrivateInstallation>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / ("installation-" + suite)).string());
    s_road = std::make_unique<qem::testing::StagedRoad>(
        s_installation->Folder(), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}});
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_installation.reset();
  }
  static std::string CrlFolder() { return s_installation->Folder() + "/Data/CRLs"; }
  void SetUp() override { ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared"; }

  static inline std::unique_ptr<qem::testing::PrivateInstallation> s_installation;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::string s_container;
};

inline void appendToString(void* context, const char* data, int length) {
  static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}
inline const void* const kStringSinkTable[] = {reinterpret_cast<const void*>(&appendToString)};

// What one signed message left behind: the message, the data-to-sign bytes as the signing call
// found them (copied when the busy indication begins, after the choice) and the folder.
struct SignedMessage {
  std::int32_t result = 0;
  std::string message;
  std::string dataToSign;
  std::vector<std::string> folderAfter;
};

inline SignedMessage signFiles(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files,
                               const std::string& text = "Angebot zur Ausschreibung 4711\nLos 3\n") {
  SignedMessage out;
  struct Copy {
    std::string path;
    std::string* bytes;
  } copy{folder + "/smime", &out.dataToSign};
  pelmo::card::BusyHook hook;
  hook.context = &copy;
  hook.begin = [](void* context, const char*) {
    auto* c = static_cast<Copy*>(context);
    *c->bytes = qem::testing::ReadFileOrEmpty(c->path);
  };
  pelmo::card::setBusyHook(hook);
  {
    MimeWriter writer(folder + "/", 0);
    writer.setOutput(&out.message, kStringSinkTable);
    writer.setText(pelmo::ByteString(text), pelmo::ByteString());
    writer.setSender(pelmo::ByteString("Muster GmbH"), pelmo::ByteString("bieter@example.org"));
    writer.setSubject(pelmo::ByteString("Angebot"));
    writer.setFileHook({&readFileContent, nullptr});
    for (const auto& [name, path] : files) EXPECT_TRUE(writer.addFile(pelmo::ByteString(name), pelmo::ByteString(path)));
    out.result = writer.finish();
  }
  pelmo::card::setBusyHook(pelmo::card::BusyHook{});
  for (const auto& entry : std::filesystem::directory_iterator(folder)) out.folderAfter.push_back(entry.path().string());
  return out;
}

// The message with every placeholder line replaced by the file's Base64 (76 a line, CR LF).
inline std::string expandPlaceholders(const std::string& message) {
  const qem::testing::TempFolder work("expand");
  qem::testing::WriteWholeFile(work.File("message.eml"), message);
  const auto expanded = qem::testing::RunCommand(
      {"python3", "-c",
       "import base64,sys\n"
       "out=[]\n"
       "for line in open(sys.argv[1],'rb').read().split(b'\\r\\n'):\n"
       "  if line.startswith(b'UGxhY2Vob2xkZXI6'):\n"
       "    data=open(base64.b64decode(line)[12:].decode(),'rb').read()\n"
       "    e=base64.b64encode(data)\n"
       "    out+= [e[i:i+76] for i in range(0,len(e),76)]\n"
       "  else: out.append(line)\n"
       "sys.stdout.buffer.write(b'\\r\\n'.join(out))\n",
       work.File("message.eml")});
  EXPECT_EQ(expanded.exitCode, 0) << expanded.output;
  return expanded.output;
}

}  // namespace tenmark::mime_test

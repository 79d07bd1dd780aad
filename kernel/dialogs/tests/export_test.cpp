// The kernel window's certificate export (0x2000 + reader) through the installed save dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "kernel/base/kernel_commands.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/dialogs/kernel_dialogs_install.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/frame/kernel_window.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;
namespace fs = std::filesystem;

// Sends the export command to the kernel's main window and checks the file that the save dialog
// leaves against the certificate put on the card. SetUp installs the dialogs, creates the window
// and links a card to a reader in the token list; AddKey then fills the card, and a dialog script
// answers the dialog. Window, list and dialogs are shared by the whole process, so TearDown undoes
// them in the reverse order.
class ExportTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    CqemInstallKernelDialogs();
    ASSERT_TRUE(CqemKernelMainWindow().Create());
    CqemTokenList& list = CqemKernelTokenList();
    // Takes index 0, so the reader added next has index 1, the number the tests add to
    // kQemCommandExport.
    ASSERT_EQ(list.Add(std::make_shared<CqemTokenEntry>()), QEM_S_OK);  // the placeholder
    m_reader = std::make_shared<CqemTokenEntry>();
    m_reader->m_strReaderName.SetText("Reader A 00");
    ASSERT_EQ(list.Add(m_reader), QEM_S_OK);
    m_card = std::make_shared<CqemCardEntry>();
    m_card->m_pTokenEntry = m_reader;
    // The reader gets the card's bare address, so m_card has to stay alive while this link stands.
    m_reader->m_pCard = m_card.get();
  }
  void TearDown() override {
    // Both links are cut before the list is cleared, so a reader never points to a card that has
    // gone.
    m_reader->m_pCard = nullptr;
    m_card->m_pTokenEntry.reset();
    CqemKernelTokenList().Clear();
    CqemKernelMainWindow().Destroy();
    CqemRemoveKernelDialogs();
    DialogTest::TearDown();
  }
  // A key entry of the card with the certificate file's image and, when given, the mark its
  // card application set.
  void AddKey(std::string_view certificate, std::optional<LONG> mark) {
    auto key = std::make_unique<CqemCardKeyEntry>();
    const std::vector<unsigned char> der = qem::testing::ReadPkiFile(certificate);
    // SetBytes and Decode answer 1 on success. A failing ASSERT leaves just this helper: the key
    // is not added and the test goes on with a failure recorded.
    ASSERT_EQ(key->m_certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    ASSERT_EQ(key->m_certificate.Decode(), 1u);
    key->m_lKeyNumber = 1;
    // Without a mark the "set" flag stays as constructed, so an unmarked key is told apart from
    // one marked 0.
    if (mark) {
      key->m_lCertificateMark = *mark;
      key->m_bCertificateMarkSet = true;
    }
    m_card->m_keys.Add(std::move(key));
  }
  // A file that cannot be opened gives an empty vector, which then differs from the certificate's
  // bytes.
  static std::vector<char> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::shared_ptr<CqemTokenEntry> m_reader;
  std::shared_ptr<CqemCardEntry> m_card;
};

TEST_F(ExportTest, EachQualifyingCertificateIsSavedThroughTheScriptedSaveDialog) {
  AddKey(qem::testing::kTenderExtCertDer, 0x10000);  // key encipherment, export mark
  AddKey(qem::testing::kSignerCertDer, 0x10000);     // no key encipherment: not offered
  AddKey(qem::testing::kTenderExtCertDer, 0x00001);  // no export mark: not offered
  const fs::path saved = qem::testing::TestTempDir() / "exported.cer";
  fs::remove(saved);
  DialogStep save;
  save.entries = {{"fileNameEdit", saved.string()}};
  // The second step is a spare. One dialog leaves 2 - 1 = 1 step; a message box after it would
  // take the spare and leave 0.
  DialogScript::Activate(DialogScript({save, DialogStep{}}));
  EXPECT_FALSE(CqemKernelMainWindow().OnCommand(kQemCommandExport + 1));
  EXPECT_EQ(DialogScript::StepsLeft(), 1u) << "one save dialog, no message box";
  EXPECT_TRUE(DialogScript::Failures().empty());
  const std::vector<unsigned char> der = qem::testing::ReadPkiFile(qem::testing::kTenderExtCertDer);
  EXPECT_EQ(Bytes(saved), std::vector<char>(der.begin(), der.end())) << "byte-equal to the card's";

  // Cancelled: nothing is written.
  fs::remove(saved);
  DialogStep cancel;
  cancel.button = "IDCANCEL";
  // With a single step, 0 left proves that the save dialog did come up and was cancelled. The
  // command's result cannot tell, being false after a save as well.
  DialogScript::Activate(DialogScript({cancel}));
  EXPECT_FALSE(CqemKernelMainWindow().OnCommand(kQemCommandExport + 1));
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_FALSE(fs::exists(saved));
}

// The soft token's card application marks no key that has a key use: its encryption
// certificate is exported by its KeyUsage, and openssl reads the file as the certificate.
TEST_F(ExportTest, AnUnmarkedEncryptionKeyOfTheSoftTokenIsExported) {
  AddKey(qem::testing::kSignerCertDer, std::nullopt);      // signature key: not offered
  AddKey(qem::testing::kEncryptionCertDer, std::nullopt);  // keyEncipherment
  const fs::path saved = qem::testing::TestTempDir() / "erika_enc_export.cer";
  fs::remove(saved);
  DialogStep save;
  save.entries = {{"fileNameEdit", saved.string()}};
  DialogScript::Activate(DialogScript({save, DialogStep{}}));
  EXPECT_FALSE(CqemKernelMainWindow().OnCommand(kQemCommandExport + 1));
  EXPECT_EQ(DialogScript::StepsLeft(), 1u) << "one save dialog, no message box";
  EXPECT_TRUE(DialogScript::Failures().empty());
  // The fingerprint is taken over the certificate's DER form, so the outputs can be compared as
  // text although the two files are read in different encodings.
  const auto read = qem::testing::RunCommand(
      {"openssl", "x509", "-inform", "DER", "-in", saved.string(), "-noout", "-fingerprint",
       "-sha256"});
  const auto expected = qem::testing::RunCommand(
      {"openssl", "x509", "-in", qem::testing::PkiFile(qem::testing::kEncryptionCert),
       "-noout", "-fingerprint", "-sha256"});
  EXPECT_EQ(read.exitCode, 0) << read.output;
  EXPECT_EQ(read.output, expected.output) << "erika's encryption certificate";
}

}  // namespace

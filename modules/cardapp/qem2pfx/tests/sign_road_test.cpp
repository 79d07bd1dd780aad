// The soft token as the kernel meets it, in this process: the kernel's module lists load
// qem0pfx (erika.p12 with the PIN of its settings file), qem1pfx and qem2pfx; its identification
// routine offers the soft token to qem2pfx; the kernel's card signing then signs a SHA-256
// DigestInfo with the registered key, and openssl pkeyutl verifies it against erika.pem.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/base/log.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/pin/card_pin.h"
#include "kernel/testing/kernel_road.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

// The length is passed explicitly because a digest may contain zero bytes; for SHA-256 n is 32.
std::string Sha256(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

class SoftTokenSigning : public ::testing::Test {
 protected:
  // The log file is named before the kernel starts, so that messages from the start already reach
  // it; the tests print it when they fail.
  void SetUp() override {
    ASSERT_TRUE(kernel_test::LoadStageGermanTexts());
    const fs::path base = std::getenv("QEM_TEST_TMP");
    m_log = (base / "kernel.log").string();
    CqemKernelLog().SetFileName(m_log.c_str());

    m_folder = (base / "modules").string() + "/";
    // With skip_existing a second run in the same folder keeps the files already there instead of
    // failing on them.
    kernel_test::InstallSoftToken(m_folder, qem::testing::kSignerP12, fs::copy_options::skip_existing);
    m_data = (base / "data").string() + "/";
    kernel_test::StartKernelRoad(m_folder, m_data);
  }

  // The identification object goes before the kernel it worked with is stopped, and the log is
  // detached last, so messages from stopping still reach the file.
  void TearDown() override {
    m_thread.reset();
    kernel_test::StopKernelRoad();
    CqemKernelLog().SetFileName(nullptr);
  }

  // The identification routine on the soft token's entry; its result.
  DWORD Identify() {
    // Index 0 stands for a reader that was not found. The 0 returned then differs from QEM_S_OK,
    // so the caller's ASSERT stops the test.
    LONG index = 0;
    kernel_test::FindReader("Soft-Slot", index);
    EXPECT_NE(index, 0) << "the soft token listed";
    if (!index) return 0;
    // Held in the fixture, not in a local, so that the object lives on while the test uses the
    // card, until TearDown resets it.
    m_thread = kernel_test::RunIdentification(index, m_folder);
    return m_thread->GetResult();
  }

  std::string m_folder, m_data, m_log;
  std::unique_ptr<CqemIdentifyThread> m_thread;
};

TEST_F(SoftTokenSigning, RegisteredKeySignsADigestInfoThatOpensslVerifies) {
  ASSERT_EQ(Identify(), QEM_S_OK) << qem::testing::ReadFileOrEmpty(m_log);
  const auto cards = CqemKernelCardLayer().Cards();
  ASSERT_EQ(cards.size(), 1u) << qem::testing::ReadFileOrEmpty(m_log);
  // Refers into the local vector, which keeps the card entry alive to the end of the test.
  const std::shared_ptr<CqemCardEntry>& card = cards[0];

  const std::string der =
      qem::testing::ReadFileOrEmpty(qem::testing::PkiFile(qem::testing::kSignerCertDer));
  // The key is picked by comparing the full DER image, so neither the order of the entries nor
  // their number matters.
  CqemCardKeyEntry* key = nullptr;
  for (DWORD i = 0; i < card->m_keys.GetCount(); ++i) {
    CqemCardKeyEntry* k = card->m_keys.GetAt(i);
    const auto& image = k->m_certificate.m_der;
    if (std::string(reinterpret_cast<const char*>(image.GetData()), image.GetLength()) == der)
      key = k;
  }
  ASSERT_NE(key, nullptr) << "erika's key registered";
  // One PIN for the whole card, however many certificates it carries.
  EXPECT_EQ(card->m_pins.GetCount(), 1u);

  // The prefix contains a zero byte, at which a string built without the length 19 would end. With
  // the 32 bytes of the hash the block to sign has 51 bytes.
  const std::string digestInfo =
      std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20",
                  19) + Sha256("Das ist ein Test.");
  CqemString data, signature;
  ASSERT_EQ(data.SetBytes(digestInfo.data(), static_cast<DWORD>(digestInfo.size())), 1u);
  CqemCardPin pin;
  EXPECT_EQ(pin.DoSignFile(nullptr, card.get(), key, data, signature), QEM_S_OK)
      << qem::testing::ReadFileOrEmpty(m_log);
  // An empty signature ends the test here, before openssl would be run on an empty file.
  ASSERT_GT(signature.GetLength(), 0u);

  const std::string di = qem::testing::TempPath("digestinfo.bin");
  const std::string sig = qem::testing::TempPath("signature.bin");
  qem::testing::WriteWholeFile(di, digestInfo);
  qem::testing::WriteWholeFile(
      sig, std::string(reinterpret_cast<const char*>(signature.GetData()), signature.GetLength()));
  // No digest option is given, so pkeyutl does not hash the input: the file must hold the
  // DigestInfo itself, not the sentence or the bare hash. The public key comes from the
  // certificate, which ties the signature to her certificate and not just to some key on the card.
  const qem::testing::CommandResult verify = qem::testing::RunCommand(
      {"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
       qem::testing::PkiFile(qem::testing::kSignerCert), "-in", di, "-sigfile", sig,
       "-pkeyopt", "rsa_padding_mode:pkcs1"});
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
  EXPECT_NE(verify.output.find("Signature Verified Successfully"), std::string::npos)
      << verify.output;
}

}  // namespace

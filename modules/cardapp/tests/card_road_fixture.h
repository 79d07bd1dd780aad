// The card applications' road in this process: a private pcscd with a vpcd reader holding a
// simulated card, the kernel's module lists loading the staged token module, the STARCOS card-OS
// modules and the card-application modules from a private installation, and the kernel's
// identification routine on the reader. Tests read what was registered from the card layer and
// sign through the kernel's card signing with a scripted PIN prompt.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"

namespace cardapp_test {

class CardRoad : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Staged modules a test program installs besides the STARCOS ones (copied in SetUp).
  virtual std::vector<std::string> ExtraModules() const { return {}; }

  // The installation's files that tests vary: the settings file of a module (null: none) and
  // option 0x14 in the options script beside the modules. Call before Start.
  void Settings(const char* module, const char* contents);
  void SelectionOption(unsigned value);
  // Loads the module lists, hands over the host interface and starts the reader watch.
  void Start();
  // Puts the card into the reader (taking out the one before).
  void Insert(qem::cardsim::CardProfile profile);
  // The identification routine on the reader; its result.
  DWORD Identify();

  // The card entry of the reader, null when none.
  std::shared_ptr<CqemCardEntry> Card() const;
  // Start, Insert and Identify; the card entry then.
  std::shared_ptr<CqemCardEntry> Identified(qem::cardsim::CardProfile profile);
  // A fresh installation and reader within one test (TearDown, then SetUp).
  void Fresh();
  // The key registered under the select path, null when none.
  static const CqemCardKeyEntry* ByPath(const CqemCardEntry& card, const std::string& path);
  // The key whose certificate is the DER image, null when none.
  static CqemCardKeyEntry* KeyOf(const CqemCardEntry& card, const std::string& der);
  // The kernel's card signing with the key, the PIN answered once by the scripted prompt; the
  // result and the signature.
  DWORD Sign(CqemCardEntry& card, CqemCardKeyEntry& key, const std::string& pin,
             const std::string& input, std::string& signature);
  // The key of the test PKI's card certificate signs the SHA-256 DigestInfo of text under the
  // SigG PIN; the 256-byte signature verifies with openssl.
  void ExpectCardKeySigns(CqemCardEntry& card, const std::string& text);
  std::vector<qem::cardsim::ApduRecord> Log() const { return m_engine->Log(); }
  std::string KernelLog() const;

  std::filesystem::path m_base, m_folder, m_documents;
  std::string m_data, m_reader;

 private:
  std::string m_log;
  int m_port = 0;
  LONG m_index = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  std::unique_ptr<qem::cardsim::CardEngine> m_engine;
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  bool m_started = false;
};

std::string Pki(std::string_view name);
// The bytes of the test-PKI file, empty when it cannot be read.
std::string Der(std::string_view name);
std::string Sha256(std::string_view data);
// The SHA-256 DigestInfo of the text.
std::string DigestInfo(std::string_view text);
// openssl pkeyutl -verify of the signature over the input with the certificate's key; the
// padding options ("rsa_padding_mode:pkcs1" ...) given; its output, empty when verified.
std::string OpensslVerify(const std::string& certificate, const std::string& input,
                          const std::string& signature, const std::vector<std::string>& options);
std::string Text(const CqemString& s);
// A certificate made for a test (DER, RSA 1024): subject CN, issued by a CA of the issuer CN made
// with it (the empty issuer: self-signed), with the keyUsage extension's text when one is given
// ("digitalSignature,keyEncipherment"); tag names its files in the test's folder. Empty when
// openssl failed.
std::string IssuedCertificate(const std::string& tag, const std::string& subjectCn,
                              const std::string& issuerCn = {}, const std::string& keyUsage = {});

}  // namespace cardapp_test

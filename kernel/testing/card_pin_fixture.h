// The PIN and signing tests' world: one reader of a private pcscd with the simulated card,
// served by the test token module (or, with m_bPinPadReader set before SetUp, the PIN-pad
// reader of testing/ifd_pinpad served by the staged qem0ccid); a card entry on it with PIN and
// key entries the tests register; a scripted PIN prompt, options from a table, and message
// boxes answered by a dialog script whose texts the test reads back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config/module.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_entry.h"
#include "kernel/pin/card_pin_hooks.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/ifd_pinpad/pinpad_reader.h"
#include "testing/pcsc/pcsc_daemon.h"

namespace kernel_test {

// Options from a table; writes are recorded.
class TableOptions final : public CqemPinOptions {
 public:
  std::map<DWORD, DWORD> m_values;
  std::map<DWORD, DWORD> m_usage;
  std::vector<std::pair<DWORD, DWORD>> m_written;
  int m_saves = 0;
  DWORD GetBool(DWORD id, bool& value) noexcept override;
  DWORD GetDword(DWORD id, DWORD& value) noexcept override;
  DWORD GetDwordAndScope(DWORD id, DWORD& value, DWORD& usage) noexcept override;
  DWORD SetOption(DWORD id, DWORD value) noexcept override;
  DWORD SaveOptions() noexcept override;
};

// The prompt's answers in order: a PIN, "*" for the PIN pad, or "" for Cancel.
struct PromptLog {
  std::vector<std::string> answers;
  std::vector<std::string> prompts;  // the prompt text of each request
  std::vector<DWORD> capabilities;
};
PromptLog& Prompts();

class CardPinTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A PIN entry added to the card.
  CqemPinEntry* AddPin(const char* name, const char* referenceId, const char* display);
  // A key entry added to the card: the test PKI's erika.der (which must decode), used under the
  // PINs given (first and second use), signing by card type "5".
  void AddErikaKey(const char* pins, CqemCardKeyEntry*& key);
  // Message boxes answered by the buttons given (IDOK when none), while run() runs; the boxes'
  // log on stderr comes back.
  template <class F>
  std::string WithBoxes(F&& run, std::vector<std::string> buttons = {});
  std::vector<qem::cardsim::ApduRecord> Sent(const char* command) const;
  std::string KernelLog() const;
  // The reader's session and lock: whether a card session is held.
  bool SessionHeld() const { return m_entry->m_dwLockCount > 0; }
  // Ends the card session, however many levels are held.
  void CloseAll();

  static qem::cardsim::CardProfile Profile();

  // The reader is testing/ifd_pinpad's, its script in m_pad, and the token module qem0ccid.
  bool m_bPinPadReader = false;
  std::unique_ptr<qem::testing::PinpadScript> m_pad;

  int m_port = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  std::unique_ptr<qem::cardsim::CardEngine> m_engine;
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::string m_reader, m_logFile;
  CqemModule m_module;
  std::shared_ptr<CqemTokenEntry> m_entry;
  std::shared_ptr<CqemCardEntry> m_cardEntry;
  TableOptions m_options;
};

std::string RunBoxes(const std::vector<std::string>& buttons, const std::function<void()>& run);

template <class F>
std::string CardPinTest::WithBoxes(F&& run, std::vector<std::string> buttons) {
  return RunBoxes(buttons, std::function<void()>(std::forward<F>(run)));
}

// openssl with the arguments: its output, "[failed]" appended when it failed.
std::string Openssl(const std::string& arguments);
std::string TestFile(const std::string& name);
// A self-signed certificate (DER, its key beside it as name.key) made once per test run.
std::string MakeCertificate(const std::string& name, int bits, const std::string& keyUsage);
std::string ShortKeyFile();

size_t CountOf(const std::string& text, const std::string& part);
std::string Hex(const std::string& bytes);

}  // namespace kernel_test

// The card-OS road tests' world: a private pcscd with a vpcd reader (or testing/ifd_pinpad's
// PIN-pad reader behind qem0ccid) holding a simulated card, the kernel's module lists over a
// private installation of staged modules beside qem2probe, and the kernel's identification
// routine on the reader, where the probe runs its script of card-OS jobs on the card's offer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/ifd_pinpad/pinpad_reader.h"
#include "testing/pcsc/pcsc_daemon.h"

class CqemIdentifyThread;
class CqemTokenEntry;

namespace cardos_test {

std::string Base64(const std::string& bytes);
std::string Unbase64(const std::string& text);
std::string Pki(std::string_view name);
// One line of the probe's output, split into words.
std::vector<std::string> Words(const std::string& line);
std::string Hex8(DWORD value);
// One item of a probe job line: " <id>=<value>".
std::string Item(DWORD id, const std::string& value);

class ProbeRoad : public ::testing::Test {
 protected:
  ProbeRoad();
  ~ProbeRoad() override;
  void SetUp() override;
  void TearDown() override;

  // Puts a card of the profile into the reader (taking out the one before), the engine
  // answering through the hook first where one is given.
  void Insert(qem::cardsim::CardProfile profile, qem::cardsim::CardEngine::CommandHook hook = {});
  // The identification thread's routine on the reader (the probe runs its script there); its
  // result. m_entry and m_thread stay set.
  DWORD Identify();
  // Runs the probe's script on the card's offer; the output's lines.
  std::vector<std::string> Probe(const std::string& module, const std::vector<std::string>& jobs);
  std::string Log() const;

  // The installation, set before SetUp: the staged files copied into base/m_folderName, and
  // whether qem2probe goes beside them (qemRegCert always does).
  std::vector<std::string> m_stageFiles;
  std::string m_folderName = "modules";
  bool m_bProbe = true;
  // The reader is testing/ifd_pinpad's (its script m_pad), served by qem0ccid.
  bool m_bPinPad = false;
  std::string m_padName = "QemPad";

  std::unique_ptr<qem::testing::PinpadScript> m_pad;
  int m_port = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  std::unique_ptr<qem::cardsim::CardEngine> m_engine;
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::string m_reader, m_folder, m_log, m_script, m_out;
  std::shared_ptr<CqemTokenEntry> m_entry;
  LONG m_index = 0;
  std::unique_ptr<CqemIdentifyThread> m_thread;
};

}  // namespace cardos_test

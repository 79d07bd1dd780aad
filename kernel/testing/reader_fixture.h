// The reader tests' world: a private pcscd with the two readers of one vpcd line, the base card
// in the first (a second slot of the same card for the second), the kernel window on the test
// thread, and copies of the token and card test modules loaded into the kernel's lists.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace kernel_test {

class ReaderFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The token modules qem0test and qem0tesu, the card modules qem1sim and qem2sim.
  void LoadModules();
  // CqemKernelTokenList().Load on the kernel window.
  void LoadReaders();
  // Messages of the test thread until the condition holds (at most the limit); whether it did.
  template <class F>
  bool PumpUntil(F&& condition, int milliseconds = 10000);

  std::string KernelLog() const;
  std::string TokenLog() const;
  std::string CardModuleLog() const;

  int m_port = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  qem::cardsim::CardEngine m_engine{qem::cardsim::BaseProfile(qem::testing::PkiDir())};
  std::unique_ptr<qem::cardsim::VpcdCard> m_first, m_second;
  std::string m_readers[2];
  std::string m_folder;  // the modules' folder, with its separator
  std::string m_logFile, m_tokenLog, m_cardModuleLog;
};

void PumpOnce();

template <class F>
bool ReaderFixture::PumpUntil(F&& condition, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    PumpOnce();
    if (condition()) return true;
  }
  PumpOnce();
  return condition();
}

}  // namespace kernel_test

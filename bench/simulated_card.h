// The card benches' reader: a simulated card in a vpcd reader behind a private pcscd, with the
// run's folders and the environment that points at them.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace qem::bench {

struct SimulatedCard {
  std::filesystem::path base;  // removed at the end
  std::unique_ptr<qem::testing::PcscDaemon> daemon;
  std::unique_ptr<qem::cardsim::CardEngine> engine;
  std::unique_ptr<qem::cardsim::VpcdCard> card;
  std::string reader;
};

// Makes base with root/ and runtime/, points QEM_TEST_TMP, QEM_ROOT and XDG_RUNTIME_DIR there
// (QEM_TEST_PKI at the bench's test PKI unless it is set), starts the daemon and inserts the
// card that makeEngine gives. False when it gives none or the card does not show in the reader.
inline bool StartSimulatedCard(
    SimulatedCard& sim, const std::filesystem::path& base,
    const std::function<std::unique_ptr<qem::cardsim::CardEngine>()>& makeEngine) {
  sim.base = base;
  std::filesystem::create_directories(base / "root");
  std::filesystem::create_directories(base / "runtime");
  setenv("QEM_TEST_TMP", base.c_str(), 1);
  setenv("QEM_ROOT", (base / "root").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  setenv("QEM_TEST_PKI", QEM_BENCH_TEST_PKI, 0);
  const int port = qem::testing::FreePortPair();
  sim.daemon = std::make_unique<qem::testing::PcscDaemon>(
      std::vector{qem::testing::VpcdLine("QemBench", port)});
  sim.engine = makeEngine();
  if (!sim.engine) return false;
  sim.card = std::make_unique<qem::cardsim::VpcdCard>(*sim.engine, port);
  sim.card->Insert();
  sim.reader = qem::testing::VpcdReaderName("QemBench", 0);
  return qem::testing::WaitForCard(sim.reader, true);
}

// The base-profile card of the test PKI.
inline std::unique_ptr<qem::cardsim::CardEngine> MakeBaseCard() {
  return std::make_unique<qem::cardsim::CardEngine>(
      qem::cardsim::BaseProfile(qem::testing::PkiDir()));
}

}  // namespace qem::bench

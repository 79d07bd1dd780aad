// StagedCard: a simulated card in slot 1 of a vpcd reader line of the staged road's private
// pcscd. The line goes to the road (StagedRoad's readers); once the road runs, Start puts the card
// in. Destroyed after the road, which may still talk to it while it shuts down.
#pragma once

#include <memory>
#include <string>

#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"

namespace qem::testing {

class StagedCard {
 public:
  // The reader line `name` on a free port pair; no card yet.
  explicit StagedCard(std::string name);
  StagedCard(const StagedCard&) = delete;
  StagedCard& operator=(const StagedCard&) = delete;

  PcscReaderLine Line() const { return VpcdLine(m_name, m_port); }
  // The card's reader as pcscd names it.
  const std::string& Reader() const { return m_reader; }

  // The card answering as `profile` (through `hook` first, when given) put into the reader; true
  // once pcscd reports it there. Throws when vpcd never takes the card.
  bool Start(cardsim::CardProfile profile, cardsim::CardEngine::CommandHook hook = {});
  // The card pulled and put in again (Start first); the caller waits for pcscd.
  void Remove() { m_card->Remove(); }
  void Insert() { m_card->Insert(); }
  cardsim::CardEngine& Engine() { return *m_engine; }

 private:
  std::string m_name;
  int m_port;
  std::string m_reader;
  std::unique_ptr<cardsim::CardEngine> m_engine;
  std::unique_ptr<cardsim::VpcdCard> m_card;  // before the engine it serves goes
};

}  // namespace qem::testing

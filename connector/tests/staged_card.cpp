/*
 * Fixes ports and reader name at construction; engine and card exist only from Start on, so
 * Remove, Insert and Engine need it first.
 */
#include "connector/tests/staged_card.h"

#include <utility>

namespace qem::testing {

StagedCard::StagedCard(std::string name)
    : m_name(std::move(name)), m_port(FreePortPair()), m_reader(VpcdReaderName(m_name, 1)) {}

bool StagedCard::Start(cardsim::CardProfile profile, cardsim::CardEngine::CommandHook hook) {
  m_engine = std::make_unique<cardsim::CardEngine>(std::move(profile));
  if (hook) m_engine->SetCommandHook(std::move(hook));
  // Slot 1 is served one port above the pair's first.
  m_card = std::make_unique<cardsim::VpcdCard>(*m_engine, m_port + 1);
  m_card->Insert();
  return WaitForCard(m_reader, true);
}

}  // namespace qem::testing

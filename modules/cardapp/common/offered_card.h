// CqemOfferedCard: the start every registration worker on a card-OS module shares: the offered
// card's registrar, the check that the card runs on the row's card-OS module, the card's token
// handle and the channel over it, and the card's ATR and card id.
//
// Edges: the card-OS module's name is compared exactly (case-sensitive: another spelling is
// another module). A card of another module is not ours and leaves *plResult untouched; a card
// without a token handle answers QEM_E_MODULE_INCOMPLETE, also in *plResult. The ATR and card id
// are read before any command (the containers name the card by them) and stay empty when the
// kernel does not answer them.
#pragma once

#include <string>

#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardos/card_channel.h"
#include "platform/os/types.h"

class CqemOfferedCard {
 public:
  enum class Names { Read, Left };

  // Reads nothing yet: Open does.
  CqemOfferedCard(const CqemCardAppContext& context, const VARIANT& vValue) noexcept;

  // The checks above; true when the channel is open (and, with Names::Read, the ATR and card
  // id read). False: return Refusal() as the offer's answer.
  bool Open(LONG* plResult, Names names = Names::Read);
  DWORD Refusal() const noexcept { return m_dwRefusal; }

  const CqemCardRegistrar& Registrar() const noexcept { return m_registrar; }
  CqemCardChannel& Channel() noexcept { return m_channel; }
  const std::string& Atr() const noexcept { return m_atr; }
  const std::string& CardId() const noexcept { return m_cardId; }

 private:
  const CqemCardAppContext& m_context;
  CqemCardRegistrar m_registrar;
  CqemCardChannel m_channel;
  std::string m_atr;
  std::string m_cardId;
  DWORD m_dwRefusal = 0;
};

// The shared start of a registration worker on a card-OS module.
#include "modules/cardapp/common/offered_card.h"

#include "core/base/result_codes.h"
#include "platform/contract/cardapp_ids.h"

CqemOfferedCard::CqemOfferedCard(const CqemCardAppContext& context, const VARIANT& vValue) noexcept
    : m_context(context),
      m_registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal)),
      m_channel(context.tokenInterface, 0) {}

bool CqemOfferedCard::Open(LONG* plResult, Names names) {
  m_dwRefusal = 0;
  if (m_registrar.CardOsModuleName() != m_context.row->cardOsModule) return false;
  LONG token = 0;
  if (!m_registrar.GetNumber(QEMJOB_NP_TOKEN_HANDLE, token)) {
    m_dwRefusal = QEM_E_MODULE_INCOMPLETE;
    if (plResult) *plResult = static_cast<LONG>(m_dwRefusal);
    return false;
  }
  m_channel = CqemCardChannel(m_context.tokenInterface, static_cast<DWORD>(token));
  if (names == Names::Read) {
    static_cast<void>(m_registrar.GetText(QEMJOB_NP_SC_ATR, m_atr));
    static_cast<void>(m_registrar.GetText(QEMJOB_NP_SC_NAME, m_cardId));
  }
  return true;
}

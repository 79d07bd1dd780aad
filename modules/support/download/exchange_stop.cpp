#include "modules/support/download/exchange_stop.h"

#include "modules/support/download/download.h"

void CqemExchangeStop::Abort() {
  const std::lock_guard guard(m_lock);
  m_bAborted = true;
  if (m_pDownload) {
    m_pDownload->m_bCancel = 1;
    m_pDownload->CloseHandles(true);
  }
  if (m_socket != INVALID_SOCKET) static_cast<void>(platform::SocketShutdown(m_socket));
}

bool CqemExchangeStop::Aborted() {
  const std::lock_guard guard(m_lock);
  return m_bAborted;
}

void CqemExchangeStop::Publish(CqemDownload* download) {
  const std::lock_guard guard(m_lock);
  m_pDownload = download;
  if (download && m_bAborted) download->m_bCancel = 1;
}

void CqemExchangeStop::Publish(SOCKET socket) {
  const std::lock_guard guard(m_lock);
  m_socket = socket;
  if (socket != INVALID_SOCKET && m_bAborted) static_cast<void>(platform::SocketShutdown(socket));
}

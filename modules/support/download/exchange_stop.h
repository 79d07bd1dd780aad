// CqemExchangeStop: what a stop from another thread closes while a module's worker exchanges a
// request: the download's internet handles or the socket the worker has published.
#pragma once

#include <mutex>

#include "platform/os/socket.h"

class CqemDownload;

class CqemExchangeStop {
 public:
  // From any thread: the open internet handles closed, the socket shut; Aborted() from then on.
  void Abort();
  bool Aborted();
  // The worker publishes what a stop must close while it uses it (null / INVALID_SOCKET: none);
  // what it publishes after a stop is closed at once.
  void Publish(CqemDownload* download);
  void Publish(SOCKET socket);

 private:
  std::mutex m_lock;
  bool m_bAborted = false;
  CqemDownload* m_pDownload = nullptr;
  SOCKET m_socket = INVALID_SOCKET;
};

// VpcdCard: puts a CardEngine into a vpcd reader slot, as a virtual ICC on the slot's port.
//
// vpcd (the pcsc-lite driver libifdvpcd.so) listens on 127.0.0.1:<port> for each slot; the
// card connects to it. Frames both ways: a 2-byte big-endian length and the bytes. A frame of
// one byte from vpcd is a control: 0 power off, 1 power on, 2 reset, 4 get ATR (answered with
// the ATR); every longer frame is a command APDU answered with the response APDU. A connection
// is an inserted card; closing it removes the card. A failure inside the engine (a command
// hook that throws) ends the connection at that command: the card pulled while it is in flight.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "testing/cardsim/card_engine.h"

namespace qem::cardsim {

class VpcdCard final {
 public:
  // Not inserted yet. The engine must outlive this object.
  VpcdCard(CardEngine& engine, int port) noexcept : m_engine(engine), m_port(port) {}
  // Removes the card.
  ~VpcdCard();
  VpcdCard(const VpcdCard&) = delete;
  VpcdCard& operator=(const VpcdCard&) = delete;

  // Connects to vpcd (retrying while the driver is not listening yet) and serves it on a
  // thread of its own. Throws std::runtime_error when no connection is made within timeout.
  // Nothing when inserted already.
  void Insert(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  // Closes the connection and joins the thread; vpcd reports the card absent at its next poll.
  void Remove() noexcept;
  bool IsInserted() const noexcept { return m_fd >= 0; }

 private:
  void Serve(int fd) noexcept;

  CardEngine& m_engine;
  int m_port;
  std::atomic<int> m_fd{-1};
  std::thread m_thread;
};

}  // namespace qem::cardsim

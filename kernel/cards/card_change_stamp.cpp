/*
 * Draws eight bytes once at construction, keeps them as hex text and joins them with the change
 * count whenever a stamp is asked for.
 */
#include "kernel/cards/card_change_stamp.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "platform/os/random.h"

CqemCardChangeStamp::CqemCardChangeStamp() {
  std::array<unsigned char, 8> bytes{};
  if (!platform::FillRandom(bytes.data(), bytes.size(), true)) {
    // Without the random source the start time still tells kernel starts apart.
    auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (auto& b : bytes) {
      b = static_cast<unsigned char>(now);
      now >>= 8;
    }
  }
  char text[2 * bytes.size() + 1] = {};
  // Each call writes two digits and a terminator that the next call overwrites; the last lands in
  // the seventeenth character.
  for (size_t i = 0; i < bytes.size(); ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
  m_start = text;
}

std::string CqemCardChangeStamp::Text() const {
  return m_start + ":" + std::to_string(m_changes.load(std::memory_order_acquire));
}

CqemCardChangeStamp& CqemKernelCardChangeStamp() {
  static CqemCardChangeStamp stamp;
  return stamp;
}

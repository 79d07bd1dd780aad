// WinSCardApi: the PC/SC service bound by name (pcsc-lite's libpcsclite.so.1, whose functions
// carry no A suffix and whose DWORD is unsigned long). Each wrapper answers 0x1000000E when its
// entry point is missing.
#pragma once

#include <cstdint>

#include "tender/libs/card/card_support.h"

namespace pelmo::card {

using ScardContext = long;
using ScardHandle = long;

struct ScardIoRequest {
  unsigned long protocol;
  unsigned long pciLength;
};

class WinSCardApi {
 public:
  WinSCardApi();
  bool isUsable() const { return m_usable; }

  std::uint32_t establishContext(std::uint32_t scope, ScardContext* context);
  std::uint32_t releaseContext(ScardContext context);
  // A multi-string the service allocates; free it with freeMemory.
  std::uint32_t listReaders(ScardContext context, char** list, unsigned long* length);
  std::uint32_t freeMemory(ScardContext context, const void* memory);
  std::uint32_t connect(ScardContext context, const char* reader, std::uint32_t shareMode,
                        std::uint32_t protocols, ScardHandle* card, std::uint32_t* active);
  std::uint32_t disconnect(ScardHandle card, std::uint32_t disposition);
  // state: the Windows numbering (1 absent ... 4 powered, 5 negotiable, 6 specific).
  std::uint32_t status(ScardHandle card, std::uint32_t* state, std::uint32_t* protocol,
                       std::uint8_t* atr, std::uint32_t* atrLength);
  // protocol 1 sends with the T=0 record, any other with the T=1 one.
  std::uint32_t transmit(ScardHandle card, std::uint32_t protocol, const std::uint8_t* command,
                         std::uint32_t length, std::uint8_t* response, std::uint32_t* received);
  // Windows smart-card control codes (device 0x31) become pcsc-lite's SCARD_CTL_CODE.
  std::uint32_t control(ScardHandle card, std::uint32_t code, const std::uint8_t* in,
                        std::uint32_t inLength, std::uint8_t* out, std::uint32_t outSize,
                        std::uint32_t* returned);

 private:
  DynamicLibrary m_library;
  bool m_usable = false;
  FARPROC m_establish = nullptr, m_connect = nullptr, m_disconnect = nullptr,
          m_freeMemory = nullptr, m_listReaders = nullptr, m_status = nullptr,
          m_transmit = nullptr, m_release = nullptr, m_control = nullptr, m_reconnect = nullptr;
  const ScardIoRequest* m_t0 = nullptr;
  const ScardIoRequest* m_t1 = nullptr;
  const ScardIoRequest* m_raw = nullptr;
};

}  // namespace pelmo::card

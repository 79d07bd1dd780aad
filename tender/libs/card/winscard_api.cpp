/*
 * Loads pcsc-lite at run time and presents it with 32-bit values, Windows card states and Windows
 * control codes. The constructor looks up the addresses once; each wrapper casts its own to the
 * matching function type, or returns kPcscFunctionMissing if it is null. A context from
 * establishContext is needed for listReaders and connect, and the card handle from connect for
 * status, transmit, control and disconnect. Because Dword is an unsigned long, 8 bytes on 64-bit
 * Linux, values that the library writes back go through local Dwords before they reach the
 * caller's 32-bit variables.
 */
#include "tender/libs/card/winscard_api.h"

#include "tender/libs/card/card_result.h"

namespace pelmo::card {

namespace {

using Dword = unsigned long;
using EstablishFn = long (*)(Dword, const void*, const void*, ScardContext*);
using ReleaseFn = long (*)(ScardContext);
using ListFn = long (*)(ScardContext, const char*, char*, Dword*);
using FreeFn = long (*)(ScardContext, const void*);
using ConnectFn = long (*)(ScardContext, const char*, Dword, Dword, ScardHandle*, Dword*);
using DisconnectFn = long (*)(ScardHandle, Dword);
using StatusFn = long (*)(ScardHandle, char*, Dword*, Dword*, Dword*, std::uint8_t*, Dword*);
using TransmitFn = long (*)(ScardHandle, const ScardIoRequest*, const std::uint8_t*, Dword,
                            ScardIoRequest*, std::uint8_t*, Dword*);
using ControlFn = long (*)(ScardHandle, Dword, const void*, Dword, void*, Dword, Dword*);

// As a length, this value asks the library to allocate the result itself.
constexpr unsigned long kAutoAllocate = static_cast<unsigned long>(-1);

// On 64-bit Linux a long is wider than the result. The cut keeps the low 32 bits, which hold the
// whole PC/SC code, such as 0x80100009.
std::uint32_t code(long rc) { return static_cast<std::uint32_t>(rc); }

// pcsc-lite reports the card state as bits; Windows as one number.
std::uint32_t windowsState(Dword bits) {
  // Several bits can be set together, so the most advanced state is tested first: 0x0034 is
  // present, powered and negotiable, and gives 5. Testing in rising order would stop at present
  // and give 2.
  if (bits & 0x0040) return 6;  // specific
  if (bits & 0x0020) return 5;  // negotiable
  if (bits & 0x0010) return 4;  // powered
  if (bits & 0x0008) return 3;  // swallowed
  if (bits & 0x0004) return 2;  // present
  if (bits & 0x0002) return 1;  // absent
  return 0;
}

}  // namespace

WinSCardApi::WinSCardApi() : m_library("libpcsclite.so.1") {
  if (m_library.isMissing()) return;
  m_establish = m_library.getProcAddress("SCardEstablishContext");
  m_connect = m_library.getProcAddress("SCardConnect");
  m_disconnect = m_library.getProcAddress("SCardDisconnect");
  m_freeMemory = m_library.getProcAddress("SCardFreeMemory");
  m_listReaders = m_library.getProcAddress("SCardListReaders");
  m_status = m_library.getProcAddress("SCardStatus");
  m_transmit = m_library.getProcAddress("SCardTransmit");
  m_release = m_library.getProcAddress("SCardReleaseContext");
  m_control = m_library.getProcAddress("SCardControl");
  m_reconnect = m_library.getProcAddress("SCardReconnect");
  // These three are data symbols, not functions: the address found is already the pointer to the
  // protocol structure.
  m_t0 = reinterpret_cast<const ScardIoRequest*>(m_library.getProcAddress("g_rgSCardT0Pci"));
  m_t1 = reinterpret_cast<const ScardIoRequest*>(m_library.getProcAddress("g_rgSCardT1Pci"));
  m_raw = reinterpret_cast<const ScardIoRequest*>(m_library.getProcAddress("g_rgSCardRawPci"));
  // SCardControl is left out of the test, so a library without it still counts as usable and only
  // control() reports it missing.
  m_usable = m_establish && m_connect && m_disconnect && m_freeMemory && m_listReaders &&
             m_status && m_transmit && m_release && m_reconnect && m_t0 && m_t1 && m_raw;
}

std::uint32_t WinSCardApi::establishContext(std::uint32_t scope, ScardContext* context) {
  if (!m_establish) return kPcscFunctionMissing;
  return code(reinterpret_cast<EstablishFn>(m_establish)(scope, nullptr, nullptr, context));
}

std::uint32_t WinSCardApi::releaseContext(ScardContext context) {
  if (!m_release) return kPcscFunctionMissing;
  return code(reinterpret_cast<ReleaseFn>(m_release)(context));
}

std::uint32_t WinSCardApi::listReaders(ScardContext context, char** list, unsigned long* length) {
  if (!m_listReaders) return kPcscFunctionMissing;
  *length = kAutoAllocate;
  // With automatic allocation the library expects the address of a char pointer in the place of
  // the text buffer, hence the cast of list. The block it stores there belongs to the library and
  // must go back through freeMemory with the same context.
  return code(reinterpret_cast<ListFn>(m_listReaders)(context, nullptr,
                                                      reinterpret_cast<char*>(list), length));
}

std::uint32_t WinSCardApi::freeMemory(ScardContext context, const void* memory) {
  if (!m_freeMemory) return kPcscFunctionMissing;
  return code(reinterpret_cast<FreeFn>(m_freeMemory)(context, memory));
}

std::uint32_t WinSCardApi::connect(ScardContext context, const char* reader,
                                   std::uint32_t shareMode, std::uint32_t protocols,
                                   ScardHandle* card, std::uint32_t* active) {
  if (!m_connect) return kPcscFunctionMissing;
  // The caller's value is read before the call, so it must be initialised. It is replaced only on
  // success; a failed connect leaves it as it was.
  Dword protocol = *active;
  const long rc = reinterpret_cast<ConnectFn>(m_connect)(context, reader, shareMode, protocols,
                                                         card, &protocol);
  if (rc == 0) *active = static_cast<std::uint32_t>(protocol);
  return code(rc);
}

std::uint32_t WinSCardApi::disconnect(ScardHandle card, std::uint32_t disposition) {
  if (!m_disconnect) return kPcscFunctionMissing;
  return code(reinterpret_cast<DisconnectFn>(m_disconnect)(card, disposition));
}

std::uint32_t WinSCardApi::status(ScardHandle card, std::uint32_t* state, std::uint32_t* protocol,
                                  std::uint8_t* atr, std::uint32_t* atrLength) {
  if (!m_status) return kPcscFunctionMissing;
  // The library returns the reader name along with the state; it is received here and dropped.
  char name[512];
  // On entry atrLength is the capacity of atr, on return the number of bytes written. Passing it
  // uninitialised would let the library write past the buffer.
  Dword nameLength = sizeof name, bits = 0, active = *protocol, length = *atrLength;
  const long rc =
      reinterpret_cast<StatusFn>(m_status)(card, name, &nameLength, &bits, &active, atr, &length);
  *state = rc == 0 ? windowsState(bits) : 0;
  // After a failure the state and the ATR length are 0, so no stale ATR is taken for a new one,
  // while the protocol keeps the caller's value.
  if (rc == 0) {
    *protocol = static_cast<std::uint32_t>(active);
    *atrLength = static_cast<std::uint32_t>(length);
  } else {
    *atrLength = 0;
  }
  return code(rc);
}

std::uint32_t WinSCardApi::transmit(ScardHandle card, std::uint32_t protocol,
                                    const std::uint8_t* command, std::uint32_t length,
                                    std::uint8_t* response, std::uint32_t* received) {
  if (!m_transmit) return kPcscFunctionMissing;
  // received works both ways too: the size of the response buffer going in, the bytes received
  // coming out, and 0 after an error.
  Dword got = *received;
  // Protocol 1 is T=0 and 2 is T=1, so the number is one higher than the name suggests. Any value
  // other than 1 is sent as T=1. The null argument means that no protocol header of the response
  // is wanted.
  const long rc = reinterpret_cast<TransmitFn>(m_transmit)(card, protocol == 1 ? m_t0 : m_t1,
                                                           command, length, nullptr, response,
                                                           &got);
  *received = rc == 0 ? static_cast<std::uint32_t>(got) : 0;
  return code(rc);
}

std::uint32_t WinSCardApi::control(ScardHandle card, std::uint32_t controlCode,
                                   const std::uint8_t* in, std::uint32_t inLength,
                                   std::uint8_t* out, std::uint32_t outSize,
                                   std::uint32_t* returned) {
  if (!m_control) return kPcscFunctionMissing;
  Dword pcscCode = controlCode;
  // Windows builds smart card control codes as 0x31 in the upper half and the function number
  // shifted left by two; pcsc-lite adds the function number to 0x42000000. So 0x00313520 has
  // function 0x3520 >> 2 = 0xD48 and becomes 0x42000D48. Other codes pass unchanged.
  if ((controlCode >> 16) == 0x31) pcscCode = 0x42000000u + ((controlCode & 0xFFFF) >> 2);
  // Starts at 0, so a call that fails without setting a length reports no returned bytes.
  Dword got = 0;
  const long rc =
      reinterpret_cast<ControlFn>(m_control)(card, pcscCode, in, inLength, out, outSize, &got);
  *returned = static_cast<std::uint32_t>(got);
  return code(rc);
}

}  // namespace pelmo::card

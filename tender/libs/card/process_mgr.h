// ProcessMgr: the one object behind the Pelmo_ functions. It owns the named managers (card,
// terminal and PC/SC terminal manager), turns handles back into terminals, checks arguments
// and the card's readiness, and forwards each operation to the card profile of the terminal.
#pragma once

#include <cstdint>
#include <vector>

#include "tender/libs/card/byte_buffer.h"
#include "tender/libs/card/manager.h"

namespace pelmo::card {

// Forward declarations are enough here, because the header uses these classes only through
// pointers and through pointers to members of CardProfile. Code that calls through them needs the
// full definitions.
class CardProfile;
class Terminal;
class TerminalMgr;

class ProcessMgr final : public Manager {
 public:
  ProcessMgr();
  ~ProcessMgr() override;
  const char* name() const override { return "ProcessMgr"; }

  // The existing instance, else a new one.
  static ProcessMgr* instance();
  // Pelmo_exit: the instance is dropped and released.
  static void releaseInstance();

  void addManager(Manager* manager);
  Manager* findManager(const char* name) const;
  TerminalMgr* terminalMgr() const;
  // The terminal list resolves handle 0 and a handle it does not hold to null, so the result has
  // to be tested before use. The pointer is borrowed: TerminalMgr owns the terminal, and the
  // pointer dies with it.
  Terminal* findTerminal(std::uint32_t handle) const;
  std::uint32_t checkCardReady(Terminal* terminal) const;
  static bool checkPinLength(const char* pin, std::size_t minimum, std::size_t maximum);

  std::uint32_t enableInterface(std::int32_t kind);
  std::uint32_t getTerminalNumber(std::int32_t* count);
  // Takes a terminal number, which is a position in the terminal list, while the operations below
  // take the handle that addTerminal gave to the terminal. The two are not interchangeable: the
  // first handle of a process is 0x100.
  std::uint32_t openTerminal(std::int32_t number);
  std::uint32_t closeTerminal(std::uint32_t handle);
  // No size is passed, so the caller must supply the whole 488-byte record; the terminal name
  // field alone can reach up to byte 487.
  std::uint32_t getTerminalInfo(std::uint32_t handle, std::uint8_t* record);
  std::uint32_t getCardInfo(std::uint32_t handle, std::uint8_t* destination);
  std::uint32_t verifyPin(std::uint32_t handle, const char* pin, std::int32_t pinType);
  std::uint32_t changePin(std::uint32_t handle, const char* oldPin, const char* newPin,
                          std::int32_t pinType);
  std::uint32_t reactivatePin(std::uint32_t handle, const char* pin, std::int32_t pinType);
  std::uint32_t activateCard(std::uint32_t handle, const char* transportPin, const char* newPin,
                             std::int32_t pinType);
  std::uint32_t readFBZ(std::uint32_t handle, std::int32_t pinType);
  std::uint32_t readCertificate(std::uint32_t handle, ByteBuffer& buffer, std::int32_t type);
  // There is no separate output argument. The buffer is a mutable reference, so a caller that
  // still needs its original bytes should keep a copy.
  std::uint32_t signData(std::uint32_t handle, const char* pin, std::int32_t pinType,
                         ByteBuffer& buffer);
  std::uint32_t decryptData(std::uint32_t handle, const char* pin, std::int32_t pinType,
                            ByteBuffer& buffer);
  std::uint32_t internalAuthenticate(std::uint32_t handle, const char* pin, ByteBuffer& buffer);
  std::uint32_t initMassSign(std::uint32_t handle, const char* pin);
  std::uint32_t stopMassSign(std::uint32_t handle, std::int32_t* count);
  std::uint32_t calculateMassSignature(std::uint32_t handle, const std::uint8_t* input,
                                       std::int32_t inputLength, std::uint8_t* output,
                                       std::int32_t* outputLength);
  std::uint32_t initMassDecrypt(std::uint32_t handle, const char* pin);
  std::uint32_t stopMassDecrypt(std::uint32_t handle, std::int32_t* count);
  std::uint32_t calculateMassDecryption(std::uint32_t handle, const std::uint8_t* input,
                                        std::int32_t inputLength, std::uint8_t* output,
                                        std::int32_t* outputLength);

 private:
  // The mass signature and the mass decryption take the same steps on the card profile.
  using MassStart = std::uint32_t (CardProfile::*)(const char* pin);
  using MassStop = std::uint32_t (CardProfile::*)(std::int32_t* count);
  using MassRun = std::uint32_t (CardProfile::*)(const std::uint8_t* input,
                                                 std::int32_t inputLength, std::uint8_t* output,
                                                 std::int32_t* outputLength);
  // Each helper takes the arguments of its public callers plus the CardProfile method to run. The
  // handle serves to find the terminal and its profile; what remains matches the method's own
  // parameters, for example only count for a MassStop.
  std::uint32_t massStart(std::uint32_t handle, const char* pin, MassStart start);
  std::uint32_t massStop(std::uint32_t handle, std::int32_t* count, MassStop stop);
  std::uint32_t massRun(std::uint32_t handle, const std::uint8_t* input, std::int32_t inputLength,
                        std::uint8_t* output, std::int32_t* outputLength, MassRun run);

  // Counted references to the managers. TerminalMgr keeps just a plain pointer back to its
  // ProcessMgr, so the two do not keep each other alive in a cycle, and that pointer is good only
  // while this object exists.
  std::vector<RefPtr<Manager>> m_registry;
};

}  // namespace pelmo::card

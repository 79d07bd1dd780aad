/*
 * Routes card operations from a terminal handle to the card profile that carries them out. One
 * shared object owns the managers in a registry, where they are found by name. An operation looks
 * up the terminal, checks PIN lengths where it has such a rule, makes the card ready and then
 * calls the profile, and the first failing check returns its own code. Terminals must be created
 * through enableInterface and opened before there is a handle to work with. The mass operations
 * differ: only their start makes the card ready, and the calls after it rely on that state.
 */
#include "tender/libs/card/process_mgr.h"

#include <cstring>

#include "tender/libs/card/card_mgr.h"
#include "tender/libs/card/card_profile.h"
#include "tender/libs/card/card_result.h"
#include "tender/libs/card/card_support.h"
#include "tender/libs/card/pcsc_terminal.h"
#include "tender/libs/card/terminal.h"
#include "tender/libs/card/terminal_mgr.h"
#include "tender/libs/card/winscard_api.h"

namespace pelmo::card {

namespace {
RefPtr<ProcessMgr> g_instance;
}  // namespace

// Made at the first call, and made anew at the first call after releaseInstance(). Handles from
// the earlier instance should not be carried over.
ProcessMgr* ProcessMgr::instance() {
  if (!g_instance) g_instance = PELMO_NEW ProcessMgr();
  return g_instance.get();
}

void ProcessMgr::releaseInstance() {
  // Moved out first, so the static is already empty while the old object is being torn down.
  RefPtr<ProcessMgr> old = std::move(g_instance);
  old.reset();
}

// The order of the registry matters: the destructor goes through it backwards, so the card
// manager, added first, is released last.
ProcessMgr::ProcessMgr() {
  addManager(PELMO_NEW CardMgr());
  addManager(PELMO_NEW TerminalMgr(this));
  // The PC/SC manager only when the service's library is complete; the probe's binding goes
  // again at once, the manager keeps its own.
  bool usable = false;
  {
    WinSCardApi probe;
    usable = probe.isUsable();
  }
  // Without a usable library no such manager is registered, and enableInterface(1) then answers
  // kNoPcscManager.
  if (usable) addManager(PELMO_NEW PCSCTerminalMgr(this));
}

ProcessMgr::~ProcessMgr() {
  // Terminals go before the card manager their profiles were made by.
  for (auto it = m_registry.rbegin(); it != m_registry.rend(); ++it) it->reset();
  // The slots are empty by now. Clearing the vector alone would not promise the backward order.
  m_registry.clear();
}

void ProcessMgr::addManager(Manager* manager) {
  if (manager) m_registry.emplace_back(manager);
}

// The names returned by name() are the keys, compared exactly. The callers cast the result to the
// class they asked for, so a name must belong to one class only.
Manager* ProcessMgr::findManager(const char* name) const {
  if (!name) return nullptr;
  // Slots can be empty while the destructor resets them one after the other, hence the test before
  // name().
  for (const auto& manager : m_registry)
    if (manager && std::strcmp(manager->name(), name) == 0) return manager.get();
  return nullptr;
}

TerminalMgr* ProcessMgr::terminalMgr() const {
  return static_cast<TerminalMgr*>(findManager("TerminalMgr"));
}

Terminal* ProcessMgr::findTerminal(std::uint32_t handle) const {
  TerminalMgr* terminals = terminalMgr();
  return terminals ? terminals->findTerminal(handle) : nullptr;
}

// Makes the card ready and returns 0, or a code. This is more than a query: on a PC/SC terminal
// isCardPresent() reconnects and resets the card, so a PIN verified earlier no longer counts. It
// must not be called in the middle of a mass operation.
std::uint32_t ProcessMgr::checkCardReady(Terminal* terminal) const {
  if (!terminal->isCardPresent()) return kNoCard;
  return terminal->identifyCard();
}

// A null PIN passes, and what it means is left to the profile. The length is counted in bytes,
// both limits included: "12345" fails for 6 to 8 but passes for 5 to 8.
bool ProcessMgr::checkPinLength(const char* pin, std::size_t minimum, std::size_t maximum) {
  if (!pin) return true;
  const std::size_t n = std::strlen(pin);
  return n >= minimum && n <= maximum;
}

// 0 loads the CT terminals, 1 creates those for PC/SC. Another kind does nothing and still returns
// 0, so the result doesn't prove that terminals exist; getTerminalNumber tells that.
std::uint32_t ProcessMgr::enableInterface(std::int32_t kind) {
  if (kind == 0) {
    if (TerminalMgr* terminals = terminalMgr()) terminals->loadAllCTTerminals();
    return 0;
  }
  if (kind == 1) {
    auto* pcsc = static_cast<PCSCTerminalMgr*>(findManager("PCSCTerminalMgr"));
    if (!pcsc) return kNoPcscManager;
    pcsc->createTerminals();
  }
  return 0;
}

std::uint32_t ProcessMgr::getTerminalNumber(std::int32_t* count) {
  if (!count) return kNullObject;
  TerminalMgr* terminals = terminalMgr();
  if (!terminals) return kNoTerminals;
  return terminals->getTerminalCount(count);
}

// Returns a handle and not a result code. A bad number, a missing manager and a failed open all
// give 0.
std::uint32_t ProcessMgr::openTerminal(std::int32_t number) {
  TerminalMgr* terminals = terminalMgr();
  std::int32_t count = 0;
  // The count is fetched before number is compared with it, so the order of the conditions
  // matters. With 3 terminals the numbers 0 to 2 are valid.
  if (!terminals || terminals->getTerminalCount(&count) != 0 || number < 0 || number >= count)
    return 0;
  Terminal* terminal = terminals->getTerminal(static_cast<std::size_t>(number));
  return terminal && terminal->open() ? terminal->handle() : 0;
}

std::uint32_t ProcessMgr::closeTerminal(std::uint32_t handle) {
  Terminal* terminal = findTerminal(handle);
  if (!terminal) return kUnknownHandle;
  return terminal->close() ? 0 : kCloseFailed;
}

// Fills the 488 bytes of a PelmoTerminalInfo, which the caller must provide in full. After a null
// record or an unknown handle nothing is written.
std::uint32_t ProcessMgr::getTerminalInfo(std::uint32_t handle, std::uint8_t* record) {
  if (!record) return kNullArgument;
  Terminal* terminal = findTerminal(handle);
  if (!terminal) return kUnknownHandle;
  std::memset(record, 0, 488);
  traceLine("!! ProcessMgr::getTerminalInfo Handle : %x", handle);
  // The manager can't be null here, because the terminal was found through it.
  const std::uint32_t result = terminalMgr()->getTerminalInfo(record, terminal);
  traceLine("!! ProcessMgr::getTerminalInfo --> getCardInfo Handle : %x", handle);
  // 4 is the offset of cardInfo. The result is ignored on purpose of the record: a reader without
  // a card still reports its own data, and the card's bytes stay zero.
  getCardInfo(handle, record + 4);
  traceLine("!! ProcessMgr::getTerminalInfo --> exit error: %x", result);
  return result;
}

// The destination needs room for 128 bytes and is written only when the card was identified and
// has a profile.
std::uint32_t ProcessMgr::getCardInfo(std::uint32_t handle, std::uint8_t* destination) {
  Terminal* terminal = findTerminal(handle);
  if (!terminal) return kUnknownHandle;
  traceLine("!! ProcessMgr::getCardInfo --> identify card");
  const std::uint32_t ready = checkCardReady(terminal);
  if (ready) return ready;
  CardProfile* profile = terminal->getCardProfile();
  if (!profile) return kNoCardProfile;
  traceLine("!! ProcessMgr::getCardInfo --> get CardInfo pCard: %x", terminal->handle());
  // Zeroed first, so bytes the profile doesn't fill reach the caller as 0.
  std::uint8_t local[128] = {};
  profile->getCardInfo(local);
  std::memcpy(destination, local, sizeof local);
  return 0;
}

// The checks every card operation shares: the handle, the PIN lengths, the card's readiness
// and its profile; the operation runs only when all pass.
#define PELMO_TERMINAL(handle)                   \
  Terminal* terminal = findTerminal(handle);     \
  if (!terminal) return kUnknownHandle
// Needs the variable terminal from PELMO_TERMINAL and leaves the calling method on a failure. The
// profile is fetched after the identification, so that it belongs to the card now in the reader.
#define PELMO_READY_PROFILE()                                        \
  if (const std::uint32_t ready = checkCardReady(terminal)) return ready; \
  CardProfile* profile = terminal->getCardProfile();                 \
  if (!profile) return kNoCardProfile

std::uint32_t ProcessMgr::verifyPin(std::uint32_t handle, const char* pin, std::int32_t pinType) {
  PELMO_TERMINAL(handle);
  // Checked before the card is touched: a PIN of the wrong length neither resets the card nor
  // reaches it. The other PIN operations keep the same order.
  if (!checkPinLength(pin, 6, 8)) return kPinLength;
  PELMO_READY_PROFILE();
  return profile->verifyPin(pin, pinType);
}

std::uint32_t ProcessMgr::changePin(std::uint32_t handle, const char* oldPin, const char* newPin,
                                    std::int32_t pinType) {
  PELMO_TERMINAL(handle);
  if (!checkPinLength(oldPin, 6, 8) || !checkPinLength(newPin, 6, 8)) return kPinLength;
  PELMO_READY_PROFILE();
  return profile->changePin(oldPin, newPin, pinType);
}

std::uint32_t ProcessMgr::reactivatePin(std::uint32_t handle, const char* pin,
                                        std::int32_t pinType) {
  PELMO_TERMINAL(handle);
  // The same limits as elsewhere, but with a code of its own, so callers can't test for kPinLength
  // alone.
  if (!checkPinLength(pin, 6, 8)) return kReactivatePinLength;
  PELMO_READY_PROFILE();
  return profile->reactivatePin(pin, pinType);
}

std::uint32_t ProcessMgr::activateCard(std::uint32_t handle, const char* transportPin,
                                       const char* newPin, std::int32_t pinType) {
  PELMO_TERMINAL(handle);
  // The transport PIN may have 5 characters, the new one needs 6. Both failures give the same
  // code, so the caller can't tell which PIN was wrong.
  if (!checkPinLength(transportPin, 5, 8) || !checkPinLength(newPin, 6, 8)) return kPinLength;
  PELMO_READY_PROFILE();
  return profile->activateCard(transportPin, newPin, pinType);
}

std::uint32_t ProcessMgr::readFBZ(std::uint32_t handle, std::int32_t pinType) {
  PELMO_TERMINAL(handle);
  // Unlike the other operations, this one replaces the exact reason, such as kNoCard, by
  // kNoCardReady. On success the profile's number itself is the result.
  if (checkCardReady(terminal)) return kNoCardReady;
  CardProfile* profile = terminal->getCardProfile();
  if (!profile) return kNoCardProfile;
  return static_cast<std::uint32_t>(profile->readFBZ(pinType));
}

std::uint32_t ProcessMgr::readCertificate(std::uint32_t handle, ByteBuffer& buffer,
                                          std::int32_t type) {
  PELMO_TERMINAL(handle);
  PELMO_READY_PROFILE();
  return profile->readCertificate(buffer, type);
}

std::uint32_t ProcessMgr::signData(std::uint32_t handle, const char* pin, std::int32_t pinType,
                                   ByteBuffer& buffer) {
  PELMO_TERMINAL(handle);
  if (!checkPinLength(pin, 6, 8)) return kPinLength;
  PELMO_READY_PROFILE();
  return profile->signData(pin, pinType, buffer);
}

std::uint32_t ProcessMgr::decryptData(std::uint32_t handle, const char* pin,
                                      std::int32_t pinType, ByteBuffer& buffer) {
  PELMO_TERMINAL(handle);
  if (!checkPinLength(pin, 6, 8)) return kPinLength;
  PELMO_READY_PROFILE();
  return profile->decryptData(pin, pinType, buffer);
}

std::uint32_t ProcessMgr::internalAuthenticate(std::uint32_t handle, const char* pin,
                                               ByteBuffer& buffer) {
  PELMO_TERMINAL(handle);
  PELMO_READY_PROFILE();
  return profile->internalAuthenticate(pin, buffer);
}

// Shared start of mass signing and mass decryption; the member pointer picks the profile's method.
// As it resets the card through checkCardReady, it has to come before the runs and not between
// them.
std::uint32_t ProcessMgr::massStart(std::uint32_t handle, const char* pin, MassStart start) {
  PELMO_TERMINAL(handle);
  if (!checkPinLength(pin, 6, 8)) return kPinLength;
  PELMO_READY_PROFILE();
  return (profile->*start)(pin);
}

std::uint32_t ProcessMgr::massStop(std::uint32_t handle, std::int32_t* count, MassStop stop) {
  if (!count) return kNullArgument;
  PELMO_TERMINAL(handle);
  // No readiness check here, since it would reset a PC/SC card. The profile found at the start is
  // used as it is.
  CardProfile* profile = terminal->getCardProfile();
  if (!profile) return kNoCardProfile;
  return (profile->*stop)(count);
}

std::uint32_t ProcessMgr::massRun(std::uint32_t handle, const std::uint8_t* input,
                                  std::int32_t inputLength, std::uint8_t* output,
                                  std::int32_t* outputLength, MassRun run) {
  // Each null pointer has its own code, and they are tested in this order before the handle: with
  // both input and output null the caller gets kNullArgument.
  if (!input) return kNullArgument;
  if (!output) return kNullMassOutput;
  if (!outputLength) return kNullMassOutputLength;
  PELMO_TERMINAL(handle);
  CardProfile* profile = terminal->getCardProfile();
  if (!profile) return kNoCardProfile;
  // Works on the state that massStart left in the card and its profile. One start can therefore
  // serve many runs without a new identification.
  return (profile->*run)(input, inputLength, output, outputLength);
}

std::uint32_t ProcessMgr::initMassSign(std::uint32_t handle, const char* pin) {
  return massStart(handle, pin, &CardProfile::initMassSign);
}

std::uint32_t ProcessMgr::stopMassSign(std::uint32_t handle, std::int32_t* count) {
  return massStop(handle, count, &CardProfile::stopMassSign);
}

// One item of a series: initMassSign once, this call for each input, then stopMassSign. Operations
// that go through checkCardReady on the same terminal don't belong in between.
std::uint32_t ProcessMgr::calculateMassSignature(std::uint32_t handle, const std::uint8_t* input,
                                                 std::int32_t inputLength, std::uint8_t* output,
                                                 std::int32_t* outputLength) {
  return massRun(handle, input, inputLength, output, outputLength,
                 &CardProfile::calculateMassSignature);
}

std::uint32_t ProcessMgr::initMassDecrypt(std::uint32_t handle, const char* pin) {
  return massStart(handle, pin, &CardProfile::initMassDecrypt);
}

std::uint32_t ProcessMgr::stopMassDecrypt(std::uint32_t handle, std::int32_t* count) {
  return massStop(handle, count, &CardProfile::stopMassDecrypt);
}

// The decrypting counterpart, framed by initMassDecrypt and stopMassDecrypt, with the same
// argument checks and codes from massRun.
std::uint32_t ProcessMgr::calculateMassDecryption(std::uint32_t handle, const std::uint8_t* input,
                                                  std::int32_t inputLength, std::uint8_t* output,
                                                  std::int32_t* outputLength) {
  return massRun(handle, input, inputLength, output, outputLength,
                 &CardProfile::calculateMassDecryption);
}

}  // namespace pelmo::card

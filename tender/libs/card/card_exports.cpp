// pelmocard2's Pelmo_ exports: each takes the library lock (all but Pelmo_exit,
// Pelmo_activateCard and the six mass functions), asks the process manager, hands result bytes
// to the caller's sink after success and returns the operation's result. No export lets an
// exception out.
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "tender/libs/card/byte_buffer.h"
#include "tender/libs/card/card_result.h"
#include "tender/libs/card/card_support.h"
#include "tender/libs/card/pelmo_card.h"
#include "tender/libs/card/process_mgr.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/export.h"

using namespace pelmo::card;

// Pelmo_getTerminalInfo passes the struct on as raw bytes, so its size and these field offsets are
// a binary contract; a field that shifts stops the build here.
static_assert(sizeof(PelmoTerminalInfo) == 488);
static_assert(offsetof(PelmoTerminalInfo, interfaceKind) == 132);
static_assert(offsetof(PelmoTerminalInfo, name) == 232);

namespace {

// Re-entrant for its holder, so a result sink may call the library again on the same thread.
std::recursive_mutex& libraryLock() {
  // Built on first use, which C++ makes thread-safe, so no export can meet an unconstructed mutex.
  static std::recursive_mutex lock;
  return lock;
}

// Keeps the low 32 bits. Pelmo_openTerminal returns its value through int32_t, so any sign
// extension picked up on the way out is dropped again here.
std::uint32_t handleOf(PelmoHandle handle) { return static_cast<std::uint32_t>(handle); }

// Runs f and turns whatever it throws into the failure code, since an exception must not cross the
// C boundary. The operation's unsigned result is cast to int32_t, so codes with the top bit set
// reach the caller as negative numbers.
template <class F>
std::int32_t guarded(F f, std::uint32_t failure = kNullObject) noexcept {
  try {
    return static_cast<std::int32_t>(f());
  } catch (...) {
    // __func__ is this template's own name, so the note does not tell which export was running.
    pelmo::NoteCaught(__func__);
    return static_cast<std::int32_t>(failure);
  }
}

// The lock is taken inside guarded, so a throw from locking or from creating the manager also
// becomes a result code. It is held until f has returned, which covers delivery to the sink in
// withBytes.
template <class F>
std::int32_t locked(F f) noexcept {
  return guarded([&] {
    std::lock_guard<std::recursive_mutex> hold(libraryLock());
    return f(*ProcessMgr::instance());
  });
}

// Entry 0 of the function table is the write function. When the table or that entry is missing
// nothing is written, and the export still returns success. An empty buffer is announced as null
// with length 0; going through bytes() avoids the message that ByteBuffer::data() prints when
// empty.
void deliver(const ByteBuffer& buffer, PelmoOutput_C output) {
  if (!output.functions || !output.functions[0]) return;
  auto write = reinterpret_cast<PelmoWriteFn>(const_cast<void*>(output.functions[0]));
  write(output.context, reinterpret_cast<const char*>(buffer.size() ? buffer.bytes().data() : nullptr),
        static_cast<int>(buffer.size()));
}

// One buffer serves both directions: it starts as a copy of the input, f works on it in place, and
// what f leaves there is the output. The copy is wiped when the buffer goes out of scope.
template <class F>
std::int32_t withBytes(PelmoBuffer_C input, PelmoOutput_C output, F f) noexcept {
  return locked([&](ProcessMgr& manager) {
    ByteBuffer buffer;
    buffer.assign(input.data, input.length);
    const std::uint32_t result = f(manager, buffer);
    // Any non-zero result skips the sink, so the caller never receives partial bytes. A sink that
    // throws turns a successful operation into kNullObject.
    if (result == 0) deliver(buffer, output);
    return result;
  });
}

std::string commandLine() {
  std::string text;
  // The kernel ends each argument with a zero byte. These become blanks and the trailing ones are
  // cut, so "app\0-v\0" gives "app -v". If the file cannot be opened the text stays empty.
  if (FILE* file = std::fopen("/proc/self/cmdline", "rb")) {
    int ch;
    while ((ch = std::fgetc(file)) != EOF) text.push_back(ch ? static_cast<char>(ch) : ' ');
    std::fclose(file);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// The lambda does nothing; the work is the ProcessMgr::instance() call inside locked, so a failure
// to create the manager shows up here as kNullObject.
PELMO_EXPORT int32_t Pelmo_init(void) {
  return locked([](ProcessMgr&) { return 0u; });
}

// The failure code is 0 here, so the caller gets 0 even if releasing the manager throws.
PELMO_EXPORT int32_t Pelmo_exit(void) {
  return guarded([] {
    ProcessMgr::releaseInstance();
    return 0u;
  }, 0);
}

PELMO_EXPORT int32_t Pelmo_enableInterface(int32_t kind) {
  return locked([&](ProcessMgr& manager) {
    traceLine("CommandLine : %s", commandLine().c_str());
    const std::uint32_t result = manager.enableInterface(kind);
    traceLine("pelmocard --> enable interface :%d ret : %x", kind, result);
    return result;
  });
}

// Returns the count itself, not a status. An error from the manager gives 0, the same as no
// terminals, and its code appears only in the trace; an exception still gives kNullObject.
PELMO_EXPORT int32_t Pelmo_getTerminalNumber(void) {
  return locked([](ProcessMgr& manager) {
    std::int32_t count = 0;
    const std::uint32_t result = manager.getTerminalNumber(&count);
    traceLine("pelmocard --> get terminal number : %d ret : %x", count, result);
    return result == 0 ? static_cast<std::uint32_t>(count) : 0u;
  });
}

PELMO_EXPORT PelmoHandle Pelmo_openTerminal(int32_t number) {
  const std::int32_t handle = locked([&](ProcessMgr& manager) {
    const std::uint32_t opened = manager.openTerminal(number);
    traceLine("pelmocard --> open terminal number : %d handle : %x ", number, opened);
    return opened;
  });
  // Callers test for 0, so kNullObject is mapped to it, whether the manager returned it or an
  // exception produced it. Any other value is passed on as the handle.
  return handle == static_cast<std::int32_t>(kNullObject) ? 0 : handle;
}

PELMO_EXPORT int32_t Pelmo_closeTerminal(PelmoHandle handle) {
  return locked([&](ProcessMgr& manager) {
    const std::uint32_t result = manager.closeTerminal(handleOf(handle));
    traceLine("pelmocard --> close terminal handle : %x ret : %x", handleOf(handle), result);
    return result;
  });
}

PELMO_EXPORT int32_t Pelmo_getTerminalInfo(PelmoHandle handle, PelmoTerminalInfo* info) {
  return locked([&](ProcessMgr& manager) {
    return manager.getTerminalInfo(handleOf(handle), reinterpret_cast<std::uint8_t*>(info));
  });
}

PELMO_EXPORT int32_t Pelmo_verifyPin(PelmoHandle handle, const char* pin, int32_t pinType) {
  return locked([&](ProcessMgr& m) { return m.verifyPin(handleOf(handle), pin, pinType); });
}

PELMO_EXPORT int32_t Pelmo_changePin(PelmoHandle handle, const char* oldPin, const char* newPin,
                                     int32_t pinType) {
  return locked(
      [&](ProcessMgr& m) { return m.changePin(handleOf(handle), oldPin, newPin, pinType); });
}

PELMO_EXPORT int32_t Pelmo_reactivatePin(PelmoHandle handle, const char* pin, int32_t pinType) {
  return locked([&](ProcessMgr& m) { return m.reactivatePin(handleOf(handle), pin, pinType); });
}

PELMO_EXPORT int32_t Pelmo_activateCard(PelmoHandle handle, const char* transportPin,
                                        const char* newPin, int32_t pinType) {
  return guarded([&] {
    return ProcessMgr::instance()->activateCard(handleOf(handle), transportPin, newPin, pinType);
  });
}

PELMO_EXPORT int32_t Pelmo_readFBZ(PelmoHandle handle, int32_t pinType) {
  return locked([&](ProcessMgr& m) { return m.readFBZ(handleOf(handle), pinType); });
}

PELMO_EXPORT int32_t Pelmo_readCertificate(PelmoHandle handle, PelmoOutput_C output, int32_t type) {
  // There is no input, so the buffer starts empty and the certificate is whatever the manager puts
  // into it.
  return withBytes(PelmoBuffer_C{nullptr, 0}, output, [&](ProcessMgr& m, ByteBuffer& buffer) {
    return m.readCertificate(handleOf(handle), buffer, type);
  });
}

PELMO_EXPORT int32_t Pelmo_signData(PelmoHandle handle, const char* pin, PelmoBuffer_C data,
                                    PelmoOutput_C output) {
  return withBytes(data, output, [&](ProcessMgr& m, ByteBuffer& buffer) {
    return m.signData(handleOf(handle), pin, 0, buffer);
  });
}

PELMO_EXPORT int32_t Pelmo_decryptData(PelmoHandle handle, const char* pin, PelmoBuffer_C data,
                                       PelmoOutput_C output) {
  return withBytes(data, output, [&](ProcessMgr& m, ByteBuffer& buffer) {
    return m.decryptData(handleOf(handle), pin, 1, buffer);
  });
}

PELMO_EXPORT int32_t Pelmo_internalAuthenticate(PelmoHandle handle, const char* pin,
                                                PelmoBuffer_C data, PelmoOutput_C output) {
  return withBytes(data, output, [&](ProcessMgr& m, ByteBuffer& buffer) {
    return m.internalAuthenticate(handleOf(handle), pin, buffer);
  });
}

PELMO_EXPORT int32_t Pelmo_initMassSign(PelmoHandle handle, const char* pin) {
  return guarded([&] { return ProcessMgr::instance()->initMassSign(handleOf(handle), pin); });
}

// The caller's own arrays and length pointer go straight to the manager: unlike Pelmo_signData
// there is no ByteBuffer copy and no sink. Pelmo_calculateMassDecryption works the same way.
PELMO_EXPORT int32_t Pelmo_calculateMassSignature(PelmoHandle handle, const uint8_t* input,
                                                  int32_t inputLength, uint8_t* output,
                                                  int32_t* outputLength) {
  return guarded([&] {
    return ProcessMgr::instance()->calculateMassSignature(handleOf(handle), input, inputLength,
                                                          output, outputLength);
  });
}

PELMO_EXPORT int32_t Pelmo_stopMassSign(PelmoHandle handle, int32_t* count) {
  return guarded([&] { return ProcessMgr::instance()->stopMassSign(handleOf(handle), count); });
}

PELMO_EXPORT int32_t Pelmo_initMassDecrypt(PelmoHandle handle, const char* pin) {
  return guarded([&] { return ProcessMgr::instance()->initMassDecrypt(handleOf(handle), pin); });
}

PELMO_EXPORT int32_t Pelmo_calculateMassDecryption(PelmoHandle handle, const uint8_t* input,
                                                   int32_t inputLength, uint8_t* output,
                                                   int32_t* outputLength) {
  return guarded([&] {
    return ProcessMgr::instance()->calculateMassDecryption(handleOf(handle), input, inputLength,
                                                           output, outputLength);
  });
}

PELMO_EXPORT int32_t Pelmo_stopMassDecrypt(PelmoHandle handle, int32_t* count) {
  return guarded([&] { return ProcessMgr::instance()->stopMassDecrypt(handleOf(handle), count); });
}

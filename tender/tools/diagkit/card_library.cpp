/*
 * Loads the library once in the constructor, looks each entry point up by name and sends every
 * later call through a null test, so the methods can be called whether or not the load worked. An
 * unbound function gives an error code, a negative count or handle 0, depending on the method.
 */
#include "tender/tools/diagkit/card_library.h"

#include <utility>

namespace diagkit {

namespace {
constexpr std::int32_t kNotBound = 0x10000002;
// Negative, so a loop that counts from 0 up to the terminal number does not run at all.
constexpr std::int32_t kNoTerminals = -2;

// The caller passes decltype of the member as F, so the cast follows the function's declared
// signature.
template <class F>
F bound(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}
}  // namespace

CCardLibrary::CCardLibrary(std::string path) : m_path(std::move(path)) {
  if (m_path.empty()) return;
  m_module = LoadLibraryA(m_path.c_str());
  m_enableInterface = bound<decltype(m_enableInterface)>(m_module, "Pelmo_enableInterface");
  m_getTerminalNumber = bound<decltype(m_getTerminalNumber)>(m_module, "Pelmo_getTerminalNumber");
  m_openTerminal = bound<decltype(m_openTerminal)>(m_module, "Pelmo_openTerminal");
  m_getTerminalInfo = bound<decltype(m_getTerminalInfo)>(m_module, "Pelmo_getTerminalInfo");
  m_closeTerminal = bound<decltype(m_closeTerminal)>(m_module, "Pelmo_closeTerminal");
  m_exit = bound<decltype(m_exit)>(m_module, "Pelmo_exit");
}

CCardLibrary::~CCardLibrary() {
  // Must come before FreeLibrary: the pointer leads into the module's code.
  if (m_exit) (void)m_exit();
  if (m_module) FreeLibrary(m_module);
}

std::int32_t CCardLibrary::enableInterface(std::int32_t kind) {
  return m_enableInterface ? m_enableInterface(kind) : kNotBound;
}

std::int32_t CCardLibrary::terminalNumber() {
  return m_getTerminalNumber ? m_getTerminalNumber() : kNoTerminals;
}

PelmoHandle CCardLibrary::openTerminal(std::int32_t number) {
  return m_openTerminal ? m_openTerminal(number) : 0;
}

std::int32_t CCardLibrary::terminalInfo(PelmoHandle handle, PelmoTerminalInfo* info) {
  return m_getTerminalInfo ? m_getTerminalInfo(handle, info) : kNotBound;
}

void CCardLibrary::closeTerminal(PelmoHandle handle) {
  if (m_closeTerminal) (void)m_closeTerminal(handle);
}

}  // namespace diagkit

// CCardLibrary: the card library loaded from a full path for the support tool's reader step,
// with the six functions it calls bound by name. An unbound function answers as the library
// would without a reader (no terminals, no handle), so a missing library lists nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/library.h"
#include "tender/libs/card/pelmo_card.h"

namespace diagkit {

class CCardLibrary {
 public:
  explicit CCardLibrary(std::string path);
  // Pelmo_exit, when bound, is the library's last call; then it is freed.
  ~CCardLibrary();
  CCardLibrary(const CCardLibrary&) = delete;
  CCardLibrary& operator=(const CCardLibrary&) = delete;

  bool isLoaded() const { return m_module != nullptr; }
  const std::string& path() const { return m_path; }

  std::int32_t enableInterface(std::int32_t kind);
  std::int32_t terminalNumber();
  PelmoHandle openTerminal(std::int32_t number);
  std::int32_t terminalInfo(PelmoHandle handle, PelmoTerminalInfo* info);
  void closeTerminal(PelmoHandle handle);

 private:
  std::string m_path;
  HMODULE m_module = nullptr;
  decltype(&Pelmo_enableInterface) m_enableInterface = nullptr;
  decltype(&Pelmo_getTerminalNumber) m_getTerminalNumber = nullptr;
  decltype(&Pelmo_openTerminal) m_openTerminal = nullptr;
  decltype(&Pelmo_getTerminalInfo) m_getTerminalInfo = nullptr;
  decltype(&Pelmo_closeTerminal) m_closeTerminal = nullptr;
  decltype(&Pelmo_exit) m_exit = nullptr;
};

}  // namespace diagkit

/*
 * Loads a reader maker's driver on construction and resolves its three entry points in bind, which
 * must succeed before the function pointers are used.
 */
#include "tender/libs/card/ct_api_driver.h"


namespace pelmo::card {

// m_path is built from the member m_fileName, as the parameter has already been moved from. This
// relies on the members' declaration order.
CtApiDriver::CtApiDriver(std::string maker, std::string fileName, std::string initName,
                         std::string dataName, std::string closeName)
    : m_maker(std::move(maker)),
      m_fileName(std::move(fileName)),
      m_initName(std::move(initName)),
      m_dataName(std::move(dataName)),
      m_closeName(std::move(closeName)),
      m_path(libraryFolder() + platform::ModuleFile(m_fileName)),
      m_library(std::make_unique<DynamicLibrary>(m_path.c_str())) {}

std::uint32_t CtApiDriver::bind() {
  if (!m_library || m_library->isMissing()) return 0x10000001;
  init = reinterpret_cast<CtInitFn>(m_library->getProcAddress(m_initName.c_str()));
  data = reinterpret_cast<CtDataFn>(m_library->getProcAddress(m_dataName.c_str()));
  close = reinterpret_cast<CtCloseFn>(m_library->getProcAddress(m_closeName.c_str()));
  return init && data && close ? 0 : 0x10000002;
}

// The pointers are cleared first so that none is left pointing into unloaded code.
void CtApiDriver::unload() {
  init = nullptr;
  data = nullptr;
  close = nullptr;
  if (m_library) m_library->unload();
}

}  // namespace pelmo::card

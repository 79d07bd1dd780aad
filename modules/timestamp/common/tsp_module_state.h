// The state of one loaded time-stamp module: its folder, options client and language modules.
#pragma once

#include <memory>
#include <string>

#include "core/config/language_dlls.h"
#include "core/config/options_client.h"

class CqemTspModuleState final {
 public:
  CqemTspModuleState();
  CqemTspModuleState(const CqemTspModuleState&) = delete;
  CqemTspModuleState& operator=(const CqemTspModuleState&) = delete;

  // The folder of the module's file, ending in '/'.
  const std::string& Folder() const noexcept { return m_folder; }
  CqemOptionsClient& Options() noexcept { return *m_options; }
  CqemLanguageDlls& Languages() noexcept { return m_languages; }
  HMODULE Module() const noexcept { return m_module; }

 private:
  HMODULE m_module = nullptr;
  std::string m_folder;
  std::unique_ptr<CqemOptionsClient> m_options;
  CqemLanguageDlls m_languages;
};

// The module's one state object, made on first use (each module links its own copy).
CqemTspModuleState& CqemTspModule();

// CqemValidationModuleState: the state of one loaded validation module: its folder, options
// client and language modules.
#pragma once

#include <memory>
#include <string>

#include "core/config/language_dlls.h"
#include "core/config/options_client.h"

class CqemValidationModuleState final {
 public:
  CqemValidationModuleState();
  CqemValidationModuleState(const CqemValidationModuleState&) = delete;
  CqemValidationModuleState& operator=(const CqemValidationModuleState&) = delete;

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
CqemValidationModuleState& CqemValidationModule();

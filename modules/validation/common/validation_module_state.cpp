// CqemValidationModuleState: the module's own folder and the options beside it.
#include "modules/validation/common/validation_module_state.h"

#include "modules/support/frame/module_frame.h"
#include "modules/support/proxy_auth/proxy_auth_dialog.h"

CqemValidationModuleState::CqemValidationModuleState()
    : m_module(qem::frame::ModuleOf(reinterpret_cast<const void*>(&CqemValidationModule))),
      m_folder(qem::frame::ModuleFolder(reinterpret_cast<const void*>(&CqemValidationModule))) {
  // The options come from the module's own folder (its qemOptions.reg in file mode).
  CqemOptionsPlaces places;
  places.libraryFolder = CqemString(m_folder.c_str());
  places.programFile.SetModuleFileName(nullptr);
  m_options = std::make_unique<CqemOptionsClient>(places);
  CqemModuleProxyAuth().SetLanguages(&m_languages);
}

CqemValidationModuleState& CqemValidationModule() {
  static CqemValidationModuleState state;
  return state;
}

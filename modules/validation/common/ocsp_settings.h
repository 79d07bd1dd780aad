// CqemOcspSettings: qem4OCSP0.ini as the OCSP modules read it (the frame's settings reader: the
// user's 0600 file first, then the module folder's).
#pragma once

#include <string>

#include "modules/support/frame/module_settings.h"

class CqemOcspSettings final : public CqemModuleSettings {
 public:
  static constexpr const char* kFileName = "qem4OCSP0.ini";

  // moduleFolder ends with '/'.
  explicit CqemOcspSettings(std::string moduleFolder)
      : CqemModuleSettings(std::move(moduleFolder), kFileName, "OCSP") {}
};

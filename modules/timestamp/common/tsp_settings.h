// CqemTspSettings: qem4TSP0.ini as the time-stamp modules read it (the frame's settings reader:
// the user's 0600 file first, then the module folder's).
#pragma once

#include <string>

#include "modules/support/frame/module_settings.h"

class CqemTspSettings final : public CqemModuleSettings {
 public:
  static constexpr const char* kFileName = "qem4TSP0.ini";

  // moduleFolder ends with '/'.
  explicit CqemTspSettings(std::string moduleFolder)
      : CqemModuleSettings(std::move(moduleFolder), kFileName, "TSP") {}
};

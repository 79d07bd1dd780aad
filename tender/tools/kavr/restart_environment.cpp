/*
 * Launches the starter program from the installation folder, which also serves as its working
 * directory, and reports only whether the launch worked.
 */
#include "tender/tools/kavr/restart_environment.h"

#include <string>

#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "tender/tools/kavr/soft_token_settings.h"

namespace kavr {

bool restartEnvironment() {
  const std::string folder = installationFolder();
  platform::SpawnOptions options;
  options.currentDirectory = folder;
  HANDLE starter = platform::SpawnProcess({folder + platform::ProgramFile("qemSEMr.exe")}, options);
  if (!starter) return false;
  // Closing the handle only gives up our reference; the started process runs on.
  CloseHandle(starter);
  return true;
}

}  // namespace kavr

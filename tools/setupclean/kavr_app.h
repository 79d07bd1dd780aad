// CKAVRApp: the tool's start: rights, mode (dialog or switch steps) and exit code.
#pragma once

#include "tools/setupclean/switch_line.h"

namespace setupclean {

class CKAVRApp final {
 public:
  // The whole run behind one guard; answers the process's exit code: kExitRefused when the
  // process is neither root nor given "-admin" (nothing runs, nothing restarts elevated), else
  // kExitDone whatever the steps or the dialog did.
  int Run(int argc, char** argv) noexcept;

 private:
  int InitInstance(const SwitchLine& switches, int argc, char** argv);
};

}  // namespace setupclean

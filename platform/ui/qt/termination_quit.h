// SIGTERM and SIGINT as a request to quit: a Qt program ends through its event loop's normal
// exit, so its static objects (the settings' marker folder, working folders) are destroyed and
// remove what they made.
#pragma once

#include "platform/os/export.h"

namespace platform::ui {

// Takes SIGTERM and SIGINT for the running QCoreApplication: the first quits its event loops
// (exec returns 0), repeated for five seconds so that a loop the start was still about to run
// (a message box) ends as well; a second signal while the program is still ending ends it as
// the default action would. Needs a QCoreApplication; true once installed. Call it before the first window,
// so the window layer's own SIGTERM hook leaves the signal to it.
QEM_PLATFORM_API bool QuitOnTermination();

}  // namespace platform::ui

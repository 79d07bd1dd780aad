// The soft-certificate configurator's run: the current choice read from qem0pfx.ini, the
// SelectDialog, the new choice written, and on the user's "&Ja" the environment ended and
// started again; an end that did not succeed is said in a message box and nothing is started.
#pragma once

#include <functional>

namespace kavr {

struct ConfiguratorSteps {
  std::function<int()> endEnvironment;      // terminateEnvironment() when empty
  std::function<bool()> startEnvironment;   // restartEnvironment() when empty
};

// Runs on the GUI thread of a QApplication; the program's exit code, 0 in every case.
int runConfigurator(const ConfiguratorSteps& steps = {});

}  // namespace kavr

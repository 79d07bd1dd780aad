// The set-up steps selected by command-line switches, run in the order of their table.
#pragma once

#include <string>
#include <vector>

#include "tools/setupclean/switch_line.h"

namespace setupclean {

// What every step works with, found once before the first step. Folders end with '/'.
struct StepContext {
  std::string programFolder;     // P: the running program's folder, the suite's install folder
  std::string sharedDataFolder;  // D: common application data + "Varentek/"
  std::string systemFolder;      // S: the layer's system folder
  std::string system32Folder;    // W: the same folder here (one build)
  bool is64 = true;              // the native processor is 64-bit
  SwitchLine switches;
};

StepContext MakeStepContext(const SwitchLine& switches);

// One row of the step table: the switches that select it and the step.
struct SetupStep {
  std::vector<const char*> switches;
  void (*run)(const StepContext&);
};
const std::vector<SetupStep>& SetupSteps();

// Runs the selected steps in table order; each runs once, however many of its switches are
// given. Answers, for every step that ran in order, its switches that were given (separated by
// a blank), as its verbose "Step" line names them.
std::vector<std::string> RunSetupSteps(const StepContext& context);

}  // namespace setupclean

// Runs a command line tool for a test and collects its exit code and output.
#pragma once

#include <string>
#include <vector>

namespace qem::testing {

struct CommandResult {
  int exitCode = -1;   // -1 when it could not run or ended by a signal
  std::string output;  // stdout and stderr together
};

// Every argument is quoted for /bin/sh, so paths and texts pass unchanged; stdin is empty.
CommandResult RunCommand(const std::vector<std::string>& args);

}  // namespace qem::testing

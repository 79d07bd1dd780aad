// Runs a command line tool for a test through popen, with every argument quoted.
#include "testing/command.h"

#include <sys/wait.h>

#include <cstdio>

namespace qem::testing {

CommandResult RunCommand(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) {
    line += '\'';
    for (char c : arg) {
      if (c == '\'')
        line += "'\\''";
      else
        line += c;
    }
    line += "' ";
  }
  line += "2>&1 </dev/null";
  CommandResult result;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.exitCode = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace qem::testing

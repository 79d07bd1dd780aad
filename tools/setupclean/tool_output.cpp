// Verbose texts and trace lines on standard output.
#include "tools/setupclean/tool_output.h"

#include <cstdio>

#include "core/base/log.h"

namespace setupclean {
namespace {

bool& VerboseFlag() {
  static bool verbose = false;
  return verbose;
}

CqemLog& ToolLog() {
  static CqemLog log;  // no file: the tool writes no log
  return log;
}

void Line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

void SetVerbose(bool verbose) { VerboseFlag() = verbose; }
bool IsVerbose() { return VerboseFlag(); }

void Say(const std::string& text) {
  if (IsVerbose()) Line(text);
}

void Trace(const std::string& text) {
  static_cast<void>(ToolLog().WriteLine(text.c_str()));
  if (IsVerbose()) Line(text);
}

}  // namespace setupclean

// CqemRunToolCommands: a command list split, substituted per argument and run without a shell.
#include "modules/support/download/tool_commands.h"

#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

struct FileParts {
  std::string folder;  // without the final separator
  std::string name;
  std::string base;  // name without extension
};

FileParts Split(std::string_view path) {
  FileParts parts;
  const auto slash = path.find_last_of("/\\");
  parts.folder =
      slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
  parts.name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const auto dot = parts.name.rfind('.');
  parts.base = dot == std::string::npos ? parts.name : parts.name.substr(0, dot);
  return parts;
}

// Replaces %p, %f and %b inside one argument; any other "%x" stays as it is.
std::string Substitute(std::string_view argument, const FileParts& parts) {
  std::string out;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] == '%' && i + 1 < argument.size()) {
      const char key = argument[i + 1];
      const std::string* value = key == 'p'   ? &parts.folder
                                 : key == 'f' ? &parts.name
                                 : key == 'b' ? &parts.base
                                              : nullptr;
      if (value) {
        out += *value;
        ++i;
        continue;
      }
    }
    out += argument[i];
  }
  return out;
}

}  // namespace

void CqemRunToolCommands(CqemMessageFunction* holder, const CqemString& commands,
                         const CqemString& filePath) {
  const std::string_view list(commands.GetText(), commands.GetLength());
  const FileParts parts = Split(std::string_view(filePath.GetText(), filePath.GetLength()));
  std::size_t start = 0;
  while (start < list.size()) {
    while (start < list.size() && (list[start] == ' ' || list[start] == '\t')) ++start;
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    // Split first, substitute after: the file's name never decides where arguments end.
    std::vector<std::string> argv = platform::SplitCommandLine(list.substr(start, end - start));
    start = end + 1;
    if (argv.empty()) continue;
    for (auto& argument : argv) argument = Substitute(argument, parts);
    HANDLE process = platform::SpawnProcess(argv, {});
    if (!process) {
      std::string arguments;
      for (std::size_t i = 1; i < argv.size(); ++i) arguments += (i > 1 ? " " : "") + argv[i];
      ReportToCallback(holder, kReportError, "Execution failed: '%s %s'", argv[0].c_str(),
                       arguments.c_str());
      continue;
    }
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
}

// Autostart entries written and removed in place of Run values.
#include "tools/setupclean/autostart_entries.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/folders.h"
#include "platform/os/ownership.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "tools/setupclean/removal_primitives.h"

namespace setupclean {
namespace {

// Stores autostart programs as desktop entry files, one per name, so that writing, reading and
// deleting meet at the same path. The command line is split, its program mapped to ours and the
// result quoted again for the Exec key. Deletion also clears the registry value of that name.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string EntryPath(const std::string& name) {
  return platform::MachineAutostartFolder() + name + ".desktop";
}

// Desktop entry Exec quoting: every argument in double quotes, '"', '`', '$' and '\' escaped.
std::string ExecLine(const std::string& commandLine) {
  auto args = platform::SplitCommandLine(commandLine);
  // An empty command line gives an empty Exec value; args[0] is not touched.
  if (args.empty()) return {};
  args[0] = OurProgram(args[0]);
  std::string exec;
  for (const auto& arg : args) {
    if (!exec.empty()) exec += ' ';
    exec += '"';
    for (char c : arg) {
      // Two backslashes are written because the file is unescaped twice: `\\$` becomes `\$` as a
      // string value, then `$` as a quoted argument.
      if (c == '"' || c == '`' || c == '$' || c == '\\') exec += "\\\\";
      exec += c;
    }
    exec += '"';
  }
  return exec;
}

}  // namespace

bool SetRunEntry(const std::string& name, const std::string& commandLine) {
  if (!platform::MakeDirectories(platform::MachineAutostartFolder())) return false;
  const std::string path = EntryPath(name);
  {
    // The inner scope closes the file before its owner and mode are set.
    std::ofstream out(path, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << ExecLine(commandLine)
        << "\nX-GNOME-Autostart-enabled=true\n";
    if (!out) return false;
  }
  platform::MakeMachineOwned(path, 0644);
  return true;
}

// Returns the text as stored, still quoted and escaped, not the command line given to SetRunEntry.
std::optional<std::string> ReadRunEntry(const std::string& name) {
  std::ifstream in(EntryPath(name));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  return std::nullopt;
}

void DeleteRunEntry(const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove(EntryPath(name), ignored);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
  }
}

}  // namespace setupclean

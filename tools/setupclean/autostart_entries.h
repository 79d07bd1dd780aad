// Run values as XDG autostart entries: "<name>.desktop" in the machine's autostart folder.
//
// A Run value of HKLM\...\CurrentVersion\Run names a program that starts at every log-on; on
// Linux that is an autostart entry, in platform::MachineAutostartFolder().
#pragma once

#include <optional>
#include <string>

namespace setupclean {

// Writes the entry (root-owned, 0644) that runs the command line (a Windows command line: the
// quoted program, mapped to ours, and its arguments). True when written.
bool SetRunEntry(const std::string& name, const std::string& commandLine);
// The Exec line of the entry, or none.
std::optional<std::string> ReadRunEntry(const std::string& name);
// Deletes the entry and the registry Run value of the same name; missing ones are ignored.
void DeleteRunEntry(const std::string& name);

}  // namespace setupclean

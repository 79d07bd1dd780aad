// The switch scan over the rest of the command line.
#include "desktop/server_support/server_switches.h"

#include "platform/os/text.h"

namespace qem::desktop {

ServerSwitch ScanServerSwitch(std::string_view commandLine) {
  for (std::size_t at = commandLine.find_first_of("-/"); at != std::string_view::npos;
       at = commandLine.find_first_of("-/", at + 1)) {
    // For "/x -regserver" the rest after the slash matches nothing, and the one after the dash
    // matches RegServer.
    const std::string_view rest = commandLine.substr(at + 1);
    if (platform::EqualsNoCase(rest, "UnregServer")) return ServerSwitch::UnregServer;
    if (platform::EqualsNoCase(rest, "RegServer")) return ServerSwitch::RegServer;
  }
  return ServerSwitch::None;
}

// Blanks inside an argument are not quoted, and without arguments the line is empty, which the
// scan answers with None.
std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace qem::desktop

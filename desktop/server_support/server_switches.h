// The switches of a local server's command line, found as the class library finds them.
//
// The scan looks at every "-" and "/" and compares the whole rest of the command line,
// without regard to case, with "UnregServer" and "RegServer": a switch counts only when it is
// the last thing on the line, and a rest that does not match moves the scan on.
#pragma once

#include <string>
#include <string_view>

namespace qem::desktop {

enum class ServerSwitch { None, RegServer, UnregServer };

ServerSwitch ScanServerSwitch(std::string_view commandLine);

// The command line of argv[1..] joined by single blanks, as the program's line after its name.
std::string JoinArguments(int argc, char** argv);

}  // namespace qem::desktop

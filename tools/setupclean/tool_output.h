// What the tool tells: verbose texts (the message boxes of Windows) and trace lines.
//
// Both reach standard output in verbose mode only; trace lines also go to the tool's log
// object, which keeps nothing.
#pragma once

#include <string>

namespace setupclean {

void SetVerbose(bool verbose);
bool IsVerbose();

// A verbose text, one line.
void Say(const std::string& text);
// A trace line ("Try Kill: ...", started command lines).
void Trace(const std::string& text);

}  // namespace setupclean

// The recording tray's log: one line per call, "<call> <arguments>", appended to $QEM_TRAY_LOG.
#pragma once

#include <string>

namespace qem::testing::tray {

// Appends the line (nothing when the variable is unset).
void Record(const std::string& line);
// A text argument as logged: the text, or "(null)".
std::string Shown(const char* text);

}  // namespace qem::testing::tray

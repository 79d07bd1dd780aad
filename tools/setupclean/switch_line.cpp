// Switches as whole argv tokens.
#include "tools/setupclean/switch_line.h"

#include <algorithm>

namespace setupclean {

// Keeps the arguments after the program name as separate strings and finds a switch by comparing
// whole tokens for equality.
SwitchLine::SwitchLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) m_tokens.emplace_back(argv[i]);
}

bool SwitchLine::Has(std::string_view name) const {
  return std::find(m_tokens.begin(), m_tokens.end(), name) != m_tokens.end();
}

}  // namespace setupclean

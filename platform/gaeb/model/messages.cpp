// The message list of a GAEB document.
#include "platform/gaeb/model/messages.h"

namespace platform::gaeb {

// Appends findings in the order they arrive and answers queries by scanning the list, with no
// counters kept.
void GaebMessageList::Add(Severity severity, std::uint32_t line, std::uint32_t column,
                          std::string text, int osError) {
  m_messages.push_back(GaebMessage{severity, line, column, std::move(text), osError});
}

std::size_t GaebMessageList::Count(Severity severity) const {
  std::size_t n = 0;
  // Exact match: a LogicWarning does not count as a Warning.
  for (const auto& m : m_messages) n += m.severity == severity ? 1 : 0;
  return n;
}

int GaebMessageList::LastOsError() const {
  // Newest first; later messages without an errno are passed over.
  for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it)
    if (it->osError != 0) return it->osError;
  return 0;
}

}  // namespace platform::gaeb

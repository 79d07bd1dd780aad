// The message list every GAEB document and model carries: findings of reading, checking,
// converting and writing, each with a severity and the place in the file it concerns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/export.h"

namespace platform::gaeb {

enum class Severity : int { Error = 1, Warning = 2, Hint = 3, LogicWarning = 4 };

struct GaebMessage {
  Severity severity = Severity::Error;
  std::uint32_t line = 0;    // 1-based; 0: the message has no place in a file
  std::uint32_t column = 0;  // 1-based byte column within the line
  std::string text;          // UTF-8
  int osError = 0;           // the errno of a failed file operation, else 0
};

class QEM_PLATFORM_API GaebMessageList final {
 public:
  void Add(Severity severity, std::uint32_t line, std::uint32_t column, std::string text,
           int osError = 0);
  // What callers add themselves ("callers may add an error").
  void AddError(std::string text) { Add(Severity::Error, 0, 0, std::move(text)); }
  void Clear() { m_messages.clear(); }

  bool Empty() const { return m_messages.empty(); }
  std::size_t Size() const { return m_messages.size(); }
  const std::vector<GaebMessage>& Messages() const { return m_messages; }
  std::size_t Count(Severity severity) const;
  // The errno of the last message that carries one, else 0.
  int LastOsError() const;

 private:
  std::vector<GaebMessage> m_messages;
};

}  // namespace platform::gaeb

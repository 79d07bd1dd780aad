// One open registry key of the settings store, closed when the holder goes.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

namespace tenmark {

class SaveKey {
 public:
  SaveKey() = default;
  SaveKey(const SaveKey&) = delete;
  SaveKey& operator=(const SaveKey&) = delete;
  ~SaveKey() { close(); }

  // Creates or opens root\path (parts joined by '\'), readable, and writable when asked; so
  // opening for reading creates missing keys too. A failure leaves no key open and writes
  // "SaveKey::setPath : <path> : <code>" to the trace stream.
  bool setPath(HKEY root, const std::vector<std::string>& path, bool writable);
  // The value's bytes whatever its type ("" names the unnamed value); false when it is missing.
  bool readValue(const std::string& name, std::string& out) const;
  // A REG_SZ value of the text.
  bool writeValue(const std::string& name, const std::string& text) const;
  // The value names in order; the unnamed value is listed as "Default".
  std::vector<std::string> valueNames() const;
  void close();

 private:
  HKEY m_key = nullptr;
};

}  // namespace tenmark

// The document type's registration for the desktop's shell: the type name of the document
// strings (text 128) with its display name, icon and open command under the user's classes
// (HKCU\Software\Classes), so the shell opens such documents with this program. The strings
// name no file extension, so no extension is associated.
#pragma once

#include <string>

class CqemShellFileTypes final {
 public:
  // The seven "\n"-separated document strings: title, document name, new-menu name, filter name,
  // filter extension, type id, type name. Empty fields stay empty.
  static std::string DocumentString(const std::string& strings, int index);
  // Writes what differs from the registration (type name, "<program>,0" icon, "\"<program>\"
  // \"%1\"" open command); false when the strings name no type or a key cannot be written.
  static bool Register(const std::string& programPath, const std::string& documentStrings);
};

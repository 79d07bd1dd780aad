// A language module chosen by a language code, and the folder a library's modules lie in.
#pragma once

#include <string>

#include "platform/os/export.h"
#include "platform/os/types.h"

namespace platform {

// The language module "<folder><code><name>.so" for a language code ("deu", "eng"; letter case
// ignored), else the German one that every installation has; a code that is not three letters
// counts as none. Loaded as a data file and freed with the object.
class QEM_PLATFORM_API LanguageModule final {
 public:
  LanguageModule(const std::string& folder, std::string code, const std::string& name);
  ~LanguageModule();
  LanguageModule(const LanguageModule&) = delete;
  LanguageModule& operator=(const LanguageModule&) = delete;

  // False when neither the chosen nor the German module could be loaded.
  bool Loaded() const { return m_module != nullptr; }
  // Text number id in UTF-8; empty when the module or the text is missing.
  std::string Text(UINT id) const;

 private:
  HMODULE m_module = nullptr;
};

// The folder, with its '/', of the library that holds address (a function of the caller's own);
// empty when it cannot be told.
QEM_PLATFORM_API std::string LibraryFolderOf(const void* address);

}  // namespace platform

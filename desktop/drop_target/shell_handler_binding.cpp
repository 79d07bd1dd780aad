// Binding the shell handler and its command message table.
#include "desktop/drop_target/shell_handler_binding.h"

#include "desktop/drop_target/drop_target_texts.h"
#include "platform/os/library.h"
#include "platform/ui/message.h"

using namespace qem::shellhandler;

CqemShellHandlerBinding::CqemShellHandlerBinding() {
  // A slot without a message name keeps the 0 from m_table{}, which IndexOf never matches, so slot
  // numbers stay equal to kCommands indexes.
  for (std::size_t index = 0; index < kNamedCommands; ++index)
    if (kCommands[index].message)
      m_table[index] = RegisterWindowMessageA(kCommands[index].message);
}

CqemShellHandlerBinding::~CqemShellHandlerBinding() {
  // The handler's widgets may still have deferred work queued: the library stays loaded.
}

bool CqemShellHandlerBinding::Load(const std::string& folder) {
  // The folder must end in a slash, because the file name is appended as it is.
  const std::string path = folder + platform::ModuleFile(qem::drop_target::kShellHandler);
  m_library = LoadLibraryA(path.c_str());
  if (!m_library) return false;
  m_init = reinterpret_cast<InitProc>(GetProcAddress(m_library, "InitFileHandler"));
  m_exec = reinterpret_cast<ExecProc>(GetProcAddress(m_library, "ExecCmd"));
  m_release = reinterpret_cast<ReleaseProc>(GetProcAddress(m_library, "ReleaseFileHandler"));
  m_language = reinterpret_cast<LanguageProc>(GetProcAddress(m_library, "SetHandlerLanguage"));
  // m_language is left out of this test: a library without it still binds, and SetLanguage then
  // does nothing.
  if (m_init && m_exec && m_release) return true;
  FreeLibrary(m_library);
  m_library = nullptr;
  // The pointers would otherwise lead into the freed library, and IsBound and HandOver go by
  // m_init.
  m_init = nullptr;
  m_exec = nullptr;
  m_release = nullptr;
  m_language = nullptr;
  return false;
}

void CqemShellHandlerBinding::SetLanguage(const std::string& code) const {
  if (m_language) m_language(code.c_str());
}

int CqemShellHandlerBinding::IndexOf(std::uint32_t command) const noexcept {
  if (command == 0) return -1;
  for (std::size_t index = 0; index < m_table.size(); ++index)
    if (m_table[index] == command) return static_cast<int>(index);
  return -1;
}

bool CqemShellHandlerBinding::HandOver(HWND window, const std::string& path) const {
  if (!m_init) return false;
  // The table tells the handler which number stands for which slot: were slot 3 registered as
  // 49900, IndexOf(49900) gives 3 for Execute. InitFileHandler's result is dropped, so true means
  // it was called.
  m_init(window, 0, 0, path.c_str(), m_table.data());
  return true;
}

bool CqemShellHandlerBinding::Execute(int index) const {
  if (!m_exec || !m_release) return false;
  // ExecCmd returns nothing, so true does not tell whether the command succeeded.
  m_exec(index);
  m_release();
  return true;
}

// CqemTsaChooser: entries, saved choice, selection and the written default.
#include "modules/timestamp/qem4TSP1/tsa_chooser.h"

#include <cctype>

#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_settings.h"
#include "platform/os/ascii_case.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/profile.h"

namespace {

// The module file exists and opens for reading (shared reading), closed again at once.
bool Readable(const std::string& path) {
  // OPEN_EXISTING keeps the probe from creating a missing module file.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

// Settings and options are held by reference and must outlive the chooser. The folder is put
// straight before the module's file name, so it has to end with a separator. No entries exist
// until LoadEntries runs.
CqemTsaChooser::CqemTsaChooser(const CqemTspSettings& settings, std::string moduleFolder,
                               CqemTsaChooserOptions& options)
    : m_settings(settings), m_folder(std::move(moduleFolder)), m_options(options) {}

void CqemTsaChooser::LoadEntries() {
  m_entries.clear();
  for (const std::string& name : m_settings.Sections()) {
    if (name == kDefaultSection) continue;  // the plain front's own rule, never offered
    // Each key is looked up on its own, so the user's file can replace the URL of a section and
    // leave its Module as the module's file has it.
    CqemTsaEntry entry{name, m_settings.Read(name, "URL"), m_settings.Read(name, "Displayname"),
                       m_settings.Read(name, "Module")};
    // An empty display name is no reason to skip: Shown falls back to the section's name.
    if (entry.url.empty() || entry.module.empty()) continue;
    if (!Readable(platform::ModuleFile(m_folder + entry.module))) continue;
    m_entries.push_back(std::move(entry));
  }
}

std::optional<CqemTsaEntry> CqemTsaChooser::SavedChoice() {
  if (m_options.Get(kQemOptionSavedTsa) != "1") return std::nullopt;
  CqemTsaEntry saved{"", m_settings.Read(kSavedSection, "URL"), "",
                     m_settings.Read(kSavedSection, "Module")};
  // The module file is not probed here as in LoadEntries; a saved module that cannot be bound
  // shows up only when the job binds it.
  if (saved.url.empty() || saved.module.empty()) return std::nullopt;
  return saved;
}

std::string CqemTsaChooser::DefaultBoxText() {
  std::string code = m_options.Get(kQemOptionLanguage);
  // Folding the case first lets "DEU" and "deu" choose the same text.
  code = platform::LowerAsciiText(code);
  if (code == "deu") return "Als Standard verwenden";
  if (code == "eng") return "Use as Default";
  if (code == "ita") return "Uso come difetto";
  return "Default";
}

bool CqemTsaChooser::Select(const std::string& shownText) {
  for (const CqemTsaEntry& entry : m_entries) {
    // Name and display name are tested entry by entry, so file order decides: if the first entry
    // is displayed as "B" and the second is named "B", the text "B" picks the first.
    if (entry.name == shownText || entry.displayName == shownText) {
      m_choice = entry;
      return true;
    }
  }
  return false;
}

void CqemTsaChooser::Confirm(bool useAsDefault) {
  // Without the tick nothing is stored, yet m_choice still serves the current job.
  if (!useAsDefault) return;
  const char* file = m_settings.ModuleIni().c_str();
  // The keys go to the module's file before the option is set, since SavedChoice needs both. With
  // Module and URL filled, TSP1 also becomes an entry for LoadEntries, shown as "Default".
  WritePrivateProfileStringA(kSavedSection, "Module", m_choice.module.c_str(), file);
  WritePrivateProfileStringA(kSavedSection, "URL", m_choice.url.c_str(), file);
  WritePrivateProfileStringA(kSavedSection, "Displayname", "Default", file);
  m_options.Set(kQemOptionSavedTsa, "1");
  m_options.Save();
}

int CqemTsaChooser::WindowWidth(int clientWidth, int widestUrl, bool anyEntry) {
  // With a client width of 300, a widest URL of 400 gives 415 + 40 = 455, while one of 200 gives
  // 215, so the client width wins: 300 + 40 = 340.
  const int w = anyEntry ? widestUrl + 15 : 0;
  return (clientWidth >= w ? clientWidth : w) + 40;
}

// CqemUpdToolApp: start-up, the update run, the installer pass, the text pass.
#include "tools/update/update_app.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/os/ascii_case.h"
#include "tools/update/update_texts.h"
#include "tools/update/update_worker.h"
#include "core/base/result_codes.h"
#include "core/zip/zip_reader.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kInstallerEntry = "update.exe";
constexpr const char* kSilentSwitch = "-silent";

// An entry name without text matches nothing. Case is ignored, so "UPDATE.EXE" is found too.
bool SameName(const CqemString& name, const char* wanted) {
  return name.GetText() && platform::EqualsNoCase(name.GetText(), wanted);
}

}  // namespace

// The number is hexadecimal with at least three digits: 1 gives "-001", 10 gives "-00a", 4096
// gives "-1000". Links are not followed, so a dangling link counts as taken. The name is free only
// at the moment of the check; StartInstaller therefore creates the file with CREATE_NEW.
std::string CqemUpdMakeFreeFileName(const std::string& stem, const std::string& extension) {
  for (unsigned n = 1;; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%03x", n);
    const std::string candidate = stem + "-" + number + extension;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

// True means only that the process was started. Closing the handle neither ends it nor waits for
// it, so the installer can outlive this program.
bool CqemUpdStartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const HANDLE process = platform::SpawnProcess(argv, platform::SpawnOptions{});
  if (!process) return false;
  CloseHandle(process);
  return true;
}

std::string CqemUpdToolApp::ProductName() const {
  return m_installedVersion.StartsWithNoCase("2.") != 0 ? "Varentek Quillbox" : "Varentek";
}

int CqemUpdToolApp::Run(int argc, char** argv, CqemUpdWindows& windows,
                        const std::function<void(CqemUpdToolApp&)>& runMainDialog) {
  m_useEnglish = CqemUpdUseEnglish();
  // On failure the folder is emptied, and the version lookup and the worker go on with an empty
  // folder name.
  if (m_programFolder.SetModuleDirectory(nullptr) != 1) m_programFolder.Free();
  (void)CqemReadInstalledVersion(m_installedVersion, m_programFolder);
  // Silent mode needs the switch as the sole argument; anything else opens the dialog. RunUpdate's
  // result can be dropped because the outcome is also kept in m_exitCode.
  if (argc == 2 && platform::EqualsNoCase(argv[1], kSilentSwitch))
    (void)RunUpdate(true, windows);
  else
    runMainDialog(*this);
  return ExitCode();
}

// Tries each matching entry until one starts. False leads RunUpdate to the text pass; the exit
// code is then kExitInstallerFailed if a start was tried, and unchanged if no entry got that far.
bool CqemUpdToolApp::StartInstaller(CqemUpdWorker& worker, bool silent) {
  CqemZipReader archive;
  if (!CqemSucceeded(archive.OpenMemory(worker.Archive()))) return false;
  DWORD position = 0;
  CqemZipEntry entry;
  while (archive.NextEntry(position, entry)) {
    if (!SameName(entry.name, kInstallerEntry)) continue;  // the whole stored name: no sub-folder
    CqemString data;
    if (!archive.ReadEntryData(data, entry)) continue;
    // Only the extension is taken from the platform's name for a program, so the file is named as
    // the system expects an executable to be.
    const std::string target = CqemUpdMakeFreeFileName(
        worker.Folder() + "/qemUpd", fs::path(platform::ProgramFile("x.exe")).extension().string());
    if (data.SaveFile(target.c_str(), CREATE_NEW) != QEM_S_OK) continue;
    std::error_code ec;
    // The file must be executable before it is started, and only its owner gets access. If this
    // fails, the start is skipped.
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace, ec);
    std::vector<std::string> arguments;
    if (silent) arguments.push_back(kSilentSwitch);
    // The installer relies on this order: -deleteSelf is followed by the archive and then the
    // package.
    arguments.insert(arguments.end(), {"-deleteSelf", worker.ArchivePath(), worker.PackagePath()});
    if (!ec && CqemUpdStartProgram(target, arguments)) {
      m_exitCode = update::kExitInstallerStarted;
      return true;
    }
    m_exitCode = update::kExitInstallerFailed;
    DeleteFileA(target.c_str());
  }
  return false;
}

bool CqemUpdToolApp::RunUpdate(bool silent, CqemUpdWindows& windows) {
  // Clears what an earlier run in the same dialog session may have read.
  m_settings = CqemUpdSettings{};
  const CqemUpdGeneration& generation = CqemUpdGenerationFor(m_installedVersion);
  if (!CqemUpdReadSettings(m_settings, generation)) {
    m_exitCode = update::kExitNoPackage;
    return false;
  }
  // The worker's private folder goes before the information is shown: a window that cannot
  // open must not leave it behind.
  auto held = std::make_unique<CqemUpdWorker>(m_settings, generation, m_programFolder);
  CqemUpdWorker& worker = *held;
  bool fetched = false;
  if (silent) {
    fetched = worker.RunSteps() == 0;  // a silent run shows no progress window
  } else {
    fetched = windows.RunProgress(worker, m_useEnglish);
  }
  if (!fetched || worker.ArchivePath().empty()) {
    m_exitCode = update::kExitNoPackage;
    return false;
  }
  if (StartInstaller(worker, silent)) {
    // Must come before the return, which destroys the worker and with it the folder the installer
    // is running from.
    worker.KeepFiles();  // the installer removes them (-deleteSelf)
    return true;
  }

  // No installer: the information text of the user's language and its caption.
  CqemZipReader archive;
  CqemString text, caption;
  if (CqemSucceeded(archive.OpenMemory(worker.Archive()))) {
    DWORD position = 0;
    CqemZipEntry entry;
    while (archive.NextEntry(position, entry)) {
      CqemString data;
      if (SameName(entry.name, m_useEnglish ? "engupd.txt" : "deuupd.txt")) {
        // If a name occurs twice, the later readable entry wins; if it is missing, the text stays
        // empty and is still shown.
        if (archive.ReadEntryData(data, entry)) text.MoveFrom(data);
      } else if (SameName(entry.name, m_useEnglish ? "engcap.txt" : "deucap.txt")) {
        if (archive.ReadEntryData(data, entry)) caption.MoveFrom(data);
      }
    }
  }
  const std::string captionText(caption.GetText(), caption.GetLength());
  const std::string informationText(text.GetText(), text.GetLength());
  worker.DeleteFiles();
  // After this the reference "worker" is dangling and must not be used; the texts were copied out
  // beforehand.
  held.reset();
  windows.ShowInformation(captionText, informationText);
  return true;
}

// The print file handler: settings, file lists, copies and moves, the viewer's start, clean-up.
#include "desktop/starter/file_handler.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/byte_string.h"
#include "core/base/debug_log.h"
#include "desktop/starter/product_folder.h"
#include "desktop/starter/starter_texts.h"
#include "platform/os/ascii_case.h"
#include "platform/os/file.h"
#include "platform/os/path.h"
#include "platform/os/process.h"
#include "platform/os/profile.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/message.h"
#include "platform/ui/timer.h"

namespace fs = std::filesystem;
using namespace qem::starter;

namespace {

constexpr int kLockWaits = 250;  // 20 ms each: 5 s
constexpr int kMaxFreeNames = 999;
constexpr long kSecondsPerDay = 86400;

void Note(const std::string& message) {
  CqemString line;
  static_cast<void>(CqemDebugLog(line, __FILE__, __LINE__, message.c_str()));
}

std::string Lower(std::string text) { return platform::LowerAsciiText(text); }

std::string Upper(std::string text) { return platform::UpperAsciiText(text); }

bool EndsInSeparator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

std::string WithSeparator(std::string text) {
  if (!text.empty() && !EndsInSeparator(text)) text += '/';
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

std::string ProfileText(const std::string& file, const char* key) {
  char buffer[1024] = {};
  GetPrivateProfileStringA(kHandlerSection, key, "", buffer, sizeof buffer, file.c_str());
  return buffer;
}

std::string DocumentsFolder() {
  char path[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, path))) return {};
  return path;
}

std::string UserName() {
  char name[260] = {};
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? std::string(name) : std::string();
}

std::string VarentekFolder() {
  for (const char* key : {"Software\\Quillbox", "Software\\Varentek"}) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) continue;
    char buffer[1024] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer - 1;
    const LONG status = RegQueryValueExA(handle, kInstallDirValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS && type == REG_SZ ? std::string(buffer) : std::string();
  }
  return {};
}

// Creates the folders of the remainder under the base, one segment after the other.
void CreateFolders(std::string base, std::string rest) {
  if (base.empty() || rest.empty()) return;
  base = WithSeparator(base);
  rest = WithSeparator(rest);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  std::string sofar;
  std::istringstream segments(rest);
  for (std::string segment; std::getline(segments, segment, '/');) {
    if (segment.empty()) continue;
    sofar += segment + "/";
    CreateDirectoryA((base + sofar).c_str(), nullptr);
  }
}

std::string FileNameOf(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The files of the folder whose names end in the extension (any case).
std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& ext) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(platform::NormalizeSeparators(folder), error))
    if (entry.is_regular_file(error) && Lower(entry.path().extension().string()) == ext)
      found.push_back(folder + entry.path().filename().string());
  return found;
}

long AgeInDays(const std::string& path) {
  std::error_code error;
  const auto written = fs::last_write_time(platform::NormalizeSeparators(path), error);
  if (error) return 0;
  const auto age = fs::file_time_type::clock::now() - written;
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(age).count() /
                           kSecondsPerDay);
}

}  // namespace

CqemFileHandler& CqemFileHandler::Instance() {
  static CqemFileHandler handler;
  return handler;
}

std::string CqemFileHandler::ExpandFirstVariable(const std::string& text, bool createFolders) {
  const auto open = text.find('%');
  if (open == std::string::npos) return text;
  const auto close = text.find('%', open + 1);
  if (close == std::string::npos) return text;
  const std::string variable = Upper(text.substr(open, close - open + 1));
  std::string value;
  if (variable == "%PERSONAL%") {
    value = DocumentsFolder();
  } else if (variable == "%VARENTEK%") {
    value = VarentekFolder();
  } else if (variable == "%USERNAME%") {
    value = UserName();
  } else {
    return text;
  }
  std::string result = text;
  for (auto at = result.find(variable); at != std::string::npos;
       at = result.find(variable, at + value.size()))
    result.replace(at, variable.size(), value);
  if (createFolders && close + 1 < text.size()) CreateFolders(value, text.substr(close + 1));
  return result;
}

void CqemFileHandler::ReadSettings(const std::string& settingsFolder) {
  const std::string file = WithSeparator(settingsFolder) + kHandlerSettingsFile;
  m_settings = Settings{};
  std::string copy = ProfileText(file, "Copypath");
  if (!copy.empty()) {
    copy = ExpandFirstVariable(copy, true);
    m_settings.copyFolder = WithSeparator(copy);
  }
  const std::string start = ProfileText(file, "StartApp");
  if (!start.empty()) m_settings.startProgram = ExpandFirstVariable(start, false);
  const std::string list = ProfileText(file, "Mappath");
  if (!list.empty()) m_settings.listFolder = ExpandFirstVariable(list, false);
  m_settings.userFolders = Lower(ProfileText(file, "Userprofile")) == "yes";
  m_settings.deleteOnStartup = Lower(ProfileText(file, "DeleteOnStartup")) == "yes";
}

void CqemFileHandler::Initialize(const std::string& settingsFolder, unsigned pollMs) {
  RegisterWindowMessageA(kPrintHandlerMessage);
  ReadSettings(settingsFolder);
  m_pollMs = pollMs;
  if (m_settings.deleteOnStartup && !m_settings.copyFolder.empty()) DeleteAtStart();
  m_timer = SetTimer(nullptr, 0, m_pollMs, &CqemFileHandler::PollTimer);
}

void CqemFileHandler::Stop() noexcept {
  if (m_timer) KillTimer(nullptr, m_timer);
  m_timer = 0;
}

void CALLBACK CqemFileHandler::PollTimer(HWND, UINT, UINT_PTR, DWORD) {
  CqemFileHandler& handler = Instance();
  handler.Stop();
  try {
    handler.Poll();
  } catch (const std::exception& e) {
    Note(std::string("file handler: poll failed: ") + e.what());
  }
  handler.m_timer = SetTimer(nullptr, 0, handler.m_pollMs, &CqemFileHandler::PollTimer);
}

void CqemFileHandler::Rebuild() {
  std::string install;
  m_viewerPath = ReadProductFolder(kProductKey, install)
                     ? install + platform::ProgramFile(kViewerProgram)
                     : std::string();
  m_portFolders.clear();
  const std::string documents = DocumentsFolder();
  for (int port = 0; port <= kLastPort; ++port) {
    char key[256];
    std::snprintf(key, sizeof key, kPortKeyFormat, port);
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) continue;
    char buffer[260] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer - 1;
    const LONG status = RegQueryValueExA(handle, kPortFolderValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    std::string folder(buffer);
    if (folder.empty()) continue;
    if (folder.size() >= 2 && folder[0] == '.' && (folder[1] == '\\' || folder[1] == '/')) {
      for (auto at = folder.find(".\\"); at != std::string::npos; at = folder.find(".\\", at + 1))
        folder.replace(at, 2, documents + "/");
      for (auto at = folder.find("./"); at == 0; at = std::string::npos)
        folder.replace(0, 2, documents + "/");
    }
    m_portFolders.push_back(WithSeparator(folder));
  }
}

bool CqemFileHandler::Acceptable(const std::string& portFolder, const std::string& path) const {
  const std::string ext = Lower(fs::path(platform::NormalizeSeparators(path)).extension().string());
  if (ext != ".pdf" && ext != ".tif") return false;
  const std::string folder = WithSeparator(platform::CanonicalPath(portFolder));
  const std::string file = platform::CanonicalPath(path);
  return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
         file.find('/', folder.size()) == std::string::npos;
}

std::vector<std::string> CqemFileHandler::Filter(const std::string& portFolder,
                                                 const std::string& text,
                                                 std::vector<std::string>& taken) const {
  std::string normal = text;
  std::replace(normal.begin(), normal.end(), '\r', '\n');
  std::vector<std::string> kept;
  std::istringstream lines(normal);
  for (std::string raw; std::getline(lines, raw);) {
    std::string line = Trim(raw);
    if (line.empty()) continue;
    if (!FileExists(line) ||
        std::find(taken.begin(), taken.end(), line) != taken.end()) {
      kept.push_back(line);
      continue;
    }
    if (!Acceptable(portFolder, line)) {
      Note("file handler: refused, not a PDF or TIFF file of the port folder " + portFolder +
           ": " + line);
      continue;
    }
    if (m_settings.userFolders) {
      if (EndsInSeparator(line)) line.pop_back();
      const std::string user = UserName();
      const auto cut = line.find_last_of("/\\");
      const std::string folder = cut == std::string::npos ? std::string() : line.substr(0, cut + 1);
      CreateFolders(folder, user);
      std::string moved;
      if (!folder.empty() &&
          CopyOrMove(line, folder + user + line.substr(cut), false, true, &moved))
        line = moved;
    }
    taken.push_back(line);
  }
  return kept;
}

void CqemFileHandler::TakeNewEntries(const std::string& portFolder) {
  const std::string listFolder =
      WithSeparator(m_settings.listFolder.empty() ? portFolder : m_settings.listFolder);
  const std::string list = listFolder + kFileList;
  const std::string lock = listFolder + kFileListLock;
  for (int wait = 0; wait < kLockWaits && FileExists(lock); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  HANDLE held = CreateFileA(lock.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> taken;
  std::error_code error;
  if (fs::exists(platform::NormalizeSeparators(list), error)) {
    std::ifstream in(platform::NormalizeSeparators(list), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    if (!text.str().empty()) {
      const auto kept = Filter(portFolder, text.str(), taken);
      std::string rewritten;
      for (const auto& line : kept) rewritten += line + "\r\n";
      // The list is replaced whole, never left half-written.
      const std::string temporary = list + ".new";
      {
        std::ofstream out(platform::NormalizeSeparators(temporary),
                          std::ios::binary | std::ios::trunc);
        out << rewritten;
      }
      fs::rename(platform::NormalizeSeparators(temporary), platform::NormalizeSeparators(list),
                 error);
      if (error) Note("file handler: the list " + list + " could not be rewritten");
    }
  }
  CloseHandle(held);
  DeleteFileA(lock.c_str());
  m_currentFiles.insert(m_currentFiles.end(), taken.begin(), taken.end());
}

bool CqemFileHandler::CopyOrMove(const std::string& source, const std::string& target,
                                 bool overwrite, bool move, std::string* finalTarget) {
  if (source.empty() || target.empty()) return false;
  if (overwrite) {
    const bool copied = CopyFileA(source.c_str(), target.c_str(), FALSE) != FALSE;
    if (copied && finalTarget) *finalTarget = target;
    return copied;
  }
  const auto dot = target.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = target.substr(dot);
  std::string suffix = extension;
  std::string candidate = target;
  for (int n = 1; n <= kMaxFreeNames; ++n) {
    const bool done = move ? MoveFileExA(source.c_str(), candidate.c_str(),
                                         MOVEFILE_WRITE_THROUGH) != FALSE
                           : CopyFileA(source.c_str(), candidate.c_str(), TRUE) != FALSE;
    if (done) {
      if (finalTarget) *finalTarget = candidate;
      return true;
    }
    // Only the name part changes: the suffix sits at the end of the file name.
    const std::string next = " (" + std::to_string(n) + ")" + extension;
    candidate = candidate.substr(0, candidate.size() - suffix.size()) + next;
    suffix = next;
  }
  return false;
}

void CqemFileHandler::RunViewer(const std::string& path) const {
  std::vector<std::string> argv;
  if (m_settings.startProgram.empty()) {
    argv = {m_viewerPath, kViewerTempSwitch, path};
  } else {
    argv = platform::SplitCommandLine(m_settings.startProgram);
    argv.push_back(path);
  }
  if (argv.empty() || argv.front().empty()) {
    Note("file handler: no viewer to open " + path);
    return;
  }
  HANDLE process = platform::SpawnProcess(argv, platform::SpawnOptions{});
  if (process) {
    CloseHandle(process);
  } else {
    Note("file handler: the viewer " + argv.front() + " did not start");
  }
}

void CqemFileHandler::CleanUp() {
  for (const auto& portFolder : m_portFolders) {
    TakeNewEntries(portFolder);
    std::vector<std::string> collected;
    if (m_settings.copyFolder.empty())
      for (auto& file : FilesWithExtension(portFolder, ".pdf"))
        if (AgeInDays(file) > 1) collected.push_back(file);
    for (auto& file : FilesWithExtension(portFolder, ".tif"))
      if (AgeInDays(file) > 1) collected.push_back(file);
    for (const auto& file : collected)
      if (std::find(m_currentFiles.begin(), m_currentFiles.end(), file) == m_currentFiles.end())
        DeleteFileA(file.c_str());
  }
}

void CqemFileHandler::DeleteAtStart() {
  m_bCleanUpDone = false;
  Rebuild();
  for (const auto& portFolder : m_portFolders) {
    TakeNewEntries(portFolder);
    for (const auto& file : FilesWithExtension(portFolder, ".pdf")) DeleteFileA(file.c_str());
  }
}

void CqemFileHandler::Poll() {
  Rebuild();
  if (!m_bCleanUpDone) {
    m_bCleanUpDone = true;
    CleanUp();
  }
  for (const auto& portFolder : m_portFolders) {
    m_currentFiles.clear();
    TakeNewEntries(portFolder);
    for (auto it = m_currentFiles.rbegin(); it != m_currentFiles.rend(); ++it) {
      if (m_settings.copyFolder.empty()) {
        if (FileExists(*it)) RunViewer(*it);
        continue;
      }
      const std::string name = FileNameOf(*it);
      std::string copy;
      if (CopyOrMove(portFolder + name, m_settings.copyFolder + name, false, false, &copy)) {
        DeleteFileA((portFolder + name).c_str());
        if (FileExists(copy)) RunViewer(copy);
      }
    }
  }
  m_currentFiles.clear();
}

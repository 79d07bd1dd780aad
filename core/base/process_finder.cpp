// The process look-ups of CqemProcessFinder on the platform's process list.
#include "core/base/process_finder.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/os/ascii_case.h"
#include "platform/os/library.h"
#include "platform/os/ownership.h"
#include "platform/os/path.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/sysinfo.h"

namespace {

constexpr int kEndAttempts = 9999;

bool SameNoCase(const std::string& a, const std::string& b) {
  return platform::EqualsNoCase(a, b);
}

std::string FileNamePart(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderPart(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A process's program path is its executable's real path already; the folder asked for is
// made canonical once, to be compared with it as text.
std::string Canonical(const std::string& path) {
  char buffer[4096];
  const DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  std::string text = length && length < sizeof buffer ? std::string(buffer, length) : path;
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

std::string AccountOfUser(unsigned uid) {
  const auto name = platform::UserNameOf(uid);
  if (!name) return {};
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof computer;
  std::string text = *name;
  if (GetComputerNameA(computer, &size) && *computer) text += std::string("@") + computer;
  return text;
}

}  // namespace

DWORD CqemProcessFinder::Find(const char* programFile, DWORD& processId) const {
  if (!programFile || !*programFile) return 0;
  const auto found = platform::FindProcesses(programFile, false);
  if (found.empty()) return 0;
  processId = found.front();
  return 1;
}

DWORD CqemProcessFinder::FindInSession(const char* programFile, DWORD& processId) const {
  if (!programFile || !*programFile) return 0;
  const auto found = platform::FindSessionProcesses(programFile);
  if (found.empty()) return 0;
  processId = found.front();
  return 1;
}

DWORD CqemProcessFinder::FindForAccount(const char* programFile, const char* account,
                                        DWORD& processId, const std::string& folder,
                                        DWORD exceptId) const {
  if (!programFile || !*programFile || !account) return 0;
  const std::string program = platform::ProgramFile(programFile);
  const std::string wantedFolder = folder.empty() ? std::string() : Canonical(folder);
  for (const auto& image : platform::ListProcessImages()) {
    if (image.processId == exceptId) continue;
    if (!SameNoCase(FileNamePart(image.path), program)) continue;
    if (AccountOfUser(image.uid) != account) continue;
    if (!wantedFolder.empty() && FolderPart(image.path) != wantedFolder) continue;
    processId = image.processId;
    return 1;
  }
  return 0;
}

std::vector<CqemProcessFinder::Match> CqemProcessFinder::ListForAccount(
    const char* account, const std::string& folder, DWORD exceptId) const {
  std::vector<Match> found;
  if (!account) return found;
  const std::string wantedFolder = folder.empty() ? std::string() : Canonical(folder);
  std::map<unsigned, std::string> accounts;  // one passwd look-up per user
  for (const auto& image : platform::ListProcessImages()) {
    if (image.processId == exceptId) continue;
    if (!wantedFolder.empty() && FolderPart(image.path) != wantedFolder) continue;
    auto [it, added] = accounts.try_emplace(image.uid);
    if (added) it->second = AccountOfUser(image.uid);
    if (it->second != account) continue;
    std::string program = FileNamePart(image.path);
    program = platform::LowerAsciiText(program);
    found.push_back({image.processId, program, image.path});
  }
  return found;
}

DWORD CqemProcessFinder::Terminate(DWORD processId, DWORD graceMs) const {
  if (!processId) return 0;
  if (graceMs) return platform::EndProcess(processId, graceMs) ? 1 : 0;
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
  if (!process) return 0;
  const BOOL ended = TerminateProcess(process, 1);
  if (ended) WaitForSingleObject(process, 2000);
  CloseHandle(process);
  return ended ? 1 : 0;
}

DWORD CqemProcessFinder::GetAccountText(DWORD processId, int kind, CqemString& text) const {
  text.SetText("");
  for (const auto& image : platform::ListProcessImages()) {
    if (image.processId != processId) continue;
    std::string account = AccountOfUser(image.uid);
    if (account.empty()) return 0;
    if (kind != kAccountWithDomain) account = account.substr(0, account.find('@'));
    text.SetText(account.c_str());
    return 1;
  }
  return 0;
}

CqemString CqemProcessFinder::OwnAccountText() {
  return CqemString(AccountOfUser(platform::EffectiveUserId()).c_str());
}

void CqemProcessFinder::EndSuiteProcesses(LONG /*flag*/,
                                          const std::vector<std::string>& programFiles,
                                          const std::string& folder) const {
  const CqemString account = OwnAccountText();
  char own[4096] = {};
  GetModuleFileNameA(nullptr, own, sizeof own - 1);
  const std::string ownName = FileNamePart(own);
  auto endAll = [&](const std::string& name) {
    for (int attempt = 0; attempt < kEndAttempts; ++attempt) {
      DWORD pid = 0;
      if (!FindForAccount(name.c_str(), account.GetText(), pid, folder, GetCurrentProcessId()))
        return;
      Terminate(pid);
    }
  };
  bool ownListed = false;
  for (const auto& name : programFiles) {
    if (SameNoCase(platform::ProgramFile(name), ownName)) {
      ownListed = true;
      continue;
    }
    endAll(name);
  }
  if (!ownListed) return;
  endAll(ownName);
  ExitProcess(1);
}

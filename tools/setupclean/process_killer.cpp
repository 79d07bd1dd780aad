// Process finder and killer over the layer's process images.
#include "tools/setupclean/process_killer.h"

#include <algorithm>
#include <cctype>

#include "platform/os/ascii_case.h"
#include "platform/os/library.h"
#include "platform/os/ownership.h"
#include "platform/os/path.h"
#include "platform/os/process.h"
#include "platform/os/thread.h"
#include "tools/setupclean/folder_functions.h"
#include "tools/setupclean/removal_primitives.h"
#include "tools/setupclean/setupclean_ids.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

// The order is the order of ending, except that the tool's own name is put off to the end by
// CqemKillSuiteProcesses. The spelling of case does not matter, because CqemSameFileName compares
// them.
constexpr const char* kSuitePrograms[] = {
    "qemtray.exe", "qemsemx.exe",         "qemsemr.exe",    "qemcfgo.exe",
    "qemview.exe", "qemFileHandler1.exe", "qemRegCert.exe", "qemRegCert64.exe"};

std::string Lower(std::string text) { return platform::LowerAsciiText(text); }

// A path without '/' is already a name and comes back whole.
std::string BaseName(const std::string& path) {
  const auto cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The image's folder is the installation folder itself.
bool RunsFrom(const platform::ProcessImage& image, const std::string& canonicalFolder) {
  // Compares the direct parent only: with the folder /opt/q, /opt/q/qemview matches and
  // /opt/q/bin/qemview does not. canonicalFolder must come from CanonicalFolder, or equal folders
  // could differ in spelling.
  const auto cut = image.path.rfind('/');
  return cut != std::string::npos &&
         platform::CanonicalPath(image.path.substr(0, cut)) == canonicalFolder;
}

// Empty stays empty, which the callers test as "no folder, end nothing".
std::string CanonicalFolder(const std::string& folder) {
  return folder.empty() ? std::string()
                        : platform::CanonicalPath(platform::NormalizeSeparators(folder));
}

}  // namespace

// One pass over one process list, and the outcome of each ending is not looked at. Unlike
// CqemProcessFinder it compares names with case, after OurProgram has turned the Windows name into
// ours.
void KillProcessesByName(const std::string& installFolder, const std::string& name) {
  const std::string folder = CanonicalFolder(installFolder);
  if (folder.empty()) return;
  const std::string wanted = BaseName(OurProgram(name));
  const DWORD self = GetCurrentProcessId();
  for (const auto& image : platform::ListProcessImages()) {
    if (image.processId == self || BaseName(image.path) != wanted || !RunsFrom(image, folder))
      continue;
    Trace("Kill: " + std::to_string(image.processId) + " " + name);
    platform::EndProcess(image.processId, kTerminateGraceMs);
  }
}

CqemProcessFinder::CqemProcessFinder(std::string installFolder)
    : m_installFolder(CanonicalFolder(installFolder)) {}

// Reads the process list anew on each call, so a repeated call sees what the last ending left.
// processId is written only on a hit; an empty folder finds nothing.
DWORD CqemProcessFinder::FindProcess(DWORD& processId, const std::string& name) const {
  if (m_installFolder.empty()) return 0;
  const DWORD self = GetCurrentProcessId();
  for (const auto& image : platform::ListProcessImages()) {
    if (image.processId == self || CqemSameFileName(BaseName(image.path), name) != 0) continue;
    // Skipping processes that have already ended matters to the kill loops, which would otherwise
    // be handed the same one again. The folder check comes after the cheaper name check.
    if (!RunsFrom(image, m_installFolder) || platform::ProcessHasEnded(image.processId)) continue;
    processId = image.processId;
    return 1;
  }
  return 0;
}

// The user id is checked before name and folder, so a same-named program of another user is passed
// over and the search goes on.
DWORD CqemProcessFinder::FindProcessOfUser(DWORD& processId, const std::string& name,
                                           unsigned uid) const {
  if (m_installFolder.empty()) return 0;
  const DWORD self = GetCurrentProcessId();
  for (const auto& image : platform::ListProcessImages()) {
    if (image.processId == self || image.uid != uid ||
        CqemSameFileName(BaseName(image.path), name) != 0)
      continue;
    if (!RunsFrom(image, m_installFolder) || platform::ProcessHasEnded(image.processId)) continue;
    Trace("Process: " + std::to_string(image.processId) + " User: " + std::to_string(uid));
    processId = image.processId;
    return 1;
  }
  return 0;
}

DWORD CqemKillProcess(const CqemProcessFinder&, DWORD processId) {
  return platform::EndProcess(processId, kTerminateGraceMs) ? 1 : 0;
}

// Both sides go through the same steps: Windows name to ours, folder cut off, lower case. So
// "P/qemCFGo.exe" and "qemcfgo.exe" both become "qemcfgo" and give 0. Otherwise the sign gives the
// order, so equality must be tested with == 0.
int CqemSameFileName(const std::string& a, const std::string& b) {
  const std::string left = Lower(BaseName(OurProgram(a)));
  const std::string right = Lower(BaseName(OurProgram(b)));
  return left == right ? 0 : (left < right ? -1 : 1);
}

void CqemKillSuiteProcesses(const std::string& installFolder, DWORD flags) {
  const bool ownOnly = (flags & kKillCurrentUserOnly) != 0;
  const unsigned me = platform::EffectiveUserId();
  const std::string own = BaseName(GetProgramFilePath());
  // Ends one instance per round with a fresh search, until none is left or one cannot be ended.
  // The limit of rounds keeps a program that is started again and again from holding the tool
  // here.
  auto killAll = [&](const char* name) {
    for (int attempt = 0; attempt < kMaxKillAttempts; ++attempt) {
      const CqemProcessFinder finder(installFolder);
      DWORD processId = 0;
      if (!(ownOnly ? finder.FindProcessOfUser(processId, name, me)
                    : finder.FindProcess(processId, name)))
        return;
      Trace("Try Kill: " + std::to_string(processId) + " " + name);
      if (!CqemKillProcess(finder, processId)) return;
    }
  };
  const char* remembered = nullptr;
  for (const char* name : kSuitePrograms) {
    Trace(std::string("Lookup Kill: ") + name);
    // Instances that share the tool's name wait until the other programs are done. The tool's own
    // process is not among them, as the finder skips its process id.
    if (CqemSameFileName(own, name) == 0) {
      remembered = name;
      continue;
    }
    killAll(name);
  }
  if (remembered) killAll(remembered);
}

}  // namespace setupclean

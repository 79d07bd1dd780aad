// CqemUpdWorker: digest, download (two endpoints), package check; files in a private folder.
#include "tools/update/update_worker.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "tools/update/package_verify.h"
#include "tools/update/update_build_settings.h"
#include "tools/update/update_ids.h"
#include "core/base/result_codes.h"
#include "modules/support/download/download.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/path.h"
#include "platform/os/sync.h"
#include "platform/os/tree_removal.h"

namespace {

// Carries out one update run: it hashes the module list, makes a private folder, downloads the
// package into it and has it verified into an archive. RunSteps wraps Steps and cleans up after a
// failure, while Stop may be called from another thread and is noticed before the next step. The
// status and progress functions report each step, and the failures are kept for the dialog to
// show. These values are the loop counter in Steps, so they must stay consecutive and agree with
// kStepCount.
enum Step { kStepPrepare = 0, kStepDownload = 1, kStepUpdate = 2 };

}  // namespace

std::string CqemUpdMakePrivateFolder() {
  char temp[MAX_PATH + 1] = {};
  // When the buffer is too small the call returns the length needed, so a length not below the
  // buffer size falls back to "/tmp/".
  const DWORD length = GetTempPathA(sizeof temp, temp);
  std::string pattern =
      length > 0 && length < sizeof temp ? std::string(temp, length) : std::string("/tmp/");
  if (pattern.back() != '/') pattern += '/';
  // mkdtemp needs the six X at the end and overwrites them in place.
  pattern += "qemUpd.XXXXXX";
  // mkdtemp makes the folder with mode 0700 and a name nobody could have planted.
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// The stop event resets itself: one Stop ends one wait, which is enough because Steps returns at
// once.
CqemUpdWorker::CqemUpdWorker(CqemUpdSettings settings, const CqemUpdGeneration& generation,
                             CqemString programFolder)
    : m_settings(std::move(settings)),
      m_generation(generation),
      m_programFolder(std::move(programFolder)),
      m_stop(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

// Unless m_keep is set, the whole folder goes, with whatever DeleteFiles did not remove. The
// thread in RunSteps must have ended before, since it waits on the event closed here.
CqemUpdWorker::~CqemUpdWorker() {
  if (!m_keep && !m_folder.empty()) (void)platform::RemoveTreeNoFollow(m_folder);
  if (m_stop) CloseHandle(m_stop);
}

void CqemUpdWorker::Stop() noexcept {
  if (m_stop) SetEvent(m_stop);
}

bool CqemUpdWorker::StopAsked() noexcept {
  // Waits up to 100 ms for a stop. Without an event nobody could stop the run, so that counts as
  // asked.
  return !m_stop || WaitForSingleObject(m_stop, update::kStopPollMs) == WAIT_OBJECT_0;
}

void CqemUpdWorker::DeleteFiles() noexcept {
  if (!m_archivePath.empty()) DeleteFileA(m_archivePath.c_str());
  if (!m_packagePath.empty()) DeleteFileA(m_packagePath.c_str());
}

int CqemUpdWorker::RunSteps() noexcept {
  int result = 1;
  try {
    result = Steps();
  } catch (const std::exception&) {
    Status(update::kTextUnexpectedError);
    result = 1;
  }
  // A stop comes here too, so a package already downloaded is deleted. The files must go before
  // their paths are cleared; after success all of it stays for the caller.
  if (result != 0) {
    DeleteFiles();
    m_archive.Free();
    m_archivePath.clear();
    m_packagePath.clear();
  }
  return result;
}

int CqemUpdWorker::Steps() {
  m_failures.clear();
  // These live outside the loop because the second download attempt and the verification still
  // need them.
  CqemString digest;
  std::string address;
  int attempt = 0;
  for (int step = kStepPrepare; step < update::kStepCount; ++step) {
    if (StopAsked()) return 1;
    switch (step) {
      case kStepPrepare:
        Status(update::kTextStepPrepare);
        Progress(1);
        digest = CqemUpdModuleListDigest(m_settings.installFolder, m_programFolder, m_generation);
        if (digest.IsEmpty()) {
          Status(update::kTextPrepareFailed);
          return 1;
        }
        m_folder = CqemUpdMakePrivateFolder();
        if (m_folder.empty()) {
          Status(update::kTextPrepareFailed);
          return 1;
        }
        break;
      case kStepDownload: {
        Status(update::kTextStepDownload);
        Progress(2);
        const char* base =
            attempt == 0 ? m_settings.serverUrl.GetText() : update::kFallbackEndpoint;
        // Kept without the query, as the failure text names only the endpoint.
        address = base;
        const CqemString request =
            CqemUpdRequestAddress(base, m_settings.requestParameter, m_generation.product, digest);
        CqemString package;
        package.SetText(m_folder.c_str());
        if (package.SetTempFileName("/qem") != QEM_S_OK) {
          Status(update::kTextDownloadFailed);
          return 1;
        }
        m_packagePath = package.GetText();
        CqemDownload download;
        const DWORD rc =
            download.DoDownload(kDownloadToNamedFile, request.GetText(), CqemString(), package);
        if (!CqemSucceeded(rc)) {
          m_failures.push_back({address, rc});
          DeleteFileA(m_packagePath.c_str());
          m_packagePath.clear();
          if (++attempt < update::kDownloadAttempts) {
            // A failure at step 1 sets step to 0 and the loop's increment makes it 1 again, now
            // with attempt 1 and the fallback. A second failure makes attempt 2 and ends the run.
            --step;  // the same step again, on the fallback endpoint
            break;
          }
          Status(update::kTextDownloadFailed);
          return 1;
        }
        break;
      }
      case kStepUpdate: {
        Status(update::kTextStepUpdate);
        Progress(3);
        m_archivePath = m_folder + "/qemArchive.zip";
        if (const DWORD checked =
                CqemUpdVerifyPackage(m_archivePath.c_str(), m_packagePath.c_str(), &m_archive);
            checked != QEM_S_OK) {
          // The third value marks a refused package, reported under the endpoint that delivered
          // it; the other endpoint is not tried.
          m_failures.push_back({address, checked, true});
          // With the path cleared DeleteFiles skips the archive, and anything left of it goes with
          // the folder.
          m_archivePath.clear();
          Status(update::kTextDownloadFailed);
          return 1;
        }
        return 0;
      }
    }
  }
  return 1;
}

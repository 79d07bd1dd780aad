// CqemUpdWorker: one update run's three steps (module-list digest, download with one retry on
// the fallback endpoint, package check), in a private folder of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/update/update_query.h"
#include "core/base/byte_string.h"
#include "platform/os/types.h"

// A step that failed: the service address asked (without the query), and the download's result
// (0xE2000000 alone: no connection; with a status: the HTTP status the service answered) or,
// when package is set, the package check's.
struct CqemUpdFailure {
  std::string address;
  DWORD result = 0;
  bool package = false;
};

class CqemUpdWorker final {
 public:
  // Status text ids and progress positions as the steps reach them; called on the worker's
  // thread.
  using StatusFunction = std::function<void(UINT textId)>;
  using ProgressFunction = std::function<void(int position)>;

  CqemUpdWorker(CqemUpdSettings settings, const CqemUpdGeneration& generation,
                CqemString programFolder);
  CqemUpdWorker(const CqemUpdWorker&) = delete;
  CqemUpdWorker& operator=(const CqemUpdWorker&) = delete;
  // Removes the private folder and what is in it, unless TakeResult handed the files on.
  ~CqemUpdWorker();

  void SetStatusFunction(StatusFunction f) { m_status = std::move(f); }
  void SetProgressFunction(ProgressFunction f) { m_progress = std::move(f); }

  // The steps; 0 when the package was fetched and checked, 1 on any failure or a stop (the
  // files made so far are deleted again then). Exceptions end in text 114, never leave.
  int RunSteps() noexcept;
  // Asks the worker to stop before its next step (safe from any thread; an unnamed event of
  // this process, so no other process can stop or start it).
  void Stop() noexcept;

  // After RunSteps gave 0: the package file, the archive file (both in the private folder,
  // 0700, made with CREATE_NEW) and the checked archive bytes.
  const std::string& PackagePath() const { return m_packagePath; }
  const std::string& ArchivePath() const { return m_archivePath; }
  const std::string& Folder() const { return m_folder; }
  const CqemString& Archive() const { return m_archive; }
  // The failed attempts and package check of the last RunSteps, in order.
  const std::vector<CqemUpdFailure>& Failures() const { return m_failures; }
  // Leaves the folder and its files for the installer.
  void KeepFiles() { m_keep = true; }
  // Deletes the package and archive files now.
  void DeleteFiles() noexcept;

 private:
  bool StopAsked() noexcept;
  void Status(UINT id) {
    if (m_status) m_status(id);
  }
  void Progress(int position) {
    if (m_progress) m_progress(position);
  }
  int Steps();

  CqemUpdSettings m_settings;
  const CqemUpdGeneration& m_generation;
  CqemString m_programFolder;
  StatusFunction m_status;
  ProgressFunction m_progress;
  HANDLE m_stop = nullptr;
  std::string m_folder;
  std::string m_packagePath;
  std::string m_archivePath;
  CqemString m_archive;
  std::vector<CqemUpdFailure> m_failures;
  bool m_keep = false;
};

// A new folder only this user can enter (0700), below the system's temporary folder; empty
// on failure.
std::string CqemUpdMakePrivateFolder();

// CupsServer: a private cupsd for one test program (its socket, spool and logs in a temporary
// folder, reached through CUPS_SERVER, which is set for this process and what it starts) with
// PDF printers: queues whose only filter keeps each job's PDF unchanged as "<job id>.pdf" in
// the fixture's folder. Stopped by the destructor (SIGTERM, SIGKILL after a grace period).
// Throws std::runtime_error when cupsd does not come up.
#pragma once

#include <string>
#include <vector>

#include "testing/files.h"

namespace qem::testing {

class CupsServer final {
 public:
  CupsServer();
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Adds an enabled, accepting PDF queue; the first one added can be made the default.
  void AddPdfPrinter(const std::string& name, bool makeDefault = false);
  // Adds an enabled, accepting queue whose driver takes no document format anyone sends: CUPS
  // refuses every job with "document-format-not-supported".
  void AddRefusingPrinter(const std::string& name, bool makeDefault = false);
  // The PDFs the queues kept, oldest job first.
  std::vector<std::string> JobFiles() const;
  // Waits until the number of kept PDFs reaches count (the filter runs after the submission
  // returns); false after timeoutMs.
  bool WaitForJobs(std::size_t count, int timeoutMs = 15000) const;
  // The queue a kept job went to ("A" for a job of queue A), from the file "<job id>.queue".
  static std::string QueueOf(const std::string& jobFile);
  // The job's title (lp gives a file's name), from the file "<job id>.title".
  static std::string TitleOf(const std::string& jobFile);
  const std::string& Socket() const { return m_socket; }
  std::string Folder() const { return m_folder.path().string(); }
  std::string JobFolder() const { return m_public + "/jobs"; }

 private:
  void AddPrinter(const std::string& name, const std::string& driver, bool makeDefault);

  TempFolder m_folder{"cups"};
  // The filter, the spooled files and the kept jobs: a folder of its own that the cupsd's filter user (lp when
  // the test runs as root) can reach, unlike the test's private temporary folder.
  std::string m_public;
  std::string m_socket;
  int m_cupsd = -1;
};

// True when cupsd and lpadmin are installed.
bool CupsAvailable();

}  // namespace qem::testing

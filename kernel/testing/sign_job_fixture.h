// What the signing job tests through sem_DoJob share: Quillbox.Job1 objects run as a caller runs
// them, the soft token in the kernel's lists with its container, and the test time-stamp front.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/com_ptr.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_interface.h"

class CqemIdentifyThread;

namespace kernel_test {

std::string Base64(const std::string& bytes);

// A Quillbox.Job1 object of one job, its items and its run through sem_DoJob.
class Job {
 public:
  explicit Job(LONG id);
  Job& Text(DWORD id, const std::string& text);
  Job& Number(DWORD id, LONG number);
  // sem_DoJob as the host calls it, with the flags added; the job's result.
  DWORD Run(LONG flags = 0);
  // A text item as it is, a number item in decimal (as unsigned), else empty.
  std::string Item(DWORD id);

 private:
  void Set(DWORD id, VARIANT value);
  platform::ComPtr<IqemJob> m_job;
};

// SetUpTestSuite's part: the Qt application, COM, the registered job server and the stage's
// German texts.
void SetUpSignJobSuite();

// The soft token in the kernel's lists over base/modules/: qem0pfx holding the PKCS#12 file,
// "Soft-Slot" identified, and its container as job 0x3201 reports it.
class SoftTokenJobs {
 public:
  SoftTokenJobs();
  ~SoftTokenJobs();
  // Fatal failures through gtest, with the kernel log (log) in their messages.
  void Start(const std::filesystem::path& base, std::string_view p12,
             std::filesystem::copy_options p12Copy, const std::string& log);
  void Stop();
  std::string m_container;

 private:
  std::unique_ptr<CqemIdentifyThread> m_thread;
};

// The test time-stamp front qem4TSP0 as the test PKI's TSA: its calls logged to calls, answers
// from files/tsa, the TSA configuration for `openssl ts -reply` in files/tsa.cnf (returned).
// The test gives the answering command (QEM_FIXTURE_DOJOB_qem4TSP0), then loads the front.
std::string SetUpTestTsa(const std::filesystem::path& files, const std::string& calls);
void LoadTestTsaFront();  // fatal failure when it does not load
void RemoveTestTsa();

}  // namespace kernel_test

// CqemCcidModuleApp: the module-wide state of qem0ccid, the token module for readers with a PIN
// pad, on the PC/SC module's object. It opens a reader job only for a reader whose part 10
// features allow PIN entry on its pad, carries card access itself, turns the kernel's PIN
// commands into PIN entry on the pad with the prompt window, and reports reader and card
// changes through the host job interface.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/config/module.h"
#include "modules/token/token_module_app.h"

class CqemCcidModuleApp final : public CqemTokenModuleApp {
 public:
  CqemCcidModuleApp();
  ~CqemCcidModuleApp() override;

  // initialize after the record's checks: 0x21000001, 0xE100FFFC without the language module,
  // 0 on a system version the module does not run on.
  DWORD Initialise(const std::string& moduleFolder, tagSqemModuleInfo& info);
  // finalize: the watch stops, jobs are disconnected and closed, the language module freed.
  void Finish();

  // SetJob by reader name, or (next true) for the next unregistered reader without a job.
  DWORD OpenReaderJob(std::string name, bool next, LONG* job);
  DWORD CloseReaderJob(LONG job);
  // Step 5 of the job's life: the card handle let go; true when that worked.
  bool Disconnect(CqemTokenReaderJob& job);
  // A card command or reader command (0x4201, 0x4203): 0, or the failure (nothing stored).
  DWORD Command(CqemTokenReaderJob& job, const std::string& command);
  // The watch starts with the ignore list read afresh.
  DWORD StartCcidWatch();

  void SetHostInterface(DWORD token) noexcept { m_hostInterface = token; }
  std::mutex& GetDataLock() noexcept { return m_getDataLock; }
  DWORD HandlingFlags() const noexcept { return m_handlingFlags; }
  // Whether the ATR matches the ignore list of qem0.ini.
  bool IgnoredAtr(const std::string& atr);

 protected:
  void Notify(CqemTokenReaderJob& job, DWORD code) override;
  bool Reportable(const std::string& atr) override { return !IgnoredAtr(atr); }
  void BeforePass() override;
  void WatchEnded() override;

 private:
  void Discover();

  std::string m_folder;
  HMODULE m_resources = nullptr;
  bool m_coordinated = false;
  DWORD m_handlingFlags = 0;
  std::atomic<DWORD> m_hostInterface{0};
  std::string m_opened;  // names of the jobs opened so far, each followed by ";"
  std::vector<std::string> m_unregistered;
  std::size_t m_handedOut = 0;
  std::string m_ignoreList;
  std::mutex m_getDataLock;
};

CqemCcidModuleApp& CqemCcidModule();

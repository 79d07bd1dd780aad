// CqemTokenModuleApp: the module-wide state of a token-access module on PC/SC (known readers,
// reader jobs, host window, watch thread), and CqemTokenReaderJob, one reader job.
//
// Job handles are entries of the process's handle table, not addresses (a LONG cannot carry a
// pointer here). The watch thread and CloseJob share the job list under one lock, and each job
// keeps its own reader number and watch flags, so closing a job never shifts another's.
//
// The module context and the jobs' connections have one owner, the context lock: the context
// is established, replaced and released, and a job connected, disconnected or given its
// context, only under it. Card commands run outside it (a PIN entry waits for the user) on the
// card handle alone, which no other thread releases: the context goes only when it is invalid
// anyway, or with the watch or the module. When the two locks nest, the context lock is the
// outer one.
//
// A context lives only as long as the card service that gave it: restarted or stopped, the
// service leaves the client library's table entry standing (SCardIsValidContext still answers
// success), and every later call fails. So any call whose result says the service, the handle
// or the reader went (ContextLost) marks the context lost; the watch's next pass, or at once the
// next host call that needs it, releases it and establishes a new one, and the watch reports
// each reader gone and then back, so the host forgets the cards of the old service.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/thread.h"
#include "core/config/winscard_binding.h"
#include "modules/token/pin_structures.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

inline constexpr DWORD QEM_SCT_CARD_INSERTED = 0x8080u;
inline constexpr DWORD QEM_SCT_CARD_REMOVED = 0x808Bu;
inline constexpr DWORD QEM_SCT_READER_REMOVED = 0x8096u;
inline constexpr DWORD QEM_SCT_READER_ATTACHED = 0x8097u;

// Handling flags: bit 0 card access through the module, bit 4 secure PIN entry.
inline constexpr DWORD QEM_SCT_HANDLES_CARD = 0x1u;
inline constexpr DWORD QEM_SCT_SECURE_PIN = 0x10u;

// What a PC/SC query answers for a reader that is gone.
inline constexpr DWORD QEM_SCARD_E_NO_READERS_AVAILABLE = 0x8010002Eu;
// A context or card handle PC/SC does not know (SCARD_E_INVALID_HANDLE).
inline constexpr DWORD QEM_SCARD_E_INVALID_HANDLE = 0x80100003u;

// Whether a PC/SC result says the context is dead: SCARD_E_NO_SERVICE,
// SCARD_E_SERVICE_STOPPED, SCARD_E_INVALID_HANDLE or SCARD_E_READER_UNAVAILABLE.
bool CqemScardContextLost(DWORD rv) noexcept;

class CqemTokenReaderJob final : public platform::HandleObject {
 public:
  // What the watch thread reads beside the host's calls is atomic.
  std::atomic<QemScardContext> m_context{0};
  std::atomic<QemScardHandle> m_card{0};
  LONG m_lastResult = 0;
  std::atomic<DWORD> m_shareMode{2};
  std::atomic<DWORD> m_protocol{2};
  std::atomic<BYTE> m_transaction{0};
  std::string m_atr;
  std::string m_response;
  bool m_hasResponse = false;
  std::string m_name;
  std::vector<CqemReaderFeature> m_features;
  // Secure PIN entry (the CCID module): what the reader probe found and the prompt shows.
  bool m_securePin = false, m_supported = false;
  CqemPinKinds m_kinds;
  std::string m_cardName, m_pinName;

  // The host's reader number (the last one given), -1 before any.
  std::atomic<LONG> m_number{-1};
  // Watch flags: known, fresh, card.
  bool m_known = true, m_fresh = true, m_cardIn = false;
};

struct CqemTokenModuleSettings {
  const char* moduleName;    // "qem0pcsc.dll": the section of its settings files
  const char* ignoreFile;    // the bare-named file with the readers to ignore
  const char* info;          // the descriptor text (0xC0000003)
  DWORD order;               // dwOrder written by initialize
  DWORD handlingFlags;       // QEMJOB_NP_SCT_TYPE
  DWORD watchPeriod;         // ms between watch passes
  bool needsIsValidContext;  // the binding's requirement
};

class CqemTokenModuleApp {
 public:
  explicit CqemTokenModuleApp(const CqemTokenModuleSettings& settings);
  // Shutdown. A module that overrides the watch's hooks calls Shutdown in its own destructor.
  virtual ~CqemTokenModuleApp();
  CqemTokenModuleApp(const CqemTokenModuleApp&) = delete;
  CqemTokenModuleApp& operator=(const CqemTokenModuleApp&) = delete;
  // Stops the watch thread (StopNoWait, then waiting while it runs), closes the jobs and forgets
  // what initialize found. The host's Unload calls finalize, and the library may stay mapped
  // after it (the C++ runtime's unique symbols keep it), so a later load starts afresh.
  void Shutdown();

  const CqemTokenModuleSettings& Settings() const noexcept { return m_settings; }
  CqemWinscard& Pcsc() noexcept { return m_pcsc; }

  bool IsInitialised() const noexcept { return m_initialised; }
  // Share mode from qem0.ini in the module folder, reader discovery; sets the initialised flag.
  void Initialise(const std::string& moduleFolder);

  // SetJob with a reader name: 0x21000001 with *job set, 0 when ignored or not listed.
  DWORD OpenReader(const std::string& name, LONG* job);
  std::shared_ptr<CqemTokenReaderJob> Find(LONG job);
  DWORD Close(LONG job);

  void SetWindow(HWND window) noexcept { m_window = window; }
  void Post(const CqemTokenReaderJob& job, DWORD code);

  // The watch thread: started when a reader job exists (the answer is always 0x21000001).
  DWORD StartWatch();
  DWORD StopWatch();

  // Presence check of one reader (0x4104).
  void PresenceCheck(const CqemTokenReaderJob& job, LONG number);

  // Card access of a reader job (handling-flag bit 0).
  DWORD Connect(CqemTokenReaderJob& job);
  DWORD Transmit(CqemTokenReaderJob& job, std::string command);
  DWORD ReaderCommand(CqemTokenReaderJob& job, const std::string& command);
  DWORD PowerOff(CqemTokenReaderJob& job);

  // The status of one reader: 0 with event state and ATR, 0x8010002E when it is gone.
  DWORD ReaderState(QemScardContext context, const std::string& reader, DWORD& eventState,
                    std::string* atr);

  // Notes the result of a PC/SC call: a lost context is renewed (see above). Returns rv.
  DWORD Note(DWORD rv) noexcept {
    if (CqemScardContextLost(rv)) m_contextLost = true;
    return rv;
  }
  // How many times the module context was given up as lost.
  unsigned ContextRenewals() const noexcept { return m_contextGeneration; }

 protected:
  // The watch's hooks: how a change is told (a message to the host window here), whether a
  // card with that ATR is reported, and what runs before each pass.
  virtual void Notify(CqemTokenReaderJob& job, DWORD code) { Post(job, code); }
  virtual bool Reportable(const std::string& atr) { return true; }
  virtual void BeforePass() {}
  // What the watch's end does with the module context: released here (the PC/SC module's jobs
  // take it from the watch's start again).
  virtual void WatchEnded();
  // The jobs of the job list, taken under its lock.
  std::vector<std::shared_ptr<CqemTokenReaderJob>> Jobs();

  DWORD Watch(CqemThread& thread);
  void ReadAtr(CqemTokenReaderJob& job);
  // Under the context lock: a context noted lost is released and a new one established (0 while
  // the service does not answer, tried again at the next call); every job takes the new one
  // and loses its connection, which went with the old. True when a context is held afterwards.
  bool RenewLostContext();
  DWORD ConnectOnce(CqemTokenReaderJob& job);

  const CqemTokenModuleSettings m_settings;
  CqemWinscard m_pcsc;
  bool m_initialised = false;
  DWORD m_shareMode = 2;
  std::atomic<HWND> m_window{nullptr};
  std::string m_known;  // every name found, each followed by ";"

  std::mutex m_lock;  // the job list
  std::vector<std::pair<LONG, std::shared_ptr<CqemTokenReaderJob>>> m_jobs;

  std::mutex m_presenceLock;
  QemScardContext m_presence = 0;
  std::mutex m_contextLock;  // the module context and the jobs' connections (above)
  QemScardContext m_watchContext = 0;
  std::atomic<bool> m_contextLost{false};
  std::atomic<unsigned> m_contextGeneration{0};
  CqemThread m_thread;  // last: stopped before the members it reads
};

// The module-wide state, reader discovery, the watch thread and card access of a token module.
#include "modules/token/token_module_app.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/base/guard.h"
#include "core/base/ini_read.h"
#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"

namespace {

constexpr DWORD kInfinite = 0xFFFFFFFFu;
// One event state can carry several bits, so they are tested with & and not by equality.
constexpr DWORD kStatePresent = 0x20u, kStateEmpty = 0x10u, kStateUnavailable = 0x08u,
                kStateUnknown = 0x04u;
constexpr DWORD kUnknownReader = 0x80100009u;  // pcsc-lite's word for a reader that is gone
constexpr DWORD kNoSmartcard = 0x8010000Cu, kRemovedCard = 0x80100069u;
constexpr DWORD kNotTransacted = 0x80100016u;  // SCARD_E_NOT_TRANSACTED
constexpr DWORD kShareDirect = 3, kUnpowerCard = 2, kAttrAtrString = 0x00090303u;
constexpr DWORD kInvalidHandle = QEM_SCARD_E_INVALID_HANDLE, kReaderUnavailable = 0x80100017u,
                kNoService = 0x8010001Du, kServiceStopped = 0x8010001Eu;

std::string Hex8(DWORD code) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", code);
  return text;
}

// The trace lines go to the empty log writer: composed, not written.
void Trace(const std::string& line) {
  static CqemLog log;
  log.Write(line.c_str());
}

}  // namespace

// kUnknownReader is not among these: it concerns one reader, and ReaderState turns it into the
// answer for a reader that is gone, while the context stays in use.
bool CqemScardContextLost(DWORD rv) noexcept {
  return rv == kNoService || rv == kServiceStopped || rv == kInvalidHandle ||
         rv == kReaderUnavailable;
}

CqemTokenModuleApp::CqemTokenModuleApp(const CqemTokenModuleSettings& settings)
    : m_settings(settings),
      m_pcsc("libpcsclite.so.1", settings.needsIsValidContext),
      m_thread([this](CqemThread& thread) { return Watch(thread); }) {}

CqemTokenModuleApp::~CqemTokenModuleApp() { Shutdown(); }

// Can run twice, from a derived destructor and again from this class's own, so the second run must
// find nothing left: m_presence is 0 and m_jobs empty. The thread is stopped before m_lock is
// taken, because the watch needs that lock in Jobs() and at its end; holding it while waiting
// would deadlock.
void CqemTokenModuleApp::Shutdown() {
  // The stop request, then waiting until the loop has ended (state 2 also stands for a failed
  // start, which has no thread to wait for: Stop answers at once then).
  m_thread.StopNoWait();
  m_thread.Stop(0);
  {
    std::lock_guard lock(m_presenceLock);
    if (m_presence) m_pcsc.ReleaseContext(m_presence);
    m_presence = 0;
  }
  std::lock_guard lock(m_lock);
  for (const auto& entry : m_jobs) qem::CloseModuleJob<CqemTokenReaderJob>(entry.first);
  m_jobs.clear();
  m_known.clear();
  m_window = nullptr;
  m_initialised = false;
}

// The folder must end with a separator, as the file name is appended directly. The names end up in
// m_known, which OpenReader searches without a lock, so this has to finish before readers are
// opened.
void CqemTokenModuleApp::Initialise(const std::string& moduleFolder) {
  CqemString mode;
  const std::string ini = moduleFolder + "qem0.ini";
  static_cast<void>(CqemReadIniString(ini.c_str(), m_settings.moduleName, "SHAREMODE", mode, ""));
  // A missing file or key reads as empty and gives shared mode (2), like other text. In shared
  // mode ConnectOnce also begins a transaction.
  m_shareMode = mode.IsEqualText("SCARD_SHARE_EXCLUSIVE") ? 1 : 2;
  // Set before discovery, so the early returns below still leave the module initialised, with the
  // registry's readers known.
  m_initialised = true;

  std::vector<std::string> registry;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Calais\\Readers", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    for (DWORD i = 0; i < count; ++i) {
      char name[260];
      DWORD length = sizeof name;
      if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
              ERROR_SUCCESS ||
          length == 0 || length >= 260)
        continue;
      Trace(std::string(name) + " found in registry");
      m_known += std::string(name) + ";";
      registry.emplace_back(name);
    }
    RegCloseKey(key);
  }

  QemScardContext context = 0;
  if (m_pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &context) != 0) return;
  char buffer[1024];
  DWORD length = sizeof buffer;
  const DWORD listed = m_pcsc.ListReaders(context, "SCard$DefaultReaders\0", buffer, &length);
  // Released before the result is checked, so the context is given back on failure too.
  m_pcsc.ReleaseContext(context);
  if (listed != 0) return;
  // The names are zero-terminated, one after the other, and an empty name ends the list. With
  // "AB", 0, "CD", 0, 0 the names start at 0 and 3, and the zero at 6 stops the loop. strnlen
  // keeps an unterminated name inside the buffer.
  for (DWORD at = 0; at < length && at < sizeof buffer && buffer[at];) {
    const std::string name(buffer + at, strnlen(buffer + at, sizeof buffer - at));
    at += static_cast<DWORD>(name.size()) + 1;
    Trace(name + " found via PCSC");
    m_known += name + ";";
    bool both = false;
    for (const std::string& r : registry) both = both || r == name;
    Trace(name + (both ? " found also in Registry" : " found via PC/SC only"));
  }
}

DWORD CqemTokenModuleApp::OpenReader(const std::string& name, LONG* job) {
  Trace(name);
  CqemString value;
  static_cast<void>(CqemReadIniString(m_settings.ignoreFile, m_settings.moduleName, name.c_str(),
                                      value, ""));
  if (value.IsEqualText("ignore")) {
    Trace(" ignored.");
    return 0;
  }
  // The separator belongs to the search: "Reader 1;" is not found in "Reader 10;", where the bare
  // name would be.
  if (m_known.find(name + ";") == std::string::npos) {
    Trace(" not listed.");
    return 0;
  }
  std::shared_ptr<CqemTokenReaderJob> record;
  LONG handle = 0;
  try {
    record = std::make_shared<CqemTokenReaderJob>();
    record->m_shareMode = m_shareMode;
    record->m_name = name;
    handle = qem::OpenModuleJob(record);
    std::lock_guard lock(m_lock);
    m_jobs.emplace_back(handle, record);
  } catch (const std::bad_alloc&) {
    // The handle is non-zero only when the job was already in the process's table and adding it to
    // m_jobs failed. It is taken out again so that no handle remains which the module does not
    // list.
    if (handle) qem::CloseModuleJob<CqemTokenReaderJob>(handle);
    return QEM_E_MEMORY;
  }
  *job = handle;
  Trace(" handled");
  return QEM_S_OK;
}

// The caller gets a share in the record, so it stays valid even if another thread closes the job
// meanwhile.
std::shared_ptr<CqemTokenReaderJob> CqemTokenModuleApp::Find(LONG job) {
  std::lock_guard lock(m_lock);
  for (const auto& [handle, record] : m_jobs)
    if (handle == job) return record;
  return nullptr;
}

// A watch pass that took its copy of the list earlier may still finish its work on this record;
// the shared pointer keeps it alive until then.
DWORD CqemTokenModuleApp::Close(LONG job) {
  std::lock_guard lock(m_lock);
  for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
    if (it->first != job) continue;
    m_jobs.erase(it);
    return qem::CloseModuleJob<CqemTokenReaderJob>(job);
  }
  return QEM_E_BAD_HANDLE;
}

// Without a reader number there is no message to address, so the change is dropped. Number 3 gives
// message 0x8003.
void CqemTokenModuleApp::Post(const CqemTokenReaderJob& job, DWORD code) {
  if (job.m_number < 0) return;
  PostMessageA(m_window, 0x8000u + static_cast<UINT>(job.m_number), 0, static_cast<LPARAM>(code));
}

DWORD CqemTokenModuleApp::ReaderState(QemScardContext context, const std::string& reader,
                                      DWORD& eventState, std::string* atr) {
  BYTE bytes[36];
  DWORD length = sizeof bytes;
  eventState = 0;
  // The state passed as known is 0, PC/SC's "unaware", which makes the query answer at once with
  // the current state. The infinite timeout therefore does not hold up a pass.
  const DWORD rv =
      m_pcsc.GetStatusChange(context, kInfinite, reader.c_str(), 0, &eventState, bytes, &length);
  // pcsc-lite names a reader that is gone by its own word or by the unknown state; a configured
  // reader whose driver reports the device gone stays listed, unavailable.
  if (rv == kUnknownReader || (rv == 0 && (eventState & (kStateUnknown | kStateUnavailable))))
    return QEM_SCARD_E_NO_READERS_AVAILABLE;
  // On failure the caller's ATR is left as it was.
  if (rv == 0 && atr) atr->assign(reinterpret_cast<const char*>(bytes), length);
  return rv;
}

// Without a job nothing starts although the answer is success, so it has to be called again once a
// job is open. The lock is given up before Start, since the new thread takes it in Jobs().
DWORD CqemTokenModuleApp::StartWatch() {
  bool any = false;
  {
    std::lock_guard lock(m_lock);
    any = !m_jobs.empty();
  }
  if (any && m_thread.GetState() != CqemThread::kRunning) m_thread.Start();
  return QEM_S_OK;
}

DWORD CqemTokenModuleApp::StopWatch() {
  m_thread.Stop(0);
  return QEM_S_OK;
}

std::vector<std::shared_ptr<CqemTokenReaderJob>> CqemTokenModuleApp::Jobs() {
  std::vector<std::shared_ptr<CqemTokenReaderJob>> jobs;
  std::lock_guard lock(m_lock);
  for (const auto& entry : m_jobs) jobs.push_back(entry.second);
  return jobs;
}

// The caller holds m_contextLock. When nothing is marked lost, this only tells whether a context
// exists and does not establish a first one; Watch does that.
bool CqemTokenModuleApp::RenewLostContext() {
  if (!m_contextLost) return m_watchContext != 0;
  if (m_watchContext) {
    Trace("module context lost, renewed");
    m_pcsc.ReleaseContext(m_watchContext);
    m_watchContext = 0;
    // Counted only when an old context is given up, not for each attempt. If the service is down
    // for three passes, the first raises the count by one and the other two only retry, so the
    // watch reports the readers gone once.
    ++m_contextGeneration;
  }
  if (m_pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &m_watchContext) != 0) m_watchContext = 0;
  // The mark stays set when no context could be had, which makes the next call try again.
  if (m_watchContext) m_contextLost = false;
  std::lock_guard lock(m_lock);
  for (const auto& [handle, job] : m_jobs) {
    job->m_context = m_watchContext;
    job->m_card = 0;
    job->m_transaction = 0;
    job->m_protocol = 0;
    job->m_atr.clear();
  }
  return m_watchContext != 0;
}

void CqemTokenModuleApp::WatchEnded() {
  std::lock_guard lock(m_contextLock);
  if (m_watchContext) m_pcsc.ReleaseContext(m_watchContext);
  m_watchContext = 0;
}

// Each pass compares a reader's state with its job's flags and notifies only changes. m_known
// means the reader answered, m_fresh that its arrival is still to be told, and m_cardIn that its
// card was reported. For a reader with a card inside, the first successful pass sends 0x8097 and
// then, if the card is reportable, 0x8080. When the reader goes, 0x808B and 0x8096 follow.
DWORD CqemTokenModuleApp::Watch(CqemThread& thread) {
  try {
    std::vector<std::shared_ptr<CqemTokenReaderJob>> jobs = Jobs();
    for (const auto& job : jobs) {
      // A restarted watch begins from nothing, so readers and cards already present are reported
      // again.
      job->m_known = job->m_fresh = true;
      job->m_cardIn = false;
    }
    {
      std::lock_guard lock(m_contextLock);
      if (!m_watchContext) m_pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &m_watchContext);
      for (const auto& job : jobs) job->m_context = m_watchContext;
    }
    unsigned seenGeneration = m_contextGeneration;
    while (!thread.IsStopRequested()) {
      BeforePass();
      QemScardContext context = 0;
      {
        std::lock_guard lock(m_contextLock);
        static_cast<void>(RenewLostContext());
        // The copy lets the status queries run outside the lock, so a host connect need not wait
        // for them.
        context = m_watchContext;
      }
      // A renewed context (here or by a host call): the readers of the old service are
      // reported gone, and found again by the passes on the new one.
      const unsigned generation = m_contextGeneration;
      const bool renewed = generation != seenGeneration;
      seenGeneration = generation;
      // Taken anew in each pass, so jobs opened while the watch runs join in. Their flags start as
      // known and fresh, which gets their reader reported as attached.
      jobs = Jobs();
      for (const auto& job : jobs) {
        try {
          if (renewed && (job->m_known || job->m_fresh)) {
            Notify(*job, QEM_SCT_CARD_REMOVED);
            Notify(*job, QEM_SCT_READER_REMOVED);
            // With m_known cleared, a reader that answers in this same pass is only marked fresh
            // below. Its attached message follows in the next pass, after the removal messages.
            job->m_known = job->m_fresh = job->m_cardIn = false;
          }
          {
            // Not while a host thread connects or disconnects the card.
            std::lock_guard lock(m_contextLock);
            // Only Note uses the answer, to learn whether the context was lost.
            if (job->m_shareMode == 2 && job->m_card && job->m_transaction)
              Note(m_pcsc.Status(job->m_card));
          }
          DWORD state = 0;
          std::string atr;
          const DWORD rv = Note(ReaderState(context, job->m_name, state, &atr));
          if (rv == QEM_SCARD_E_NO_READERS_AVAILABLE) {
            // The flags keep the two messages from being repeated in each pass while the reader
            // stays away.
            if (job->m_known || job->m_fresh) {
              Notify(*job, QEM_SCT_CARD_REMOVED);
              Notify(*job, QEM_SCT_READER_REMOVED);
              job->m_known = job->m_fresh = false;
            }
          } else if (rv == 0 && !job->m_known) {
            // The flag may still be set from before the reader went. Cleared here, it lets a card
            // in the returned reader be reported as inserted.
            job->m_cardIn = false;
            job->m_fresh = job->m_known = true;
          } else if (rv == 0) {
            // Comes before the card check, so the host hears of the reader before its card.
            if (job->m_fresh) {
              Notify(*job, QEM_SCT_READER_ATTACHED);
              job->m_fresh = false;
            }
            // A card the module keeps quiet about is looked at again in the next pass.
            if (!job->m_cardIn && (state & kStatePresent)) {
              if (Reportable(atr)) {
                Notify(*job, QEM_SCT_CARD_INSERTED);
                job->m_cardIn = true;
              }
            } else if (job->m_cardIn && (state & kStateEmpty)) {
              Notify(*job, QEM_SCT_CARD_REMOVED);
              job->m_cardIn = false;
            }
          }
        } catch (...) {
          qem::NoteCaught(__func__);
          Trace("exception in inner sct watch thread");
        }
      }
      // Sleeping in short steps lets a stop request take effect after about 50 ms instead of a
      // whole period. The wait is rounded up to full steps: a period of 120 takes three, 150 ms.
      for (DWORD waited = 0; waited < m_settings.watchPeriod && !thread.IsStopRequested();
           waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    {
      // Here Notify runs with m_lock held, unlike in the passes. An override that calls Jobs(),
      // Find() or Close() would deadlock, as the mutex is not recursive.
      std::lock_guard lock(m_lock);
      for (const auto& [handle, job] : m_jobs)
        if (job->m_cardIn) {
          Notify(*job, QEM_SCT_CARD_REMOVED);
          job->m_cardIn = false;
        }
    }
    WatchEnded();
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}

// Uses a context and lock of its own, so it need not wait for a connect holding m_contextLock, and
// its results do not mark the module context lost. The message goes to the number passed in,
// whatever the job's own number is.
void CqemTokenModuleApp::PresenceCheck(const CqemTokenReaderJob& job, LONG number) {
  QemScardContext context = 0;
  {
    std::lock_guard lock(m_presenceLock);
    if (!m_presence) m_pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &m_presence);
    context = m_presence;
  }
  DWORD state = 0;
  DWORD rv = ReaderState(context, job.m_name, state, nullptr);
  if (CqemScardContextLost(rv)) {
    // The presence context went with the card service: asked once more on a new one.
    std::lock_guard lock(m_presenceLock);
    // Two checks may find the same context lost at once. The first to get the lock replaces it;
    // the second sees that m_presence differs from its copy and uses the new one instead of
    // releasing it.
    if (m_presence == context) {
      if (m_presence) m_pcsc.ReleaseContext(m_presence);
      m_presence = 0;
      if (m_pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &m_presence) != 0) m_presence = 0;
    }
    context = m_presence;
    rv = ReaderState(context, job.m_name, state, nullptr);
  }
  const UINT message = 0x8000u + static_cast<UINT>(number);
  // Results other than these two post nothing, so the host gets no answer for them.
  if (rv == 0) PostMessageA(m_window, message, 0, QEM_SCT_READER_ATTACHED);
  else if (rv == QEM_SCARD_E_NO_READERS_AVAILABLE)
    PostMessageA(m_window, message, 0, QEM_SCT_READER_REMOVED);
}

// The status query is tried first and the card attribute is the fallback. If both fail, m_atr
// keeps its old value.
void CqemTokenModuleApp::ReadAtr(CqemTokenReaderJob& job) {
  if (!job.m_context || !job.m_card) return;
  DWORD state = 0;
  std::string atr;
  if (ReaderState(job.m_context, job.m_name, state, &atr) == 0) {
    job.m_atr = atr;
    return;
  }
  BYTE bytes[32];
  DWORD length = sizeof bytes;
  const DWORD rv = Note(m_pcsc.GetAttrib(job.m_card, kAttrAtrString, bytes, &length));
  if (rv != 0) {
    Trace(job.m_name + " SCardGetAttrib SCARD_ATTR_ATR_STRING failed with 0x" + Hex8(rv));
    return;
  }
  job.m_atr.assign(reinterpret_cast<const char*>(bytes), length);
}

DWORD CqemTokenModuleApp::Connect(CqemTokenReaderJob& job) {
  std::lock_guard lock(m_contextLock);
  static_cast<void>(RenewLostContext());
  const DWORD rc = ConnectOnce(job);
  // A context found lost by this connect is renewed at once, and the connect tried on it.
  if (rc != QEM_S_OK && m_contextLost && RenewLostContext()) return ConnectOnce(job);
  return rc;
}

// The caller holds m_contextLock. T=1 is tried first; without a card the reader is connected
// directly, and after other errors T=0 is tried. Failures all come back as 0xE100FFF3, with the
// PC/SC code only in the trace.
DWORD CqemTokenModuleApp::ConnectOnce(CqemTokenReaderJob& job) {
  if (!job.m_context) return 0xE100FFF3u;
  // A non-zero m_card counts as connected, which is why the failing fallbacks below set it back to
  // 0.
  if (job.m_card) {
    Trace(job.m_name + " -> already connected");
    if (job.m_atr.empty()) ReadAtr(job);
    return QEM_S_OK;
  }
  QemScardHandle card = 0;
  DWORD protocol = 0;
  // The protocol argument is PC/SC's bit value: 2 stands for T=1, and the 1 further down for T=0.
  DWORD rv = Note(
      m_pcsc.Connect(job.m_context, job.m_name.c_str(), job.m_shareMode, 2, &card, &protocol));
  job.m_card = card;
  job.m_protocol = protocol;
  if (rv == 0) {
    Trace(job.m_name + " -> connected T1");
    ReadAtr(job);
    if (job.m_shareMode == 2) {
      if (Note(m_pcsc.BeginTransaction(job.m_card)) != 0) return 0xE100FFF3u;
      job.m_transaction = 1;
    }
    return job.m_card ? QEM_S_OK : 0xE100FFF3u;
  }
  if (rv == kNoSmartcard || rv == kRemovedCard) {
    // Compared as a prefix, so names with a reader index after this text match as well.
    if (CqemString(job.m_name.c_str())
            .StartsWithNoCase("SCM Microsystems Inc. SPRx32 USB Smart Card Reader")) {
      Trace("connect direct skipped for welll known terminal");
      return 0xE100FFF3u;
    }
    // A direct connection reaches the reader without a card and agrees no protocol. Success from
    // here therefore does not mean that a card is present, and m_atr is emptied to match.
    rv = Note(
        m_pcsc.Connect(job.m_context, job.m_name.c_str(), kShareDirect, 0, &card, &protocol));
    job.m_card = card;
    job.m_protocol = protocol;
    if (rv != 0) {
      job.m_card = 0;
      Trace(Hex8(rv) + " error connect direct");
      return 0xE100FFF3u;
    }
    Trace(job.m_name + " -> connected direct");
    job.m_atr.clear();
    return QEM_S_OK;
  }
  Trace(Hex8(rv) + " error connect T1");
  rv = Note(
      m_pcsc.Connect(job.m_context, job.m_name.c_str(), job.m_shareMode, 1, &card, &protocol));
  job.m_card = card;
  job.m_protocol = protocol;
  if (rv != 0) {
    job.m_card = 0;
    Trace(Hex8(rv) + " error connect T0");
    return 0xE100FFF3u;
  }
  Trace(job.m_name + " -> connected T0");
  ReadAtr(job);
  return QEM_S_OK;
}

// The command is taken by value because its Le bytes may be changed before sending.
DWORD CqemTokenModuleApp::Transmit(CqemTokenReaderJob& job, std::string command) {
  // An extended case-4 command (CLA INS P1 P2 00 Lc1 Lc2 data Le1 Le2) whose Le is 00 00 asks
  // for 256 bytes; only then is its Le rewritten.
  const std::size_t n = command.size();
  if (n > 7 && command[4] == 0) {
    // For 00 A4 04 00 00 00 02 3F 00 00 00, n is 11 and lc is 2, so 9 + lc fits. The final 00 00
    // becomes 01 00, which is 256.
    const std::size_t lc = (static_cast<BYTE>(command[5]) << 8) | static_cast<BYTE>(command[6]);
    if (lc > 0 && n == 9 + lc && command[n - 2] == 0 && command[n - 1] == 0) command[n - 2] = 1;
  }
  // Room for 1024 data bytes and the two status bytes.
  BYTE answer[1026];
  DWORD length = sizeof answer;
  // Without a card handle (the connection went with a lost context) nothing is sent.
  const DWORD rv = job.m_card ? Note(m_pcsc.Transmit(job.m_card, job.m_protocol,
                                                     reinterpret_cast<const BYTE*>(command.data()),
                                                     static_cast<DWORD>(command.size()), answer,
                                                     &length))
                              : kInvalidHandle;
  // A card pulled while the command is in flight: vpcd's driver answers success with no bytes.
  // Every response APDU carries SW1 SW2, so fewer bytes are no answer.
  const DWORD status = rv == 0 && length < 2 ? kNotTransacted : rv;
  job.m_lastResult = static_cast<LONG>(status);
  // Cleared before the result is checked, so after a failed command the previous answer cannot be
  // taken for the new one.
  job.m_response.clear();
  job.m_hasResponse = false;
  if (status != 0) {
    Trace(job.m_name + " -> SCardTransmit failed with 0x" + Hex8(status));
    return status;
  }
  job.m_response.assign(reinterpret_cast<const char*>(answer), length);
  job.m_hasResponse = true;
  return QEM_S_OK;
}

// Unlike Transmit, this accepts an answer without bytes as success, and then, as on failure,
// leaves m_response and m_hasResponse as they were. The PC/SC code is found only in m_lastResult.
DWORD CqemTokenModuleApp::ReaderCommand(CqemTokenReaderJob& job, const std::string& command) {
  BYTE answer[256];
  DWORD length = sizeof answer;
  // Without a card handle (the connection went with a lost context) nothing is sent.
  const DWORD rv = job.m_card ? Note(m_pcsc.Transmit(job.m_card, job.m_protocol,
                                                     reinterpret_cast<const BYTE*>(command.data()),
                                                     static_cast<DWORD>(command.size()), answer,
                                                     &length))
                              : kInvalidHandle;
  job.m_lastResult = static_cast<LONG>(rv);
  if (rv != 0) return QEM_E_EXCEPTION;
  if (length > 0) {
    job.m_response.assign(reinterpret_cast<const char*>(answer), length);
    job.m_hasResponse = true;
  }
  return QEM_S_OK;
}

DWORD CqemTokenModuleApp::PowerOff(CqemTokenReaderJob& job) {
  std::lock_guard lock(m_contextLock);
  if (!job.m_card) return QEM_E_BAD_HANDLE;
  const DWORD rv = Note(m_pcsc.Disconnect(job.m_card, kUnpowerCard));
  // Dropped even when Disconnect fails, so the next Connect opens a new connection instead of
  // taking this one as still there.
  job.m_card = 0;
  job.m_transaction = 0;
  job.m_lastResult = static_cast<LONG>(rv);
  return rv == 0 ? QEM_S_OK : QEM_E_EXCEPTION;
}

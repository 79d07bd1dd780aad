// qem0ccid: discovery, reader jobs, the reader probe, commands and the watch's reports.
#include "modules/token/ccid_module.h"

#include <cstdio>
#include <cstring>

#include "core/base/ini_read.h"
#include "core/base/log.h"
#include "core/base/os_version.h"
#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"
#include "core/config/module_token.h"
#include "core/config/options_client.h"
#include "modules/token/pin_entry.h"
#include "modules/token/pin_structures.h"
#include "platform/automation/variant.h"
#include "platform/contract/host_calls.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/os/win_errors.h"

namespace {

// Runs PC/SC readers that can take a PIN on their own pad. Initialise reads the settings, loads
// the prompt's language module and lets Discover list the readers; OpenReaderJob then probes a
// listed reader and adds it to m_jobs. Jobs and the watch share m_watchContext, which
// m_contextLock guards; where m_lock is needed as well, it is taken second. Command and Disconnect
// work on a job's card handle, Notify passes reader events to the host, and Finish takes
// everything down again.
constexpr DWORD kOrder = 0xA00u;
constexpr DWORD kFailed = static_cast<DWORD>(E_FAIL);
constexpr DWORD kUnpowerCard = 2, kLeaveCard = 0;
constexpr const char* kSection = "qem0ccid.dll";
constexpr const char* kPcscSection = "qem0pcsc0.dll";

void Trace(const std::string& line) {
  static CqemLog log;
  log.Write(line.c_str());
}

// Eight digits and the terminator fill the buffer exactly; 0x1F becomes 0000001F.
std::string Hex8(DWORD code) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", code);
  return text;
}

// Folds ASCII letters only and ignores the locale, so the bytes of UTF-8 characters outside ASCII
// stay unchanged.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The read status is dropped and a null text becomes an empty string, since a std::string must not
// be built from a null pointer.
std::string Ini(const std::string& file, const char* section, const std::string& key) {
  CqemString value;
  static_cast<void>(CqemReadIniString(file.c_str(), section, key.c_str(), value, ""));
  return value.GetText() ? std::string(value.GetText()) : std::string();
}

}  // namespace

CqemCcidModuleApp::CqemCcidModuleApp()
    : CqemTokenModuleApp({kSection, "qem0ccid.ini", "CCID-Cardreaders", kOrder, 1, 1000, true}) {}

// The watch has to stop here, while this class's overrides still exist; in the base destructor
// Notify and BeforePass could no longer be reached. After finalize this is a second run of Finish.
CqemCcidModuleApp::~CqemCcidModuleApp() { Finish(); }

// File names are appended directly to moduleFolder, so it must end with a path separator. The
// early returns come before m_initialised is set, which keeps the exports refusing job calls.
DWORD CqemCcidModuleApp::Initialise(const std::string& moduleFolder, tagSqemModuleInfo& info) {
  m_folder = moduleFolder;
  const std::string mode = Ini(m_folder + "qem0ccid.ini", kSection, "SHAREMODE");
  // The comparison is exact: any other text, including a lower-case spelling, selects 2, the
  // shared mode of PC/SC.
  m_shareMode = mode == "SCARD_SHARE_EXCLUSIVE" ? 1 : 2;

  if (!m_resources) {
    // The prompt's texts come from the language module of the user-interface language.
    CqemString language;
    std::string file = m_folder;
    if (CqemSucceeded(CqemGetOptionsClient().GetString(2, language)) && !language.IsEmpty())
      file += std::string(language.GetText()) + "0ccid.so";
    // Loaded as data, so no code of the language module runs. A language text of "EN" gives
    // EN0ccid.so; without a language the path is just the folder and the load fails.
    m_resources = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m_resources) return QEM_E_INVALID_PARAMETER;
  }

  m_coordinated = Lower(Ini(m_folder + "qem0pcsc0.ini", kPcscSection, "Handle")) == "all";
  DWORD id = 0;
  static_cast<void>(CqemIniReadNumber((m_folder + "qem0.ini").c_str(), kSection, "ID", id));
  // An ID of 0 leaves the caller's order key alone.
  if (id != 0) info.dwOrder = id;

  CqemOsVersion version;
  version.Query();
  // Versions 6 to 11 are accepted, both ends included. The 0 returned otherwise is neither
  // QEM_S_OK nor an error code.
  if (version.m_dwNumber < 6 || version.m_dwNumber > 11) return 0;

  m_handlingFlags = 1;
  m_initialised = true;
  Discover();
  return QEM_S_OK;
}

// PC/SC decides which readers are known; the registry only separates the unregistered ones. If the
// registry key cannot be opened, all accepted readers count as unregistered. If PC/SC fails, both
// lists stay empty and OpenReaderJob refuses every name.
void CqemCcidModuleApp::Discover() {
  std::vector<std::string> registry;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Calais\\Readers", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    for (DWORD i = 0; i < count; ++i) {
      char name[260];
      // Set anew for each key, because the call replaces the buffer size with the length of the
      // name.
      DWORD length = sizeof name;
      if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
              ERROR_SUCCESS ||
          length == 0 || length >= sizeof name)
        continue;
      // The same filter as in the PC/SC loop below, so a name dropped here is dropped there too
      // and does not turn up as unregistered.
      if (m_coordinated && Lower(Ini(m_folder + "qem0pcsc0.ini", kPcscSection, name)) != "ignore")
        continue;
      Trace(std::string(name) + " found in registry");
      registry.emplace_back(name);
    }
    RegCloseKey(key);
  }

  // Cleared before the early returns, so a failed listing leaves no readers from an earlier run.
  // m_handedOut indexes m_unregistered and has to restart with it.
  m_known.clear();
  m_unregistered.clear();
  m_handedOut = 0;
  QemScardContext context = 0;
  if (m_pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &context) != 0) return;
  char buffer[1024];
  DWORD length = sizeof buffer;
  // The explicit \0 and the literal's own terminator together form the double null that ends a
  // PC/SC group list.
  const DWORD listed = m_pcsc.ListReaders(context, "SCard$DefaultReaders\0", buffer, &length);
  m_pcsc.ReleaseContext(context);
  if (listed != 0) return;
  // Walks a list of null-terminated names that ends with an empty one. For "A\0B\0\0" the offsets
  // are 0 and 2, and the null at 4 stops the loop. The bounds are tested before the buffer is
  // read.
  for (DWORD at = 0; at < length && at < sizeof buffer && buffer[at];) {
    const std::string name(buffer + at, strnlen(buffer + at, sizeof buffer - at));
    at += static_cast<DWORD>(name.size()) + 1;
    // When qem0pcsc0 handles all readers this module takes only those it ignores.
    if (m_coordinated && Lower(Ini(m_folder + "qem0pcsc0.ini", kPcscSection, name)) != "ignore")
      continue;
    Trace(name + " found via PCSC");
    m_known += name + ";";
    bool both = false;
    for (const std::string& r : registry) both = both || r == name;
    Trace(name + (both ? " found also in Registry" : " found via PC/SC only"));
    if (!both) m_unregistered.push_back(name);
  }
}

DWORD CqemCcidModuleApp::OpenReaderJob(std::string name, bool next, LONG* job) {
  if (next) {
    // The position moves past each candidate looked at, whether it is taken or not. With A, B and
    // C unregistered and B already opened by name, successive calls pick A, then C, then none.
    for (name.clear(); m_handedOut < m_unregistered.size();) {
      const std::string& candidate = m_unregistered[m_handedOut++];
      if (m_opened.find(candidate + ";") == std::string::npos) {
        name = candidate;
        break;
      }
    }
    if (name.empty()) return 0;
  }
  Trace(name);
  if (Ini(m_settings.ignoreFile, kSection, name) == "ignore") {
    Trace(" ignored.");
    return 0;
  }
  if (m_known.find(name + ";") == std::string::npos) {
    Trace(" not listed.");
    return 0;
  }
  QemScardContext context = 0;
  {
    std::lock_guard lock(m_contextLock);
    static_cast<void>(RenewLostContext());
    // One context serves all jobs and the watch, so it is created only when absent. The lock is
    // let go before the probe, whose Disconnect takes it again.
    if (!m_watchContext && m_pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &m_watchContext) != 0)
      m_watchContext = 0;
    context = m_watchContext;
  }
  if (!context) {
    Trace(" SCardEstablishContext failed.");
    return QEM_E_EXCEPTION;
  }
  std::shared_ptr<CqemTokenReaderJob> record;
  try {
    record = std::make_shared<CqemTokenReaderJob>();
  } catch (const std::bad_alloc&) {
    // Caught here so that the caller learns of the memory shortage; otherwise Guarded would answer
    // QEM_E_EXCEPTION.
    return QEM_E_MEMORY;
  }
  record->m_shareMode = m_shareMode;
  // The probe: connected (directly when no card is in), features asked, disconnected again,
  // so that no card stays connected after SetJob.
  Trace(name + " -> Init");
  record->m_name = name;
  // Needed before the probe, because Disconnect refuses a job without a context. The record is not
  // in m_jobs yet, so Find cannot return it meanwhile.
  record->m_context = context;
  static_cast<void>(Connect(*record));
  const bool usable = CqemRequestFeatures(m_pcsc, *record);
  record->m_securePin = record->m_supported = usable;
  // Done before the result is tested, so a refused reader is let go as well.
  Disconnect(*record);
  if (!usable) {
    Trace(" checked but not supported");
    return 0;
  }
  const LONG handle = qem::OpenModuleJob(record);
  {
    // The watch may have replaced the context meanwhile: the job joins with the current one.
    std::lock_guard contextLock(m_contextLock);
    std::lock_guard lock(m_lock);
    record->m_context = m_watchContext;
    m_jobs.emplace_back(handle, record);
  }
  Trace(" handled");
  // CloseReaderJob does not take the name out again: enumeration passes over a reader once opened,
  // while opening it by name stays possible.
  m_opened += name + ";";
  *job = handle;
  return QEM_S_OK;
}

// The entry leaves m_jobs first, so Find no longer returns a job being closed. m_lock is released
// before Disconnect takes m_contextLock; holding both in that order would reverse OpenReaderJob's
// order and could deadlock.
DWORD CqemCcidModuleApp::CloseReaderJob(LONG job) {
  const auto record = Find(job);
  if (!record) return QEM_E_BAD_HANDLE;
  {
    std::lock_guard lock(m_lock);
    std::erase_if(m_jobs, [job](const auto& entry) { return entry.first == job; });
  }
  Disconnect(*record);
  return qem::CloseModuleJob<CqemTokenReaderJob>(job);
}

bool CqemCcidModuleApp::Disconnect(CqemTokenReaderJob& job) {
  std::lock_guard lock(m_contextLock);
  if (!job.m_context) return false;
  if (!job.m_card) {
    job.m_protocol = 0;
    Trace(job.m_name + " is disconnected");
    return true;
  }
  // A card with an active protocol is powered down. Protocol 0, as after a removal reported
  // through Notify, leaves the card as it is.
  const DWORD disposition = job.m_protocol != 0 ? kUnpowerCard : kLeaveCard;
  if (job.m_shareMode == 2 && job.m_transaction) {
    job.m_transaction = 0;
    Note(m_pcsc.EndTransaction(job.m_card, disposition));
  }
  const DWORD rv = Note(m_pcsc.Disconnect(job.m_card, disposition));
  Trace(job.m_name + " disconnected");
  // Cleared even when the call failed, so the old handle is not used again; the return value still
  // reports the failure.
  job.m_card = 0;
  job.m_protocol = 0;
  return rv == 0;
}

DWORD CqemCcidModuleApp::Command(CqemTokenReaderJob& job, const std::string& command) {
  // Outside the context lock: a PIN entry waits for the user, and the card handle stays valid
  // while the context does (the watch replaces only a context that is invalid already).
  if (!job.m_context || !job.m_card || command.size() < 2) return kFailed;
  job.m_response.clear();
  job.m_hasResponse = false;
  const BYTE ins = static_cast<BYTE>(command[1]);
  // The second byte alone decides; the class byte before it is not examined.
  if (ins == 0x18 || ins == 0x19) return Note(CqemPinCommand(m_pcsc, job, command, m_resources));
  BYTE answer[1026];
  DWORD length = sizeof answer;
  // Sent unchanged, with the T=1 protocol record whatever the connection's protocol.
  const DWORD rv =
      Note(m_pcsc.Transmit(job.m_card, 2, reinterpret_cast<const BYTE*>(command.data()),
                           static_cast<DWORD>(command.size()), answer, &length));
  if (rv != 0) {
    Trace(job.m_name + " -> SCardTransmit failed with 0x" + Hex8(rv));
    return rv;
  }
  // An empty answer still returns 0 but leaves no response, so a later GetData gets
  // QEM_E_EXCEPTION.
  if (length > 0) {
    job.m_response.assign(reinterpret_cast<const char*>(answer), length);
    job.m_hasResponse = true;
  }
  return 0;
}

DWORD CqemCcidModuleApp::StartCcidWatch() {
  if (!(m_handlingFlags & 1)) return QEM_S_OK;
  // Filled before the watch starts, since IgnoredAtr reads the list without a lock.
  m_ignoreList = Ini(m_folder + "qem0.ini", kSection, "ignore ATRs");
  return StartWatch();
}

// The list dates from the last start of the watch, while entries of the ATRs section are read
// whenever the comparison asks for them.
bool CqemCcidModuleApp::IgnoredAtr(const std::string& atr) {
  const std::string ini = m_folder + "qem0.ini";
  return CqemAtrIgnored(atr, m_ignoreList,
                        [&ini](const std::string& key) { return Ini(ini, "ATRs", key); });
}

void CqemCcidModuleApp::Notify(CqemTokenReaderJob& job, DWORD code) {
  // Done before the host is looked up, so a removal is recorded even when nobody can be told.
  if (code == QEM_SCT_CARD_REMOVED) job.m_protocol = 0;
  const DWORD token = m_hostInterface;
  CqemModule* host = token ? CqemFindModule(token) : nullptr;
  // Without a loaded host or a reader number the event is dropped, not queued.
  if (!host || !host->m_bLoaded || !host->SetData || job.m_number < 0) return;
  VARIANT id, value;
  VariantInit(&id);
  VariantInit(&value);
  id.vt = value.vt = VT_I4;
  id.lVal = 0;
  value.lVal = static_cast<LONG>(code);
  LONG result = 0;
  // The job argument carries the reader: number 3 reports as kQemReaderEventFirst + 3, with the
  // event code as the value.
  static_cast<void>(host->SetData(kQemReaderEventFirst + job.m_number, id, value, kQemHostCallFlag, &result));
}

void CqemCcidModuleApp::BeforePass() {
  // An invalid context takes the road of a lost one; a valid one may still be lost (the check
  // asks only the client library's own table), which the calls on it tell.
  std::lock_guard contextLock(m_contextLock);
  if (m_watchContext && m_pcsc.IsValidContext(m_watchContext) != 0) Note(QEM_SCARD_E_INVALID_HANDLE);
}

void CqemCcidModuleApp::WatchEnded() {
  // The context stays with the module: the jobs' connections live on it, and a stop of the
  // watch (the kernel's StopThreads) must not cut them.
}

// The order matters: the watch stops before the jobs are disconnected, and the context goes after
// them because their card handles live on it. Zeroed members let a second run skip what is already
// released.
void CqemCcidModuleApp::Finish() {
  m_thread.StopNoWait();
  m_thread.Stop(0);
  for (const auto& job : Jobs()) Disconnect(*job);
  Shutdown();
  {
    std::lock_guard lock(m_contextLock);
    if (m_watchContext) m_pcsc.ReleaseContext(m_watchContext);
    m_watchContext = 0;
  }
  if (m_resources) FreeLibrary(m_resources);
  m_resources = nullptr;
  m_opened.clear();
  m_unregistered.clear();
  m_handedOut = 0;
  m_handlingFlags = 0;
  m_hostInterface = 0;
}

CqemCcidModuleApp& CqemCcidModule() {
  static CqemCcidModuleApp app;
  return app;
}

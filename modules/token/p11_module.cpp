// qem0p11's readers, watch thread and token operations.
#include "modules/token/p11_module.h"

#include <chrono>
#include <cstring>
#include <strings.h>
#include <thread>
#include <utility>

#include "core/base/guard.h"
#include "core/base/ini_read.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_job_ids.h"
#include "core/config/module_job_run.h"
#include "core/config/module_jobs.h"
#include "core/config/module_token.h"
#include "core/hash/sha1.h"
#include "modules/token/token_module_app.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/token_ids.h"
#include "platform/os/ascii_case.h"
#include "platform/os/text.h"
#include "platform/ui/message.h"

namespace {

// Initialise reads just the "drivers" key from this section; that key lists the driver sections,
// and each path, PIN and slot name comes from those.
constexpr const char* kSection = "qem0p11.dll";
// Milliseconds between two passes of the watch loop, slept in steps of 50 so that a stop request
// is noticed early.
constexpr DWORD kWatchPeriod = 1000;
constexpr std::size_t kWatchedJobs = 10;

// A key that cannot be read and a key with no value both come back as an empty string, so callers
// test for empty and cannot tell the two apart.
std::string IniValue(const std::string& file, const std::string& section, const std::string& key) {
  CqemString value;
  if (CqemReadIniString(file.c_str(), section.c_str(), key.c_str(), value, "") != QEM_S_OK)
    return {};
  return std::string(value.GetText(), value.GetLength());
}

// PKCS#11 pads its fixed-size text fields with blanks and puts no zero at the end, so the length
// comes from the field size. "ACS  " with size 5 gives "ACS"; a field of blanks gives an empty
// string.
std::string Trimmed(const unsigned char* field, std::size_t size) {
  std::size_t n = size;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// A blank-padded token field that begins with the text, case aside.
bool BeginsWith(const unsigned char* field, std::size_t size, const char* text) {
  // The view is bounded by the field size because the field has no terminating zero to stop at.
  return platform::StartsWithNoCase(std::string_view(reinterpret_cast<const char*>(field), size), text);
}

// Keeps the login failures a user can act on apart: a wrong PIN, an expired one, a locked one and
// a cancel. The rest share QEM_E_EXCEPTION. CKR_OK would land there too, so OpenAndLogin tests for
// success before it calls this.
DWORD LoginResult(CK_RV rv) {
  switch (rv) {
    case CKR_FUNCTION_CANCELED: return QEM_E_CANCELLED;
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE: return QEM_E_SC_WRONG_PIN;
    case CKR_PIN_EXPIRED: return QEM_E_SC_CONDITIONS;
    case CKR_PIN_LOCKED: return QEM_E_SC_BLOCKED;
    default: return QEM_E_EXCEPTION;
  }
}

// The certificate identifier: the SHA-1 of the DER image as 40 upper-case hex characters.
CqemString CertificateId(const CqemString& der) {
  CqemSha1 sha;
  sha.Init();
  sha.Update(der.GetData(), static_cast<LONG>(der.GetLength()));
  sha.Final();
  BYTE digest[CqemSha1::kDigestSize];
  static_cast<void>(sha.GetDigest(digest));
  // Two characters for each of the 20 digest bytes and one for the zero, 41 in all. Every snprintf
  // writes two digits and a zero, and the next pair overwrites that zero; the last pair starts at
  // offset 38 and its zero fills offset 40.
  char text[2 * CqemSha1::kDigestSize + 1];
  for (DWORD i = 0; i < CqemSha1::kDigestSize; ++i)
    std::snprintf(text + 2 * i, 3, "%02X", digest[i]);
  return CqemString(text);
}

// One attribute's value, its length asked first.
CK_RV Attribute(const CqemP11Library& library, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                CK_ATTRIBUTE_TYPE type, CqemString& out) {
  // With a null value pointer the first call just reports the length in ulValueLen; the second
  // call, with the same structure, fills the buffer.
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  CK_RV rv = library.Call(library.m_getAttributeValue, session, object, &attribute, 1UL);
  if (rv != CKR_OK) return rv;
  // The token's length answer is checked before it is used as a size. An attribute that is missing
  // or may not be read reports CK_UNAVAILABLE_INFORMATION, and 0x100000 caps the allocation at 1
  // MiB.
  if (attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION || attribute.ulValueLen > 0x100000)
    return CKR_GENERAL_ERROR;
  if (out.Allocate(static_cast<DWORD>(attribute.ulValueLen)) != 1) return CKR_HOST_MEMORY;
  attribute.pValue = out.GetData();
  rv = library.Call(library.m_getAttributeValue, session, object, &attribute, 1UL);
  // The length is taken from the second answer, and just on success, so a failed read does not
  // pass off the buffer as a value.
  if (rv == CKR_OK) out.SetLength(static_cast<DWORD>(attribute.ulValueLen));
  return rv;
}

// Starts the search for the token's X.509 certificates.
CK_RV FindCertificates(const CqemP11Library& library, CK_SESSION_HANDLE session) {
  CK_OBJECT_CLASS type = CKO_CERTIFICATE;
  CK_BBOOL onToken = CK_TRUE;
  CK_CERTIFICATE_TYPE kind = CKC_X_509;
  // An object must match all three attributes to be found. On success the search stays active in
  // the session, and the caller has to end it with m_findObjectsFinal.
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &type, sizeof type},
                           {CKA_TOKEN, &onToken, sizeof onToken},
                           {CKA_CERTIFICATE_TYPE, &kind, sizeof kind}};
  return library.Call(library.m_findObjectsInit, session, search, 3UL);
}

// The next certificate of a running search: CKR_OK with found false when none is left.
CK_RV NextCertificateObject(const CqemP11Library& library, CK_SESSION_HANDLE session,
                            CqemString& der, bool& found, CK_OBJECT_HANDLE* handle = nullptr) {
  CK_OBJECT_HANDLE object = 0;
  CK_ULONG count = 0;
  found = false;
  if (handle) *handle = 0;
  CK_RV rv = library.Call(library.m_findObjects, session, &object, 1UL, &count);
  // A finished search leaves here with CKR_OK and found still false, while a failing call leaves
  // with its error, so callers check both.
  if (rv != CKR_OK || count == 0) return rv;
  rv = Attribute(library, session, object, CKA_VALUE, der);
  found = rv == CKR_OK;
  // The handle is handed out even when reading the value failed; rv and found tell whether der can
  // be used.
  if (handle) *handle = object;
  return rv;
}

}  // namespace

CqemP11Job::~CqemP11Job() {
  ForgetInputs();
  m_lastCertId.Free();
  // A job dropped in the middle of a certificate enumeration still owns an open session with an
  // active search. Both are ended here, while m_enumLibrary still keeps the library loaded.
  if (!m_enumIdle && m_enumLibrary) {
    static_cast<void>(m_enumLibrary->Call(m_enumLibrary->m_findObjectsFinal, m_enumSession));
    static_cast<void>(m_enumLibrary->Call(m_enumLibrary->m_closeSession, m_enumSession));
  }
}

// m_lastCertId is left alone: it is a result of NextCertificate, not an input, and the destructor
// frees it. Callers that share the job with other threads hold m_inputLock around this call.
void CqemP11Job::ForgetInputs() noexcept {
  m_pin.Wipe();
  m_data.Wipe();
  m_certId.Free();
}

CqemP11Module::CqemP11Module() : m_thread([this](CqemThread& thread) { return Watch(thread); }) {
  // Made before this object, so destroyed after it: Shutdown still finalises under it.
  static_cast<void>(CqemP11Library::CallLock());
}

CqemP11Module::~CqemP11Module() { Shutdown(); }

void CqemP11Module::Shutdown() {
  // The stop request, then waiting until the loop has ended.
  m_thread.StopNoWait();
  // The loop has to be over before anything below is cleared, because it walks m_drivers without a
  // lock.
  m_thread.Stop(0);
  // The records are collected here so that their inputs can be wiped after m_jobLock is released;
  // the job lock and the input lock are not held together.
  std::vector<std::shared_ptr<CqemP11Job>> jobs;
  {
    std::lock_guard lock(m_jobLock);
    for (const auto& [handle, job] : m_jobs) {
      qem::CloseModuleJob<CqemP11Job>(handle);
      jobs.push_back(job);
    }
    m_jobs.clear();
  }
  {
    std::lock_guard lock(m_inputLock);
    for (const auto& job : jobs) job->ForgetInputs();
  }
  // Drops these references before the driver rows go. A record with no other holder is destroyed
  // now, and its destructor ends any enumeration through the library it still holds.
  jobs.clear();
  {
    std::lock_guard lock(m_entryLock);
    m_readers.clear();
    m_sharedIndex = -1;
  }
  // The last holder of a library finalises and frees it.
  m_drivers.clear();
  m_window = nullptr;
  m_hostInterface = 0;
  m_initialised = false;
}

bool CqemP11Module::Initialise(const std::string& moduleFolder) {
  m_iniFile = moduleFolder + "qem0p11.ini";
  const std::string drivers = IniValue(m_iniFile, kSection, "drivers");
  std::vector<std::string> sections;
  // Splits the list at semicolons and skips empty parts. For "a;;b" the parts start at 0, 2 and 3:
  // "a" is kept, the empty part at 2 is dropped, and "b" ends at the string's size because find
  // returns npos. The next start, 5, is past the size and ends the loop.
  for (std::size_t at = 0; at <= drivers.size() && !drivers.empty();) {
    const std::size_t end = std::min(drivers.find(';', at), drivers.size());
    if (end > at) sections.push_back(drivers.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& section : sections) {
    const std::string path = IniValue(m_iniFile, section, "path");
    const std::string pin = IniValue(m_iniFile, section, "pin");
    const std::string slot = IniValue(m_iniFile, section, "slot");
    std::string digest = IniValue(m_iniFile, section, "TOKEN_DEFAULTALGDIGEST");
    if (digest.empty()) digest = "SHA1";
    // A section without a path, or whose library does not load, is skipped and the others carry
    // on. A library that loads but fails in Start ends the whole initialisation further down.
    if (path.empty()) continue;
    std::shared_ptr<CqemP11Library> library = CqemP11Library::Load(path);
    if (!library) continue;
    std::string slots[4];
    for (int i = 0; i < 4; ++i)
      slots[i] = IniValue(m_iniFile, section, "slot" + std::to_string(i + 1));
    // The first row of a section is bound to its slot1 value, which may be empty, meaning any
    // slot. The watch loop goes through these rows to find a library for the shared reader.
    m_drivers.push_back({library, path, slot, slots[0]});
    {
      std::lock_guard lock(m_entryLock);
      // Without slot1 the section gives one unbound reader named by its slot value, or falls back
      // to the shared reader when that is empty too; slot2 to slot4 are then not looked at. With
      // slot1, each filled slot key gives a reader of its own, named by and bound to that
      // description.
      if (slots[0].empty()) {
        if (!slot.empty()) {
          m_readers.push_back({library, path, slot, "", pin, digest});
        } else if (m_sharedIndex < 0) {
          // Drivers without a reader of their own serve through this one.
          m_sharedIndex = static_cast<long>(m_readers.size());
          // The library stays null until the watch loop finds a token, so token operations on this
          // entry fail until then. The PIN and digest are those of the first section that needed
          // the shared reader.
          m_readers.push_back({nullptr, "no file", "PKCS#11-Slot", "", pin, digest});
        }
      } else {
        m_readers.push_back({library, path, slots[0], slots[0], pin, digest});
        for (int i = 1; i < 4; ++i) {
          if (slots[i].empty()) continue;
          m_readers.push_back({library, path, slots[i], slots[i], pin, digest});
          m_drivers.push_back({library, path, slot, slots[i]});
        }
      }
    }
    if (!library->Start()) {
      // The local reference goes first, so that Shutdown can release the last holder of this
      // library along with those of the sections before it.
      library.reset();
      Shutdown();
      return false;
    }
  }
  m_initialised = true;
  return true;
}

DWORD CqemP11Module::OpenReader(LONG* job) {
  std::lock_guard lock(m_jobLock);
  // Entries are handed out lowest free index first: with three readers and jobs on entries 0 and
  // 2, the next job gets entry 1. The inner scope gives up m_entryLock before EntryOf takes it
  // again below; a std::mutex locked twice by one thread would deadlock.
  std::size_t entry = 0;
  {
    std::lock_guard entries(m_entryLock);
    // The first entry without a live job: a host that closes its jobs and asks again gets the
    // same readers.
    for (; entry < m_readers.size(); ++entry) {
      bool taken = false;
      for (const auto& open : m_jobs) taken = taken || open.second->m_entry == entry;
      if (!taken) break;
    }
    if (entry >= m_readers.size()) return 0;
  }
  std::shared_ptr<CqemP11Job> record;
  LONG handle = 0;
  try {
    record = std::make_shared<CqemP11Job>();
    record->m_entry = entry;
    record->m_name = EntryOf(*record).name;
    handle = qem::OpenModuleJob(record);
    m_jobs.emplace_back(handle, record);
  } catch (const std::bad_alloc&) {
    // If the job list could not grow, the handle is already open, so it is closed again and *job
    // stays untouched.
    if (handle) qem::CloseModuleJob<CqemP11Job>(handle);
    return QEM_E_MEMORY;
  }
  *job = handle;
  return QEM_S_OK;
}

std::shared_ptr<CqemP11Job> CqemP11Module::Find(LONG job) {
  std::lock_guard lock(m_jobLock);
  for (const auto& [handle, record] : m_jobs)
    if (handle == job) return record;
  return nullptr;
}

std::shared_ptr<CqemP11Job> CqemP11Module::FindToken(DWORD token) {
  std::lock_guard lock(m_jobLock);
  // There is no early exit, so when two jobs hold the same token value, the one later in the list,
  // which was opened later, is returned.
  std::shared_ptr<CqemP11Job> found;
  for (const auto& [handle, record] : m_jobs)
    if (record->m_hasToken && record->m_token == token) found = record;
  return found;
}

DWORD CqemP11Module::Close(LONG job) {
  // Holds the record beyond its removal from the list, so that its inputs can be wiped under
  // m_inputLock once m_jobLock is free.
  std::shared_ptr<CqemP11Job> record;
  {
    std::lock_guard lock(m_jobLock);
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
      if (it->first != job) continue;
      record = it->second;
      m_jobs.erase(it);
      break;
    }
  }
  if (!record) return QEM_E_BAD_HANDLE;
  {
    std::lock_guard lock(m_inputLock);
    record->ForgetInputs();
  }
  return qem::CloseModuleJob<CqemP11Job>(job);
}

// Returns a copy of the list, so the watch loop can make slow token calls without holding
// m_jobLock, and a job closed meanwhile stays alive until the copy goes.
std::vector<std::shared_ptr<CqemP11Job>> CqemP11Module::Jobs() {
  std::lock_guard lock(m_jobLock);
  std::vector<std::shared_ptr<CqemP11Job>> jobs;
  for (const auto& entry : m_jobs) jobs.push_back(entry.second);
  return jobs;
}

CqemP11Reader CqemP11Module::EntryOf(const CqemP11Job& job) {
  std::lock_guard lock(m_entryLock);
  // Returns a copy, whose library reference keeps the library loaded even if the watch loop
  // switches the shared entry during an operation. An index past the end, as after Shutdown, gives
  // an empty reader, and FindTokenSlot finds no token for its null library.
  return job.m_entry < m_readers.size() ? m_readers[job.m_entry] : CqemP11Reader{};
}

void CqemP11Module::SetInput(CqemP11Job& job, DWORD id, const CqemString& bytes) {
  std::lock_guard lock(m_inputLock);
  // An id other than the data and certificate identifiers selects the PIN, so the caller has to
  // limit which ids arrive here.
  CqemString& target = id == 0x800010C1u ? job.m_data : id == 0x800010C2u ? job.m_certId : job.m_pin;
  target.Wipe();
  target.Assign(bytes);
}

// Asks the host through a kernel job about the reader with this name. A failure on the way answers
// false, so the slot remains available to this module.
bool CqemP11Module::KernelServesCard(const std::string& description) {
  CqemModule* host = CqemFindModule(m_hostInterface);
  if (!host || !host->m_bLoaded) return false;
  // The host's calls answer their result in the stored value; the call itself is 0.
  CqemModuleJobRun run(*host, QEMJOB_JOB_GETSCTINFO);
  if (!run.Succeeded()) return false;
  platform::OwnedVariant name;
  const std::u16string wide = platform::Utf8ToUtf16(description);
  name->vt = VT_BSTR;
  name->bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                    static_cast<UINT>(wide.size()));
  static_cast<void>(run.Put(QEMJOB_NP_SCT_NAME, std::move(name)));
  if (!CqemSucceeded(run.Do(0))) return false;
  platform::OwnedVariant state;
  // Bit 0x2: the kernel already serves a card in the PC/SC reader of that name.
  return CqemSucceeded(run.Get(QEMJOB_NP_SCT_STATUS, 0, state)) && (state->lVal & 0x2);
}

// Looks for a slot whose token this module may use. counter starts at the number of slots and
// drops for rejected ones. It is copied into found just on acceptance, where it is at least 1,
// since the accepted slot was not subtracted. With three slots of which just the second is
// accepted, found holds that slot and counter 2; with none accepted it stays 0.
CqemP11Module::Found CqemP11Module::FindTokenSlot(const CqemP11Library* library,
                                                  const std::string& file,
                                                  const std::string& bound) {
  Found found;
  if (!library) return found;
  CK_ULONG n = 0;
  // The first call asks for the number of slots that hold a token, the second fetches them. If the
  // number grew in between, the second call fails and no token is reported; if it shrank, the list
  // is cut to the new number.
  if (library->Call(library->m_getSlotList, CK_TRUE, nullptr, &n) != CKR_OK || n < 1) return found;
  std::vector<CK_SLOT_ID> slots(n);
  if (library->Call(library->m_getSlotList, CK_TRUE, slots.data(), &n) != CKR_OK) return found;
  slots.resize(std::min<std::size_t>(n, slots.size()));
  LONG counter = static_cast<LONG>(slots.size());
  for (const CK_SLOT_ID slot : slots) {
    CK_SLOT_INFO info{};
    if (library->Call(library->m_getSlotInfo, slot, &info) != CKR_OK) {
      --counter;
      continue;
    }
    const std::string description = Trimmed(info.slotDescription, sizeof info.slotDescription);
    // A bound reader takes just the slot with exactly this description, compared without the
    // padding blanks.
    if (!bound.empty() && bound != description) {
      --counter;
      continue;
    }
    // The .ini can exclude a slot: in the section named by the library's path, a key equal to the
    // slot description with the value "ignore" rejects it.
    if (!description.empty() &&
        CqemString(IniValue(m_iniFile, file, description).c_str()).IsEqualText("ignore")) {
      --counter;
      continue;
    }
    if (info.flags == CKF_TOKEN_PRESENT) {  // a fixed token, not a reader
      --counter;
      continue;
    }
    // The flags must be exactly these three, 1 + 2 + 4 = 7. A removable slot without the hardware
    // flag has 3 and is passed over.
    if (info.flags != (CKF_TOKEN_PRESENT | CKF_REMOVABLE_DEVICE | CKF_HW_SLOT)) continue;
    // The kernel is asked just for readers that take any slot. A reader bound by the .ini keeps
    // its slot even if the kernel serves a card there.
    if (bound.empty() && m_hostInterface && KernelServesCard(description)) {
      --counter;
      continue;
    }
    CK_TOKEN_INFO token{};
    // A token whose information cannot be read is not used.
    if (library->Call(library->m_getTokenInfo, slot, &token) != CKR_OK ||
        BeginsWith(token.model, sizeof token.model, "E4H (Legal)") ||
        BeginsWith(token.manufacturerID, sizeof token.manufacturerID, "Unknown") ||
        BeginsWith(token.label, sizeof token.label, "unsupported smartcard")) {
      --counter;
      continue;
    }
    // The loop goes on after a match, so the last acceptable slot in the driver's order wins.
    found.slot = slot;
    found.counter = counter;
  }
  return found;
}

CqemP11Module::Found CqemP11Module::FindTokenSlot(const CqemP11Reader& entry) {
  return FindTokenSlot(entry.library.get(), entry.file, entry.bound);
}

void CqemP11Module::Post(const CqemP11Job& job, DWORD code) {
  // The index is -1 until the job has been given one; without it there is no message number to
  // use, so nothing is posted. Otherwise the number tells the readers apart: index 2 posts 0x8002,
  // with the event code in the LPARAM.
  const LONG index = job.m_readerIndex;
  if (index < 0) return;
  PostMessageA(m_window, 0x8000u + static_cast<UINT>(index), 0, static_cast<LPARAM>(code));
}

DWORD CqemP11Module::StartWatch() {
  // A second call while the loop runs changes nothing.
  if (m_thread.GetState() != CqemThread::kRunning) m_thread.Start();
  return QEM_S_OK;
}

DWORD CqemP11Module::StopWatch() {
  m_thread.Stop(0);
  return QEM_S_OK;
}

DWORD CqemP11Module::Watch(CqemThread& thread) {
  try {
    // At most the first ten reader jobs are watched; the list is read again on every pass, so
    // a job closed meanwhile is no longer looked at.
    const auto watched = [this] {
      std::vector<std::shared_ptr<CqemP11Job>> jobs = Jobs();
      if (jobs.size() > kWatchedJobs) jobs.resize(kWatchedJobs);
      return jobs;
    };
    for (const auto& job : watched()) {
      // Every start of the watch forgets the earlier state, so a token that is already present is
      // reported as inserted on the first pass.
      job->m_watchPresent = false;
      Post(*job, QEM_SCT_READER_ATTACHED);
    }
    while (!thread.IsStopRequested()) {
      for (const auto& job : watched()) {
        // Works on a copy of the entry, so m_entryLock is not held during the PKCS#11 calls.
        const bool usable = FindTokenSlot(EntryOf(*job)).counter > 0;
        // Messages go out on a change of state, not on every pass; m_watchPresent remembers what
        // was last reported.
        if (usable && !job->m_watchPresent) {
          Post(*job, QEM_SCT_CARD_INSERTED);
          Post(*job, QEM_SCT_READER_ATTACHED);
          job->m_watchPresent = true;
        } else if (!usable && job->m_watchPresent) {
          {
            std::lock_guard lock(m_inputLock);
            job->ForgetInputs();  // the token went: its PIN goes with it
          }
          Post(*job, QEM_SCT_CARD_REMOVED);
          Post(*job, QEM_SCT_READER_ATTACHED);
          job->m_watchPresent = false;
        }
      }
      // Gives the shared reader the library of a driver that has a token now. This follows the job
      // loop, so a token found here is reported on the next pass, about a second later. If several
      // rows have one, the last wins; if none has, the entry keeps its previous library.
      if (m_sharedIndex >= 0) {
        for (const CqemP11Driver& row : m_drivers) {
          if (!row.slot.empty()) continue;
          if (FindTokenSlot(row.library.get(), row.path, row.binding).counter <= 0) continue;
          std::lock_guard lock(m_entryLock);
          CqemP11Reader& shared = m_readers[static_cast<std::size_t>(m_sharedIndex)];
          shared.library = row.library;
          shared.file = row.path;
        }
      }
      // Twenty sleeps of 50 ms make up the period, so a stop waits for at most about one sleep
      // here, not a full second.
      for (DWORD waited = 0; waited < kWatchPeriod && !thread.IsStopRequested(); waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}

DWORD CqemP11Module::OpenAndLogin(const CqemP11Reader& entry, const CqemString& pin,
                                  CK_SESSION_HANDLE& session) {
  const Found found = FindTokenSlot(entry);
  // A positive counter also proves that entry.library is not null, which makes the dereference on
  // the next line valid.
  if (found.counter <= 0) return QEM_E_EXCEPTION;
  const CqemP11Library& library = *entry.library;
  session = 0;
  if (library.Call(library.m_openSession, found.slot, static_cast<CK_FLAGS>(CKF_SERIAL_SESSION),
                   static_cast<void*>(nullptr), static_cast<CK_NOTIFY>(nullptr),
                   &session) != CKR_OK)
    return QEM_E_EXCEPTION;
  // C_Login takes a pointer to non-const bytes, so it gets a private copy, wiped as soon as the
  // call returns.
  CqemString secret(pin);
  const CK_RV rv = library.Call(library.m_login, session, static_cast<CK_USER_TYPE>(CKU_USER),
                                secret.GetData(), static_cast<CK_ULONG>(secret.GetLength()));
  secret.Wipe();
  if (rv == CKR_OK) return QEM_S_OK;
  // A failed login closes the session here. Just QEM_S_OK leaves one open, and the caller must
  // then log out and close it.
  static_cast<void>(library.Call(library.m_closeSession, session));
  return LoginResult(rv);
}

void CqemP11Module::LogoutAndClose(const CqemP11Library& library, CK_SESSION_HANDLE session) {
  // Done whatever it answers: CKR_USER_NOT_LOGGED_IN says the login had ended already (another
  // session of this process logged out, or the token went).
  static_cast<void>(library.Call(library.m_logout, session));
  static_cast<void>(library.Call(library.m_closeSession, session));
}

DWORD CqemP11Module::VerifyPin(CqemP11Job& job) {
  const CqemP11Reader entry = EntryOf(job);
  CqemString pin;
  {
    std::lock_guard lock(m_inputLock);
    // The PIN is copied under the lock and used outside it, because the watch loop may wipe the
    // job's inputs while the token is being asked.
    pin.Assign(job.m_pin);
  }
  CK_SESSION_HANDLE session = 0;
  const DWORD rc = OpenAndLogin(entry, pin, session);
  pin.Wipe();
  if (rc != QEM_S_OK) return rc;
  const CqemP11Library& library = *entry.library;
  static_cast<void>(library.Call(library.m_logout, session));
  // Not done through LogoutAndClose, because here the answer to the close decides the result.
  return library.Call(library.m_closeSession, session) == CKR_OK ? QEM_S_OK : QEM_E_EXCEPTION;
}

// The private key beside the certificate whose identifier is certId. No certificate with that
// identifier is a failure: the key of some other certificate is never used in its place.
DWORD CqemP11Module::FindKey(const CqemP11Library& library, CK_SESSION_HANDLE session,
                             const CqemString& certId, CK_OBJECT_HANDLE& key) {
  key = 0;
  if (FindCertificates(library, session) != CKR_OK) return QEM_E_EXCEPTION;
  CqemString id;
  bool matched = false;
  for (;;) {
    CqemString der;
    bool found = false;
    CK_OBJECT_HANDLE object = 0;
    if (NextCertificateObject(library, session, der, found, &object) != CKR_OK || !found) break;
    // The identifier is computed from each certificate's own bytes, so the match does not depend
    // on labels or on the order in which the token lists its objects.
    if (!CertificateId(der).IsEqual(certId)) continue;
    matched = Attribute(library, session, object, CKA_ID, id) == CKR_OK;
    break;
  }
  // A session can run just one search at a time, so this one has to end before the search for the
  // key starts, and also when nothing matched.
  static_cast<void>(library.Call(library.m_findObjectsFinal, session));
  if (!matched) return QEM_E_EXCEPTION;
  CK_OBJECT_CLASS type = CKO_PRIVATE_KEY;
  // By PKCS#11 convention a private key and its certificate carry the same CKA_ID, which is what
  // links the two here.
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &type, sizeof type},
                           {CKA_ID, id.GetData(), static_cast<CK_ULONG>(id.GetLength())}};
  if (library.Call(library.m_findObjectsInit, session, search, 2UL) != CKR_OK)
    return QEM_E_EXCEPTION;
  CK_ULONG count = 0;
  const CK_RV rv = library.Call(library.m_findObjects, session, &key, 1UL, &count);
  static_cast<void>(library.Call(library.m_findObjectsFinal, session));
  return rv == CKR_OK && count == 1 ? QEM_S_OK : QEM_E_EXCEPTION;
}

DWORD CqemP11Module::PrivateKeyOperation(CqemP11Job& job, bool sign, CqemString& value) {
  const CqemP11Reader entry = EntryOf(job);
  CqemString pin, certId, data;
  {
    // The three inputs are copied under one lock, so they belong together even if SetInput or the
    // watch loop changes the job meanwhile.
    std::lock_guard lock(m_inputLock);
    pin.Assign(job.m_pin);
    certId.Assign(job.m_certId);
    data.Assign(job.m_data);
  }
  CK_SESSION_HANDLE session = 0;
  const DWORD login = OpenAndLogin(entry, pin, session);
  pin.Wipe();
  if (login != QEM_S_OK) {
    data.Wipe();
    return login;
  }
  const CqemP11Library& library = *entry.library;
  CK_OBJECT_HANDLE key = 0;
  DWORD rc = FindKey(library, session, certId, key);
  if (rc == QEM_S_OK) {
    // The caller's bytes go unchanged: the token adds the PKCS#1 v1.5 padding. The output is
    // sized by the token's own length answer.
    CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
    // Signing and decrypting have the same call pattern, so choosing the two functions here lets
    // one body serve both.
    const auto init = sign ? library.m_signInit : library.m_decryptInit;
    const auto run = sign ? library.m_sign : library.m_decrypt;
    CK_ULONG length = 0;
    rc = QEM_E_EXCEPTION;
    // The order matters: start the operation, ask for the length with a null output, which leaves
    // the operation active, then run it into a buffer of that size. A length of 0 or above 0x10000
    // (65536) bytes is refused before anything is allocated.
    if (library.Call(init, session, &mechanism, key) == CKR_OK &&
        library.Call(run, session, data.GetData(), static_cast<CK_ULONG>(data.GetLength()),
                     static_cast<unsigned char*>(nullptr), &length) == CKR_OK &&
        length > 0 && length <= 0x10000 && value.Allocate(static_cast<DWORD>(length)) == 1 &&
        library.Call(run, session, data.GetData(), static_cast<CK_ULONG>(data.GetLength()),
                     value.GetData(), &length) == CKR_OK) {
      // The final length can be smaller than the one asked for: when decrypting, the first answer
      // may be the full key size, such as 256 bytes, while the plain text has 32.
      value.SetLength(static_cast<DWORD>(length));
      rc = QEM_S_OK;
    } else {
      value.Wipe();
    }
  }
  data.Wipe();
  LogoutAndClose(library, session);
  return rc;
}

DWORD CqemP11Module::Sign(CqemP11Job& job, CqemString& value) {
  return PrivateKeyOperation(job, true, value);
}

DWORD CqemP11Module::Decipher(CqemP11Job& job, CqemString& value) {
  return PrivateKeyOperation(job, false, value);
}

DWORD CqemP11Module::SerialNumber(CqemP11Job& job, CqemString& value) {
  const CqemP11Reader entry = EntryOf(job);
  const Found found = FindTokenSlot(entry);
  if (found.counter <= 0) return QEM_E_EXCEPTION;
  CK_TOKEN_INFO token{};
  if (entry.library->Call(entry.library->m_getTokenInfo, found.slot, &token) != CKR_OK)
    return QEM_E_EXCEPTION;
  // Returns the whole field as the token gives it, with its padding blanks. No login is made,
  // since token information is public.
  return value.SetBytes(token.serialNumber, sizeof token.serialNumber) == 1 ? QEM_S_OK
                                                                            : QEM_E_MEMORY;
}

DWORD CqemP11Module::NextCertificate(CqemP11Job& job, CqemString& value) {
  // Ends the running search: its session is closed and the next call starts afresh.
  const auto end = [&job] {
    if (job.m_enumLibrary) {
      static_cast<void>(job.m_enumLibrary->Call(job.m_enumLibrary->m_findObjectsFinal,
                                                job.m_enumSession));
      static_cast<void>(job.m_enumLibrary->Call(job.m_enumLibrary->m_closeSession,
                                                job.m_enumSession));
    }
    job.m_enumLibrary.reset();
    job.m_enumSession = 0;
    job.m_enumIdle = true;
  };
  // The first call opens a session and starts the search, and later calls carry on with it. With
  // two certificates, calls one and two return QEM_S_OK, the third returns 0 and closes the
  // session, and the fourth starts over. There is no login, so just objects visible without a PIN
  // are listed.
  if (job.m_enumIdle) {
    const CqemP11Reader entry = EntryOf(job);
    const Found found = FindTokenSlot(entry);
    if (found.counter <= 0) return QEM_E_EXCEPTION;
    const CqemP11Library& library = *entry.library;
    CK_SESSION_HANDLE session = 0;
    if (library.Call(library.m_openSession, found.slot, static_cast<CK_FLAGS>(CKF_SERIAL_SESSION),
                     static_cast<void*>(nullptr), static_cast<CK_NOTIFY>(nullptr),
                     &session) != CKR_OK)
      return QEM_E_EXCEPTION;
    // The job keeps its own library reference, so the search goes on in the same library even if
    // the shared reader is switched between two calls.
    job.m_enumLibrary = entry.library;
    job.m_enumSession = session;
    job.m_enumIdle = false;
    if (FindCertificates(library, session) != CKR_OK) {
      // No search was started, so just the session is closed; the job goes back to idle and the
      // next call can try again.
      static_cast<void>(library.Call(library.m_closeSession, session));
      job.m_enumLibrary.reset();
      job.m_enumIdle = true;
      return QEM_E_EXCEPTION;
    }
  }
  bool found = false;
  if (NextCertificateObject(*job.m_enumLibrary, job.m_enumSession, value, found) != CKR_OK) {
    end();
    return QEM_E_EXCEPTION;
  }
  if (!found) {
    end();
    return 0;
  }
  // Hashed before the lock is taken, so that m_inputLock is held just for the assignment.
  const CqemString id = CertificateId(value);
  std::lock_guard lock(m_inputLock);
  job.m_lastCertId.Assign(id);
  return QEM_S_OK;
}

// Gives the identifier of the certificate NextCertificate returned last. It outlives the end of
// the enumeration; before the first certificate the value is empty and the result is still
// QEM_S_OK.
DWORD CqemP11Module::LastCertificateId(CqemP11Job& job, CqemString& value) {
  std::lock_guard lock(m_inputLock);
  value.Assign(job.m_lastCertId);
  return QEM_S_OK;
}

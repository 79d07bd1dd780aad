// The token list's reader enumeration (Load), the entry log and the token modules' reader
// watching, with the two registered messages that start and stop it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/bytes_variant.h"
#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "core/config/winscard_binding.h"
#include "kernel/base/card_ids.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_list.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "platform/ui/timer.h"

namespace {

// Rebuilds the token list from the readers the system knows and the readers the token modules
// bring, and passes start and stop commands for watching on to those modules. Load clears the
// list, adds a placeholder and gathers reader names from the registry and from PC/SC into one
// local vector. Each module in turn is offered the names still unclaimed and is then asked for
// readers of its own. An entry's index is the list's count read before the entry is added, and the
// timer id and the number told to the module follow from it.
constexpr const char* kReadersKey = "SOFTWARE\\Microsoft\\Cryptography\\Calais\\Readers";
constexpr DWORD kReaderNameCharacters = 260;
// The listing is asked for once, with a buffer of this size; an error code from that call drops
// the whole listing.
constexpr DWORD kListingBytes = 1024;
constexpr const char* kUnclaimed = "pcsc";
// Milliseconds, as SetTimer takes them.
constexpr UINT kReaderTimerPeriod = 2000;
// A module that never stops handing out readers would hold the start-up for ever.
constexpr int kMaxModuleReaders = 256;

// A reader name from the system and who took it. The claim is empty while names are collected,
// becomes kUnclaimed once Load has both sources, and then holds the descriptor of the module that
// opened a job on the reader.
struct OfferedReader {
  std::string name;
  std::string claim;
};

// A descriptor that is not a BSTR gives an empty text. As a claim that still counts as taken,
// because it differs from kUnclaimed.
CqemString DescriptorText(const CqemModuleEntry& module) {
  if (module.m_descriptor.vt != VT_BSTR) return CqemString();
  return qem::kernel::TextOf(module.m_descriptor.bstrVal);
}

void LogWithText(const char* fixed, const std::string& text) {
  CqemKernelLog().WriteLine((std::string(fixed) + text).c_str());
}

// Installed readers whose "Groups" holds the default group, in enumeration order.
void AddInstalledReaders(std::vector<OfferedReader>& offered) {
  const REGSAM access = KEY_READ;  // one registry view: KEY_WOW64_64KEY would be ignored
  HKEY readers = nullptr;
  // Without this key nothing is offered from the registry; Load goes on to the PC/SC listing all
  // the same.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kReadersKey, 0, access, &readers) != ERROR_SUCCESS) return;
  DWORD count = 0;
  if (RegQueryInfoKeyA(readers, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    count = 0;
  // Two passes: the names are gathered and the parent key is closed, then each reader is opened by
  // its full path, which needs no parent handle.
  std::vector<std::string> installed;
  for (DWORD i = 0; i < count; ++i) {
    char name[kReaderNameCharacters] = {};
    DWORD length = kReaderNameCharacters;
    if (RegEnumKeyExA(readers, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      continue;
    // The length comes back without the terminating zero, so the 260-character buffer holds names
    // of 1 to 259 characters.
    if (length >= 1 && length <= kReaderNameCharacters - 1) installed.emplace_back(name, length);
  }
  RegCloseKey(readers);

  // The group's name with its terminating zero: 21 bytes.
  const std::string group(QEM_SCARD_DEFAULT_READERS, std::strlen(QEM_SCARD_DEFAULT_READERS) + 1);
  for (const std::string& name : installed) {
    HKEY reader = nullptr;
    const std::string key = std::string(kReadersKey).append("\\").append(name);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, access, &reader) != ERROR_SUCCESS)
      continue;
    DWORD size = 0;
    std::string groups;
    // Asked twice, first without a buffer to learn the size, then for the data. A missing or empty
    // value leaves the text empty, and the reader is skipped below.
    if (RegQueryValueExA(reader, "Groups", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
        size > 0) {
      groups.resize(size);
      if (RegQueryValueExA(reader, "Groups", nullptr, nullptr,
                           reinterpret_cast<BYTE*>(groups.data()), &size) != ERROR_SUCCESS)
        groups.clear();
      // The second call writes size again, so the text is cut to what was really read. The minimum
      // keeps resize from growing it, for instance after a failed read has cleared it.
      groups.resize(std::min<size_t>(size, groups.size()));
    }
    RegCloseKey(reader);
    // The value is searched with the zero included, so the group's name must end there; a longer
    // group name that merely begins with it does not match.
    if (groups.find(group) == std::string::npos) continue;
    LogWithText("Installed reader ", name);
    offered.push_back({name, ""});
  }
}

// The PC/SC listing of the default group; readers already offered are not offered twice.
void AddListedReaders(std::vector<OfferedReader>& offered) {
  CqemWinscard& pcsc = CqemKernelWinscard();
  QemScardContext context = 0;
  if (pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &context) != 0) return;
  std::vector<char> buffer(kListingBytes, 0);
  DWORD length = kListingBytes;
  // The group list is a multi-string: its name and an empty one.
  const std::string groups = std::string(QEM_SCARD_DEFAULT_READERS).append(1, '\0');
  // c_str() supplies one more zero behind the appended one, which makes the two zeros that end a
  // multi-string.
  const DWORD rv = pcsc.ListReaders(context, groups.c_str(), buffer.data(), &length);
  // Released before the result is looked at, so a failed listing gives its context back too.
  static_cast<void>(pcsc.ReleaseContext(context));
  if (rv != 0) return;
  // Keeps the scan below inside the buffer, whatever length was reported.
  length = std::min<DWORD>(length, kListingBytes);
  // Walks over zero-terminated names. For "A", zero, "BC", zero, zero the length is 6: at 0 the
  // end is 1 and gives A, at 2 the end is 4 and gives BC, at 5 the name is empty and skipped, and
  // at 6 the loop stops. A last name without a zero ends at length.
  for (size_t at = 0; at < length;) {
    const size_t end =
        std::find(buffer.begin() + at, buffer.begin() + length, '\0') - buffer.begin();
    const std::string name(buffer.data() + at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    LogWithText("Listed reader ", name);
    const bool known = std::any_of(offered.begin(), offered.end(),
                                   [&](const OfferedReader& r) { return r.name == name; });
    if (!known) offered.push_back({name, ""});
  }
}

// A new entry of a module's reader job, before its data are asked for.
std::shared_ptr<CqemTokenEntry> NewEntry(CqemModuleEntry& module, HWND window, LONG job,
                                         LONG index) {
  std::shared_ptr<CqemTokenEntry> entry(std::make_unique<CqemTokenEntry>());
  entry->m_lIndex = index;
  entry->m_lTokenKind = kQemTokenKindReader;
  entry->m_dwOsClass = CqemKernel().m_dwOsVersion;
  // The address of a member of the module's list entry is kept, so that module entry must stay in
  // place for as long as the token entry uses it.
  entry->m_pTokenModule = &module.m_module;
  entry->m_hKernelWindow = window;
  entry->m_lReaderJob = job;
  return entry;
}

// Keeps the low 32 bits. That loses nothing, since window handles have only 32 significant bits in
// 64-bit processes as well.
LONG WindowNumber(HWND window) {
  return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(window));
}

// GetData on the reader job: the answer when call and result slot are above 0.
bool AskReader(CqemModule& module, LONG job, DWORD id, VARIANT& answer) {
  // Initialised on each path, so a caller may reuse one VARIANT for several questions. After true
  // the caller owns the content and must clear it; after false there is nothing left to clear.
  VariantInit(&answer);
  if (!module.m_bLoaded) return false;
  LONG result = 0;
  const DWORD rc = module.GetData(job, platform::NumberVariant(static_cast<LONG>(id)), 0, &answer, &result);
  if (CqemSucceeded(rc) && CqemSucceeded(result)) return true;
  VariantClear(&answer);
  return false;
}

// The timer of a window answers nonzero, not its id: the entry keeps the id it asked for.
void SetReaderTimer(CqemTokenEntry& entry, HWND window) {
  // One id per entry: index 3 gives the base plus 3. The index must therefore be set before. A
  // later Load asks for the same ids again, and SetTimer replaces a timer whose id is already in
  // use on the window.
  const UINT_PTR id = kQemReaderMessageBase + static_cast<UINT_PTR>(entry.m_lIndex);
  entry.m_uTimerId = SetTimer(window, id, kReaderTimerPeriod, nullptr) ? id : 0;
}

// The index is set on the reader's own job, the window to notify on job 0. Neither answer is
// checked, so a module that refuses one of them still keeps its reader in the list.
void SendIndexAndWindow(CqemModule& module, LONG job, LONG index, HWND window) {
  if (!module.m_bLoaded) return;
  LONG result = 0;
  static_cast<void>(
      module.SetData(job, platform::NumberVariant(static_cast<LONG>(QEMJOB_NP_SCT_INDEX)), platform::NumberVariant(index), 0, &result));
  static_cast<void>(module.SetData(0, platform::NumberVariant(static_cast<LONG>(QEMJOB_NP_WNDNOTIFY)),
                                   platform::NumberVariant(WindowNumber(window)), 0, &result));
}

// SetJob with the job type; true when the module accepts (call not negative, result above 0).
DWORD OpenReaderJob(CqemModule& module, VARIANT type, LONG& job, LONG& result) {
  // Zeroed first, so an unloaded module leaves result at 0 and no job number of an earlier call is
  // taken for a new one.
  job = 0;
  result = 0;
  if (!module.m_bLoaded) return QEM_E_NOT_SUPPORTED;
  return module.SetJob(type, 0, &job, &result);
}

// The reader's name itself, as a BSTR, is the job type. A module that opens a job for it has taken
// the reader, and the following modules are not offered it again.
void OfferPcscReaders(CqemTokenList& list, CqemModuleEntry& module, HWND window,
                      std::vector<OfferedReader>& offered, const CqemString& descriptor) {
  for (OfferedReader& reader : offered) {
    if (reader.claim != kUnclaimed) continue;
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    CqemString text;
    text.SetText(reader.name.c_str());
    name.bstrVal = qem::kernel::NewBstr(text);
    LONG job = 0, result = 0;
    const DWORD rc = OpenReaderJob(module.m_module, name, job, result);
    // Frees the BSTR made above. It stands before the answer is judged, so the refused case frees
    // it too.
    VariantClear(&name);
    if (!CqemHostAnswered(rc, result)) continue;
    reader.claim = descriptor.GetText();
    // The placeholder is already in the list, so the first reader gets index 1.
    const LONG index = static_cast<LONG>(list.GetCount());
    auto entry = NewEntry(module, window, job, index);
    entry->m_strReaderName.SetText(reader.name.c_str());
    SendIndexAndWindow(module.m_module, job, index, window);
    VARIANT answer;
    if (AskReader(module.m_module, job, QEMJOB_NP_SCT_NAME, answer)) {
      // Only the display name follows the module here; m_strReaderName keeps the name under which
      // the system knows the reader.
      if (answer.vt == VT_BSTR)
        static_cast<void>(entry->SetDisplayName(qem::kernel::TextOf(answer.bstrVal).GetText()));
      VariantClear(&answer);
    }
    if (AskReader(module.m_module, job, QEMJOB_NP_SCT_CAPS, answer)) {
      entry->m_lCapabilities = answer.lVal;  // the 32-bit payload, whatever the type
      VariantClear(&answer);
    }
    SetReaderTimer(*entry, window);
    // Comes last because the move gives the pointer away. AddModuleReaders passes a copy instead,
    // as it goes on filling the entry after Add.
    static_cast<void>(list.Add(std::move(entry)));
  }
}

// Each accepted enumerate job stands for one reader. The loop ends when the call itself fails or
// after kMaxModuleReaders rounds; a call that succeeds with a refused result adds no reader but is
// followed by another question.
void AddModuleReaders(CqemTokenList& list, CqemModuleEntry& module, HWND window) {
  LONG job = 0, result = 0;
  DWORD rc =
      OpenReaderJob(module.m_module, platform::NumberVariant(static_cast<LONG>(QEMJOB_JOB_SCT_ENUMERATE)), job, result);
  // Covers the first answer only; later rounds are not logged. A result of -1 reads 0xFFFFFFFF.
  if (result < 1) {
    char line[48];
    std::snprintf(line, sizeof line, "HANDLESCT lResult = 0x%08X", static_cast<unsigned>(result));
    CqemKernelLog().WriteLine(line);
  }
  for (int round = 0; CqemSucceeded(rc) && round < kMaxModuleReaders; ++round) {
    if (CqemSucceeded(result)) {
      const LONG index = static_cast<LONG>(list.GetCount());
      auto entry = NewEntry(module, window, job, index);
      // The token must be known before the module is told it: Add gives it.
      static_cast<void>(list.Add(entry));
      CqemModule& binder = module.m_module;
      LONG ignored = 0;
      static_cast<void>(binder.SetData(job, platform::NumberVariant(static_cast<LONG>(QEMJOB_NP_TOKEN_HANDLE)),
                                       platform::NumberVariant(static_cast<LONG>(entry->Token())), 0, &ignored));
      SendIndexAndWindow(binder, job, index, window);
      VARIANT answer;
      if (AskReader(binder, job, QEMJOB_NP_SCT_NAME, answer)) {
        // These readers have no name from the system, so the module's name serves as reader name
        // and as display name.
        if (answer.vt == VT_BSTR) {
          const CqemString name = qem::kernel::TextOf(answer.bstrVal);
          static_cast<void>(entry->SetDisplayName(name.GetText()));
          entry->m_strReaderName.SetText(name.GetText());
        }
        VariantClear(&answer);
      }
      if (AskReader(binder, job, QEMJOB_NP_SCT_CAPS, answer)) {
        if (answer.vt == VT_I4) {
          entry->m_lCapabilities = answer.lVal;
        } else {
          // Bytes are kept as the capabilities text; other types leave it empty.
          entry->m_strCapabilities.Free();
          static_cast<void>(CqemVariantToBytes(answer, entry->m_strCapabilities));
          entry->m_lCapabilities = 4;
        }
        VariantClear(&answer);
      }
      SetReaderTimer(*entry, window);
    }
    // Overwrites job and result for the next round; the entry has already stored its own job
    // number in NewEntry.
    rc = OpenReaderJob(module.m_module, platform::NumberVariant(static_cast<LONG>(QEMJOB_JOB_SCT_ENUMERATE)), job,
                       result);
  }
}

// Sends one command with an empty parameter to each loaded module. The answers are dropped, so a
// module that refuses does not keep the command from the rest, and StartWatching reports QEM_S_OK
// either way.
void RunOnTokenModules(DWORD command) {
  CqemModuleList& modules = CqemKernelTokenModules();
  for (DWORD i = 0; i < modules.GetCount(); ++i) {
    CqemModule& module = modules.GetAt(i)->m_module;
    if (!module.m_bLoaded) continue;
    VARIANT parameter;
    VariantInit(&parameter);
    LONG result = 0;
    static_cast<void>(
        module.DoJob(static_cast<LONG>(command), parameter, kQemHostCallFlag, &result));
  }
}

}  // namespace

// SetTimer wants a window owned by the calling thread, so Load has to run on the thread that
// created the window.
DWORD CqemTokenList::Load(HWND window) {
  CqemLog& log = CqemKernelLog();
  log.WriteLine("loading SCTs");
  // Indexes and timer ids are counted from the list's size, so the old entries must go first.
  Clear();
  {
    // Added in every case, also when readers follow. It is given no module, job or timer here.
    std::shared_ptr<CqemTokenEntry> placeholder(std::make_unique<CqemTokenEntry>());
    const CqemString name = CqemKernelText(kQemTextNoReader);
    placeholder->m_strReaderName.SetText(name.GetText());
    static_cast<void>(placeholder->SetDisplayName(name.GetText()));
    static_cast<void>(Add(std::move(placeholder)));
  }
  {
    std::lock_guard lock(m_lock);
    m_hWindow = window;
  }
  CqemModuleList& modules = CqemKernelTokenModules();
  std::vector<OfferedReader> offered;
  // Without modules nobody could claim a reader, so neither the registry nor PC/SC is asked and
  // the list keeps just the placeholder.
  if (modules.GetCount() > 0) {
    log.WriteLine("SCT-Module werden abgefragt");
    // The registry comes first: its readers keep their order, and the listing only appends names
    // not yet there.
    AddInstalledReaders(offered);
    AddListedReaders(offered);
    for (OfferedReader& reader : offered) reader.claim = kUnclaimed;
  }
  for (DWORD i = 0; i < modules.GetCount(); ++i) {
    CqemModuleEntry& module = *modules.GetAt(i);
    const CqemString descriptor = DescriptorText(module);
    log.WriteLine(descriptor.GetText());
    // The order of the modules is their priority: the first one to accept a reader gets it.
    OfferPcscReaders(*this, module, window, offered, descriptor);
    AddModuleReaders(*this, module, window);
  }
  LogEntries();
  return QEM_S_OK;
}

// Copies the shared pointers under the lock and writes without it. The copies keep the entries
// alive even if the list is cleared meanwhile.
void CqemTokenList::LogEntries() const {
  std::vector<std::shared_ptr<CqemTokenEntry>> entries;
  {
    std::lock_guard lock(m_lock);
    entries = m_entries;
  }
  CqemLog& log = CqemKernelLog();
  for (size_t position = 0; position < entries.size(); ++position) {
    log.WriteLine(entries[position]->m_strDisplayName.GetText());
    // The index stored in the entry is written beside its present position, as the two need not be
    // equal.
    log.WriteLine(("Source ID" + std::to_string(entries[position]->m_lIndex)).c_str());
    log.WriteLine(("Internal Collection ID: " + std::to_string(position)).c_str());
  }
}

DWORD CqemTokenList::StartWatching() {
  RunOnTokenModules(QEMJOB_JOB_SCT_STARTWATCH);
  return QEM_S_OK;
}

void CqemTokenList::StopWatching() { RunOnTokenModules(QEMJOB_JOB_SCT_STOPWATCH); }

// Windows gives the same number for the same text throughout the session, so sender and receiver
// need to share only the string. It is registered at the first call and then kept.
UINT CqemStartThreadsMessage() noexcept {
  static const UINT message = RegisterWindowMessageA("StartThreads");
  return message;
}

UINT CqemStopThreadsMessage() noexcept {
  static const UINT message = RegisterWindowMessageA("StopThreads");
  return message;
}

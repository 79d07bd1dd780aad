// The kernel window's handlers: tray commands, reader and card events, the readers' timers, and
// the small services they use (program start, workstation lock, stop notice, address book).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/guard.h"
#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/options_client.h"
#include "kernel/base/busy_guard.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_commands.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/tray_client.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/cards/card_change_stamp.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/start_pass.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_exit.h"
#include "kernel/frame/kernel_window.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/text.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"

namespace {

constexpr LPARAM kCardInserted = 0x8080;
constexpr LPARAM kIdentifyStarted = 0x8081;
constexpr LPARAM kCardIdentified = 0x8082;
constexpr LPARAM kCardNotIdentified = 0x8083;
constexpr LPARAM kCardStateChanged = 0x8089;
constexpr LPARAM kCardRemoved = 0x808B;
constexpr LPARAM kReaderRemoved = 0x8096;
constexpr LPARAM kReaderPluggedIn = 0x8097;

constexpr DWORD kUnknownCardFlag = 0x200;     // identification flags: an unknown card
constexpr LONG kExportFlag = 0x100000;        // card-application module: certificates export
constexpr LONG kExportMarks = 0x30000;        // key entry's certificate mark
constexpr WORD kKeyEnciphermentUsage = 0x20;  // key usage of an exportable certificate
constexpr DWORD kOptionLanguage = 2;
constexpr DWORD kOptionLockOnRemoval = 5;
constexpr DWORD kOptionNoAddressBook = 0x11;
constexpr LONG kAddressBookFlags = 0x48000000;
constexpr DWORD kInfoMilliseconds = 3000;
constexpr const char* kHeadline = "Varentek Quillbox";

std::u16string Wide(const CqemString& text) { return platform::Utf8ToUtf16(text.GetText()); }
std::u16string Wide(const char* text) { return platform::Utf8ToUtf16(text ? text : ""); }

void LogIndexed(const char* text, LONG index) {
  CqemKernelLog().WriteNumberLine(text, index, 10, 1);
}

std::shared_ptr<CqemTokenEntry> EntryAt(LONG index) {
  std::shared_ptr<CqemTokenEntry> entry;
  if (index < 0) return entry;
  const auto position = static_cast<DWORD>(index);
  if (position >= CqemKernelTokenList().GetCount()) return entry;
  static_cast<void>(CqemKernelTokenList().FindByHandle(position, entry));
  return entry;
}

// The one busy guard of the reader events: entered on insertion and identification, left when
// the identification ends or the card goes.
CqemBusyGuard& EventGuard() {
  static CqemBusyGuard guard(CqemKernel());
  return guard;
}

bool OptionOn(DWORD id) {
  bool value = false;
  static_cast<void>(CqemGetOptionsClient().GetBool(id, value));
  return value;
}

bool FileReadable(const CqemString& path) {
  HANDLE file = CreateFileA(path.GetText(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

CqemString InstallPath(const char* file) {
  CqemString path = CqemKernelFolder();
  path.Append(file);
  return path;
}

// A program of the installation by its Windows name ("qemSCA.exe"), as this system names it.
std::string InstallProgram(const char* windowsName) {
  return platform::ProgramFile(InstallPath(windowsName).GetText());
}

CqemString DescriptorText(const CqemModuleEntry& module) {
  if (module.m_descriptor.vt != VT_BSTR) return CqemString();
  return qem::kernel::TextOf(module.m_descriptor.bstrVal);
}

void AddReaderMenuItems(const CqemTokenEntry& entry, const CqemCardEntry& card) {
  CqemTrayClient* tray = CqemKernelTray();
  if (!tray || !card.m_pCardAppModule) return;
  const std::u16string reader = Wide(entry.m_strReaderName);
  if (FileReadable(CqemString(InstallProgram("qemSCA.exe").c_str()))) {
    // A stopping kernel starts no programs: then the menu offers none of them.
    if (CqemKernel().IsStopping()) return;
    tray->AddChipMenuItem(reader.c_str(), 5080, static_cast<LONG>(kQemCommandCardAssistant));
  }
  if (card.m_pCardAppModule->m_lFlags & kExportFlag)
    tray->AddChipMenuItem(reader.c_str(), 4899, static_cast<LONG>(kQemCommandExport));
}

void ShowInformationFor(UINT textId) {
  if (CqemTrayClient* tray = CqemKernelTray()) tray->ShowInformation(static_cast<LONG>(textId));
}

void HideInformationLater() {
  Sleep(CqemKernelPauseMs());
  if (CqemTrayClient* tray = CqemKernelTray()) tray->HideInformation();
}

void MessageBoxText(UINT number) {
  CqemKernelMessageBox(CqemKernelText(number).GetText(), 0, CqemKernelProductCaption().GetText());
}

}  // namespace

// ---- services

DWORD CqemKernelPauseMs() noexcept {
  const char* setting = std::getenv("QEM_KERNEL_PAUSE_MS");
  if (!setting || !*setting) return kInfoMilliseconds;
  char* end = nullptr;
  const unsigned long value = std::strtoul(setting, &end, 10);
  return end && *end == '\0' && value <= 60000 ? static_cast<DWORD>(value) : kInfoMilliseconds;
}

void CqemRunProgram(const char* commandLine) noexcept {
  try {
    if (CqemTrayClient* tray = CqemKernelTray())
      tray->SetActiveWindow(CqemKernelMainWindow().GetHandle());
    std::string line = commandLine ? commandLine : "";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  } catch (...) { qem::NoteCaught(__func__); }
}

DWORD CqemLockWorkStation() noexcept {
  HMODULE user32 = LoadLibraryA("user32.dll");
  if (!user32) return 0;
  using LockProc = BOOL (*)();
  const auto lock = reinterpret_cast<LockProc>(GetProcAddress(user32, "LockWorkStation"));
  DWORD status = 0;
  if (lock) status = lock() ? QEM_S_OK : CqemLastErrorStatus();
  FreeLibrary(user32);
  return status;
}

void CqemKernelStopNotice(CqemSEM& sem) noexcept {
  try {
    sem.SetStopping();
    if (CqemTrayClient* tray = CqemKernelTray()) {
      const std::u16string text = Wide(CqemKernelText(5082));
      const std::u16string headline = Wide(kHeadline);
      tray->MMVAlert(text.c_str(), text.c_str(), headline.c_str());
    }
  } catch (...) { qem::NoteCaught(__func__); }
}

bool CqemAddressBookRegistration(const CqemCardEntry& card) noexcept {
  try {
    CqemModule registrar;
    static_cast<void>(registrar.Load(InstallPath("qemRegCert.dll").GetText()));
    bool registered = false;
    if (registrar.m_bLoaded) {
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_I4;
      value.lVal = static_cast<LONG>(card.Token());
      VARIANT empty;
      VariantInit(&empty);
      LONG result = 0;
      static_cast<void>(registrar.SetData(
          0, platform::NumberVariant(static_cast<LONG>(QEMJOB_NP_HOST_INTERFACE)),
          platform::NumberVariant(static_cast<LONG>(CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE))),
          kAddressBookFlags, &result));
      registered = registrar.SetData(static_cast<LONG>(QEMJOB_NP_CARD_ADDRESSBOOK), value, empty,
                                     kAddressBookFlags, &result) == QEM_S_OK;
    }
    static_cast<void>(registrar.Unload());
    return registered;
  } catch (...) {
    qem::NoteCaught(__func__);
    return false;
  }
}

// ---- the window's handlers

DWORD CqemKernelWindow::DisplayState(LONG index) const noexcept {
  return index >= 0 && index < 20 ? m_dwDisplayStates[index] : 0;
}

void CqemKernelWindow::SetDisplayState(LONG index, DWORD state) noexcept {
  if (index >= 0 && index < 20) m_dwDisplayStates[index] = state;
}

LRESULT CqemKernelWindow::OnReaderEvent(LONG index, WPARAM wParam, LPARAM code) {
  switch (code) {
    case kCardInserted:
    case kIdentifyStarted:
    case kCardIdentified:
    case kCardNotIdentified:
    case kCardStateChanged:
    case kCardRemoved:
    case kReaderRemoved:
    case kReaderPluggedIn:
      break;
    default:
      return HandleReaderEvent(index, wParam, code);  // nothing to order: 0 or 1 at once
  }
  // A tray call waits for the tray's thread (or its process) and meanwhile dispatches this
  // thread's messages. An event arriving then is handled once the running handler is done, as
  // the message loop orders them: the rest of an earlier handler must not overwrite the later
  // state (a removal followed by "identifying" and a turning kernel icon).
  if (m_nReaderEventDepth > 0) {
    m_deferredEvents.push_back(ReaderEvent{index, wParam, code});
    return 0;
  }
  struct Depth {
    explicit Depth(int& depth) : m_depth(depth) { ++m_depth; }
    ~Depth() { --m_depth; }
    int& m_depth;
  };
  LRESULT result = 0;
  {
    const Depth running(m_nReaderEventDepth);
    result = HandleReaderEvent(index, wParam, code);
    while (!m_deferredEvents.empty()) {
      const ReaderEvent next = m_deferredEvents.front();
      m_deferredEvents.pop_front();
      try {
        static_cast<void>(HandleReaderEvent(next.index, next.wParam, next.code));
      } catch (...) { qem::NoteCaught(__func__); }
    }
  }
  return result;
}

LRESULT CqemKernelWindow::HandleReaderEvent(LONG index, WPARAM, LPARAM code) {
  const std::shared_ptr<CqemTokenEntry> entry = EntryAt(index);
  if (!entry) return 0;
  CqemTrayClient* tray = CqemKernelTray();
  const std::u16string reader = Wide(entry->m_strReaderName);
  const std::u16string display = Wide(entry->m_strDisplayName);
  switch (code) {
    case kReaderPluggedIn:
      LogIndexed("Terminal wurde gesteckt ", index);
      SetDisplayState(index, 0);
      entry->m_dwReaderFlags |= 1u;
      entry->m_bReaderGone = false;
      if (tray) tray->CardAbsent(display.c_str(), index);
      return 0;
    case kReaderRemoved:
      entry->m_dwReaderFlags &= ~1u;
      entry->m_bReaderGone = true;
      if (tray) tray->HideChipIcon(display.c_str());
      return 0;
    case kCardInserted: {
      static_cast<void>(EventGuard().Enter());
      CqemStartPassCardPending(index, true);
      entry->m_dwReaderFlags |= 2u;
      if (tray) tray->CardIdentify(reader.c_str(), index);
      LogIndexed("Karte gesteckt ", index);
      // The slot's thread has ended or is waited for when it is replaced; every insertion reads
      // the options anew.
      auto thread = std::make_unique<CqemIdentifyThread>();
      thread->m_lIndex = index;
      thread->m_hKernelWindow = m_hWnd;
      thread->m_dwCreatorThread = GetCurrentThreadId();
      thread->ReadOptions(CqemGetOptionsClient());
      static_cast<void>(CqemKernelIdentifyTable().StartIn(index, std::move(thread)));
      return 0;
    }
    case kIdentifyStarted:
      ShowInformationFor(4908);
      static_cast<void>(EventGuard().Enter());
      SetDisplayState(index, DisplayState(index) | 2u);
      if (tray) tray->CardIdentify(reader.c_str(), index);
      LogIndexed("Karte wird identifiziert ", index);
      return 0;
    case kCardIdentified:
    case kCardStateChanged: {
      static_cast<void>(EventGuard().Leave());
      CqemStartPassCardPending(index, false);
      CqemCardEntry* card = entry->m_pCard;
      if (card) {
        SetDisplayState(index, 5);
        bool informed = false;
        if (!card->m_pCardAppModule) {
          if (tray) tray->CardUnknown(reader.c_str(), index);
        } else if (tray) {
          CqemString label = card->m_strApplicationText;
          if (label.IsEmpty()) label = DescriptorText(*card->m_pCardAppModule);
          if (entry->m_bPinVerified) {
            tray->CardActive(reader.c_str(), index);
          } else if (code == kCardIdentified) {
            const std::u16string wideLabel = Wide(label);
            tray->CardIdentified(reader.c_str(), wideLabel.c_str(), index);  // the tray's order
            informed = true;
          } else {
            tray->CardPresent(reader.c_str(), index);
          }
        }
        AddReaderMenuItems(*entry, *card);
        if (informed) HideInformationLater();
      } else if (entry->m_lCapabilities != 0) {
        if (entry->m_dwIdentifyFlags & kUnknownCardFlag) {
          LogIndexed("Karte wurde identifiziert, unbekannte Karte im Terminal ", index);
          PostMessageA(m_hWnd, kQemReaderMessageBase + static_cast<UINT>(index), 0,
                       kCardNotIdentified);
        } else {
          LogIndexed("Karte wurde identifiziert, keine Karte im Terminal ", index);
          PostMessageA(m_hWnd, kQemReaderMessageBase + static_cast<UINT>(index), 0, kCardRemoved);
        }
      }
      return 0;
    }
    case kCardNotIdentified:
      static_cast<void>(EventGuard().Leave());
      CqemStartPassCardPending(index, false);
      if (tray) tray->CardUnknown(reader.c_str(), index);
      ShowInformationFor(4910);
      LogIndexed("Karte wurde nicht identifiziert ", index);
      HideInformationLater();
      return 0;
    case kCardRemoved: {
      // The card's identification ends first and its events still waiting in the ring go: the
      // watch reports the removal at once, the ring only at a reader timer, so they would
      // otherwise show the removed card as being identified again and restart the rotation.
      CqemKernelIdentifyTable().Remove(index);
      static_cast<void>(CqemKernel().m_events.Discard(
          kQemReaderMessageBase + static_cast<DWORD>(index), kIdentifyStarted,
          kCardNotIdentified));
      static_cast<void>(EventGuard().Leave());
      CqemStartPassCardPending(index, false);
      entry->m_dwReaderFlags &= ~2u;
      LogIndexed("Keine Karte im Kartenleser ", index);
      CqemCardEntry* card = entry->m_pCard;
      if (card) {
        std::shared_ptr<CqemTokenEntry> placeholder;
        static_cast<void>(CqemKernelTokenList().FindByHandle(0, placeholder));
        card->m_strLastReader = entry->m_strReaderName;
        card->m_pTokenEntry = placeholder;
        entry->m_pCard = nullptr;
        CqemKernelCardChangeStamp().Raise();
        // The session below is closed without a card on the entry: the card's PINs forget their
        // verification here.
        card->m_pins.ResetAll();
        card->m_data.Clear();  // a CAN typed for it is kept only while the card is in
        if (OptionOn(kOptionLockOnRemoval)) static_cast<void>(CqemLockWorkStation());
      } else {
        entry->m_dwIdentifyFlags = 0;
      }
      if (entry->m_lCapabilities != 0) static_cast<void>(CqemReaderMutex::Release(*entry, 2));
      SetDisplayState(index, 0);
      if (tray) tray->CardAbsent(display.c_str(), index);
      if (card && !OptionOn(kOptionNoAddressBook))
        static_cast<void>(CqemAddressBookRegistration(*card));
      return 0;
    }
    default:
      return 1;
  }
}

void CqemKernelWindow::OnTimer(UINT_PTR timerId) {
  CqemEventRing::Event event;
  // Inside a reader event's tray call the ring's event waits for the next tick.
  if (m_nReaderEventDepth == 0 && CqemKernel().m_events.Pop(event) == QEM_S_OK) {
    if (event.dwCode >= kQemReaderEventFirst && event.dwCode <= kQemReaderEventLast) {
      // Through the window procedure, as a token module's posted event arrives.
      SendMessageA(m_hWnd, event.dwCode, static_cast<WPARAM>(event.lWParam),
                   static_cast<LPARAM>(event.dwLParam));
    } else {
      CqemKernelLog().WriteNumber(
          "Module event is no reader event, dropped: ", static_cast<LONG>(event.dwCode), 16, 8);
    }
  }
  if (timerId <= kQemReaderMessageBase || timerId > kQemReaderMessageBase + 0x20) return;
  const std::shared_ptr<CqemTokenEntry> entry =
      EntryAt(static_cast<LONG>(timerId - kQemReaderMessageBase));
  if (!entry || !entry->m_pCard) return;
  CqemCardEntry& card = *entry->m_pCard;
  for (DWORD i = 0; i < card.m_pins.GetCount(); ++i) {
    CqemPinEntry* pin = card.m_pins.GetAt(i);
    if (!pin || static_cast<DWORD>(pin->m_lStatus) != QEM_S_OK) continue;
    bool spent = true;
    for (int scope = 0; scope < 3; ++scope) {
      DWORD& limit = pin->m_dwTimeLimits[scope];
      if (limit != 0 && limit != 0xFFFFFFFFu) --limit;
      if (pin->m_bVerifiedFor[scope] && limit != 0) spent = false;
    }
    if (spent && !pin->m_bChangeInProgress) {
      static_cast<void>(CqemReaderMutex::Release(*entry, 2));
      if (!entry->m_pCard) return;  // the state change may have taken the card
    }
  }
}

void CqemKernelWindow::ShowHelp() {
  CqemString language;
  static_cast<void>(CqemGetOptionsClient().GetString(kOptionLanguage, language));
  if (CqemTrayClient* tray = CqemKernelTray()) tray->SetActiveWindow(m_hWnd);
  HMODULE help = LoadLibraryA(InstallPath("qemHelp.dll").GetText());
  if (!help) help = LoadLibraryA("qemHelp.dll");
  int shown = 0;
  if (help) {
    using HelpProc = int (*)(HWND, const void*, const char*);
    if (const auto call = reinterpret_cast<HelpProc>(GetProcAddress(help, "qemHelp"))) {
      BYTE record[28] = {};
      shown = call(m_hWnd, record, language.GetText());
    }
    FreeLibrary(help);
  }
  // Without a help library, or when it shows nothing, the tray's Help says so.
  if (shown <= 0) MessageBoxText(kQemTextNoHelp);
}

void CqemKernelWindow::ExportCertificates(LONG index) {
  const std::shared_ptr<CqemTokenEntry> entry = EntryAt(index);
  CqemCardEntry* card = entry ? entry->m_pCard : nullptr;
  bool any = false;
  if (card) {
    for (DWORD i = card->m_keys.GetCount(); i-- > 0;) {
      CqemCardKeyEntry* key = card->m_keys.GetAt(i);
      // A key its card application left unmarked (the soft token's) counts by its
      // certificate's KeyUsage alone, as the certificate collection takes it.
      const bool marked =
          !key || !key->m_bCertificateMarkSet || (key->m_lCertificateMark & kExportMarks);
      if (!key || key->m_certificate.m_der.IsEmpty() || key->m_lKeyNumber < 0 || !marked ||
          key->m_certificate.HasKeyUsage(kKeyEnciphermentUsage, 0) != QEM_S_OK)
        continue;
      any = true;
      CqemString name;
      static_cast<void>(key->m_certificate.BuildStatusText(102, name));
      name.Append(".cer");
      static_cast<void>(name.MakeFileNameSafe());
      CqemString filter = CqemKernelText(4119);
      if (!std::strchr(filter.GetText(), '|')) filter.Append("|*.cer||");
      if (const CqemCertificateSaver save = CqemGetUiHooks().saveCertificate)
        save(m_hWnd, name.GetText(), CqemKernelText(4118).GetText(), filter.GetText(),
                key->m_certificate.m_der);
    }
  }
  if (!any) MessageBoxText(5087);
}

bool CqemKernelWindow::OnCommand(WPARAM wParam) {
  const UINT command = static_cast<UINT>(wParam & 0xFF00u);
  const LONG index = static_cast<LONG>(wParam & 0xFFu);
  switch (command) {
    case kQemCommandCardClient:
    case kQemCommandLoader:
    case kQemCommandSheet:
    case kQemCommandOptions:
    case kQemCommandExit:
    case kQemCommandAbout:
    case kQemCommandExport:
    case kQemCommandHelp:
    case kQemCommandCardAssistant:
      break;
    default:
      return true;
  }
  CqemSEM& sem = CqemKernel();
  if (command == kQemCommandExit) {
    static_cast<void>(CqemKernelExit(sem));
    return false;
  }
  if (command == kQemCommandAbout) {
    // Also while stopping; a second command meanwhile is dropped.
    if (!BeginCommand()) return false;
    try {
      if (const auto show = CqemGetUiHooks().showAbout) show(m_hWnd);
    } catch (...) { qem::NoteCaught(__func__); }
    EndCommand();
    return false;
  }
  if (sem.IsStopping()) {
    MessageBoxText(847);
    return false;
  }
  // The card client starts also while another command runs.
  if (command == kQemCommandCardClient) {
    CqemRunProgram(CqemQuoteArgument(InstallProgram("qemSCC.exe")).c_str());
    return false;
  }
  if (!BeginCommand()) return false;
  try {
    switch (command) {
      case kQemCommandLoader:
        CqemRunProgram(CqemQuoteArgument(InstallProgram("qemSOL.exe")).c_str());
        break;
      case kQemCommandCardAssistant: {
        // The display name holds blanks: it is one quoted argument.
        std::string line = CqemQuoteArgument(InstallProgram("qemSCA.exe"));
        if (const std::shared_ptr<CqemTokenEntry> entry = EntryAt(index); entry && index > 0)
          line += " " + CqemQuoteArgument(entry->m_strDisplayName.GetText());
        if (!sem.IsStopping()) CqemRunProgram(line.c_str());
        break;
      }
      case kQemCommandSheet:
      case kQemCommandOptions:
        if (const auto show = CqemGetUiHooks().showSheet)
          static_cast<void>(show(m_hWnd, static_cast<UINT>(wParam)));
        break;
      case kQemCommandExport:
        ExportCertificates(index);
        break;
      case kQemCommandHelp:
        ShowHelp();
        break;
      default:
        break;
    }
  } catch (...) { qem::NoteCaught(__func__); }
  EndCommand();
  return false;
}

std::string CqemQuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"')
      quoted.append(backslashes * 2 + 1, '\\');
    else
      quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

CqemSheetChoice CqemKernelSheetPages(UINT command) {
  CqemSheetChoice choice;
  const UINT selector = command & 0xFF00u;
  const LONG index = static_cast<LONG>(command & 0xFFu);
  if (selector == kQemCommandOptions) {
    choice.titleText = 4780;
    choice.pages = {"CPropPage1", "CPropPage2"};
    if (CqemKernelCardOsModules().GetCount() > 0 && CqemKernelCardAppModules().GetCount() > 0) {
      choice.pages.push_back("CPropPage3");
      choice.pages.push_back("CPropPage4");
    }
    choice.pages.push_back("CqemDlgPpPropAlgs");
    return choice;
  }
  if (selector != kQemCommandSheet) return choice;
  if (index == 0) {
    choice.titleText = 4782;
    choice.pages = {"CqemDlgPpPropQem"};
    return choice;
  }
  const std::shared_ptr<CqemTokenEntry> entry = EntryAt(index);
  if (!entry) return choice;
  choice.titleText = 4782;
  choice.pages = {"CqemDlgPpPropSct"};
  if (const CqemCardEntry* card = entry->m_pCard) {
    choice.pages.push_back("CqemDlgPpPropSc");
    if (card->m_pins.GetCount() > 0) choice.pages.push_back("CqemDlgPpPropScPins");
    if (card->m_keys.GetCount() > 0) choice.pages.push_back("CqemDlgPpPropScCerts");
  }
  return choice;
}

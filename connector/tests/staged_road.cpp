#include "connector/tests/staged_road.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/config/options_interface.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/proxy_interfaces.h"
#include "platform/automation/variant.h"
#include "platform/contract/result_codes.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "testing/variants.h"

namespace qem::testing {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kJobExit = 0x100F;
// The kernel answers a job that comes while it ends a command of its own (a settings sheet still
// closing after its OK) as busy (QEM_E_KERNEL_BUSY); the exit is asked again, as a caller would.
constexpr auto kBusyWait = std::chrono::seconds(10);
constexpr DWORD kJobCardInfo = 0x3202;
constexpr DWORD kItemReaderName = 0x80001110u;
constexpr DWORD kItemContainer = 0x80001310u;
constexpr DWORD kItemPinName = 0x80001440u;
constexpr char kSoftReader[] = "Soft-Slot";
constexpr char kOptionsKey[] = "SOFTWARE\\Quillbox\\Options";
constexpr DWORD kOptionTypeNumber = 3;  // VT_I4
constexpr DWORD kOptionTypeText = 8;    // VT_BSTR
// The card application registers the soft token's key in the background after start-up.
constexpr auto kCardWait = std::chrono::seconds(30);
// Tray and options server end 5 s after their last client (the road shortens that through
// QEM_SERVER_IDLE_MS unless the test chose a time); each server then pauses 1 s, which
// QEM_SERVER_PAUSE_MS shortens as well: the road waits for every server's end.
constexpr auto kEndWait = std::chrono::seconds(20);
constexpr char kRoadIdleMs[] = "200";
constexpr char kRoadPauseMs[] = "100";

using qem::testing::I4;

VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

// An option of the copied registry's machine options key: its type and default value (of the
// registry type `kind`, `size` bytes at `value`).
void SetDefaultOption(DWORD id, DWORD type, DWORD kind, const void* value, DWORD size) {
  char name[64];
  std::snprintf(name, sizeof name, "%s\\0x%08X", kOptionsKey, static_cast<unsigned>(id));
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    throw std::runtime_error(std::string("cannot create ") + name);
  RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
  RegSetValueExA(key, "DefaultValue", 0, kind, static_cast<const BYTE*>(value), size);
  RegCloseKey(key);
}

// The machine options key of the copied registry gains the number options (DefaultValue).
void AddNumberOptions(const std::vector<std::pair<DWORD, DWORD>>& options) {
  for (const auto& [id, value] : options)
    SetDefaultOption(id, kOptionTypeNumber, REG_DWORD, &value, sizeof value);
}

// The same for text options.
void AddTextOptions(const std::vector<std::pair<DWORD, std::string>>& options) {
  for (const auto& [id, value] : options)
    SetDefaultOption(id, kOptionTypeText, REG_SZ, value.c_str(),
                     static_cast<DWORD>(value.size() + 1));
}

// A road over the shared stage keeps its revocation lists (option 48) and the certificates the
// revocation-list module checks and keeps (option 52) in folders of the run, copies of the
// stage's: what a verification downloads and stores stays with this road and never reaches the
// stage that other tests share. A private installation's folders are its own already.
void PrivateListFolders(const std::string& stage, const fs::path& runDir) {
  const char* shared = std::getenv("QEM_STAGE_DIR");
  std::error_code unknown;
  if (!shared || !fs::equivalent(stage, shared, unknown)) return;
  const std::pair<const char*, DWORD> kFolders[] = {{"CRLs", 0x30}, {"CERs", 0x34}};
  for (const auto& [name, id] : kFolders) {
    const fs::path folder = runDir / "lists" / name;
    fs::create_directories(folder);
    std::error_code absent;
    fs::copy(fs::path(stage) / "Data" / name, folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, absent);
    const std::string value = folder.string() + "/";
    SetDefaultOption(id, kOptionTypeText, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
  }
}

}  // namespace

// The roads still open on one thread. Made at the thread's first job on a road, after the
// connector has set up the thread's apartment and caches, it is destroyed before them: a road in
// a static object, which would only end after them and then wait for ever on the kernel's call
// back into this apartment, is shut down here while all of it still stands.
class StagedRoad::OpenRoads {
 public:
  static std::mutex& Mutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed: threads may end late
    return *mutex;
  }
  static OpenRoads& OfThisThread() {
    thread_local OpenRoads roads;
    return roads;
  }
  void Add(StagedRoad* road) {
    std::lock_guard lock(Mutex());
    m_roads.push_back(road);
    road->m_openOn = this;
  }
  // Takes the road off its thread's list, from whichever thread shuts it down.
  static void Forget(StagedRoad* road) {
    std::lock_guard lock(Mutex());
    if (road->m_openOn) std::erase(road->m_openOn->m_roads, road);
    road->m_openOn = nullptr;
  }
  ~OpenRoads() {
    std::vector<StagedRoad*> roads;
    {
      std::lock_guard lock(Mutex());
      roads.swap(m_roads);
      for (StagedRoad* road : roads) road->m_openOn = nullptr;
    }
    for (auto it = roads.rbegin(); it != roads.rend(); ++it)
      if (!(*it)->Shutdown())
        std::fprintf(stderr, "StagedRoad: the road left open at its thread's end did not end cleanly\n");
  }

 private:
  std::vector<StagedRoad*> m_roads;
};

template <class F>
F StagedRoad::Bind(const char* name) {
  const auto f = reinterpret_cast<F>(GetProcAddress(m_library, name));
  if (!f) throw std::runtime_error(std::string("qemCnn.so exports no ") + name);
  return f;
}

StagedRoad::StagedRoad(const std::string& stage, const std::string& runDir,
                       const std::vector<std::pair<DWORD, DWORD>>& numberOptions,
                       const std::vector<PcscReaderLine>& readers, const std::string& dialogSteps,
                       const std::vector<std::pair<DWORD, std::string>>& textOptions)
    : m_stage(stage), m_runDir(runDir), m_owner(std::this_thread::get_id()) {
  // A private root with the stage's registry and fonts: the road's servers read the machine
  // hive there, so options changed for this run never reach the stage.
  const fs::path root = fs::path(runDir) / "root";
  fs::create_directories(root / "registry");
  fs::create_directories(root / "windows");
  fs::copy_file(fs::path(stage) / "registry" / "hklm.reg", root / "registry" / "hklm.reg",
                fs::copy_options::overwrite_existing);
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(stage) / "windows" / "Fonts", root / "windows" / "Fonts",
                               ignored);
  setenv("QEM_ROOT", root.c_str(), 1);
  for (const char* folder : {"runtime", "config", "data"})
    fs::create_directories(fs::path(runDir) / folder);
  fs::permissions(fs::path(runDir) / "runtime", fs::perms::owner_all,
                  fs::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", (runDir + "/runtime").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (runDir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (runDir + "/data").c_str(), 1);
  // The installer's InstallDir, which the stage's registry lacks: without it the connector
  // takes itself for an application's own copy and reads its options from a file beside the
  // program instead of the options server.
  HKEY product = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &product, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create the product key");
  RegSetValueExA(product, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(stage.c_str()),
                 static_cast<DWORD>(stage.size() + 1));
  RegCloseKey(product);
  AddNumberOptions(numberOptions);
  AddTextOptions(textOptions);
  PrivateListFolders(stage, runDir);

  const bool privatePcscd = geteuid() == 0 || !fs::exists("/run/pcscd/pcscd.comm");
  // Set only when the caller named no socket, and taken back at the end: a later road in the
  // same process would otherwise start its daemon in this road's folder, gone by then.
  if (privatePcscd && !getenv("PCSCLITE_CSOCK_NAME")) {
    setenv("PCSCLITE_CSOCK_NAME", (runDir + "/pcscd/pcscd.comm").c_str(), 1);
    m_namedPcscSocket = true;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QEM_KERNEL_PAUSE_MS", "0", 0);
  setenv("QEM_SERVER_IDLE_MS", kRoadIdleMs, 0);
  setenv("QEM_SERVER_PAUSE_MS", kRoadPauseMs, 0);
  const std::string script = runDir + "/dialogs.txt";
  {
    std::ofstream out(script);
    out << dialogSteps;
    for (int i = 0; i < 64; ++i) out << "[*]\nbutton=IDOK\n";
  }
  setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
  m_readers = readers;
  m_privatePcscd = privatePcscd;
  if (privatePcscd) m_pcscd.emplace(readers);

  const std::string path = stage + "/qemCnn.so";
  m_library = LoadLibraryA(path.c_str());
  if (!m_library) throw std::runtime_error("cannot load " + path);
  m_setJob = Bind<decltype(m_setJob)>("KAVR_SetJob");
  m_setData = Bind<decltype(m_setData)>("KAVR_SetData");
  m_doJob = Bind<decltype(m_doJob)>("KAVR_DoJob");
  m_getData = Bind<decltype(m_getData)>("KAVR_GetData");
  m_closeJob = Bind<decltype(m_closeJob)>("KAVR_CloseJob");
  m_release = Bind<decltype(m_release)>("KAVR_ReleaseAPI");
  const auto initialize = Bind<LONG (*)(const char*)>("KAVR_InitializeAPI");
  if (initialize(nullptr) <= 0) throw std::runtime_error("KAVR_InitializeAPI failed");
}

StagedRoad::~StagedRoad() { (void)Shutdown(); }

std::vector<std::string> StagedRoad::ShownInDialogs(const std::string& dialog,
                                                    const std::string& field) const {
  const std::string answered = "dialog script: dialog '" + dialog + "'",
                    shown = " " + field + " shows \"";
  std::vector<std::string> texts;
  std::ifstream log(m_runDir + "/runtime/quillbox/qemSEMx.log");
  for (std::string line; std::getline(log, line);) {
    if (line.find(answered) == std::string::npos) continue;
    // The answer's line ends with the button pressed: " -> IDOK (...)".
    const std::size_t at = line.find(shown), end = line.rfind("\" -> ");
    if (at != std::string::npos && end != std::string::npos && end >= at + shown.size())
      texts.push_back(line.substr(at + shown.size(), end - at - shown.size()));
  }
  return texts;
}

DWORD StagedRoad::Run(DWORD job, const Items& items, const std::function<void()>& read) {
  return RunWith(job, Named{}, items, 0, read);
}

DWORD StagedRoad::Run(DWORD job, const Named& named, const Items& items,
                      const std::function<void()>& read) {
  return RunWith(job, named, items, 0, read);
}

DWORD StagedRoad::Run(DWORD job, const Items& items, LONG flags, const std::function<void()>& read) {
  return RunWith(job, Named{}, items, flags, read);
}

DWORD StagedRoad::RunWith(DWORD job, const Named& named, const Items& items, LONG flags,
                          const std::function<void()>& read) {
  LONG r = 0;
  m_setJob(I4(job), flags, &r);
  if (static_cast<DWORD>(r) != kOk) return static_cast<DWORD>(r);
  DWORD result = kOk;
  for (const auto& [name, text] : named) {
    VARIANT id = Text(name);
    VARIANT value = Text(text);
    r = 0;
    m_setData(id, value, flags, &r);
    VariantClear(&id);
    VariantClear(&value);
    if (static_cast<DWORD>(r) != kOk) result = static_cast<DWORD>(r);
  }
  for (const auto& [id, given] : items) {
    VARIANT value = std::holds_alternative<LONG>(given)
                        ? I4(static_cast<DWORD>(std::get<LONG>(given)))
                        : Text(std::get<std::string>(given));
    r = 0;
    m_setData(I4(id), value, flags, &r);
    VariantClear(&value);
    if (static_cast<DWORD>(r) != kOk) result = static_cast<DWORD>(r);
  }
  if (result == kOk) {
    VARIANT none;
    VariantInit(&none);
    r = 0;
    m_doJob(none, flags, &r);
    result = static_cast<DWORD>(r);
    if (read) read();
  }
  LONG closed = 0;
  m_closeJob(0, &closed);
  if (!m_shutDown && !m_openOn && std::this_thread::get_id() == m_owner)
    OpenRoads::OfThisThread().Add(this);
  return result;
}

DWORD StagedRoad::Set(DWORD job, DWORD item, const Value& given, LONG flags) {
  LONG r = 0;
  m_setJob(I4(job), flags, &r);
  DWORD result = static_cast<DWORD>(r);
  if (result == kOk) {
    VARIANT value = std::holds_alternative<LONG>(given)
                        ? I4(static_cast<DWORD>(std::get<LONG>(given)))
                        : Text(std::get<std::string>(given));
    r = 0;
    const LONG returned = m_setData(I4(item), value, flags, &r);
    VariantClear(&value);
    result = returned < 0 ? static_cast<DWORD>(returned) : static_cast<DWORD>(r);
  }
  LONG closed = 0;
  m_closeJob(0, &closed);
  if (!m_shutDown && !m_openOn && std::this_thread::get_id() == m_owner)
    OpenRoads::OfThisThread().Add(this);
  return result;
}

std::string StagedRoad::Item(DWORD id, LONG flags) {
  VARIANT value;
  VariantInit(&value);
  LONG r = 0;
  m_getData(I4(id), flags, &value, &r);
  std::string out;
  if (value.vt == VT_BSTR && value.bstrVal)
    out = platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  else if (value.vt == VT_I4)
    out = std::to_string(value.lVal);
  else if (value.vt == VT_UI4)
    out = std::to_string(value.ulVal);
  VariantClear(&value);
  return out;
}

void StagedRoad::StopCardService() { m_pcscd.reset(); }

void StagedRoad::StartCardService() {
  if (m_privatePcscd && !m_pcscd) m_pcscd.emplace(m_readers);
}

std::string StagedRoad::SoftTokenContainer() { return CardContainer(kSoftReader); }

std::string StagedRoad::CardContainer(const std::string& reader) {
  const auto deadline = std::chrono::steady_clock::now() + kCardWait;
  for (;;) {
    std::string container, pinName;
    const DWORD info = Run(kJobCardInfo, {{kItemReaderName, reader}}, [&] {
      container = Item(kItemContainer);
      pinName = Item(kItemPinName);
    });
    if (info == kOk && !container.empty() && !pinName.empty()) return container;
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

namespace {

// The option's value from the road's options server; VT_EMPTY when it cannot be read.
VARIANT ReadRoadOption(DWORD id) {
  VARIANT value;
  VariantInit(&value);
  // The connector keeps COM initialised on this thread; a second initialisation is counted.
  if (FAILED(CoInitialize(nullptr))) return value;
  {
    (void)platform::RegisterProxyInterface(IID_IqemOptions);
    platform::ComPtr<IDispatch> options;
    if (SUCCEEDED(CoCreateInstance(CLSID_qemOptions, nullptr, CLSCTX_LOCAL_SERVER, IID_IqemOptions,
                                   options.PutVoid()))) {
      LONG result = 0;
      VARIANT args[3];  // reversed: result, value, id
      args[0].vt = VT_BYREF | VT_I4;
      args[0].plVal = &result;
      args[1].vt = VT_BYREF | VT_VARIANT;
      args[1].pvarVal = &value;
      args[2] = I4(id);
      DISPPARAMS params{args, nullptr, 3, 0};
      if (FAILED(options->Invoke(qem::options::kGetOption, IID_NULL, 0, DISPATCH_METHOD, &params,
                                 nullptr, nullptr, nullptr)) ||
          result <= 0)
        VariantClear(&value);
    }
  }
  CoUninitialize();
  return value;
}

}  // namespace

std::optional<DWORD> StagedRoad::Option(DWORD id) {
  VARIANT value = ReadRoadOption(id);
  std::optional<DWORD> number;
  if (value.vt == VT_I4) number = static_cast<DWORD>(value.lVal);
  VariantClear(&value);
  return number;
}

std::optional<std::string> StagedRoad::TextOption(DWORD id) {
  VARIANT value = ReadRoadOption(id);
  std::optional<std::string> text;
  if (value.vt == VT_BSTR)
    text = platform::Utf16ToUtf8(value.bstrVal ? std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal))
                                               : std::u16string_view());
  VariantClear(&value);
  return text;
}

bool StagedRoad::Shutdown() {
  if (m_shutDown) return true;
  m_shutDown = true;
  OpenRoads::Forget(this);
  DWORD exited = Run(kJobExit, {});
  for (const auto busyUntil = std::chrono::steady_clock::now() + kBusyWait;
       exited == QEM_E_KERNEL_BUSY && std::chrono::steady_clock::now() < busyUntil;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    exited = Run(kJobExit, {});
  }
  if (m_release) m_release();
  const auto deadline = std::chrono::steady_clock::now() + kEndWait;
  std::vector<std::pair<const char*, DWORD>> left;
  for (;;) {
    left.clear();
    for (const char* program : {"qemSEMx", "qemTray", "qemCFGo"})
      for (DWORD pid : platform::FindSessionProcesses(program)) left.emplace_back(program, pid);
    if (left.empty() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const auto& [program, pid] : left) {
    std::fprintf(stderr, "StagedRoad: %s (pid %u) still runs; stopped\n", program,
                 static_cast<unsigned>(pid));
    platform::EndProcess(pid, 1000);
  }
  m_pcscd.reset();
  if (m_namedPcscSocket) unsetenv("PCSCLITE_CSOCK_NAME");
  return exited == kOk && left.empty();
}

}  // namespace qem::testing

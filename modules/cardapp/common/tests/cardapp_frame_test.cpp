// The card-application frame in its two builds, over frame-only modules with the rows of
// qem2dbnk (first build) and qem2spk3 (second build), each a fresh copy opened with dlopen so
// the process holds a module that was never initialised.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "core/ident/suite_ids.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/cardapp_ids.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
constexpr LONG kUntouched = 0x5A5A5A5A;

VARIANT I4(DWORD value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = static_cast<LONG>(value);
  return v;
}

// A stub kernel: the host job interface answers the card interface (the token interface with
// lResult 0), and the card interface answers the card state.
LONG g_cardState = 0;
DWORD CardGetData(LONG lJob, VARIANT, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  if (static_cast<DWORD>(lJob) != QEMJOB_NP_SC_FLAGS || !(lFlags & kQemHostCallFlag))
    return *plResult = 0, QEM_E_INVALID_PARAMETER;
  VariantClear(pvValue);
  *pvValue = I4(static_cast<DWORD>(g_cardState));
  *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}
CqemModule g_cards;
DWORD g_cardsToken = 0;
DWORD HostGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  *plResult = 0;
  if (static_cast<DWORD>(lJob) != QEMJOB_NP_HOST_CARDINTERFACE) return QEM_S_OK;
  VariantClear(pvValue);
  pvValue->vt = VT_UI4;
  pvValue->ulVal = g_cardsToken;
  *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}
CqemModule g_host;

DWORD StubHost() {
  static const DWORD host = [] {
    g_cards.GetData = CardGetData;
    g_cards.m_bLoaded = 1;
    static CqemModuleToken cardsToken(g_cards);
    g_cardsToken = cardsToken.Get();
    g_host.GetData = HostGetData;
    g_host.m_bLoaded = 1;
    static CqemModuleToken hostToken(g_host);
    return hostToken.Get();
  }();
  return host;
}

// A fresh copy of a frame-only module in a folder of its own (for its settings file), opened.
struct Frame {
  explicit Frame(const char* row, const char* folderName, const char* settings = nullptr) {
    const fs::path folder = qem::testing::FreshTempPath(folderName);
    fs::create_directories(folder);
    const fs::path copy = folder / (std::string(row) + ".so");
    qem::testing::ReplaceWithCopy(
        fs::path(QEM_CARDAPP_FRAME_DIR) / ("cardapp_frame_" + std::string(row) + ".so"), copy);
    if (settings) qem::testing::WriteWholeFile((folder / (std::string(row) + ".ini")).string(), settings);
    lib = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    initialize = reinterpret_cast<CqemModule::InitializeProc>(dlsym(lib, "initialize"));
    setJob = reinterpret_cast<CqemModule::SetJobProc>(dlsym(lib, "SetJob"));
    doJob = reinterpret_cast<CqemModule::DoJobProc>(dlsym(lib, "DoJob"));
    closeJob = reinterpret_cast<CqemModule::CloseJobProc>(dlsym(lib, "CloseJob"));
    setData = reinterpret_cast<CqemModule::SetDataProc>(dlsym(lib, "SetData"));
    getData = reinterpret_cast<CqemModule::GetDataProc>(dlsym(lib, "GetData"));
    workerCalls = reinterpret_cast<int (*)()>(dlsym(lib, "WorkerCalls"));
    setting = reinterpret_cast<const char* (*)(int)>(dlsym(lib, "Setting"));
  }
  ~Frame() { dlclose(lib); }

  DWORD Start() {
    tagSqemModuleInfo info{};
    info.cbSize = 20;
    const DWORD rc = initialize(&info);
    VARIANT host;
    VariantInit(&host);
    host.vt = VT_UI4;
    host.ulVal = StubHost();
    EXPECT_EQ(setData(0, I4(QEMJOB_NP_HOST_INTERFACE), host, 0, nullptr), QEM_S_OK);
    return rc;
  }
  DWORD Offer(LONG* result) { return setData(0, I4(QEMJOB_NP_CARD_REGISTERCERTS), I4(9), 0, result); }

  void* lib = nullptr;
  CqemModule::InitializeProc initialize = nullptr;
  CqemModule::SetJobProc setJob = nullptr;
  CqemModule::DoJobProc doJob = nullptr;
  CqemModule::CloseJobProc closeJob = nullptr;
  CqemModule::SetDataProc setData = nullptr;
  CqemModule::GetDataProc getData = nullptr;
  int (*workerCalls)() = nullptr;
  const char* (*setting)(int) = nullptr;
};

const struct Build {
  const char* row;
  bool second;
  DWORD order;
  DWORD flags;
} kBuilds[] = {
    {"qem2dbnk", false, 0x2000, 0x100000},
    {"qem2spk3", true, 0x20000, 0x140000},
};

TEST(CardAppFrame, ExportsOfBothBuilds) {
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.row);
    Frame m(b.row, b.row);
    ASSERT_TRUE(m.lib && m.workerCalls);
    const LONG notInit = b.second ? static_cast<LONG>(QEM_E_NOT_INITIALIZED) : kUntouched;

    // Before initialize: every export refuses; only the second build tells *plResult (SetJob
    // never does, the first build's DoJob clears it).
    LONG job = kUntouched, result = kUntouched;
    EXPECT_EQ(m.setJob(I4(1), 0, &job, &result), QEM_E_NOT_INITIALIZED);
    EXPECT_EQ(result, kUntouched);
    EXPECT_EQ(m.doJob(1, I4(0), 0, &result), QEM_E_NOT_INITIALIZED);
    EXPECT_EQ(result, b.second ? notInit : 0);
    result = kUntouched;
    EXPECT_EQ(m.closeJob(1, 0, &result), QEM_E_NOT_INITIALIZED);
    EXPECT_EQ(result, notInit);
    result = kUntouched;
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(m.getData(0, I4(QEMJOB_NP_MODULE_NAME), 0, &value, &result), QEM_E_NOT_INITIALIZED);
    EXPECT_EQ(result, notInit);
    result = kUntouched;
    EXPECT_EQ(m.Offer(&result), QEM_E_NOT_INITIALIZED);
    EXPECT_EQ(result, notInit);

    // A short record is refused and left as it was.
    tagSqemModuleInfo info{};
    info.cbSize = 19;
    info.dwOrder = 0xAAAA;
    EXPECT_EQ(m.initialize(&info), QEM_E_INVALID_PARAMETER);
    EXPECT_EQ(info.dwOrder, 0xAAAAu);
    EXPECT_EQ(m.initialize(nullptr), QEM_E_NULL_POINTER);
    info.cbSize = 20;
    info.dwFlags = 0x3;
    EXPECT_EQ(m.initialize(&info), QEM_S_OK);
    EXPECT_EQ(info.dwOrder, b.order);
    EXPECT_EQ(info.dwFlags, b.flags | 0x3);

    // Initialised: no jobs, descriptor texts, unknown handles.
    result = kUntouched;
    EXPECT_EQ(m.setJob(I4(kQemCardJobRegisterKey), 0, &job, &result), QEM_E_NOT_SUPPORTED);
    EXPECT_EQ(job, kUntouched);
    EXPECT_EQ(m.closeJob(3, 0, &result), 0xFFFFFFFFu);
    EXPECT_EQ(result, b.second ? -1 : kUntouched);
    result = kUntouched;
    EXPECT_EQ(m.doJob(3, I4(0), 0, &result), QEM_E_INVALID_PARAMETER);
    EXPECT_EQ(result, static_cast<LONG>(QEM_E_INVALID_PARAMETER));
    result = kUntouched;
    EXPECT_EQ(m.setData(5, I4(1), I4(1), kQemHostCallFlag, &result),
              b.second ? QEM_E_INVALID_PARAMETER : QEM_E_BAD_HANDLE);
    EXPECT_EQ(result, b.second ? static_cast<LONG>(QEM_E_INVALID_PARAMETER) : kUntouched);
    EXPECT_EQ(m.setData(0, I4(0x1234), I4(1), 0, nullptr), QEM_E_NOT_SUPPORTED);
    EXPECT_EQ(m.getData(0, I4(QEMJOB_NP_MODULE_NAME), 0, &value, &result), 0u);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(value.bstrVal), std::u16string(u"") +
                  (b.second ? u"qem2spk3.dll" : u"qem2dbnk.dll"));
    EXPECT_EQ(m.getData(0, I4(QEMJOB_NP_MODULE_INFO), 0, &value, &result), 0u);
    EXPECT_EQ(std::u16string(value.bstrVal),
              b.second ? u"PKCS#15-Card" : u"Signaturkarte (Deutsche Post Com GmbH)");
    VariantClear(&value);
    EXPECT_EQ(m.getData(0, I4(0x1234), 0, &value, &result), QEM_E_NOT_SUPPORTED);
    EXPECT_EQ(m.getData(4, I4(QEMJOB_NP_MODULE_NAME), 0, &value, &result), QEM_E_BAD_HANDLE);
  }
}

TEST(CardAppFrame, CardStateGateOfTheSecondBuild) {
  // qem2spk3 works only on a card where the kernel found a PKCS#15 application (state bit 1);
  // qem2dbnk has no gate.
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.row);
    Frame m(b.row, (std::string(b.row) + "-gate").c_str());
    ASSERT_EQ(m.Start(), QEM_S_OK);
    const struct {
      LONG state;
      bool gated;
    } kStates[] = {{0x1, true}, {0x0, true}, {0x2, false}, {0x3, false}};
    for (const auto& s : kStates) {
      SCOPED_TRACE(s.state);
      g_cardState = s.state;
      const int before = m.workerCalls();
      LONG result = kUntouched;
      const DWORD answer = m.Offer(&result);
      const bool runs = !b.second || !s.gated;
      EXPECT_EQ(answer, runs ? 0x77u : 0u);
      EXPECT_EQ(m.workerCalls() - before, runs ? 1 : 0);
      EXPECT_EQ(result, b.second ? static_cast<LONG>(answer) : kUntouched);
    }
  }
}

TEST(CardAppFrame, SettingsFileOfQem2dbnk) {
  // Without its settings file qem2dbnk signs PKCS#1 v1.5; a file without the keys means PSS.
  const struct {
    const char* folder;
    const char* settings;
    const char* digest;
    const char* scheme;
  } kCases[] = {
      {"dbnk-none", nullptr, "SHA256", "PKCS#1v1.5"},
      {"dbnk-empty", "", "SHA256", "PKCS#1-PSS"},
      {"dbnk-set", "[PSO_CDS]\nTOKEN_DEFAULTALGDIGEST3=sha256\n", "sha256", "PKCS#1-PSS"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.folder);
    Frame m("qem2dbnk", c.folder, c.settings);
    ASSERT_EQ(m.Start(), QEM_S_OK);
    LONG result = 0;
    ASSERT_EQ(m.Offer(&result), 0x77u);
    EXPECT_STREQ(m.setting(0), c.digest);
    EXPECT_STREQ(m.setting(1), c.scheme);
    EXPECT_EQ(qem::cardapp::DigestIdFirstOrder(m.setting(0)), kQemIdSha256);
  }
  // The two orders differ on an unknown name.
  EXPECT_EQ(qem::cardapp::DigestIdFirstOrder("sha256"), kQemIdSha256);
  EXPECT_EQ(qem::cardapp::DigestIdSecondOrder("sha256"), kQemIdSha1);
  EXPECT_EQ(qem::cardapp::DigestIdSecondOrder("SHA512"), kQemIdSha512);
  EXPECT_STREQ(qem::cardapp::SchemeText("pkcs#1-pss"), "PKCS#1v1.5");
}

TEST(CardAppFrame, ModuleTableHoldsEveryModuleInOfferOrder) {
  std::size_t count = 0;
  const CqemCardAppRow* table = CqemCardAppTable(&count);
  ASSERT_EQ(count, 21u);
  for (std::size_t i = 1; i < count; ++i) {
    SCOPED_TRACE(table[i].fileName);
    EXPECT_LE(table[i - 1].order, table[i].order) << "offer order";
    EXPECT_EQ(CqemFindCardAppRow(table[i].fileName), &table[i]);
  }
  EXPECT_EQ(CqemFindCardAppRow("QEM2PFX.DLL"), nullptr);
  EXPECT_EQ(table[count - 1].order, 0x80000001u);
}

}  // namespace

// The card offer's first checks of qem2dbnk, qem2spk3, qem2dnpa, the first and the second family against a
// stub kernel: the card-OS module's name compared exactly, the token handle, the probes. Counts what reached the
// token interface and the card interface's jobs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/cardapp_ids.h"
#include "platform/os/text.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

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

void PutText(VARIANT* out, const std::string& text) {
  VariantClear(out);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// What the stub kernel answers and counts.
struct Stub {
  std::string osName;
  bool tokenHandle = true;
  int apdus = 0, jobs = 0;
  std::string items[2];  // qem1dnpa's items 1 (certificate) and 2 (CAN), "" for none
  std::string cardId = "3B00";
} g_stub;

CqemModule g_os, g_cards, g_tokens, g_host;
DWORD g_osToken = 0, g_cardsToken = 0, g_tokensToken = 0;

DWORD OsGetData(LONG lJob, VARIANT vId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  if ((lJob == 1 || lJob == 2) && (lFlags & 0x40000000)) {
    const std::string& item = g_stub.items[lJob - 1];
    if (item.empty()) return *plResult = 0, 0;
    PutText(pvValue, item);
    *plResult = static_cast<LONG>(QEM_S_OK);
    return 0;
  }
  if (lJob != 0 || static_cast<DWORD>(vId.lVal) != QEMJOB_NP_MODULE_NAME)
    return QEM_E_NOT_SUPPORTED;
  PutText(pvValue, g_stub.osName);
  if (plResult) *plResult = 0;
  return 0;
}

DWORD CardGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  *plResult = static_cast<LONG>(QEM_S_OK);
  switch (static_cast<DWORD>(lJob)) {
    case QEMJOB_NP_CARD_OSMODULE:
      VariantClear(pvValue);
      *pvValue = I4(g_osToken);
      return 0;
    case QEMJOB_NP_TOKEN_HANDLE:
      if (!g_stub.tokenHandle) return *plResult = 0, 0;
      VariantClear(pvValue);
      *pvValue = I4(5);
      return 0;
    case QEMJOB_NP_SC_FLAGS:
      VariantClear(pvValue);
      *pvValue = I4(static_cast<DWORD>(kQemCardStatePkcs15));
      return 0;
    case QEMJOB_NP_SC_NAME:
      PutText(pvValue, g_stub.cardId);
      return 0;
    case QEMJOB_NP_SC_ATR:
    case kQemCardP15Label:
      PutText(pvValue, "3B00");
      return 0;
    default:
      return *plResult = 0, QEM_E_INVALID_PARAMETER;
  }
}
DWORD CardSetData(LONG, VARIANT, VARIANT, LONG, LONG* plResult) {
  *plResult = static_cast<LONG>(QEM_S_OK);
  return 0;
}
DWORD CardSetJob(VARIANT, LONG, LONG* phJob, LONG* plResult) {
  ++g_stub.jobs;
  *phJob = 0;
  *plResult = static_cast<LONG>(QEM_E_INVALID_PARAMETER);
  return 0;
}

// Every command answers 6D00 without data.
DWORD TokenSetData(LONG lJob, VARIANT, VARIANT, LONG, LONG* plResult) {
  if (static_cast<DWORD>(lJob) == 0x4201u) ++g_stub.apdus;
  *plResult = 0x6D00;
  return 0;
}
DWORD TokenGetData(LONG, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  PutText(pvValue, "bQA=");
  *plResult = 2;
  return 0;
}

DWORD HostGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  *plResult = 0;
  DWORD token = 0;
  if (static_cast<DWORD>(lJob) == QEMJOB_NP_HOST_CARDINTERFACE) token = g_cardsToken;
  if (static_cast<DWORD>(lJob) == QEMJOB_NP_HOST_TOKENINTERFACE) token = g_tokensToken;
  if (!token) return QEM_S_OK;
  VariantClear(pvValue);
  pvValue->vt = VT_UI4;
  pvValue->ulVal = token;
  *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

DWORD StubHost() {
  static const DWORD host = [] {
    g_os.GetData = OsGetData;
    g_os.m_bLoaded = 1;
    static CqemModuleToken os(g_os);
    g_osToken = os.Get();
    g_cards.GetData = CardGetData;
    g_cards.SetData = CardSetData;
    g_cards.SetJob = CardSetJob;
    g_cards.m_bLoaded = 1;
    static CqemModuleToken cards(g_cards);
    g_cardsToken = cards.Get();
    g_tokens.SetData = TokenSetData;
    g_tokens.GetData = TokenGetData;
    g_tokens.m_bLoaded = 1;
    static CqemModuleToken tokens(g_tokens);
    g_tokensToken = tokens.Get();
    g_host.GetData = HostGetData;
    g_host.m_bLoaded = 1;
    static CqemModuleToken hostToken(g_host);
    return hostToken.Get();
  }();
  return host;
}

// The staged module, initialised and handed the stub host.
struct Module {
  // A copy of its own in a fresh folder: a library once opened may stay mapped, so its file is
  // never written over.
  Module(const char* name, int copy) {
    const fs::path folder = qem::testing::FreshTempPath(name + std::to_string(copy));
    const fs::path file = folder / (std::string(name) + ".so");
    qem::testing::ReplaceWithCopy(
        fs::path(std::getenv("QEM_STAGE_DIR")) / (std::string(name) + ".so"), file);
    lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    if (!lib) return;
    auto initialize = reinterpret_cast<CqemModule::InitializeProc>(dlsym(lib, "initialize"));
    setData = reinterpret_cast<CqemModule::SetDataProc>(dlsym(lib, "SetData"));
    tagSqemModuleInfo info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(initialize(&info), QEM_S_OK);
    VARIANT host;
    VariantInit(&host);
    host.vt = VT_UI4;
    host.ulVal = StubHost();
    EXPECT_EQ(setData(0, I4(QEMJOB_NP_HOST_INTERFACE), host, 0, nullptr), QEM_S_OK);
  }
  ~Module() {
    if (lib) dlclose(lib);
  }
  DWORD Offer(LONG* result) { return setData(0, I4(QEMJOB_NP_CARD_REGISTERCERTS), I4(9), 0, result); }

  void* lib = nullptr;
  CqemModule::SetDataProc setData = nullptr;
};

TEST(CardOffer, FirstChecksOfTheCardApplications) {
  const struct {
    const char* what;
    const char* module;
    const char* osName;
    bool tokenHandle;
    DWORD answer;
    LONG result;
    int apdus, jobs;
    const char* cardId = "3B00";
  } kCases[] = {
      {"another letter case", "qem2dbnk", "QEM1SPK35.DLL", true, 0, kUntouched, 0, 0},
      {"another module", "qem2dbnk", "qem1spk3.dll", true, 0, kUntouched, 0, 0},
      {"no token handle", "qem2dbnk", "qem1spk35.dll", false, QEM_E_MODULE_INCOMPLETE,
       static_cast<LONG>(QEM_E_MODULE_INCOMPLETE), 0, 0},
      {"the probe refused", "qem2dbnk", "qem1spk35.dll", true, 0, 0, 1, 0},
      {"another letter case", "qem2spk3", "QEM1SPK3.DLL", true, 0, 0, 0, 0},
      {"the demanded module", "qem2spk3", "qem1spk3.dll", true, QEM_S_OK,
       static_cast<LONG>(QEM_S_OK), 0, 1},
      // qem2dnpa sends nothing and takes every card of qem1dnpa, also one without certificate;
      // the second build's frame stores every answer, 0 too.
      {"another letter case", "qem2dnpa", "QEM1DNPA.DLL", true, 0, 0, 0, 0},
      {"no token handle", "qem2dnpa", "qem1dnpa.dll", false, QEM_E_MODULE_INCOMPLETE,
       static_cast<LONG>(QEM_E_MODULE_INCOMPLETE), 0, 0},
      {"no certificate held", "qem2dnpa", "qem1dnpa.dll", true, QEM_S_OK,
       static_cast<LONG>(QEM_S_OK), 0, 0},
      // The first family: the demanded name in other letters is another module's, and nothing
      // is sent; without a token handle the module is incomplete; a card identifier without
      // the issuer's prefix ("3B00" here) is not the module's card.
      {"another letter case", "qem2nks432", "QEM1TCOS3X2.DLL", true, 0, kUntouched, 0, 0},
      {"no token handle", "qem2nks432", "qem1tcos3x2.dll", false, QEM_E_MODULE_INCOMPLETE,
       static_cast<LONG>(QEM_E_MODULE_INCOMPLETE), 0, 0},
      {"another serial prefix", "qem2nks432", "qem1tcos3x2.dll", true, 0, kUntouched, 0, 0},
      // Its card, no file readable (every command 6D00): claimed with 1, the global PIN's job
      // tried; MF, ESIGN, NKS and the eight EF SELECTs sent.
      {"no file readable", "qem2nks432", "qem1tcos3x2.dll", true, 1, 1, 11, 1,
       "8949017150000000001"},
      {"no token handle", "qem2vt", "", false, QEM_E_MODULE_INCOMPLETE,
       static_cast<LONG>(QEM_E_MODULE_INCOMPLETE), 0, 0},
      {"another serial prefix", "qem2vt", "", true, 0, kUntouched, 0, 0},
      {"another letter case", "qem2ds3", "QEM1SECCOS.DLL", true, 0, 0, 0, 0},
      {"another letter case", "qem2ds2", "QEM1SECCOS.DLL", true, 0, 0, 0, 0},
      {"an ATR on no list", "qem2ds2", "qem1seccos.dll", true, 0, 0, 0, 0},
      {"another letter case", "qem2dhba", "QEM1DHBA.DLL", true, 0, 0, 0, 0},
      {"no root application", "qem2dhba", "qem1dhba.dll", true, 0, 0, 2, 0},
      {"another letter case", "qem2degk", "QEM1DEGK.DLL", true, 0, 0, 0, 0},
      // The four version records and the long ESIGN SELECT are read before the health-care
      // application's SELECT decides.
      {"no health-care application", "qem2degk", "qem1degk.dll", true, 0, 0, 6, 0},
      {"another letter case", "qem2dgn1", "QEM1TCOS2X.DLL", true, 0, kUntouched, 0, 0},
      {"application 1 refused", "qem2dgn1", "qem1tcos2x.dll", true, 0, kUntouched, 1, 0},
      {"another letter case", "qem2dd3", "QEM1SPK34.DLL", true, 0, 0, 0, 0},
      {"another serial prefix", "qem2dd3", "qem1spk34.dll", true, 0, 0, 0, 0},
      // The second family.
      {"no token handle", "qem2pks", "", false, QEM_E_MODULE_INCOMPLETE,
       static_cast<LONG>(QEM_E_MODULE_INCOMPLETE), 0, 0},
      {"another serial prefix", "qem2pks", "", true, 0, kUntouched, 0, 0},
      {"another letter case", "qem2ds1", "QEM1SPK23.DLL", true, 0, 0, 0, 0},
      {"a label of no Quorel card", "qem2ds1", "qem1spk23.dll", true, 0, 0, 0, 0},
      {"a label without the prefix", "qem2dd1", "", true, 0, 0, 0, 0},
      {"another letter case", "qem2dgn2", "QEM1SPK3.DLL", true, 0, kUntouched, 0, 0},
      {"no token handle", "qem2dgn2", "qem1spk3.dll", false, QEM_E_MODULE_INCOMPLETE,
       static_cast<LONG>(QEM_E_MODULE_INCOMPLETE), 0, 0},
      {"neither number nor ESIGN", "qem2dgn2", "qem1spk3.dll", true, 0, kUntouched, 1, 0},
      {"another letter case", "qem2dv", "QEM1TCOS2X.DLL", true, 0, kUntouched, 0, 0},
      {"no token handle", "qem2dv", "qem1tcos2x.dll", false, QEM_E_MODULE_INCOMPLETE,
       static_cast<LONG>(QEM_E_MODULE_INCOMPLETE), 0, 0},
      // Every card of the module is taken: without DF02 and SigG it is the classic card.
      {"neither DF02 nor SigG", "qem2dv", "qem1tcos2x.dll", true, QEM_S_OK,
       static_cast<LONG>(QEM_S_OK), 2, 0},
      {"another letter case", "qem2dp1", "QEM1TCOS2X.DLL", true, 0, kUntouched, 0, 0},
      // An MF that does not answer lets the card through; the blocks' first SELECTs fail, so no
      // PIN is registered.
      {"no MF", "qem2dp1", "qem1tcos2x.dll", true, QEM_S_OK, static_cast<LONG>(QEM_S_OK), 4, 0},
      {"another letter case", "qem2dp2", "QEM1SPK3.DLL", true, 0, kUntouched, 0, 0},
      {"no ESIGN application", "qem2dp2", "qem1spk3.dll", true, 0, kUntouched, 2, 0},
      {"no SigG view", "qem2spk23", "qem1spk23.dll", true, 0, 0, 0, 0},
      {"another letter case", "qem2aa1", "QEM1ACOS.DLL", true, 0, kUntouched, 0, 0},
      {"no token handle", "qem2aa1", "qem1acos.dll", false, QEM_E_MODULE_INCOMPLETE,
       static_cast<LONG>(QEM_E_MODULE_INCOMPLETE), 0, 0},
      {"no card number", "qem2aa1", "qem1acos.dll", true, 0, 0, 1, 0},
  };
  int copy = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.module) + ": " + c.what);
    Module module(c.module, ++copy);
    ASSERT_TRUE(module.lib);
    g_stub = {c.osName, c.tokenHandle, 0, 0, {}, c.cardId};
    LONG result = kUntouched;
    EXPECT_EQ(module.Offer(&result), c.answer);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_stub.apdus, c.apdus) << "commands sent";
    EXPECT_EQ(g_stub.jobs, c.jobs) << "card interface jobs opened";
  }
}

TEST(CardOffer, Qem2dnpaRegistersWhatQem1dnpaHolds) {
  // The certificate as PEM's body, line breaks and all; the jobs asked for: PIN, key, CAN.
  const std::string pem =
      qem::testing::ReadFileOrEmpty(qem::testing::PkiDir() + "/card.pem");
  const std::size_t begin = pem.find('\n') + 1, end = pem.find("-----END");
  ASSERT_LT(begin, end);
  const std::string body = pem.substr(begin, end - begin);
  ASSERT_NE(body.find('\n'), std::string::npos);
  const struct {
    const char* what;
    std::string certificate, can;
    int jobs;
  } kCases[] = {
      {"certificate with line breaks and a CAN", body, "123456", 3},
      {"no CAN held", body, "", 2},
      {"an unparsable certificate", "bm90IGEgY2VydGlmaWNhdGU=", "123456", 0},
  };
  int copy = 100;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Module module("qem2dnpa", ++copy);
    ASSERT_TRUE(module.lib);
    g_stub = {"qem1dnpa.dll", true, 0, 0, {c.certificate, c.can}};
    LONG result = kUntouched;
    EXPECT_EQ(module.Offer(&result), QEM_S_OK);
    EXPECT_EQ(result, static_cast<LONG>(QEM_S_OK));
    EXPECT_EQ(g_stub.apdus, 0) << "no command of its own";
    EXPECT_EQ(g_stub.jobs, c.jobs) << "card interface jobs opened";
  }
  g_stub = {};
}

}  // namespace

// qem2pfx on the soft token: the staged module bound through the binder; its token interface
// passes requests on to a private qem0pfx holding erika.p12, as the kernel does, and its card
// interface records every token and PIN entry with their items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "modules/cardos/card_os_frame.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/cardapp_ids.h"
#include "platform/os/text.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
// Two distinct handles: Offer passes 31 as the card and CardGetData refuses any other key, while 9
// is the token handle it answers with.
constexpr LONG kCard = 31, kToken = 9;

// Writes the DWORD through lVal; the fakes read ulVal back where they need the unsigned value of
// an id or a job type.
VARIANT I4(DWORD value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = static_cast<LONG>(value);
  return v;
}

// The BSTR belongs to whoever receives the VARIANT and is freed by VariantClear.
VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

std::string Narrow(const VARIANT& v) {
  if (v.vt == VT_I4) return "#" + std::to_string(v.lVal);
  if (v.vt != VT_BSTR || !v.bstrVal) return "<none>";
  return platform::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
}

// One committed entry: its job type and items (numbers as "#n").
struct Entry {
  DWORD type = 0;
  std::map<DWORD, std::string> items;
};

// Jobs move from open to committed only through CardDoJob, and committed keeps the order of the
// commits, which the tests rely on to find the PIN behind the certificates.
struct Kernel {
  CqemModule* tokenModule = nullptr;
  std::string atr;
  std::map<LONG, Entry> open;
  std::vector<Entry> committed;
  // Job handles start at 100, clear of kCard and kToken.
  LONG next = 100;
} g_kernel;

// Forwards a request only when it carries the flag bit 0x08000000 and a token module is set.
// Otherwise the comma expression first stores 0 in *plResult and then returns 0, which the module
// under test takes as the end of the certificates.
DWORD TokenGetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  if (!(lFlags & 0x08000000) || !g_kernel.tokenModule) return *plResult = 0, 0;
  return g_kernel.tokenModule->GetData(lJob, vKey, lFlags, pvValue, plResult);
}

// Answers the three items the module reads before it decides on the token. Another card number or
// id yields QEM_E_INVALID_PARAMETER with *plResult still 0.
DWORD CardGetData(LONG lJob, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  *plResult = 0;
  if (vKey.lVal != kCard) return QEM_E_INVALID_PARAMETER;
  // The assignments below overwrite the whole VARIANT, so a BSTR it already held must be released
  // first.
  VariantClear(pvValue);
  switch (static_cast<DWORD>(lJob)) {
    case QEMJOB_NP_TOKEN_HANDLE: *pvValue = I4(kToken); break;
    case QEMJOB_NP_SC_ATR: *pvValue = Text(g_kernel.atr); break;
    case QEMJOB_NP_SC_NAME: *pvValue = Text("Soft-Slot"); break;
    default: return QEM_E_INVALID_PARAMETER;
  }
  *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

// Opens an empty entry under a fresh handle; nothing counts as registered until CardDoJob runs on
// that handle.
DWORD CardSetJob(VARIANT vType, LONG, LONG* phJob, LONG* plResult) {
  const LONG job = g_kernel.next++;
  g_kernel.open[job].type = vType.ulVal;
  *phJob = job;
  *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

// Setting the same item twice keeps the later value. A handle that was never opened, or is already
// closed, makes at() throw and so fails the test.
DWORD CardSetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
  g_kernel.open.at(lJob).items[vKey.ulVal] = Narrow(vValue);
  *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

// Stores a copy, so the record survives CardCloseJob erasing the open job. A job closed without
// this call leaves no trace in committed.
DWORD CardDoJob(LONG lJob, VARIANT, LONG, LONG* plResult) {
  g_kernel.committed.push_back(g_kernel.open.at(lJob));
  *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

DWORD CardCloseJob(LONG lJob, LONG, LONG*) {
  g_kernel.open.erase(lJob);
  return QEM_S_OK;
}

// These live at file scope because they are filled once and then serve each test of the process,
// while the fixture object is created anew for each one.
CqemModule g_tokens, g_cards, g_host;
DWORD g_tokensNumber = 0, g_cardsNumber = 0;

// Hands out the two interfaces as VT_UI4 numbers taken from their CqemModuleToken objects, not as
// pointers. Other ids get 0 in both the return value and *plResult.
DWORD HostGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  const DWORD id = static_cast<DWORD>(lJob);
  *plResult = 0;
  if (id != QEMJOB_NP_HOST_TOKENINTERFACE && id != QEMJOB_NP_HOST_CARDINTERFACE) return 0;
  VariantClear(pvValue);
  pvValue->vt = VT_UI4;
  pvValue->ulVal = id == QEMJOB_NP_HOST_TOKENINTERFACE ? g_tokensNumber : g_cardsNumber;
  *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

class SoftTokenCardApp : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    m_folder = qem::testing::TempPath("qem2pfx");
    // copy_file is called without an overwrite option and would throw on a file left at this path
    // by an earlier run.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "Data");
    fs::copy_file(stage / "qem0pfx.so", m_folder / "qem0pfx.so");
    const fs::path p12 = m_folder / "Data" / "erika.p12";
    fs::copy_file(qem::testing::PkiFile(qem::testing::kSignerP12), p12);
    std::ofstream(m_folder / "qem0pfx.ini")
        << "[qem0pfx.dll]\nName=" << p12.string() << "\nPIN=" << qem::testing::TestPin() << "\n";
    ASSERT_EQ(m_pfx.Load((m_folder / "qem0pfx.so").c_str()), QEM_S_OK);
    LONG job = 0, result = 0;
    ASSERT_EQ(m_pfx.SetJob(I4(0x4101), 0, &job, &result), QEM_S_OK);
    ASSERT_EQ(m_pfx.DoJob(0x4102, I4(0), 0x40000000, &result), QEM_S_OK);
    // Drops the entries of the previous test and restarts the handles at 100. The ATR is empty
    // again, so a test sets it before calling Offer.
    g_kernel = Kernel{};
    g_kernel.tokenModule = &m_pfx;

    static bool bound = false;
    if (!bound) {
      g_tokens.GetData = TokenGetData;
      g_tokens.m_bLoaded = 1;
      g_cards.GetData = CardGetData;
      g_cards.SetData = CardSetData;
      g_cards.SetJob = CardSetJob;
      g_cards.DoJob = CardDoJob;
      g_cards.CloseJob = CardCloseJob;
      g_cards.m_bLoaded = 1;
      g_host.GetData = HostGetData;
      g_host.m_bLoaded = 1;
      // Static, so the tokens outlast this SetUp call and the numbers taken from them still serve
      // the next test, which skips this block.
      static CqemModuleToken tokensToken(g_tokens), cardsToken(g_cards);
      g_tokensNumber = tokensToken.Get();
      g_cardsNumber = cardsToken.Get();
      bound = true;
    }
    static CqemModuleToken hostToken(g_host);
    ASSERT_EQ(m_module.Load((stage / "qem2pfx.so").c_str()), QEM_S_OK);
    EXPECT_EQ(m_module.m_info.dwOrder, 0x101u);
    VARIANT host;
    VariantInit(&host);
    host.vt = VT_UI4;
    host.ulVal = hostToken.Get();
    // Must precede Offer: through this host number the module gets at the token and card
    // interfaces.
    ASSERT_EQ(m_module.SetData(0, I4(QEMJOB_NP_HOST_INTERFACE), host, 0, nullptr), QEM_S_OK);
  }
  // The forwarding target is cleared first, so TokenGetData cannot reach m_pfx while it is being
  // closed and unloaded.
  void TearDown() override {
    g_kernel.tokenModule = nullptr;
    LONG result = 0;
    m_pfx.DoJob(0x4103, I4(0), 0x40000000, &result);
    m_module.Unload();
    m_pfx.Unload();
  }
  // The sentinel 0x5A5A exposes a write to the result; the answer is the return value alone. The
  // card number 31 sent here comes back as the key of the CardGetData calls.
  DWORD Offer() {
    LONG result = 0x5A5A;
    const DWORD answer = m_module.SetData(0, I4(QEMJOB_NP_CARD_REGISTERCERTS), I4(kCard), 0, &result);
    EXPECT_EQ(result, 0x5A5A) << "the first build writes nothing into *plResult";
    return answer;
  }

  fs::path m_folder;
  CqemModule m_pfx, m_module;
};

TEST_F(SoftTokenCardApp, RegistersErikasCertificateWithItsKeyAndTheGlobalPin) {
  // 50 46 58 spells "PFX"; the bytes 01 02 play no part in the match but do appear in the
  // container text.
  g_kernel.atr = "5046580102";
  ASSERT_EQ(Offer(), QEM_S_OK);
  // erika.p12 holds her certificate with its key and the two CA certificates of her chain.
  ASSERT_EQ(g_kernel.committed.size(), 4u);
  const std::string der = qem::testing::ReadFileOrEmpty(
      qem::testing::PkiFile(qem::testing::kSignerCertDer));
  const std::string erika =
      qem::cardos::Base64Of(reinterpret_cast<const BYTE*>(der.data()), der.size());
  const Entry* found = nullptr;
  // Her certificate is found by content, so the order in which the PKCS#12 items arrive does not
  // matter. The PIN stays out of the loop because it is registered after the last certificate.
  for (std::size_t i = 0; i < 3; ++i) {
    const Entry& entry = g_kernel.committed[i];
    EXPECT_EQ(entry.type, kQemCardJobRegisterKey);
    if (entry.items.at(QEMJOB_NP_TOKEN_CERTIFICATE) == erika) {
      found = &entry;
      continue;
    }
    // A CA certificate: the certificate alone, and flags 0 (no key use of a signer).
    EXPECT_EQ(entry.items.size(), 3u);
    // No container name came back for this certificate, so the key items are missing. The three
    // left are the certificate, this flag and the card number.
    EXPECT_EQ(entry.items.at(kQemKeyUsageItem), "#0");
  }
  ASSERT_NE(found, nullptr) << "erika's certificate registered";
  const Entry& token = *found;
  EXPECT_EQ(token.items.at(QEMJOB_NP_CARD_REGISTERCERTS), "#" + std::to_string(kCard));
  const std::string digest = token.items.at(kQemKeyCertFileItem);
  EXPECT_FALSE(digest.empty());
  EXPECT_EQ(token.items.at(QEMJOB_NP_TOKEN_CONTAINER), "5046580102;Soft-Slot;" + digest);
  EXPECT_EQ(token.items.at(QEMJOB_NP_SIGN_MODE), digest);
  EXPECT_EQ(token.items.at(QEMJOB_NP_DECIPHER_MODE), digest);
  EXPECT_EQ(token.items.at(kQemKeyPinsItem), "PIN;");
  EXPECT_EQ(token.items.at(kQemKeyDefaultPinItem), "PIN;");
  // Without "#": the item is the text "0", not a number.
  EXPECT_EQ(token.items.at(QEMJOB_NP_SIGN_COMMAND), "0");
  EXPECT_TRUE(token.items.count(kQemKeyKindItem)) << "erika's certificate signs";
  EXPECT_FALSE(token.items.count(kQemKeyUsageItem));

  const Entry& pin = g_kernel.committed[3];
  EXPECT_EQ(pin.type, kQemCardJobRegisterPin);
  // Comparing the whole map also catches surplus items. 0x20 appears as "#32", and a useLimitCount
  // of 3 gives three limits of 0.
  const std::map<DWORD, std::string> kPin = {
      {QEMJOB_NP_CARD_REGISTERCERTS, "#" + std::to_string(kCard)},
      {QEMJOB_NP_PIN_FORMAT, "#1"}, {QEMJOB_NP_PIN_LIST, "PIN;"},
      {kQemPinFunctionsItem, "#32"}, {kQemPinPreparationItem, "00A4040C06D27600006601"},
      {kQemPinReferenceIdItem, "1"}, {QEMJOB_NP_PIN_REFERENCE, "00"},
      {QEMJOB_NP_PIN_DISPLAYNAME, "globale PIN"}, {kQemPinUseLimit1Item, "#0"},
      {kQemPinUseLimit2Item, "#0"}, {kQemPinUseLimit3Item, "#0"}};
  EXPECT_EQ(pin.items, kPin);
}

// "706678" is "pfx" in lower case and matches, since setting bit 0x20 leaves it unchanged. "5046"
// has two bytes where three are needed, 3B differs from 'p' in the first byte, and the empty ATR
// has no bytes at all.
TEST_F(SoftTokenCardApp, TakesOnlyATokenWhoseAtrSaysPfx) {
  const struct {
    const char* atr;
    DWORD answer;
  } kCases[] = {{"706678", QEM_S_OK}, {"5046", 0}, {"3B8F8001", 0}, {"", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.atr);
    // SetUp resets the records once per test, not per case; entries of the accepted first case
    // would otherwise count against the refused ones.
    g_kernel.committed.clear();
    g_kernel.atr = c.atr;
    EXPECT_EQ(Offer(), c.answer);
    // A refusal must leave nothing behind, not even the PIN entry.
    EXPECT_EQ(g_kernel.committed.empty(), c.answer == 0);
  }
}

}  // namespace

// The kernel's reader enumeration over the staged token modules: qem0pcsc takes the vpcd
// readers, qem0ccid the PIN-pad reader of testing/ifd_pinpad, a card session answers the
// simulator's ATR, and an APDU sent through the host token interface reaches the card byte for
// byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/base/result_codes.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/host/host_token_module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/files.h"
#include "testing/ifd_pinpad/pinpad_reader.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace std::chrono_literals;
using qem::testing::Hex;

// Holds no allocation, so callers pass the result as a temporary and never clear it.
VARIANT LongVariant(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Widens char by char, which is right only for ASCII text such as Base64. The BSTR is allocated
// here and belongs to the caller, who must release it with VariantClear.
VARIANT Bstr(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide(text.begin(), text.end());
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

// A failed encoding is recorded without stopping the test, which goes on with whatever the output
// string holds.
std::string Base64(const std::string& bytes) {
  CqemString in = qem::testing::Bytes(bytes), out;
  EXPECT_EQ(out.Base64Encode(in), 1u);
  return qem::testing::ToStd(out);
}

// The options server answers the language qem0ccid needs for its texts: "deu".
void GiveLanguageOption() {
  // QEM_STAGE_DIR must be set: getenv returns null otherwise, and a std::string can't be built
  // from that.
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  const auto run = qem::testing::RunCommand({stage + "/qemCFGo", "-RegServer"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  platform::RegistryReset();
  const char* const options = "SOFTWARE\\Quillbox\\Options";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, options, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr), ERROR_SUCCESS);
  // The option's type is stored as a VARIANT type code, VT_BSTR, to go with the string written as
  // its value below.
  const DWORD zero = 0, text = VT_BSTR;
  RegSetValueExA(key, "User", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(options) + "\\0x00000002").c_str(),
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegSetValueExA(key, "Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&text), sizeof text);
  // The size counts the terminating null, as REG_SZ data should: three letters and one zero byte
  // make 4.
  RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("deu"), 4);
  RegCloseKey(key);
}

// Each test gets its own port pair, daemon, card and kernel window, while the kernel's token list
// and module list are shared by the process and have to be emptied after each test. m_engine is
// declared before m_card, so it is still there when the card that plays it is destroyed.
class KernelEnumeration : public ::testing::Test {
 protected:
  // Before any test: the options client settles its connection once per process.
  static void SetUpTestSuite() { GiveLanguageOption(); }
  void SetUp() override {
    m_port = qem::testing::FreePortPair();
    // The daemon comes first because the card connects to the port its reader line names. The wait
    // below then holds the test until the daemon reports the card, so a later Load doesn't race
    // with the insertion.
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::VpcdLine("QemSim", m_port)});
    m_card = std::make_unique<qem::cardsim::VpcdCard>(m_engine, m_port);
    m_card->Insert();
    m_reader = qem::testing::VpcdReaderName("QemSim", 0);
    ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();
    CqemKernel().m_dwOsVersion = 500;
    // The tests hand this window's handle to the token list's Load, so it must exist before they
    // start.
    ASSERT_TRUE(CqemKernelMainWindow().Create());
  }
  void TearDown() override {
    // Users go before what they use: the watch stops before its entries are cleared, the entries
    // go before the modules their m_pTokenModule points to, and the window goes last of these.
    CqemKernelTokenList().StopWatching();
    CqemKernelTokenList().Clear();
    CqemKernelTokenModules().DeleteAll();
    CqemKernelMainWindow().Destroy();
    CqemKernel().m_events.Clear();
    // The card leaves before the daemon it is connected to.
    m_card.reset();
    m_daemon.reset();
  }

  int m_port = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  qem::cardsim::CardEngine m_engine{qem::cardsim::BaseProfile(qem::testing::PkiDir())};
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::string m_reader;
};

TEST_F(KernelEnumeration, PcscModuleTakesThePlainReadersAndCarriesApdus) {
  // qem0pcsc alone: the stage's soft-token modules publish readers of their own.
  // A fresh folder each run: the modules of an earlier run may still be loaded from the last.
  const std::filesystem::path folder = qem::testing::FreshTempPath("pcsc_only");
  qem::testing::ReplaceWithCopy(std::string(std::getenv("QEM_STAGE_DIR")) + "/qem0pcsc.so",
                                folder / "qem0pcsc.so");
  const std::string stage = folder.string() + "/";
  ASSERT_EQ(CqemKernelTokenModules().LoadTokenModules(stage.c_str()), QEM_S_OK);
  ASSERT_EQ(CqemKernelTokenList().Load(CqemKernelMainWindow().GetHandle()), QEM_S_OK);
  // One reader line yields two readers, and the empty one counts too, although only the first
  // holds a card.
  ASSERT_EQ(CqemKernelTokenList().GetReaderCount(), 2u) << "both vpcd readers";
  std::shared_ptr<CqemTokenEntry> entry;
  // Handles start at 1. The order of the readers is not assumed, so the one with the card is found
  // by its name.
  for (DWORD i = 1; i <= 2; ++i) {
    std::shared_ptr<CqemTokenEntry> at;
    ASSERT_EQ(CqemKernelTokenList().FindByHandle(i, at), QEM_S_OK);
    ASSERT_NE(at->m_pTokenModule, nullptr);
    if (at->m_strReaderName.IsEqualText(m_reader.c_str())) entry = at;
  }
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->m_strDisplayName.IsEqualText(m_reader.c_str()));

  // The module's connect needs the watch thread's context.
  CqemKernelTokenList().StartWatching();
  std::this_thread::sleep_for(700ms);
  // The cast turns a code with its high bit set negative, so the comparison refuses such errors as
  // well as 0.
  ASSERT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*entry, 2)), 0);
  EXPECT_EQ(qem::testing::ToStd(entry->m_strAtr), m_engine.Atr());

  CqemHostTokenModule tokens;
  // Both select file 3F 00. The first is a short command of 7 bytes; the second has extended
  // lengths: 4 header bytes, Lc 00 00 02, 2 data bytes and Le 00 00, 11 in all.
  for (const char* apdu : {"00 A4 00 0C 02 3F 00", "00 A4 00 0C 00 00 02 3F 00 00 00"}) {
    SCOPED_TRACE(apdu);
    // With an empty log, the last entry read below can only come from this round's command.
    m_engine.ClearLog();
    VARIANT value = Bstr(Base64(Hex(apdu)));
    LONG result = 0;
    tokens.SetData(0x4201, LongVariant(static_cast<LONG>(entry->Token())), value, 0x40000000,
                   &result);
    VariantClear(&value);
    EXPECT_GT(result, 0) << "a status word came back";
    const auto log = m_engine.Log();
    ASSERT_FALSE(log.empty());
    std::string sent = Hex(apdu);
    // Only the extended command has 11 bytes. Its Le sits at indexes 9 and 10, so setting index 9
    // to 1 turns 65536 expected bytes into 256; the short command is compared as it is.
    if (sent.size() == 11) sent[9] = 1;  // the extended Le 00 00 goes as 01 00
    EXPECT_EQ(log.back().apdu, sent);
  }
  EXPECT_EQ(CqemReaderMutex::Release(*entry, 2), QEM_S_OK);
}

TEST_F(KernelEnumeration, CcidModuleTakesThePinPadReader) {
  // The fixture's daemon has no PIN-pad line, so it is replaced. The explicit resets matter:
  // assigning straight from make_unique would start the new daemon while the old one still ran on
  // m_port.
  m_card.reset();
  m_daemon.reset();
  qem::testing::PinpadScript script(qem::testing::TempPath("pad.script"));
  const int padPort = qem::testing::FreePortPair();
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(std::vector{
      qem::testing::VpcdLine("QemSim", m_port), qem::testing::PinpadLine("QemPad", padPort, script)});
  // The same engine now sits in the pad, which leaves both vpcd readers empty.
  m_card = std::make_unique<qem::cardsim::VpcdCard>(m_engine, padPort);
  m_card->Insert();
  const std::string pad = qem::testing::PinpadReaderName("QemPad");
  ASSERT_TRUE(qem::testing::WaitForCard(pad, true)) << m_daemon->Output();

  // The two PC/SC modules alone: the stage's soft-token modules publish readers of their own.
  const std::filesystem::path folder = qem::testing::FreshTempPath("pcsc_ccid");
  // The deu module goes with the language set by GiveLanguageOption.
  for (const char* module : {"qem0pcsc.so", "qem0ccid.so", "deu0ccid.so"})
    qem::testing::ReplaceWithCopy(std::string(std::getenv("QEM_STAGE_DIR")) + "/" + module,
                                  folder / module);
  const std::string stage = folder.string() + "/";
  ASSERT_EQ(CqemKernelTokenModules().LoadTokenModules(stage.c_str()), QEM_S_OK);
  ASSERT_EQ(CqemKernelTokenList().Load(CqemKernelMainWindow().GetHandle()), QEM_S_OK);
  ASSERT_EQ(CqemKernelTokenList().GetReaderCount(), 3u);
  std::shared_ptr<CqemTokenEntry> entry;
  for (DWORD i = 1; i <= 3; ++i) {
    std::shared_ptr<CqemTokenEntry> at;
    ASSERT_EQ(CqemKernelTokenList().FindByHandle(i, at), QEM_S_OK);
    VARIANT name;
    VariantInit(&name);
    LONG result = 0;
    at->m_pTokenModule->GetData(0, LongVariant(static_cast<LONG>(0xC0000002u)), 0, &name, &result);
    // The name is copied before VariantClear frees the BSTR it came in.
    const std::u16string module(reinterpret_cast<const char16_t*>(name.bstrVal));
    VariantClear(&name);
    SCOPED_TRACE(at->m_strReaderName.GetText());
    const bool isPad = at->m_strReaderName.IsEqualText(pad.c_str()) != 0;
    // If qem0pcsc listed the pad as well, that entry would fail here, besides upsetting the count
    // of three.
    EXPECT_EQ(module, isPad ? u"qem0ccid.dll" : u"qem0pcsc.dll");
    if (isPad) entry = at;
  }
  ASSERT_NE(entry, nullptr);
  // Exactly two flags, 0x10 and 0x01; equality refuses any further one.
  EXPECT_EQ(entry->m_lCapabilities, 0x11) << "card access and secure PIN entry";

  CqemKernelTokenList().StartWatching();
  std::this_thread::sleep_for(700ms);
  ASSERT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*entry, 2)), 0);
  EXPECT_EQ(qem::testing::ToStd(entry->m_strAtr), m_engine.Atr());
  CqemHostTokenModule tokens;
  for (const char* apdu : {"00 A4 00 0C 02 3F 00", "00 A4 00 0C 00 00 02 3F 00 00 00"}) {
    SCOPED_TRACE(apdu);
    m_engine.ClearLog();
    VARIANT value = Bstr(Base64(Hex(apdu)));
    LONG result = 0;
    tokens.SetData(0x4201, LongVariant(static_cast<LONG>(entry->Token())), value, 0x40000000,
                   &result);
    VariantClear(&value);
    EXPECT_GT(result, 0) << "a status word came back";
    const auto log = m_engine.Log();
    ASSERT_FALSE(log.empty());
    // Unlike through qem0pcsc, the extended Le 00 00 arrives as it was sent, so no byte is
    // adjusted before comparing.
    EXPECT_EQ(log.back().apdu, Hex(apdu)) << "the CCID module sends every command unchanged";
  }
  EXPECT_EQ(CqemReaderMutex::Release(*entry, 2), QEM_S_OK);
}

}  // namespace

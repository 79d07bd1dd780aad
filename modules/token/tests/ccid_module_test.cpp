// qem0ccid as a host sees it: the staged module (copied into a private folder of links to the
// stage, with its own ini files) through the core binder, a private pcscd with a plain vpcd reader and
// the PIN-pad reader of testing/ifd_pinpad, the card simulator behind the pad, the options
// server answering the language, and a recording host job interface.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/ifd_pinpad/pinpad_reader.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
const auto Hex = qem::cardsim::FromHex;

constexpr DWORD kOk = 0x21000001u, kInserted = 0x8080, kRemoved = 0x808B, kAttached = 0x8097;
constexpr char kOptions[] = "SOFTWARE\\Quillbox\\Options";
const std::string kVerify = Hex("20 18 01 00 08 52 06 02 00 00 20 00 81");

VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

struct Arg {
  VARIANT v;
  Arg() { VariantInit(&v); }
  Arg(Arg&& other) noexcept : v(other.v) { VariantInit(&other.v); }
  ~Arg() { VariantClear(&v); }
  operator VARIANT() const { return v; }  // NOLINT(google-explicit-constructor)
};

Arg Text(const std::string& text) {
  Arg arg;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  arg.v.vt = VT_BSTR;
  arg.v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                    static_cast<UINT>(wide.size()));
  return arg;
}

Arg Bytes(const std::string& bytes) {
  Arg arg;
  CqemString value;
  EXPECT_EQ(value.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  EXPECT_EQ(CqemBytesToVariant(&arg.v, value), QEM_S_OK);
  return arg;
}

std::string BytesOf(const VARIANT& v) {
  CqemString bytes;
  if (CqemVariantToBytes(v, bytes) != QEM_S_OK) return "<not bytes>";
  return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
}

void SetRegistry(const std::string& key, const char* name, DWORD type, const void* data,
                 DWORD size) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(handle, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(handle);
}

// The host job interface: records the module's notifications (job handle, code).
struct HostRecord {
  static std::mutex lock;
  static std::vector<std::pair<LONG, DWORD>> calls;
  static DWORD SetData(LONG job, VARIANT key, VARIANT value, LONG flags, LONG* result) {
    std::lock_guard guard(lock);
    if (flags == 0x40000000 && key.vt == VT_I4 && key.lVal == 0 && value.vt == VT_I4)
      calls.emplace_back(job, static_cast<DWORD>(value.lVal));
    if (result) *result = 1;
    return 1;
  }
};
std::mutex HostRecord::lock;
std::vector<std::pair<LONG, DWORD>> HostRecord::calls;

class HostModule final : public CqemModule {
 public:
  HostModule() {
    SetData = HostRecord::SetData;
    m_bLoaded = 1;
  }
  ~HostModule() override { m_bLoaded = 0; }
};

// PIN 81 as the format-2 block of "123456", so the card takes what the pad builds.
qem::cardsim::CardProfile BlockProfile() {
  auto profile = qem::cardsim::BaseProfile(qem::testing::PkiDir());
  for (auto& pin : profile.pins)
    if (pin.reference == 0x81) pin.value = Hex("26 12 34 56 FF FF FF FF");
  return profile;
}

class CcidModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string stage = std::getenv("QEM_STAGE_DIR");
    const auto run = qem::testing::RunCommand({stage + "/qemCFGo", "-RegServer"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    platform::RegistryReset();
    const DWORD zero = 0, text = VT_BSTR;
    SetRegistry(kOptions, "User", REG_DWORD, &zero, sizeof zero);
    const std::string option = std::string(kOptions) + "\\0x00000002";
    SetRegistry(option, "Type", REG_DWORD, &text, sizeof text);
    SetRegistry(option, "Value", REG_SZ, "deu", 4);
  }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The module's folder: a copy of the module (loading resolves links), links to everything
    // else staged, and ini files of this test's own.
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    for (const auto& entry : fs::directory_iterator(stage)) {
      const fs::path target = m_folder.path() / entry.path().filename();
      if (entry.path().filename() == "qem0ccid.so")
        fs::copy_file(entry.path(), target);
      else
        fs::create_symlink(entry.path(), target);
    }
    m_padPort = qem::testing::FreePortPair();
    m_port = qem::testing::FreePortPair();
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::VpcdLine("QemSim", m_port),
                    qem::testing::PinpadLine("QemPad", m_padPort, m_script)});
    m_card = std::make_unique<qem::cardsim::VpcdCard>(m_engine, m_padPort);
    m_card->Insert();
    ASSERT_TRUE(qem::testing::WaitForCard(m_pad, true)) << m_daemon->Output();
    m_script.Set("pin", "123456");
    m_script.Set("new", "654321");
    std::lock_guard guard(HostRecord::lock);
    HostRecord::calls.clear();
  }

  void TearDown() override {
    if (m_module.m_bLoaded) {
      LONG result = 0;
      m_module.DoJob(0x4103, Number(0), 0x40000000, &result);
    }
    m_module.Unload();
    m_card.reset();
    m_daemon.reset();
    CoUninitialize();
  }

  void Ini(const std::string& name, const std::string& text) {
    fs::remove(m_folder.path() / name);
    std::ofstream(m_folder.path() / name) << text;
  }

  DWORD LoadModule() {
    const std::string path = (m_folder.path() / "qem0ccid.so").string();
    const DWORD rc = m_module.Load(path.c_str());
    if (rc != QEM_S_OK) return rc;
    VARIANT token;
    VariantInit(&token);
    token.vt = VT_I4;
    token.lVal = static_cast<LONG>(m_token.Get());
    LONG result = 0;
    EXPECT_EQ(m_module.SetData(0, Number(static_cast<LONG>(0xF0010001u)), token, 0, &result), kOk);
    return rc;
  }

  // SetJob with the reader name: the result slot; the job goes to job.
  LONG Open(const std::string& reader, LONG& job, LONG number = 1) {
    LONG result = -7;
    job = 0;
    m_module.SetJob(Text(reader), 0, &job, &result);
    if (result > 0) {
      LONG ignored = 0;
      EXPECT_EQ(m_module.SetData(job, Number(static_cast<LONG>(0x80001140u)), Number(number), 0,
                                 &ignored),
                kOk);
    }
    return result;
  }

  // The reader command's SetData result and the stored response ("" when there is none).
  std::pair<LONG, std::string> Command(LONG job, const std::string& command) {
    LONG result = 0;
    m_module.SetData(job, Number(0x4203), Bytes(command), 0, &result);
    VARIANT out;
    VariantInit(&out);
    LONG got = 0;
    m_module.GetData(job, Number(0x4203), 0, &out, &got);
    std::string response = got == static_cast<LONG>(kOk) ? BytesOf(out) : std::string();
    VariantClear(&out);
    return {result, response};
  }

  LONG Connect(LONG job) {
    VARIANT out;
    VariantInit(&out);
    LONG result = 0;
    m_module.GetData(job, Number(0x4200), 0, &out, &result);
    if (result == static_cast<LONG>(kOk)) {
      EXPECT_EQ(BytesOf(out), m_engine.Atr());
    }
    VariantClear(&out);
    return result;
  }

  // Job number's connection to the PIN-pad reader's card, the watch running with the card
  // reported.
  void ConnectedJob(LONG& job, LONG number) {
    ASSERT_EQ(Open(m_pad, job, number), static_cast<LONG>(kOk));
    ASSERT_EQ(Connect(job), static_cast<LONG>(kOk));
    LONG result = 0;
    ASSERT_EQ(m_module.DoJob(0x4102, Number(0), 0x40000000, &result), kOk);
    ASSERT_EQ(CodesFor(number, 2), (std::vector<DWORD>{kAttached, kInserted}));
  }

  std::string LastApdu() {
    const auto log = m_engine.Log();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (!it->apdu.empty()) return it->apdu;
    return {};
  }

  // The control codes the driver was called with since the last look.
  std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    for (const std::string& line : m_script.TakeLog()) codes.push_back(line.substr(0, 8));
    return codes;
  }

  std::vector<DWORD> CodesFor(LONG number, std::size_t count,
                              std::chrono::milliseconds limit = 8000ms) {
    std::vector<DWORD> codes;
    for (auto end = std::chrono::steady_clock::now() + limit;;) {
      codes.clear();
      {
        std::lock_guard guard(HostRecord::lock);
        for (const auto& [job, code] : HostRecord::calls)
          if (job == 0x8000 + number) codes.push_back(code);
      }
      if (codes.size() >= count || std::chrono::steady_clock::now() > end) return codes;
      std::this_thread::sleep_for(50ms);
    }
  }

  qem::testing::TempFolder m_folder{"ccid"};
  qem::testing::PinpadScript m_script{qem::testing::TempPath("pad.script")};
  int m_port = 0, m_padPort = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  qem::cardsim::CardEngine m_engine{BlockProfile()};
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  const std::string m_pad = qem::testing::PinpadReaderName("QemPad");
  const std::string m_plain = qem::testing::VpcdReaderName("QemSim", 0);
  CqemModule m_module;
  HostModule m_host;
  CqemModuleToken m_token{m_host};
};

TEST_F(CcidModule, OpensOnlyReadersWithAPinPad) {
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  EXPECT_EQ(m_module.m_info.dwOrder, 0xA00u);
  LONG job = 0, plain = 0, result = 0;
  EXPECT_EQ(Open(m_plain, plain), 0) << "a reader without PIN-pad features";
  ASSERT_EQ(Open(m_pad, job), static_cast<LONG>(kOk));
  EXPECT_EQ(Codes(), std::vector<std::string>{"42000D48"})
      << "the Windows-form feature request arrives as pcsc-lite's code, asked once";
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(m_module.GetData(job, Number(static_cast<LONG>(0x80001160u)), 0, &out, &result), kOk);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 0x11) << "card access and secure PIN entry";
  EXPECT_EQ(m_module.GetData(0, Number(static_cast<LONG>(0xC0000002u)), 0, &out, &result), kOk);
  EXPECT_EQ(platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(out.bstrVal)), "qem0ccid.dll");
  VariantClear(&out);

  // QEMJOB_JOB_SCT_OPEN hands out the unregistered readers without a job: the plain one is
  // probed and refused, then none is left.
  LONG next = 0;
  EXPECT_EQ(m_module.SetJob(Number(0x4101), 0, &next, &result), 0u);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(m_module.SetJob(Number(0x4101), 0, &next, &result), 0u);
  EXPECT_EQ(m_module.SetJob(Number(0x4102), 0, &next, &result), 0xE100FFF0u);
  EXPECT_EQ(m_module.CloseJob(job, 0, &result), kOk);
  EXPECT_EQ(m_module.CloseJob(job, 0, &result), 0xE100FFFEu);
}

TEST_F(CcidModule, FeatureSetsChooseTheVerifyAndModifyKinds) {
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  const std::string modify = Hex("20 19 01 00 09 52 07 02 00 08 00 24 00 81");
  struct Case {
    const char* features;
    std::vector<std::string> verifyCodes, modifyCodes;  // the driver's calls after connecting
  } const cases[] = {
      {"1 2 3 4 5",
       {"42330001", "42330005", "42330005", "42330005", "42330002"},
       {"42330003", "42330005", "42330005", "42330005", "42330005", "42330005", "42330005",
        "42330004"}},
      {"6 7", {"42330006"}, {"42330007"}},
      {"8", {"42330008"}, {"42330008"}},
      {"1 2 5 6", {"42330001", "42330005", "42330005", "42330005", "42330002"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.features);
    m_script.Set("features", c.features);
    m_script.Set("keys", "2B 2B 0D");
    m_script.Set("new", "123456");  // the PIN stays for the next case
    LONG job = 0, result = 0;
    ASSERT_EQ(Open(m_pad, job), static_cast<LONG>(kOk));
    ASSERT_EQ(Connect(job), static_cast<LONG>(kOk));
    Codes();
    EXPECT_EQ(Command(job, kVerify).second, Hex("90 00"));
    EXPECT_EQ(Codes(), c.verifyCodes);
    // Three entries for a modification in key mode: current, new and confirmation.
    m_script.Set("keys", "2B 0D 2B 0D 2B 0D");
    Command(job, modify);
    EXPECT_EQ(Codes(), c.modifyCodes);
    EXPECT_EQ(m_module.CloseJob(job, 0, &result), kOk);
  }
  m_script.Set("features", "1 2");
  LONG job = 0;
  EXPECT_EQ(Open(m_pad, job), 0) << "start and finish without key presses: not usable";
}

TEST_F(CcidModule, PinPadEntryReachesTheCard) {
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  LONG job = 0;
  ASSERT_EQ(Open(m_pad, job), static_cast<LONG>(kOk));
  ASSERT_EQ(Connect(job), static_cast<LONG>(kOk));
  EXPECT_EQ(Command(job, kVerify), std::make_pair(static_cast<LONG>(kOk), Hex("90 00")));
  EXPECT_EQ(LastApdu(), Hex("00 20 00 81 08 26 12 34 56 FF FF FF FF"));

  m_script.Set("pin", "123455");
  EXPECT_EQ(Command(job, kVerify).second, Hex("63 C2"));
  m_script.Set("pin", "123456");
  for (const auto& [pad, sw] : {std::pair{"cancel", "64 01"}, std::pair{"timeout", "64 00"}}) {
    SCOPED_TRACE(pad);
    m_script.Set("pad", pad);
    EXPECT_EQ(Command(job, kVerify), std::make_pair(static_cast<LONG>(kOk), Hex(sw)));
  }
  m_script.Set("pad", "ok");

  // Key mode: cancel on the pad; the finish call's answer takes the window's 64 01.
  LONG result = 0;
  EXPECT_EQ(m_module.CloseJob(job, 0, &result), kOk);
  m_script.Set("features", "1 2 5");
  m_script.Set("keys", "2B 1B");
  ASSERT_EQ(Open(m_pad, job), static_cast<LONG>(kOk));
  ASSERT_EQ(Connect(job), static_cast<LONG>(kOk));
  EXPECT_EQ(Command(job, kVerify), std::make_pair(static_cast<LONG>(kOk), Hex("64 01")));
  m_script.Set("keys", "0D");
  EXPECT_EQ(Command(job, kVerify).second, Hex("64 00")) << "confirmed with nothing typed";

  // Plain commands go unchanged; the response stays until the next command.
  m_engine.ClearLog();
  const std::string extended = Hex("00 A4 00 0C 00 00 02 3F 00 00 00");
  EXPECT_EQ(Command(job, extended).first, static_cast<LONG>(kOk));
  EXPECT_EQ(LastApdu(), extended);
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(m_module.GetData(job, Number(0x4201), 0, &out, &result), kOk);
  const std::string first = BytesOf(out);
  VariantClear(&out);
  EXPECT_EQ(m_module.GetData(job, Number(0x4201), 0, &out, &result), kOk) << "read twice";
  EXPECT_EQ(BytesOf(out), first);
  VariantClear(&out);
  // A card command the structure cannot hold is not sent.
  const std::string longCommand =
      Hex("20 18 01 00 48 52 46 01 00 00 20 00 81 40") + std::string(64, '\xFF');
  m_engine.ClearLog();
  EXPECT_EQ(Command(job, longCommand).first, 0);
  EXPECT_TRUE(LastApdu().empty());
  EXPECT_EQ(m_module.SetData(job, Number(0x4202), Number(0), 0, &result), kOk);
}

TEST_F(CcidModule, BareVerifyHeaderGetsItsLengthAndPinField) {
  // BCD and ASCII PINs whose reader command carries only the card command's header: the pad
  // must receive Lc and the 8-byte field to put the PIN in, else it refuses the structure.
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  LONG job = 0;
  ASSERT_EQ(Open(m_pad, job), static_cast<LONG>(kOk));
  ASSERT_EQ(Connect(job), static_cast<LONG>(kOk));
  const struct {
    const char* command;
    const char* apdu;
  } rows[] = {
      {"20 18 01 00 08 52 06 00 00 00 20 00 81", "00 20 00 81 08 12 34 56 FF FF FF FF FF"},
      {"20 18 01 00 08 52 06 01 00 00 20 00 81", "00 20 00 81 08 31 32 33 34 35 36 FF FF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    m_engine.ClearLog();
    const auto [status, response] = Command(job, Hex(row.command));
    EXPECT_EQ(status, static_cast<LONG>(kOk));
    EXPECT_NE(response, Hex("6B 80"));
    EXPECT_EQ(LastApdu(), Hex(row.apdu));
  }
}

TEST_F(CcidModule, BareModifyHeaderGetsItsLengthAndTwoPinFields) {
  // A change with BCD or ASCII PINs whose reader command carries only the card command's header:
  // the pad gets Lc 10 and two 8-byte fields, the current PIN going into the first and the new
  // one into the second. The BCD row changes the card's PIN 81 (26 12 34 56 FF .. in BCD) and
  // the new PIN verifies; the ASCII row reaches the card, which judges its current PIN wrong.
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  LONG job = 0;
  ASSERT_EQ(Open(m_pad, job), static_cast<LONG>(kOk));
  ASSERT_EQ(Connect(job), static_cast<LONG>(kOk));
  const struct {
    const char* command;
    const char* pin;
    const char* apdu;
    const char* sw;
  } rows[] = {
      {"20 19 01 00 09 52 07 00 06 00 00 24 00 81", "26123456",
       "00 24 00 81 10 26 12 34 56 FF FF FF FF 65 43 21 FF FF FF FF FF", "90 00"},
      {"20 19 01 00 09 52 07 01 06 00 00 24 00 81", "123456",
       "00 24 00 81 10 31 32 33 34 35 36 FF FF 36 35 34 33 32 31 FF FF", "63 C2"},
  };
  m_script.Set("new", "654321");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    m_script.Set("pin", row.pin);
    m_engine.ClearLog();
    EXPECT_EQ(Command(job, Hex(row.command)),
              std::make_pair(static_cast<LONG>(kOk), Hex(row.sw)));
    EXPECT_EQ(LastApdu(), Hex(row.apdu));
  }
  m_script.Set("pin", "654321");
  EXPECT_EQ(Command(job, Hex("20 18 01 00 08 52 06 00 06 00 20 00 81")).second, Hex("90 00"))
      << "the card holds the new PIN";
}

TEST_F(CcidModule, AnswersTheCardHandleOfItsConnection) {
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  LONG job = 0, result = 0;
  ASSERT_EQ(Open(m_pad, job), static_cast<LONG>(kOk));
  const auto handle = [&](LONG& status) {
    VARIANT out;
    VariantInit(&out);
    status = 0;
    m_module.GetData(job, Number(static_cast<LONG>(0xF0040003u)), 0, &out, &status);
    const DWORD value = out.vt == VT_UI4 ? out.ulVal : 0;
    VariantClear(&out);
    return value;
  };
  ASSERT_EQ(Connect(job), static_cast<LONG>(kOk));
  LONG status = 0;
  EXPECT_NE(handle(status), 0u);
  EXPECT_EQ(status, static_cast<LONG>(kOk));
  EXPECT_EQ(m_module.SetData(job, Number(0x4202), Number(0), 0, &result), kOk);
  EXPECT_EQ(handle(status), 0u) << "powered off: no connection";
  EXPECT_EQ(status, 0);
}

TEST_F(CcidModule, WatchReportsThroughTheHostInterfaceAndKeepsQuietAboutIgnoredAtrs) {
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  LONG job = 0;
  ASSERT_EQ(Open(m_pad, job, 3), static_cast<LONG>(kOk));
  LONG result = 0;
  EXPECT_EQ(m_module.DoJob(0x4102, Number(0), 0x40000000, &result), kOk);
  EXPECT_EQ(CodesFor(3, 2), (std::vector<DWORD>{kAttached, kInserted}));
  m_card->Remove();
  EXPECT_EQ(CodesFor(3, 3), (std::vector<DWORD>{kAttached, kInserted, kRemoved}));
  EXPECT_EQ(m_module.DoJob(0x4103, Number(0), 0x40000000, &result), kOk);

  // The simulator's ATR on the ignore list (mask clears its last byte): inserted, not told.
  const std::string atr = qem::cardsim::ToHex(m_engine.Atr());
  std::string mask(atr.size() - 2, 'F');
  mask += "00";
  Ini("qem0.ini", "[qem0ccid.dll]\nignore ATRs=Other;Sim\n[ATRs]\nSim_ATR=" +
                      atr.substr(0, atr.size() - 2) + "00\nSim_MSK=" + mask + "\nOther_ATR=3B\n");
  {
    std::lock_guard guard(HostRecord::lock);
    HostRecord::calls.clear();
  }
  m_card->Insert();
  EXPECT_EQ(m_module.DoJob(0x4102, Number(0), 0x40000000, &result), kOk);
  EXPECT_EQ(CodesFor(3, 2, 3000ms), (std::vector<DWORD>{kAttached}));
}

// A host thread sends card commands and PIN-pad entries on a connected job while the kernel
// stops and starts the watch (StopThreads, StartThreads) and the watch runs its passes: the
// module context outlives each stop and start, so no command fails.
TEST_F(CcidModule, CommandsInFlightOutliveTheWatchsStopsAndStarts) {
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  LONG job = 0, result = 0;
  ASSERT_NO_FATAL_FAILURE(ConnectedJob(job, 4));
  const std::string select = Hex("00 A4 00 0C 02 3F 00");
  const auto expected = Command(job, select);
  ASSERT_EQ(expected.first, static_cast<LONG>(kOk));
  ASSERT_GE(expected.second.size(), 2u);

  std::atomic<bool> cycling{true};
  int sent = 0, failed = 0;
  std::string first;
  std::thread host([&] {
    while (cycling || sent < 20) {
      const bool pin = ++sent % 4 == 0;
      const auto answer = pin ? Command(job, kVerify) : Command(job, select);
      if (answer.first == static_cast<LONG>(kOk) &&
          answer.second == (pin ? Hex("90 00") : expected.second))
        continue;
      if (failed++ == 0)
        first = std::to_string(sent) + (pin ? " verify" : " select") + ": " +
                std::to_string(answer.first) + " " + qem::cardsim::ToHex(answer.second);
    }
  });
  for (int cycle = 0; cycle < 6; ++cycle) {
    EXPECT_EQ(m_module.DoJob(0x4103, Number(0), 0x40000000, &result), kOk);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_module.DoJob(0x4102, Number(0), 0x40000000, &result), kOk);
    std::this_thread::sleep_for(300ms);
  }
  cycling = false;
  host.join();
  ASSERT_EQ(failed, 0) << "of " << sent << ", first " << first;
  EXPECT_EQ(Connect(job), static_cast<LONG>(kOk)) << "still connected";
}

TEST_F(CcidModule, InitialiseRules) {
  // The order key from qem0.ini; a short record keeps dwOrder but still takes ID.
  Ini("qem0.ini", "[qem0ccid.dll]\nID=0x0B00\n");
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  EXPECT_EQ(m_module.m_info.dwOrder, 0xB00u);
  m_module.Unload();
  Ini("qem0.ini", "[qem0ccid.dll]\nID=0\n");
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  EXPECT_EQ(m_module.m_info.dwOrder, 0xA00u);
  m_module.Unload();

  // With qem0pcsc0 handling all readers (in any case), only the readers it ignores are ours.
  Ini("qem0pcsc0.ini", "[qem0pcsc0.dll]\nHandle=ALL\n");
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  LONG job = 0;
  EXPECT_EQ(Open(m_pad, job), 0);
  m_module.Unload();
  Ini("qem0pcsc0.ini", "[qem0pcsc0.dll]\nHandle=all\n" + m_pad + "=Ignore\n");
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  EXPECT_EQ(Open(m_pad, job), static_cast<LONG>(kOk));
  m_module.Unload();

  // Without the language module, initialize fails.
  fs::remove(m_folder.path() / "deu0ccid.so");
  EXPECT_NE(LoadModule(), QEM_S_OK);
}

TEST_F(CcidModule, ShortRecordKeepsItsOrderButTakesTheId) {
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  void* self = dlopen((m_folder.path() / "qem0ccid.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(self, nullptr);
  using Initialize = DWORD (*)(tagSqemModuleInfo*);
  const auto initialize = reinterpret_cast<Initialize>(dlsym(self, "initialize"));
  ASSERT_NE(initialize, nullptr);
  EXPECT_EQ(initialize(nullptr), 0xE100FFF9u);
  tagSqemModuleInfo info{16, 0x1234, 0, 0, 0};
  EXPECT_EQ(initialize(&info), kOk) << "a short record is not refused";
  EXPECT_EQ(info.dwOrder, 0x1234u);
  Ini("qem0.ini", "[qem0ccid.dll]\nID=2816\n");
  EXPECT_EQ(initialize(&info), kOk);
  EXPECT_EQ(info.dwOrder, 0xB00u) << "the ID is written all the same";
  dlclose(self);
}

TEST_F(CcidModule, UnloadsWhileTheWatchRuns) {
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  LONG job = 0;
  ASSERT_NO_FATAL_FAILURE(ConnectedJob(job, 2));
  EXPECT_EQ(m_module.Unload(), QEM_S_OK);
  EXPECT_EQ(CodesFor(2, 3, 0ms), (std::vector<DWORD>{kAttached, kInserted, kRemoved}))
      << "the watch ends as when stopped";
  // Loaded again, the module starts afresh.
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  ASSERT_EQ(Open(m_pad, job, 2), static_cast<LONG>(kOk));
  EXPECT_EQ(Connect(job), static_cast<LONG>(kOk));
}

}  // namespace

namespace {

// pcscd restarted under the running watch: the context still passes SCardIsValidContext (the
// client library's own table), but every call on it fails. The command of the old connection
// fails; the watch reports the reader gone and back; the next connect and a PIN entry on the
// pad work without loading the module again.
TEST_F(CcidModule, ARestartedCardServiceIsTakenUpAgain) {
  ASSERT_EQ(LoadModule(), QEM_S_OK);
  LONG job = 0, result = 0;
  ASSERT_NO_FATAL_FAILURE(ConnectedJob(job, 5));
  const std::string select = Hex("00 A4 00 0C 02 3F 00");
  ASSERT_EQ(Command(job, select).first, static_cast<LONG>(kOk));

  m_card.reset();
  m_daemon.reset();
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(
      std::vector{qem::testing::VpcdLine("QemSim", m_port),
                  qem::testing::PinpadLine("QemPad", m_padPort, m_script)});
  m_card = std::make_unique<qem::cardsim::VpcdCard>(m_engine, m_padPort);
  m_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(m_pad, true)) << m_daemon->Output();

  EXPECT_EQ(Command(job, select), std::make_pair(LONG{0}, std::string()))
      << "the connection went with the old service";
  constexpr DWORD kReaderRemoved = 0x8096;
  EXPECT_EQ(CodesFor(5, 6), (std::vector<DWORD>{kAttached, kInserted, kRemoved, kReaderRemoved,
                                                kAttached, kInserted}));
  static_cast<void>(m_module.SetData(job, Number(0x4202), Number(0), 0, &result));
  ASSERT_EQ(Connect(job), static_cast<LONG>(kOk));
  EXPECT_EQ(Command(job, select).first, static_cast<LONG>(kOk));
  EXPECT_EQ(Command(job, kVerify), std::make_pair(static_cast<LONG>(kOk), Hex("90 00")));
}

}  // namespace

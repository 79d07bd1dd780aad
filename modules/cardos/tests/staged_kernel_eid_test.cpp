// The staged kernel library with the identity card in the PACE reader of a private pcscd: its
// start-up identifies the card through qem0ccid and qem1dnpa (PACE with the remembered CAN),
// qem2dnpa registers its key and PINs; a CAN typed in the kernel's PIN dialog opens the next
// PACE channel, and a digest signed with the PIN typed on the reader's pad verifies with openssl.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/byte_string.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/os/registry.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/ifd_pinpad/pinpad_reader.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

#include <QObject>
#include <QTimer>

namespace {

namespace fs = std::filesystem;
using namespace kernel_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

// The card access number of this test's reader; the signature PIN is the simulator's 123456,
// so a PACE channel opened with the pad's PIN in place of the CAN fails.
constexpr const char* kCan = "246810";
constexpr const char* kCanHex = "323436383130";

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string Base64(const std::string& bytes) {
  CqemString raw, text;
  static_cast<void>(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  static_cast<void>(text.Base64Encode(raw));
  return std::string(text.GetText(), text.GetLength());
}

std::string Unbase64(const std::string& text) {
  CqemString encoded, raw;
  encoded.SetText(text.c_str());
  static_cast<void>(raw.Base64Decode(encoded));
  return std::string(reinterpret_cast<const char*>(raw.GetData()), raw.GetLength());
}

class StagedKernelEid : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();  // the kernel's dialogs run on this thread
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterJobServer();
    static const bool language = qem::testing::GivePinpadModuleLanguage();
    ASSERT_TRUE(language);
    const fs::path base = std::getenv("QEM_TEST_TMP");
    m_trayLog = (base / "tray.log").string();
    fs::remove(m_trayLog);
    UseRecordingTray(m_trayLog);

    m_pad = std::make_unique<qem::testing::PinpadScript>((base / "pad.script").string());
    m_pad->Set("pin", "123456");
    m_pad->Set("can", kCan);
    m_port = qem::testing::FreePortPair();
    const std::string name = "REINER SCT cyberJack RFID komfort";
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::PinpadLine(name, m_port, *m_pad)});
    m_reader = qem::testing::PinpadReaderName(name);
    m_engine = std::make_unique<qem::cardsim::CardEngine>(
        qem::cardsim::EidProfile(qem::testing::PkiDir()));
    m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
    m_card->Insert();
    ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();

    // The CAN remembered for the user, so the identification opens PACE without a dialog.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillbox\\Options", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "0x000100CA", 0, REG_SZ, reinterpret_cast<const BYTE*>(kCan), 7);
    RegCloseKey(key);

    // The installation: the kernel with its language module, the pad reader's token module and
    // the identity card's card-OS and card-application modules.
    m_folder = base / "install-eid";
    fs::create_directories(m_folder);
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    for (const char* file : {"qemSEMk.so", "deuSEMk.so", "qem0ccid.so", "deu0ccid.so",
                             "qem1dnpa.so", "qem2dnpa.so"})
      fs::copy_file(stage / file, m_folder / file, fs::copy_options::skip_existing);
    fs::copy_file(fs::path(QEM_KERNEL_CARD_MODULES) / "qemRegCert.so", m_folder / "qemRegCert.so",
                  fs::copy_options::skip_existing);
  }

  void TearDown() override {
    DialogScript::Deactivate();
    if (m_kernel) (*m_kernel)->Uninitialize(0, 0);
    m_kernel.reset();
    m_card.reset();
    m_daemon.reset();
    CoUninitialize();
  }

  // Pumps the kernel window's messages until the tray heard of the identified card (20 s).
  std::string WaitForIdentifiedCard() {
    const std::string note = "qemCardIdentified " + m_reader + "|";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      PumpMessages();
      const std::string log = qem::testing::ReadFileOrEmpty(m_trayLog);
      const std::size_t at = log.find(note);
      if (at != std::string::npos) return log.substr(at, log.find('\n', at) - at);
      if (std::chrono::steady_clock::now() > deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // A Quillbox.Job1 job with the text items (and the caller flags 0x80001060 when not 0),
  // run: its result; m_job keeps it for Item.
  LONG Run(LONG jobId, const std::vector<std::pair<DWORD, std::string>>& items, LONG flags = 0) {
    m_job = NewJob1(jobId);
    LONG result = kUntouched;
    for (const auto& [id, text] : items) {
      const std::u16string wide = Wide(text);
      VARIANT value = Text(wide.c_str());
      m_job->SetData(I4(static_cast<LONG>(id)), value, 0, &result);
      VariantClear(&value);
    }
    if (flags) m_job->SetData(I4(static_cast<LONG>(0x80001060u)), I4(flags), 0, &result);
    result = kUntouched;
    EXPECT_EQ(m_job->DoJob(Empty(), 0, &result), S_OK);
    return result;
  }
  // A text item of the last job; empty when it wrote none.
  std::string Item(DWORD id) {
    VARIANT value = Empty();
    LONG result = 0;
    m_job->GetData(I4(static_cast<LONG>(id)), 0, &value, &result);
    const std::string text = value.vt == VT_BSTR ? Narrow(TextOf(value)) : std::string();
    VariantClear(&value);
    return text;
  }

  // The pad's EstablishPACEChannel calls since the last look, their inputs in hex.
  std::vector<std::string> PaceCalls() {
    std::vector<std::string> calls;
    for (const std::string& line : m_pad->TakeLog())
      if (line.rfind("42000DCC ", 0) == 0) calls.push_back(line.substr(9));
    return calls;
  }

  std::unique_ptr<qem::testing::PinpadScript> m_pad;
  int m_port = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  std::unique_ptr<qem::cardsim::CardEngine> m_engine;
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::unique_ptr<KernelLibrary> m_kernel;
  platform::ComPtr<IqemJob> m_job;
  std::string m_reader, m_trayLog;
  fs::path m_folder;
};

TEST_F(StagedKernelEid, TheCardIsServedByQem1dnpaAndItsCanAndPadPinSignADigest) {
  m_kernel = std::make_unique<KernelLibrary>((m_folder / "qemSEMk.so").string());
  ASSERT_TRUE(m_kernel->IsBound());
  LONG result = kUntouched;
  ASSERT_EQ((*m_kernel)->Initialize(0, &result), 0u);
  ASSERT_EQ(result, kOk);
  const std::string identified = WaitForIdentifiedCard();
  ASSERT_FALSE(identified.empty()) << qem::testing::ReadFileOrEmpty(m_trayLog)
                                   << m_daemon->Output();
  auto pace = PaceCalls();
  ASSERT_EQ(pace.size(), 1u) << "the identification's channel";
  EXPECT_NE(pace[0].find(kCanHex), std::string::npos) << "with the remembered CAN: " << pace[0];

  // The card report: the card named by qem1dnpa, and in the report of its reader by name
  // qem2dnpa's key, the signature PIN and the CAN entry in their order.
  ASSERT_EQ(Run(0x3202, {{0x80001110u, ""}}), kOk);
  const std::string display = Item(0x80001110u), cardName = Item(0x80001230u);
  ASSERT_FALSE(cardName.empty());
  EXPECT_TRUE(cardName.find('(') != std::string::npos && cardName.back() == ')')
      << "C001's serial and issuer: " << cardName;
  ASSERT_EQ(Run(0x3202, {{0x80001110u, display}}), kOk);
  const std::string reported = Item(0x80001310u);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(Item(0x80001410u), "PIN.QES;");
  EXPECT_EQ(Item(0x80001411u), "CAN;");

  // The CAN typed in the kernel's PIN dialog for the card's "CAN;" entry: kept, nothing sent.
  DialogStep can;
  can.match = "dialog230";
  can.entries = {{"234", kCan}};
  DialogScript::Activate(DialogScript({can}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(0x01000202, {{0x80001110u, m_reader}, {0x80001410u, "CAN;"}}), kOk);
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << shown;
  EXPECT_TRUE(DialogScript::Failures().empty()) << shown;
  EXPECT_EQ(shown.find(kCan), std::string::npos) << "the CAN is never shown: " << shown;
  EXPECT_TRUE(PaceCalls().empty());

  // A SHA-256 DigestInfo signed after the confirmation: the PIN status job opens PACE with the
  // CAN the kernel kept, the PIN is typed on the reader's pad, the card signs the bare hash.
  const std::string hash(32, '\x5C');
  const std::string digestInfo =
      std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20",
                  19) +
      hash;
  // The report's third part is the key's select path, which holds a ';' of its own here: the
  // signing job takes the container as reported.
  ASSERT_NE(reported.find(';', reported.find(';', reported.find(';') + 1) + 1), std::string::npos)
      << reported;
  const std::string& container = reported;
  DialogStep confirm;
  confirm.match = "dialog544";
  DialogScript::Activate(DialogScript({confirm}));
  // Once the confirmation is answered the script leaves the rest to the user: qem0ccid's window
  // stays up while the pad takes the PIN and closes with the entry (a script would reject it).
  QTimer leave;
  QObject::connect(&leave, &QTimer::timeout, [] {
    if (DialogScript::IsActive() && DialogScript::StepsLeft() == 0) DialogScript::Deactivate();
  });
  leave.start(10);
  testing::internal::CaptureStderr();
  const LONG signedResult =
      Run(0x2001, {{0x80001310u, container}, {0x800010C0u, Base64(digestInfo)}});
  shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(signedResult, kOk) << shown << qem::testing::ReadFileOrEmpty(m_trayLog);
  leave.stop();
  EXPECT_NE(shown.find("'dialog544' (\"Varentek Quillbox Signaturanforderung\"): -> IDOK"),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("FAILED"), std::string::npos) << shown;
  pace = PaceCalls();
  ASSERT_FALSE(pace.empty());
  for (const std::string& call : pace)
    EXPECT_NE(call.find("06" + std::string(kCanHex) + "0000"), std::string::npos)
        << "password length 6 and the kept CAN: " << call;
  EXPECT_EQ(m_engine->Retries(qem::cardsim::kSigGPin), 3) << "the pad's PIN verified";
  const std::string signature = Unbase64(Item(0x800010D0u));
  ASSERT_EQ(signature.size(), 256u);
  const fs::path base = std::getenv("QEM_TEST_TMP");
  const fs::path in = base / "eid-hash.bin", sig = base / "eid-signature.bin";
  qem::testing::WriteWholeFile(in.string(), hash);
  qem::testing::WriteWholeFile(sig.string(), signature);
  const auto verified = qem::testing::RunCommand(
      {"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
       qem::testing::PkiFile(qem::testing::kCardCert), "-in", in.string(), "-sigfile",
       sig.string()});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

}  // namespace

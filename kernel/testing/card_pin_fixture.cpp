// The PIN tests' reader, card, prompt, options and boxes.
#include "kernel/testing/card_pin_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/base/log.h"
#include "core/config/language_dlls.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_list.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/ui_hook.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/bytes.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace kernel_test {
namespace {

namespace fs = std::filesystem;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

int ScriptedPrompt(const CqemPinPromptRequest& request, CqemString& pin) {
  PromptLog& log = Prompts();
  log.prompts.emplace_back(request.prompt.GetText(), request.prompt.GetLength());
  log.capabilities.push_back(request.capabilities);
  if (log.answers.empty()) return 2;
  const std::string answer = log.answers.front();
  log.answers.erase(log.answers.begin());
  if (answer.empty()) return 2;
  pin.SetText(answer.c_str());
  return 1;
}

}  // namespace

PromptLog& Prompts() {
  static PromptLog log;
  return log;
}

DWORD TableOptions::GetBool(DWORD id, bool& value) noexcept {
  value = false;
  const auto it = m_values.find(id);
  if (it == m_values.end()) return 0;
  value = it->second != 0;
  return 0x21000001u;
}
DWORD TableOptions::GetDword(DWORD id, DWORD& value) noexcept {
  value = 0;
  const auto it = m_values.find(id);
  if (it == m_values.end()) return 0;
  value = it->second;
  return 0x21000001u;
}
DWORD TableOptions::GetDwordAndScope(DWORD id, DWORD& value, DWORD& usage) noexcept {
  const auto it = m_usage.find(id);
  usage = it == m_usage.end() ? 0 : it->second;
  return GetDword(id, value);
}
DWORD TableOptions::SetOption(DWORD id, DWORD value) noexcept {
  m_written.emplace_back(id, value);
  m_values[id] = value;
  return 0x21000001u;
}
DWORD TableOptions::SaveOptions() noexcept {
  ++m_saves;
  return 0x21000001u;
}

std::string Openssl(const std::string& arguments) {
  const std::string command = "openssl " + arguments + " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    if (pclose(pipe) != 0) out += "\n[failed]";
  }
  return out;
}

std::string TestFile(const std::string& name) {
  return (fs::path(std::getenv("QEM_TEST_TMP")) / name).string();
}

std::string MakeCertificate(const std::string& name, int bits, const std::string& keyUsage) {
  const std::string key = TestFile(name + ".key"), der = TestFile(name + ".der");
  if (!fs::exists(der)) {
    Openssl("req -x509 -newkey rsa:" + std::to_string(bits) + " -nodes -keyout " + key +
            " -outform DER -out " + der + " -days 2 -subj /CN=" + name +
            " -addext keyUsage=critical," + keyUsage);
  }
  return der;
}

std::string ShortKeyFile() {
  MakeCertificate("short1024", 1024, "nonRepudiation");
  return TestFile("short1024.key");
}

qem::cardsim::CardProfile CardPinTest::Profile() {
  auto profile = qem::cardsim::BaseProfile(qem::testing::PkiDir());
  // PINs for the other rows of the kernel's VERIFY table.
  profile.pins.push_back({0x00, "1111", 3, 3, 0});
  profile.pins.push_back({0x82, std::string("1234\0\0\0\0", 8), 3, 3, 0});
  profile.pins.push_back({0x83, "87654321", 3, 3, 0});
  profile.pins.push_back({0x86, "999999", 3, 0, 0});  // blocked
  profile.pins.push_back({0x03, "4711", 3, 3, 0});
  // The card application of the records job: DF D2 76 00 00 25 4E 50 01 00 with record file A611,
  // readable after PIN 03.
  auto records = qem::cardsim::CardFile::Records(0xA611, {"eins", "zwei", "drei"});
  records.readPin = 0x03;
  profile.masterFile.children.push_back(qem::cardsim::CardFile::Dedicated(
      0x5F10, std::string("\xD2\x76\x00\x00\x25\x4E\x50\x01\x00", 9), {records}));
  // A 1024-bit key for the card types that sign a 128-byte block, under the SigG PIN, as keys
  // 0x81 and 0x82 of their MSE commands.
  profile.keys.push_back({0x81, ShortKeyFile(), qem::cardsim::kSigGPin});
  profile.keys.push_back({0x82, ShortKeyFile(), qem::cardsim::kSigGPin});
  return profile;
}

void CardPinTest::SetUp() {
  static const bool german = [] {
    const std::string path = (fs::path(std::getenv("QEM_STAGE_DIR")) / "deuSEMk.so").string();
    return CqemKernelLanguageDlls().LoadModule(path.c_str(), 1) == QEM_S_OK;
  }();
  ASSERT_TRUE(german);
  auto profile = Profile();
  // On the PIN pad the signature key is under PIN 82, the padded field the pad fills.
  if (m_bPinPadReader)
    for (auto& key : profile.keys)
      if (key.reference == qem::cardsim::kSigGKey) key.pin = 0x82;
  m_engine = std::make_unique<qem::cardsim::CardEngine>(std::move(profile));
  m_port = qem::testing::FreePortPair();
  if (m_bPinPadReader) {
    m_pad = std::make_unique<qem::testing::PinpadScript>(TestFile("pad.script"));
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::PinpadLine("QemPad", m_port, *m_pad)});
    m_reader = qem::testing::PinpadReaderName("QemPad");
  } else {
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::VpcdLine("QemSim", m_port)});
    m_reader = qem::testing::VpcdReaderName("QemSim", 0);
  }
  m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
  m_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();

  m_logFile = (fs::path(std::getenv("QEM_TEST_TMP")) / "kernel_pin.log").string();
  fs::remove(m_logFile);
  CqemKernelLog().SetFileName(m_logFile.c_str());
  if (m_bPinPadReader) {
    static const bool language = qem::testing::GivePinpadModuleLanguage();
    ASSERT_TRUE(language);
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    ASSERT_EQ(m_module.Load((stage / "qem0ccid.so").string().c_str()), QEM_S_OK);
    VARIANT host;
    VariantInit(&host);
    host.vt = VT_I4;
    host.lVal = static_cast<LONG>(CqemHostInterfaceToken(0xF0010001u));
    LONG handed = 0;
    m_module.SetData(0, I4(static_cast<LONG>(0xF0010001u)), host, 0, &handed);
  } else {
    ASSERT_GT(static_cast<LONG>(m_module.Load((std::string(QEM_KERNEL_FIXTURES) + "/qem0test.so").c_str())), 0);
  }
  VARIANT name;
  name.vt = VT_BSTR;
  const std::u16string wide(m_reader.begin(), m_reader.end());
  name.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  LONG job = 0, result = 0;
  m_module.SetJob(name, 0, &job, &result);
  VariantClear(&name);
  ASSERT_EQ(result, kOk);
  if (m_bPinPadReader) {
    LONG told = 0;
    m_module.SetData(job, I4(static_cast<LONG>(QEMJOB_NP_SCT_INDEX)), I4(1), 0, &told);
  }

  m_entry = std::make_shared<CqemTokenEntry>();
  m_entry->m_pTokenModule = &m_module;
  m_entry->m_lReaderJob = job;
  m_entry->m_strReaderName.SetText(m_reader.c_str());
  m_entry->m_strDisplayName.SetText(m_reader.c_str());
  m_entry->m_lTokenKind = kQemTokenKindReader;
  m_entry->m_dwOsClass = 500;
  if (m_bPinPadReader) {
    // What the token list reads from a reader job: qem0ccid's reader has secure PIN entry.
    VARIANT capabilities;
    VariantInit(&capabilities);
    LONG read = 0;
    m_module.GetData(job, I4(static_cast<LONG>(0x80001160u)), 0, &capabilities, &read);
    ASSERT_EQ(capabilities.vt, VT_I4);
    m_entry->m_lCapabilities = capabilities.lVal;
  }
  ASSERT_EQ(CqemKernelTokenList().Add(std::make_shared<CqemTokenEntry>()), QEM_S_OK);
  ASSERT_EQ(CqemKernelTokenList().Add(m_entry), QEM_S_OK);

  m_cardEntry = std::make_shared<CqemCardEntry>();
  m_cardEntry->m_pTokenEntry = m_entry;
  m_cardEntry->m_strCardName.SetText("89490000000000000123");
  m_cardEntry->m_strApplicationText.SetText("QemSim-Karte");
  m_entry->m_pCard = m_cardEntry.get();
  ASSERT_EQ(CqemKernelCardLayer().AddCard(m_cardEntry), QEM_S_OK);

  Prompts() = PromptLog{};
  qem::test::SetUiHook(&CqemUiHooks::pinPrompt, ScriptedPrompt);
  CqemSetPinOptions(&m_options);
}

void CardPinTest::TearDown() {
  qem::test::SetUiHook(&CqemUiHooks::pinPrompt, nullptr);
  CqemSetPinOptions(nullptr);
  DialogScript::Deactivate();
  if (m_entry) {
    while (m_entry->m_dwLockCount > 0) CqemReaderMutex::Release(*m_entry, 2);
    m_entry->m_pCard = nullptr;
  }
  CqemKernelCardLayer().Clear();
  CqemKernelTokenList().Clear();
  m_cardEntry.reset();
  m_entry.reset();
  static_cast<void>(m_module.Unload());
  CqemKernelLog().SetFileName(nullptr);
  m_card.reset();
  m_daemon.reset();
  m_pad.reset();
}

CqemPinEntry* CardPinTest::AddPin(const char* name, const char* referenceId, const char* display) {
  auto pin = std::make_unique<CqemPinEntry>();
  pin->m_strName.SetText(name);
  pin->m_strReferenceId.SetText(referenceId);
  pin->m_strDisplayName.SetText(display);
  CqemPinEntry* raw = pin.get();
  m_cardEntry->m_pins.Add(std::move(pin));
  return raw;
}

void CardPinTest::AddErikaKey(const char* pins, CqemCardKeyEntry*& key) {
  auto owned = std::make_unique<CqemCardKeyEntry>();
  owned->m_certificate.m_der =
      qem::testing::Bytes(qem::testing::ReadFileOrEmpty(qem::testing::PkiFile("erika.der")));
  ASSERT_EQ(owned->m_certificate.Decode(), 1u);
  for (CqemString* use : {&owned->m_strFirstUsePins, &owned->m_strSecondUsePins}) use->SetText(pins);
  owned->m_strKind2Text.SetText("5");
  key = owned.get();
  m_cardEntry->m_keys.Add(std::move(owned));
}

void CardPinTest::CloseAll() {
  while (m_entry->m_dwLockCount > 0) CqemReaderMutex::Release(*m_entry, 2);
}

std::string RunBoxes(const std::vector<std::string>& buttons, const std::function<void()>& run) {
  std::vector<DialogStep> steps;
  for (const std::string& button : buttons) {
    DialogStep step;
    step.button = button;
    steps.push_back(step);
  }
  DialogScript::Activate(DialogScript(steps));
  ::testing::internal::CaptureStderr();
  run();
  std::string shown = ::testing::internal::GetCapturedStderr();
  const auto failures = DialogScript::Failures();
  // A box without a step is rejected (as Cancel) and recorded: it still shows in the log.
  for (const auto& failure : failures) shown += "\n[unscripted] " + failure;
  DialogScript::Deactivate();
  return shown;
}

std::vector<qem::cardsim::ApduRecord> CardPinTest::Sent(const char* command) const {
  std::vector<qem::cardsim::ApduRecord> found;
  for (const auto& record : m_engine->Log())
    if (command ? record.command == command : !record.apdu.empty()) found.push_back(record);
  return found;
}

std::string CardPinTest::KernelLog() const {
  std::ifstream in(m_logFile, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string Hex(const std::string& bytes) { return qem::cardsim::ToHex(bytes); }

}  // namespace kernel_test

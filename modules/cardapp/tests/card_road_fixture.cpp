// The card applications' road in this process (card_road_fixture.h).
#include "modules/cardapp/tests/card_road_fixture.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "core/base/log.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/pin/card_pin.h"
#include "kernel/pin/card_pin_hooks.h"
#include "kernel/testing/kernel_road.h"
#include "kernel/testing/ui_hook.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace cardapp_test {
namespace {

namespace fs = std::filesystem;

// The PIN operations read no option here: every read answers "not set".
class NoOptions final : public CqemPinOptions {
 public:
  // The comma expression stores the cleared value first and then returns 0, so the caller's
  // variable is defined even though nothing is set.
  DWORD GetBool(DWORD, bool& value) noexcept override { return value = false, 0; }
  DWORD GetDword(DWORD, DWORD& value) noexcept override { return value = 0, 0; }
  DWORD GetDwordAndScope(DWORD, DWORD& value, DWORD& usage) noexcept override {
    return value = usage = 0, 0;
  }
  DWORD SetOption(DWORD, DWORD) noexcept override { return 0; }
  DWORD SaveOptions() noexcept override { return 0; }
};

// The prompt's one answer; asked again, it cancels.
std::string& PromptPin() {
  // Static, so that the PIN stored by Sign is still there when ScriptedPrompt runs further down
  // the call; nothing passes it along.
  static std::string pin;
  return pin;
}

int ScriptedPrompt(const CqemPinPromptRequest&, CqemString& pin) {
  // Reached on a second prompt within one signing, such as after a refused PIN, and also at once
  // when Sign was given an empty PIN. Cancelling here keeps a retry from repeating the same PIN.
  if (PromptPin().empty()) return 2;  // IDCANCEL
  pin.SetText(PromptPin().c_str());
  PromptPin().clear();
  return 1;  // IDOK
}

// The selection fills the last value as eight hex digits: 26 ends the script with dword:0000001a.
// The first option is the same in every script.
std::string OptionsScript(unsigned selection) {
  char text[512];
  std::snprintf(text, sizeof text,
                "Windows Registry Editor Version 5.00\n\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n"
                "\"Value\"=dword:00000001\n\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000014]\n"
                "\"Value\"=dword:%08x\n",
                selection);
  return text;
}

}  // namespace

std::string Pki(std::string_view name) { return qem::testing::PkiDir() + "/" + std::string(name); }

std::string Der(std::string_view name) { return qem::testing::ReadFileOrEmpty(Pki(name)); }

std::string Sha256(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  // EVP_Digest sets n to the digest's length, 32 for SHA-256, and only that part of the larger
  // buffer is returned.
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string DigestInfo(std::string_view text) {
  // The explicit 19 is needed because the prefix contains a zero byte, where a plain C string
  // would end. With the 32 hash bytes the result is 51 bytes long.
  return std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20",
                     19) +
         Sha256(text);
}

std::string OpensslVerify(const std::string& certificate, const std::string& input,
                          const std::string& signature, const std::vector<std::string>& options) {
  // The counter lasts for the whole process, so each call writes its own pair of files: the first
  // uses verify1.in and verify1.sig. Only the first path increments it, which keeps the two names
  // in step.
  static int n = 0;
  const std::string in = qem::testing::TempPath("verify" + std::to_string(++n) + ".in");
  const std::string sig = qem::testing::TempPath("verify" + std::to_string(n) + ".sig");
  qem::testing::WriteWholeFile(in, input);
  qem::testing::WriteWholeFile(sig, signature);
  std::vector<std::string> args = {"openssl",   "pkeyutl", "-verify", "-certin",  "-inkey",
                                   certificate, "-in",     in,        "-sigfile", sig};
  // Each option needs a -pkeyopt of its own; "digest:sha256" becomes the two arguments "-pkeyopt"
  // and "digest:sha256".
  for (const std::string& option : options) {
    args.push_back("-pkeyopt");
    args.push_back(option);
  }
  const qem::testing::CommandResult verify = qem::testing::RunCommand(args);
  if (verify.exitCode == 0 &&
      verify.output.find("Signature Verified Successfully") != std::string::npos)
    return {};
  // An empty string means verified to the caller, so a failure without output has to be given some
  // text.
  return verify.output.empty() ? "openssl failed" : verify.output;
}

// Copies by length and not up to a terminator, so binary contents such as DER images and
// signatures keep their zero bytes.
std::string Text(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string();
}

std::string IssuedCertificate(const std::string& tag, const std::string& subjectCn,
                              const std::string& issuerCn, const std::string& keyUsage) {
  const std::string base = qem::testing::TempPath("made_" + tag);
  const std::string der = base + ".der";
  // A failing command is recorded as a non-fatal test failure with openssl's output; the returned
  // flag lets the caller stop and hand back an empty certificate.
  const auto run = [](const std::vector<std::string>& args) {
    const qem::testing::CommandResult result = qem::testing::RunCommand(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.exitCode == 0;
  };
  const std::string extensions = base + ".ext";
  // Written even without a key usage, because the signing command below names the file in any
  // case. The self-signed branch passes the extension with -addext instead.
  qem::testing::WriteWholeFile(extensions, keyUsage.empty() ? "" : "keyUsage=" + keyUsage + "\n");
  if (issuerCn.empty()) {
    std::vector<std::string> args = {"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes",
                                     "-keyout", base + ".key", "-out", der, "-outform", "DER",
                                     "-days", "2", "-subj", "/CN=" + subjectCn};
    if (!keyUsage.empty()) args.insert(args.end(), {"-addext", "keyUsage=" + keyUsage});
    if (!run(args)) return {};
    return qem::testing::ReadFileOrEmpty(der);
  }
  // The order matters: the CA's key and certificate and the subject's request must exist before
  // the last command signs. The || chain stops at the first command that fails.
  if (!run({"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout",
            base + "_ca.key", "-out", base + "_ca.pem", "-days", "2", "-subj", "/CN=" + issuerCn}) ||
      !run({"openssl", "req", "-newkey", "rsa:1024", "-nodes", "-keyout", base + ".key", "-out",
            base + ".csr", "-subj", "/CN=" + subjectCn}) ||
      !run({"openssl", "x509", "-req", "-in", base + ".csr", "-CA", base + "_ca.pem", "-CAkey",
            base + "_ca.key", "-set_serial", "7", "-days", "2", "-extfile", extensions, "-out", der,
            "-outform", "DER"}))
    return {};
  return qem::testing::ReadFileOrEmpty(der);
}

void CardRoad::SetUp() {
  ASSERT_TRUE(kernel_test::LoadStageGermanTexts());
  // Fresh runs SetUp again on the same object, so the index found under the previous daemon must
  // be forgotten; 0 makes Identify look the reader up again.
  m_index = 0;
  m_started = false;
  m_base = std::getenv("QEM_TEST_TMP");
  m_log = (m_base / "kernel.log").string();
  // Removed before the kernel is given the name, so KernelLog shows nothing from an earlier test
  // or from before Fresh.
  fs::remove(m_log);
  CqemKernelLog().SetFileName(m_log.c_str());
  // The user's documents, where attribute certificates go; emptied for each test.
  m_documents = m_base / "Documents";
  fs::remove_all(m_documents);
  fs::create_directories(m_documents);
  setenv("XDG_DOCUMENTS_DIR", m_documents.c_str(), 1);

  // The daemon's reader and the simulated card meet on this port: the reader line names it here,
  // and Insert passes the same number to VpcdCard.
  m_port = qem::testing::FreePortPair();
  m_daemon = std::make_unique<qem::testing::PcscDaemon>(
      std::vector{qem::testing::VpcdLine("QemSim", m_port)});
  m_reader = qem::testing::VpcdReaderName("QemSim", 0);

  // Copied once per program: the libraries of an earlier test stay mapped, so their files must
  // not be written over.
  m_folder = m_base / "modules";
  fs::create_directories(m_folder);
  const fs::path stage = std::getenv("QEM_STAGE_DIR");
  for (const char* name :
       {"qem0pcsc.so", "qem1spk35.so", "qem1spk3.so", "qem1spk3.ini", "qem2dbnk.so", "qem2spk3.so"})
    fs::copy_file(stage / name, m_folder / name, fs::copy_options::skip_existing);
  for (const std::string& name : ExtraModules())
    fs::copy_file(stage / name, m_folder / name, fs::copy_options::skip_existing);
  fs::copy_file(fs::path(QEM_KERNEL_CARD_MODULES) / "qemRegCert.so", m_folder / "qemRegCert.so",
                fs::copy_options::skip_existing);
  // Only this test's card applications are offered the card: one copied for an earlier test of
  // the program (qem2dv takes every card of the TCOS 2 module) would claim a card this test
  // expects declined. A file removed stays mapped for whoever loaded it.
  std::vector<std::string> applications = {"qem2dbnk.so", "qem2spk3.so"};
  for (const std::string& name : ExtraModules()) applications.push_back(name);
  for (const auto& entry : fs::directory_iterator(m_folder)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 is a prefix test, so only card-application libraries can be removed;
    // the qem0 and qem1 modules, qemRegCert.so and the settings files stay. A later test that
    // lists a removed module gets a new file, since skip_existing then finds none.
    if (name.rfind("qem2", 0) == 0 && entry.path().extension() == ".so" &&
        std::find(applications.begin(), applications.end(), name) == applications.end())
      fs::remove(entry.path());
  }
  // The module folder outlives a test, so settings and the option left by the previous one are
  // reset here. A test's own values must therefore be set after SetUp, and again after Fresh.
  Settings("qem2dbnk", nullptr);
  Settings("qem2spk3", nullptr);
  SelectionOption(0);

  m_data = (m_base / "data").string() + "/";
  fs::remove_all(m_data);
  fs::create_directories(m_data);
  CqemKernel().m_strCertBasePath.SetText(m_data.c_str());
  // Static because the kernel is handed its address, which must stay valid after SetUp returns;
  // TearDown takes it back with null.
  static NoOptions options;
  CqemSetPinOptions(&options);
  qem::test::SetUiHook(&CqemUiHooks::pinPrompt, ScriptedPrompt);
}

void CardRoad::TearDown() {
  if (m_started) {
    kernel_test::StopKernelRoad();
  } else {
    // A test that never called Start has no road to stop, but the identification threads and
    // events are still cleared for the next test.
    CqemKernelIdentifyTable().StopAll();
    CqemKernel().m_events.Clear();
  }
  CqemKernelLog().SetFileName(nullptr);
  qem::test::SetUiHook(&CqemUiHooks::pinPrompt, nullptr);
  CqemSetPinOptions(nullptr);
  // The card goes before the daemon whose reader it sits in. The engine is kept, so Log still
  // answers until the next Insert replaces it.
  m_card.reset();
  m_daemon.reset();
}

void CardRoad::Settings(const char* module, const char* contents) {
  const fs::path file = m_folder / (std::string(module) + ".ini");
  // Null contents leave the module without a settings file, while an empty string leaves an empty
  // one.
  fs::remove(file);
  if (contents) qem::testing::WriteWholeFile(file, contents);
}

void CardRoad::SelectionOption(unsigned value) {
  qem::testing::WriteWholeFile(m_folder / "qemOptions.reg", OptionsScript(value));
}

void CardRoad::Start() {
  // Set before the start itself, so TearDown takes the full stop path even when starting fails
  // halfway.
  m_started = true;
  kernel_test::StartKernelRoad(m_folder.string() + "/", m_data);
  // A fatal assertion in a called function returns only from that function, so the failure has to
  // be checked for here.
  if (::testing::Test::HasFatalFailure()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void CardRoad::Insert(qem::cardsim::CardProfile profile) {
  // The old card must be gone from the reader before the new one goes in; otherwise the wait at
  // the end could be satisfied by the old card. It is also destroyed before the engine it was
  // built on is replaced.
  if (m_card) {
    m_card->Remove();
    ASSERT_TRUE(qem::testing::WaitForCard(m_reader, false));
    m_card.reset();
  }
  // Copied first, because the profile is moved into the engine and its name is still needed to
  // choose the command hook.
  const std::string name = profile.name;
  m_engine = std::make_unique<qem::cardsim::CardEngine>(std::move(profile));
  m_engine->SetCommandHook(qem::cardsim::FamilyCommandHook(name));
  m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
  m_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();
}

DWORD CardRoad::Identify() {
  // The lookup is done once and its index kept for later calls. A reader that is not listed fails
  // the test and gives 0 without running the identification.
  if (!m_index) static_cast<void>(kernel_test::FindReader(m_reader, m_index));
  EXPECT_NE(m_index, 0) << "reader " << m_reader << " listed";
  if (!m_index) return 0;
  return kernel_test::RunIdentification(m_index, m_folder.string() + "/")->GetResult();
}

std::shared_ptr<CqemCardEntry> CardRoad::Card() const {
  // Entries without a token entry are skipped, and the first one whose reader name matches is
  // returned.
  for (const auto& card : CqemKernelCardLayer().Cards())
    if (card->m_pTokenEntry && m_reader == card->m_pTokenEntry->m_strReaderName.GetText())
      return card;
  return nullptr;
}

CqemCardKeyEntry* CardRoad::KeyOf(const CqemCardEntry& card, const std::string& der) {
  for (DWORD i = 0; i < card.m_keys.GetCount(); ++i) {
    // The pointer refers to the card's own entry, not to a copy, so use it only while the card
    // entry is held.
    CqemCardKeyEntry* key = card.m_keys.GetAt(i);
    if (Text(key->m_certificate.m_der) == der) return key;
  }
  return nullptr;
}

DWORD CardRoad::Sign(CqemCardEntry& card, CqemCardKeyEntry& key, const std::string& pin,
                     const std::string& input, std::string& signature) {
  // Overwrites a PIN that an earlier signing never asked for, so each call starts with exactly its
  // own answer.
  PromptPin() = pin;
  CqemString data, out;
  EXPECT_EQ(data.SetBytes(input.data(), static_cast<DWORD>(input.size())), 1u);
  CqemCardPin signer;
  const DWORD rc = signer.DoSignFile(nullptr, &card, &key, data, out);
  // Copied whatever the result was; the return code, not the signature's content, tells whether
  // signing succeeded.
  signature = Text(out);
  return rc;
}

std::string CardRoad::KernelLog() const { return qem::testing::ReadFileOrEmpty(m_log); }

std::shared_ptr<CqemCardEntry> CardRoad::Identified(qem::cardsim::CardProfile profile) {
  Start();
  Insert(std::move(profile));
  // The result is dropped here: a caller that expects the card to be declined checks for a null
  // entry or calls the steps itself.
  Identify();
  return Card();
}

void CardRoad::Fresh() {
  // The test framework's own TearDown later matches the SetUp called here, so the two stay paired.
  TearDown();
  SetUp();
}

const CqemCardKeyEntry* CardRoad::ByPath(const CqemCardEntry& card, const std::string& path) {
  for (DWORD i = 0; i < card.m_keys.GetCount(); ++i)
    if (Text(card.m_keys.GetAt(i)->m_strSelectPath) == path) return card.m_keys.GetAt(i);
  return nullptr;
}

void CardRoad::ExpectCardKeySigns(CqemCardEntry& card, const std::string& text) {
  CqemCardKeyEntry* key = KeyOf(card, Der(qem::testing::kCardCertDer));
  ASSERT_NE(key, nullptr) << KernelLog();
  std::string signature;
  EXPECT_EQ(Sign(card, *key, std::string(qem::cardsim::kSigGPinValue), DigestInfo(text), signature),
            QEM_S_OK)
      << KernelLog();
  // 256 bytes is the length of an RSA 2048 signature; a wrong length ends the check before openssl
  // is run.
  ASSERT_EQ(signature.size(), 256u) << KernelLog();
  // The card was given the complete DigestInfo, but openssl gets the bare hash: with digest:sha256
  // it builds the DigestInfo itself before comparing.
  EXPECT_EQ(OpensslVerify(Pki(qem::testing::kCardCert), Sha256(text), signature, {"digest:sha256"}),
            "");
}

}  // namespace cardapp_test

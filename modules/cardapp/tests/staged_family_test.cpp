// The staged kernel library in a private installation with qem0pcsc and one card of the first
// or second family's card-OS and card-application modules beside a private pcscd: its start-up
// identifies the card in the vpcd reader; the card report (0x3202) names the first key's
// container and a PIN, the kernel's certificate file lies under "SmartCards", and a digest
// signed by job 0x2001 on a Quillbox.Job1 object (the confirmation and the PIN answered by the
// dialog script) verifies with openssl.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/byte_string.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace kernel_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

// One card of the first family on the staged road: its simulator profile, its card-OS and
// card-application modules, the first key's certificate and PIN, and the container's part that
// names the first key.
struct StagedCard {
  // Besides choosing the simulated card, the name becomes part of the installation folder and,
  // with its dashes replaced, of the test's name.
  const char* profile;
  const char* cardOs;
  const char* application;
  // The DER file in the test PKI that the kernel's stored certificate file must equal byte for
  // byte.
  std::string_view certificate;
  std::string_view pin;
  // Looked up anywhere inside the reported container, so the card-specific parts in front of it
  // need not be spelled out.
  const char* firstKey;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// the raw bytes of the structure.
void PrintTo(const StagedCard& card, std::ostream* out) { *out << card.profile; }

// Works with explicit lengths, as a DigestInfo contains zero bytes.
std::string StagedBase64(const std::string& bytes) {
  CqemString raw, text;
  static_cast<void>(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  static_cast<void>(text.Base64Encode(raw));
  return std::string(text.GetText(), text.GetLength());
}

// The result may hold zero bytes too, so it is built from pointer and length and not as a C
// string.
std::string StagedUnbase64(const std::string& text) {
  CqemString encoded, raw;
  encoded.SetText(text.c_str());
  static_cast<void>(raw.Base64Decode(encoded));
  return std::string(reinterpret_cast<const char*>(raw.GetData()), raw.GetLength());
}

// SetUp brings up the daemon, the card and the installation folder but leaves loading the kernel
// to the test, so that the kernel's start-up finds the card already in the reader. Each parameter
// gets its own daemon, port and folder.
class StagedFamilyKernel : public ::testing::TestWithParam<StagedCard> {
 protected:
  void SetUp() override {
    TestApplication();  // the kernel's dialogs run on this thread
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterJobServer();
    const fs::path base = std::getenv("QEM_TEST_TMP");
    m_trayLog = (base / "tray.log").string();
    // WaitForIdentifiedCard searches the whole log, so a note left by an earlier case would end
    // the wait too soon.
    fs::remove(m_trayLog);
    UseRecordingTray(m_trayLog);
    m_port = qem::testing::FreePortPair();
    // The daemon has to offer the virtual reader on m_port before the card can be put into it.
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::VpcdLine("QemSim", m_port)});
    m_reader = qem::testing::VpcdReaderName("QemSim", 0);
    const std::string name = GetParam().profile;
    m_engine = std::make_unique<qem::cardsim::CardEngine>(
        qem::cardsim::ProfileByName(name, qem::testing::PkiDir()));
    // Adds the family's own command handling to the engine; it has to be in place before the card
    // is inserted and commands arrive.
    m_engine->SetCommandHook(qem::cardsim::FamilyCommandHook(name));
    m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
    m_card->Insert();
    // Insertion reaches pcscd with a delay. Waiting here separates a reader that never saw the
    // card from a kernel that failed to identify it, and the daemon's output goes with the
    // failure.
    ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();

    // The kernel's data folder is the user's documents: this test's own.
    m_data = base / "Documents";
    fs::create_directories(m_data);
    // Set before the library is loaded, so the kernel stores its certificate files where the test
    // looks for them.
    setenv("XDG_DOCUMENTS_DIR", m_data.c_str(), 1);
    // One folder for each profile, holding just the modules of that card; otherwise modules copied
    // for another case could claim the card as well.
    m_folder = base / (std::string("install-") + GetParam().profile);
    fs::create_directories(m_folder);
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    for (const char* file :
         {"qemSEMk.so", "deuSEMk.so", "qem0pcsc.so", GetParam().cardOs, GetParam().application})
      fs::copy_file(stage / file, m_folder / file, fs::copy_options::skip_existing);
    fs::copy_file(fs::path(QEM_KERNEL_CARD_MODULES) / "qemRegCert.so", m_folder / "qemRegCert.so",
                  fs::copy_options::skip_existing);
  }

  // Runs in the reverse order of use: the kernel shuts down and is unloaded while its reader and
  // card still exist, then the card goes, then the daemon. m_kernel is null when a test or SetUp
  // stopped before loading it.
  void TearDown() override {
    DialogScript::Deactivate();
    if (m_kernel) (*m_kernel)->Uninitialize(0, 0);
    m_kernel.reset();
    m_card.reset();
    m_daemon.reset();
    CoUninitialize();
  }

  // Pumps the kernel window's messages until the tray heard of the identified card (20 s).
  bool WaitForIdentifiedCard() {
    // The bar closes the reader's name, so a longer name that starts the same way doesn't match.
    const std::string note = "qemCardIdentified " + m_reader + "|";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      PumpMessages();
      if (qem::testing::ReadFileOrEmpty(m_trayLog).find(note) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Replaces m_job, and Item reads from that same object: whatever is needed from one job must be
  // fetched before the next Run.
  LONG Run(LONG jobId, const std::vector<std::pair<DWORD, std::string>>& items) {
    m_job = NewJob1(jobId);
    LONG result = kUntouched;
    for (const auto& [id, text] : items) {
      const std::u16string wide(text.begin(), text.end());
      VARIANT value = Text(wide.c_str());
      m_job->SetData(I4(static_cast<LONG>(id)), value, 0, &result);
      VariantClear(&value);
    }
    // SetData wrote to the same variable, so it is reset; a job that never reports a result then
    // returns kUntouched, which differs from kOk.
    result = kUntouched;
    EXPECT_EQ(m_job->DoJob(Empty(), 0, &result), S_OK);
    return result;
  }
  // A missing item, or one that isn't text, gives an empty string.
  std::string Item(DWORD id) {
    VARIANT value = Empty();
    LONG result = 0;
    m_job->GetData(I4(static_cast<LONG>(id)), 0, &value, &result);
    std::string text;
    if (value.vt == VT_BSTR) {
      const std::u16string wide = TextOf(value);
      text.assign(wide.begin(), wide.end());
    }
    VariantClear(&value);
    return text;
  }

  int m_port = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  std::unique_ptr<qem::cardsim::CardEngine> m_engine;
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::unique_ptr<KernelLibrary> m_kernel;
  platform::ComPtr<IqemJob> m_job;
  std::string m_reader, m_trayLog;
  fs::path m_folder, m_data;
};

TEST_P(StagedFamilyKernel, CardIsReportedAndItsFirstKeySignsThroughJob2001) {
  const StagedCard& staged = GetParam();
  m_kernel = std::make_unique<KernelLibrary>((m_folder / "qemSEMk.so").string());
  ASSERT_TRUE(m_kernel->IsBound());
  LONG result = kUntouched;
  // The return value only tells that the call went through; the kernel's own verdict is in result,
  // and both are checked.
  ASSERT_EQ((*m_kernel)->Initialize(0, &result), 0u);
  ASSERT_EQ(result, kOk);
  ASSERT_TRUE(WaitForIdentifiedCard())
      << qem::testing::ReadFileOrEmpty(m_trayLog) << m_daemon->Output();

  // The report is asked for twice: the first answer supplies the name that the second request
  // passes back, and the container of the first key is read from the second answer.
  ASSERT_EQ(Run(0x3202, {{QEMJOB_NP_SCT_NAME, ""}}), kOk);
  const std::string display = Item(QEMJOB_NP_SCT_NAME);
  const std::string cardId = Item(QEMJOB_NP_SC_NAME);
  ASSERT_FALSE(cardId.empty());
  ASSERT_EQ(Run(0x3202, {{QEMJOB_NP_SCT_NAME, display}}), kOk);
  const std::string container = Item(QEMJOB_NP_TOKEN_CONTAINER);
  EXPECT_NE(container.find(staged.firstKey), std::string::npos) << container;

  // The kernel's certificate file of the first key under SmartCards.
  const std::string der = qem::testing::ReadFileOrEmpty(qem::testing::PkiFile(staged.certificate));
  bool stored = false;
  // With an error code the walk ends quietly when a folder can't be read, instead of throwing; the
  // test then fails at the check of stored.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(m_data, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    // Accepts only files exactly two levels down, SmartCards/<folder>/<name>.cer, whatever the
    // folder is called.
    if (p.parent_path().parent_path().filename() == "SmartCards" && p.extension() == ".cer")
      stored = stored || qem::testing::ReadFileOrEmpty(p) == der;
  }
  EXPECT_TRUE(stored) << "SmartCards/*/*.cer";

  // Any 32 bytes will do as a SHA-256 value, since the card signs the digest without seeing a
  // document.
  const std::string hash(32, '\x3C');
  // The length 19 is given because the prefix contains a zero byte, at which a plain C string
  // would end. With the hash the DigestInfo has 51 bytes.
  const std::string digestInfo =
      std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20",
                  19) +
      hash;
  DialogStep confirm;
  confirm.match = "dialog544";
  DialogStep pin;
  pin.match = "dialog230";
  pin.entries = {{"234", std::string(staged.pin)}};
  // The kernel's notice about the PIN entry (the reader reports no pad it trusts), then the PIN.
  DialogStep notice;
  DialogScript::Activate(DialogScript({confirm, notice, pin}));
  // What is written to stderr while the job runs is kept and attached to the checks that follow.
  // It has to be fetched before the first of them, so that no failing check leaves the capture
  // open.
  testing::internal::CaptureStderr();
  const LONG signedResult = Run(0x2001, {{QEMJOB_NP_TOKEN_CONTAINER, container},
                                         {QEMJOB_NP_INPUTDATA, StagedBase64(digestInfo)}});
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(signedResult, kOk) << shown;
  // No step may be left over: the confirmation, the notice and the PIN dialog must all have
  // appeared.
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << shown;
  EXPECT_TRUE(DialogScript::Failures().empty()) << shown;
  const std::string signature = StagedUnbase64(Item(qem::data_jobs::QEMJOB_NP_OUTPUTDATA));
  // 256 bytes is the size of a signature by a 2048-bit RSA key.
  ASSERT_EQ(signature.size(), 256u) << shown;
  const fs::path in = m_data / "staged-hash.bin", sig = m_data / "staged-signature.bin";
  qem::testing::WriteWholeFile(in.string(), hash);
  qem::testing::WriteWholeFile(sig.string(), signature);
  // With the digest option openssl builds the DigestInfo itself, so the input file holds the bare
  // hash and not what the job was given. The card's certificate is used in every case, also where
  // the first key's certificate is card_auth.der, so both must belong to the same key.
  const auto verified =
      qem::testing::RunCommand({"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
                                qem::testing::PkiFile(qem::testing::kCardCert), "-in", in.string(),
                                "-sigfile", sig.string(), "-pkeyopt", "digest:sha256"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// The last field is the end of the container and differs by card: for tcos3-nks a SELECT of the
// application and one of file C001, for hba-qes and egk-qes a READ BINARY whose P1 0x90 addresses
// the file by short identifier 0x10.
INSTANTIATE_TEST_SUITE_P(
    FirstFamily, StagedFamilyKernel,
    ::testing::Values(
        StagedCard{"tcos3-nks", "qem1tcos3x2.so", "qem2nks432.so", qem::testing::kCardCertDer,
                   qem::cardsim::kSigGPinValue, ";00A4040C0AA000000167455349474E;00A4020C02C001"},
        StagedCard{"medisign-e4", "qem1tcos2x.so", "qem2dgn1.so", qem::testing::kCardCertDer,
                   qem::cardsim::kGlobalPinValue, ";00A4040C07D2760001270001;00A4020C02C000"},
        StagedCard{"hba-qes", "qem1dhba.so", "qem2dhba.so", qem::testing::kCardCertDer,
                   qem::cardsim::kSigGPinValue, ";00B0900000"},
        StagedCard{"egk-qes", "qem1degk.so", "qem2degk.so", qem::testing::kCardCertDer,
                   qem::cardsim::kSigGPinValue, ";00B0900000"},
        StagedCard{"starcos34-dd3", "qem1spk34.so", "qem2dd3.so", qem::testing::kCardCertDer,
                   qem::cardsim::kGlobalPinValue, ";00A4010C021501;00A4020C02C100"}),
    [](const ::testing::TestParamInfo<StagedCard>& info) {
      // GoogleTest accepts only letters, digits and underscores in such names, so "hba-qes"
      // becomes "hba_qes".
      std::string name = info.param.profile;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

// The second family's cards whose first key signs a SHA-256 DigestInfo (the STARCOS 3 cards'
// type "0" of qem1spk3 takes SHA-1 and RIPEMD-160 only).
INSTANTIATE_TEST_SUITE_P(
    SecondFamily, StagedFamilyKernel,
    ::testing::Values(
        StagedCard{"pks", "qem1tcos2x.so", "qem2pks.so", qem::testing::kCardCertDer,
                   qem::cardsim::kSigGPinValue, ";00A4040C06D27600006601;00A4020C02C000"},
        StagedCard{"spk23-p15", "qem1spk23.so", "qem2ds1.so", qem::testing::kCardCertDer,
                   qem::cardsim::kSigGPinValue,
                   ";00A4040C0CA000000063504B43532D3135;3F0050154411"},
        StagedCard{"office-id", "qem1tcos2x.so", "qem2dd1.so", "card_auth.der",
                   qem::cardsim::kSigGPinValue, ";00A40000023F0000;00A4010002501500;00A4020002441100"}),
    [](const ::testing::TestParamInfo<StagedCard>& info) {
      // The same replacement as for the first family; "spk23-p15" becomes "spk23_p15".
      std::string name = info.param.profile;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace

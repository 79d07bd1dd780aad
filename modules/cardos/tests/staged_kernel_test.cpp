// The staged kernel library started in a private installation beside a private pcscd: its own
// start-up loads the staged token and card-OS modules and qem2probe, watches the vpcd reader and
// identifies each simulated STARCOS card put into it; the probe reports the card offer. Without a
// reader, the soft token qem0pfx (erika.p12) is identified with qem1pfx, whose jobs the probe
// runs through the kernel's token interface.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/byte_string.h"
#include "kernel/testing/kernel_test_support.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/automation/apartment.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace kernel_test;

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class StagedKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterJobServer();
    const fs::path base = std::getenv("QEM_TEST_TMP");
    m_trayLog = (base / "tray.log").string();
    UseRecordingTray(m_trayLog);
    m_out = (base / "probe.out").string();
    m_script = (base / "probe.script").string();
    fs::remove(m_out);
    setenv("QEM_PROBE_OUT", m_out.c_str(), 1);
    setenv("QEM_PROBE_SCRIPT", m_script.c_str(), 1);

    m_port = qem::testing::FreePortPair();
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::VpcdLine("QemSim", m_port)});
    m_reader = qem::testing::VpcdReaderName("QemSim", 0);

    // The installation: the kernel library with its language module, the staged token and
    // card-OS modules, the probe and qemRegCert.
    m_folder = base / "install";
    fs::create_directories(m_folder);
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    for (const char* name : {"qemSEMk.so", "deuSEMk.so", "qem0pcsc.so", "qem1spk35.so",
                             "qem1spk34.so", "qem1spk32.so", "qem1spk3.so", "qem1spk23.so",
                             "qem1spk32.ini", "qem1spk3.ini", "qem1dhba.so"})
      fs::copy_file(stage / name, m_folder / name, fs::copy_options::skip_existing);
    fs::copy_file(fs::path(QEM_PROBE_DIR) / "qem2probe.so", m_folder / "qem2probe.so",
                  fs::copy_options::skip_existing);
    fs::copy_file(fs::path(QEM_KERNEL_CARD_MODULES) / "qemRegCert.so", m_folder / "qemRegCert.so",
                  fs::copy_options::skip_existing);
  }

  void TearDown() override {
    if (m_kernel) (*m_kernel)->Uninitialize(0, 0);
    m_kernel.reset();
    m_card.reset();
    m_daemon.reset();
    CoUninitialize();
  }

  // A card of the profile, with its own card number when one is given (20 digits): a card
  // whose number the kernel knows is the same card and is not offered again.
  void Insert(const std::string& profile, const std::string& number = {}) {
    Insert(qem::cardsim::StarcosProfile(profile, qem::testing::PkiDir()), number);
  }
  void Insert(qem::cardsim::CardProfile card, const std::string& number = {}) {
    if (m_card) {
      const std::size_t absent = CardAbsentNotes();
      m_card->Remove();
      ASSERT_TRUE(qem::testing::WaitForCard(m_reader, false));
      m_card.reset();
      // The reader watch polls: the next card goes in only after the kernel saw this one leave
      // (the tray hears of it).
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (m_kernel && CardAbsentNotes() == absent &&
             std::chrono::steady_clock::now() < deadline) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ASSERT_TRUE(!m_kernel || CardAbsentNotes() > absent) << "the kernel saw the card leave";
    }
    for (auto& file : card.masterFile.children)
      if (file.fid == qem::cardsim::kSerialFile && !number.empty())
        file.data = std::string("\x5A\x0A", 2) + qem::cardsim::FromHex(number);
    m_engine = std::make_unique<qem::cardsim::CardEngine>(std::move(card));
    m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
    m_card->Insert();
    ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();
  }

  // The recording tray's "card absent" calls for the reader.
  std::size_t CardAbsentNotes() const {
    const std::string log = qem::testing::ReadFileOrEmpty(m_trayLog);
    const std::string note = "qemCardAbsent " + m_reader + "|";
    std::size_t count = 0;
    for (std::size_t at = log.find(note); at != std::string::npos; at = log.find(note, at + 1))
      ++count;
    return count;
  }

  // Pumps the kernel window's messages until the probe has written count lines (at most 20 s).
  std::vector<std::string> WaitForLines(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Lines(m_out).size() < count && std::chrono::steady_clock::now() < deadline) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PumpMessages();
    return Lines(m_out);
  }

  int m_port = 0;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  std::unique_ptr<qem::cardsim::CardEngine> m_engine;
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::unique_ptr<KernelLibrary> m_kernel;
  std::string m_reader, m_out, m_script, m_trayLog;
  fs::path m_folder;
};

TEST_F(StagedKernel, IdentifiesTheStarcosCardsInTheReader) {
  // The first card's offer: VERIFY of the card's PIN through the kernel's token interface.
  qem::testing::WriteWholeFile(
      m_script, "module " + (m_folder / "qem1spk35.so").string() + "\njob 01000202 800014B0=81 " +
                    "80001400=#5 800014F0=123456\n");
  Insert("starcos35");
  const std::string kernel = (m_folder / "qemSEMk.so").string();
  m_kernel = std::make_unique<KernelLibrary>(kernel);
  ASSERT_TRUE(m_kernel->IsBound()) << kernel;
  LONG result = kUntouched;
  ASSERT_EQ((*m_kernel)->Initialize(0, &result), 0u);
  ASSERT_EQ(result, kOk);

  const std::string atr35 = qem::cardsim::ToHex(m_engine->Atr());
  auto lines = WaitForLines(3);
  ASSERT_EQ(lines.size(), 3u) << m_daemon->Output();
  EXPECT_EQ(lines[0], "card 8949000000123456789 " + atr35 + " 1")
      << "STARCOS 3.5: the serial cut to 19 digits";
  EXPECT_EQ(lines[1], "module loaded");
  EXPECT_EQ(lines[2], "job 01000202 21000001 21000001 -") << "the PIN verified";
  EXPECT_EQ(m_engine->Retries(qem::cardsim::kSigGPin), 3);

  // The other two STARCOS 3.5 ATRs, then a STARCOS 3.2 card, whose module keeps all 20 digits.
  qem::testing::WriteWholeFile(m_script, "");
  std::size_t expected = lines.size();
  const struct {
    const char* profile;
    const char* number;
    const char* name;
  } kCards[] = {
      {"starcos35-signtrust", "89490000001234567819", "8949000000123456781"},
      {"starcos35-bnotk", "89490000001234567829", "8949000000123456782"},
      {"starcos32", "89490000001234567839", "89490000001234567839"},
  };
  for (const auto& c : kCards) {
    SCOPED_TRACE(c.profile);
    Insert(c.profile, c.number);
    lines = WaitForLines(++expected);
    ASSERT_EQ(lines.size(), expected) << m_daemon->Output();
    EXPECT_EQ(lines.back(),
              std::string("card ") + c.name + " " + qem::cardsim::ToHex(m_engine->Atr()) + " 1");
  }
}

// The SHA-1 of a file as the token modules write it: 40 upper-case hex characters.
std::string Sha1Hex(const fs::path& file) {
  const auto digest =
      qem::testing::RunCommand({"openssl", "dgst", "-sha1", "-binary", file.string()});
  std::string hex;
  for (const unsigned char ch : digest.output) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", ch);
    hex += pair;
  }
  return hex;
}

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

TEST(StagedKernelSoftToken, Qem1pfxJobsReachQem0pfxThroughTheKernel) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  RegisterJobServer();
  // A folder of its own: the reader cases' installation must not get the soft token's modules,
  // nor this case their probe's lines.
  const fs::path base = fs::path(std::getenv("QEM_TEST_TMP")) / "soft-token";
  fs::remove_all(base);
  fs::create_directories(base);
  UseRecordingTray((base / "tray.log").string());
  fs::create_directories(base / "Documents");
  setenv("XDG_DOCUMENTS_DIR", (base / "Documents").c_str(), 1);
  AnswerPcscSocket();
  const std::string out = (base / "probe.out").string(), script = (base / "probe.script").string();
  setenv("QEM_PROBE_OUT", out.c_str(), 1);
  setenv("QEM_PROBE_SCRIPT", script.c_str(), 1);

  // The installation: the kernel, the soft token with erika.p12 and its PIN, qem1pfx and the
  // probe as the only card application.
  const fs::path folder = base / "install";
  fs::create_directories(folder / "Data");
  const fs::path stage = std::getenv("QEM_STAGE_DIR");
  for (const char* name : {"qemSEMk.so", "deuSEMk.so", "qem0pfx.so", "qem1pfx.so"})
    fs::copy_file(stage / name, folder / name, fs::copy_options::skip_existing);
  fs::copy_file(fs::path(QEM_PROBE_DIR) / "qem2probe.so", folder / "qem2probe.so",
                fs::copy_options::skip_existing);
  fs::copy_file(fs::path(QEM_KERNEL_CARD_MODULES) / "qemRegCert.so", folder / "qemRegCert.so",
                fs::copy_options::skip_existing);
  const fs::path p12 = folder / "Data" / "erika.p12";
  fs::copy_file(qem::testing::PkiFile(qem::testing::kSignerP12), p12,
                fs::copy_options::skip_existing);
  std::ofstream(folder / "qem0pfx.ini")
      << "[qem0pfx.dll]\nName=" << p12.string() << "\nPIN=" << qem::testing::TestPin() << "\n";

  // A SHA-256 DigestInfo, signed with erika's key named by its certificate identifier.
  const std::string header(
      "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
  const std::string digestInfo = header + std::string(32, '\xAB');
  const std::string erikaId = Sha1Hex(qem::testing::PkiFile(qem::testing::kSignerCertDer));
  std::string steps = "module " + (folder / "qem1pfx.so").string() + "\n";
  steps += "job 01000202 800014F0=" + qem::testing::TestPin() + "\n";
  steps += "job 01000202 800014F0=*\n";
  steps += "job 01000208 800010C0=" + Base64(digestInfo) + " 80001360=" + erikaId + "\n";
  qem::testing::WriteWholeFile(script, steps);

  {
    KernelLibrary kernel((folder / "qemSEMk.so").string());
    ASSERT_TRUE(kernel.IsBound());
    LONG result = kUntouched;
    ASSERT_EQ(kernel->Initialize(0, &result), 0u);
    ASSERT_EQ(result, kOk);
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((lines = Lines(out)).size() < 5 && std::chrono::steady_clock::now() < deadline) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kernel->Uninitialize(0, 0);
    ASSERT_EQ(lines.size(), 5u) << qem::testing::ReadFileOrEmpty(out);
    // "Soft-Slot" identified by its "PFX" state bytes; the card is named by the file's digest.
    EXPECT_EQ(lines[0], "card " + Sha1Hex(p12) + " 50465800 1");
    EXPECT_EQ(lines[1], "module loaded");
    EXPECT_EQ(lines[2], "job 01000202 21000001 21000001 -") << "the opening PIN verifies";
    EXPECT_EQ(lines[3], "job 01000202 E100FFF0 E100FFF0 -") << "no PIN pad on a soft token";
    const std::string prefix = "job 01000208 21000001 21000001 ";
    ASSERT_EQ(lines[4].rfind(prefix, 0), 0u) << lines[4];
    const fs::path in = base / "digestinfo.bin", sig = base / "signature.bin";
    qem::testing::WriteWholeFile(in, digestInfo);
    qem::testing::WriteWholeFile(sig, Unbase64(lines[4].substr(prefix.size())));
    const auto verify = qem::testing::RunCommand(
        {"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
         qem::testing::PkiFile(qem::testing::kSignerCert), "-in", in.string(), "-sigfile",
         sig.string(), "-pkeyopt", "rsa_padding_mode:pkcs1"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
  }
  CoUninitialize();
}

TEST_F(StagedKernel, TheOrderKeysGiveTheHealthCardToItsModuleFirst) {
  // qem1dhba (order key 0x2000) is asked before qem1spk35 (0x8000): the health professional card
  // with the STARCOS 3.5 ATR is its card, named with the whole EF.GDO number; a STARCOS 3.5
  // card of the same ATR without the health applications goes on to qem1spk35, whose name is
  // the number cut to 19 digits.
  qem::testing::WriteWholeFile(m_script, "");
  Insert(qem::cardsim::HealthProfessionalProfile(qem::testing::PkiDir()), "89490000001234567801");
  const std::string kernel = (m_folder / "qemSEMk.so").string();
  m_kernel = std::make_unique<KernelLibrary>(kernel);
  ASSERT_TRUE(m_kernel->IsBound()) << kernel;
  LONG result = kUntouched;
  ASSERT_EQ((*m_kernel)->Initialize(0, &result), 0u);
  ASSERT_EQ(result, kOk);
  const std::string atr = qem::cardsim::ToHex(m_engine->Atr());
  auto lines = WaitForLines(1);
  ASSERT_EQ(lines.size(), 1u) << m_daemon->Output();
  EXPECT_EQ(lines[0], "card 89490000001234567801 " + atr + " 1") << "qem1dhba's name";

  Insert("starcos35", "89490000001234567802");
  lines = WaitForLines(2);
  ASSERT_EQ(lines.size(), 2u) << m_daemon->Output();
  EXPECT_EQ(lines[1], "card 8949000000123456780 " + atr + " 1") << "qem1spk35's name";
}

}  // namespace

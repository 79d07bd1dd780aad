// The card-OS road tests' world (card_road_fixture.h).
#include "modules/cardos/tests/card_road_fixture.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/log.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/token_entry.h"
#include "kernel/testing/kernel_road.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace cardos_test {

namespace fs = std::filesystem;

// EVP_EncodeBlock writes four characters for each started group of three bytes and then a NUL,
// which the extra byte holds: 4 bytes need 4 * 2 + 1 = 9, and the resize to n = 8 drops the NUL.
// The text has no line breaks, so it stays one word of a job line.
std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// EVP_DecodeBlock counts padding as zero bytes, so each '=' at the end takes one off: "QQ=="
// decodes to 3 bytes and is cut to 1. Text it refuses gives an empty string.
std::string Unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return {};
  std::size_t length = static_cast<std::size_t>(n);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --length;  // padding
  out.resize(length);
  return out;
}

std::string Pki(std::string_view name) { return qem::testing::PkiDir() + "/" + std::string(name); }

// Runs of whitespace count as one separator, so an empty field yields no word; callers check the
// word count before they index.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string Hex8(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// The leading space lets items be appended straight to a job's id: Item(1, "81") is "
// 00000001=81".
std::string Item(DWORD id, const std::string& value) { return " " + Hex8(id) + "=" + value; }

// Defined here because the header only forward-declares CqemIdentifyThread, and the unique_ptr
// needs the complete type to delete it.
ProbeRoad::ProbeRoad() = default;
ProbeRoad::~ProbeRoad() = default;

// The steps build on each other: paths and environment, then the reader, then the module folder,
// then the kernel over both. QEM_TEST_TMP and QEM_STAGE_DIR have to be set.
void ProbeRoad::SetUp() {
  ASSERT_TRUE(kernel_test::LoadStageGermanTexts());
  const fs::path base = std::getenv("QEM_TEST_TMP");
  m_log = (base / "kernel.log").string();
  m_script = (base / "probe.script").string();
  m_out = (base / "probe.out").string();
  for (const std::string& file : {m_log, m_script, m_out}) fs::remove(file);
  setenv("QEM_PROBE_SCRIPT", m_script.c_str(), 1);
  setenv("QEM_PROBE_OUT", m_out.c_str(), 1);
  CqemKernelLog().SetFileName(m_log.c_str());

  m_port = qem::testing::FreePortPair();
  if (m_bPinPad) {
    // The static runs the call once per program, and later tests assert the same result.
    static const bool language = qem::testing::GivePinpadModuleLanguage();
    ASSERT_TRUE(language);
    m_pad = std::make_unique<qem::testing::PinpadScript>((base / "pad.script").string());
    m_pad->Set("pin", "123456");
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::PinpadLine(m_padName, m_port, *m_pad)});
    m_reader = qem::testing::PinpadReaderName(m_padName);
  } else {
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::VpcdLine("QemSim", m_port)});
    m_reader = qem::testing::VpcdReaderName("QemSim", 0);
  }

  // Copied once per program: the libraries of an earlier test stay mapped, so their files must
  // not be written over.
  m_folder = (base / m_folderName).string() + "/";
  fs::create_directories(m_folder);
  const fs::path stage = std::getenv("QEM_STAGE_DIR");
  for (const std::string& name : m_stageFiles) kernel_test::CopyModules(stage, m_folder, {name.c_str()});
  if (m_bProbe) kernel_test::CopyModules(QEM_PROBE_DIR, m_folder, {"qem2probe.so"});
  kernel_test::CopyModules(QEM_KERNEL_CARD_MODULES, m_folder, {"qemRegCert.so"});

  kernel_test::StartKernelRoad(m_folder, (base / "data").string() + "/");
  // A fatal assertion inside a called function returns only from that function, so SetUp has to
  // ask.
  if (HasFatalFailure()) return;
  // qem0pcsc's reader jobs get their PC/SC context from its watch.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The thread and the entry go before the kernel stops, and the log keeps its file until after
// that. The card leaves before the daemon that serves its reader.
void ProbeRoad::TearDown() {
  m_thread.reset();
  m_entry.reset();
  kernel_test::StopKernelRoad();
  CqemKernelLog().SetFileName(nullptr);
  m_card.reset();
  m_daemon.reset();
}

void ProbeRoad::Insert(qem::cardsim::CardProfile profile,
                       qem::cardsim::CardEngine::CommandHook hook) {
  // Without the wait for an empty reader, the wait at the end could be met by the old card. The
  // old card is destroyed before m_engine is replaced, since it was built on that engine.
  if (m_card) {
    m_card->Remove();
    ASSERT_TRUE(qem::testing::WaitForCard(m_reader, false));
    m_card.reset();
  }
  m_engine = std::make_unique<qem::cardsim::CardEngine>(std::move(profile));
  if (hook) m_engine->SetCommandHook(std::move(hook));
  m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
  m_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();
}

// A reader that isn't listed fails the test and returns 0 without running the routine.
DWORD ProbeRoad::Identify() {
  m_entry = kernel_test::FindReader(m_reader, m_index);
  EXPECT_TRUE(m_entry) << "reader " << m_reader << " listed";
  if (!m_entry) return 0;
  m_thread = kernel_test::RunIdentification(m_index, m_folder);
  return m_thread->GetResult();
}

// N jobs give N + 2 lines: the card, the module, then one per job. The old output is removed
// first, so a run in which the probe writes nothing returns no lines rather than the last run's.
std::vector<std::string> ProbeRoad::Probe(const std::string& module,
                                          const std::vector<std::string>& jobs) {
  std::string script = "module " + m_folder + module + ".so\n";
  for (const std::string& job : jobs) script += "job " + job + "\n";
  qem::testing::WriteWholeFile(m_script, script);
  fs::remove(m_out);
  EXPECT_EQ(Identify(), QEM_S_OK) << Log();
  std::vector<std::string> lines;
  std::ifstream in(m_out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ProbeRoad::Log() const { return qem::testing::ReadFileOrEmpty(m_log); }

}  // namespace cardos_test

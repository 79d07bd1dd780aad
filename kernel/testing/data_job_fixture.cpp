// The data and signed-file job tests' card, job objects and dialogs.
#include "kernel/testing/data_job_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/token_entry.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/ui_hook.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "testing/command.h"
#include "testing/files.h"

namespace data_job_test {

namespace fs = std::filesystem;
using kernel_test::I4;

DWORD DataJobTest::s_confirmAnswer = QEM_S_OK;
int DataJobTest::s_confirmed = 0;
std::string DataJobTest::s_saveAnswer;
std::vector<std::pair<std::string, std::string>> DataJobTest::s_saveAsked;

namespace {

DWORD Confirm(HWND, const CqemString&, CqemSigner*, CqemWrapIqemJob*, CqemSignChoice*) {
  ++DataJobTest::s_confirmed;
  return DataJobTest::s_confirmAnswer;
}

int Save(HWND, const char* title, const char* proposed, const char*, CqemString& chosen) {
  DataJobTest::s_saveAsked.emplace_back(proposed ? proposed : "", title ? title : "");
  if (DataJobTest::s_saveAnswer.empty()) return 2;
  chosen.SetText(DataJobTest::s_saveAnswer.c_str());
  return 1;
}

CqemUiHooks TestDialogs() {
  CqemUiHooks dialogs;
  dialogs.signConfirm = Confirm;
  dialogs.chooseSaveFile = Save;
  return dialogs;
}

std::string ToStd(const CqemString& s) {
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

}  // namespace

TestDataCard::TestDataCard(signer_test::Key key) : m_key(key), m_signer(std::move(key)) {
  m_card = std::make_shared<CqemCardEntry>();
  m_card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
  m_card->m_pTokenEntry->m_strReaderName.SetText("QemSim Leser 1");
  auto pin = std::make_unique<CqemPinEntry>();
  pin->m_strName.SetText("SigG;");
  m_pin = pin.get();
  m_card->m_pins.Add(std::move(pin));
  CqemCardKeyEntry* entry = m_card->m_keys.AddNew();
  entry->m_strFirstUsePins.SetText("SigG;");
}

DWORD TestDataCard::FindKey(const CqemString& container, CqemSignerKey& out) {
  m_containers.push_back(container.GetText());
  const DWORD found = m_signer.FindKey(container, out);
  out.card = m_card;
  out.key = m_card->m_keys.GetAt(0);
  return found;
}

DWORD TestDataCard::Sign(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& digestInfo,
                         CqemString& signature) {
  return m_signer.Sign(job, key, digestInfo, signature);
}

DWORD TestDataCard::SignBytes(CqemWrapIqemJob* job, CqemSignerKey& key, const CqemString& data, DWORD,
                              CqemString& signature) {
  ++m_used;
  return m_signer.Sign(job, key, data, signature);
}

DWORD TestDataCard::UsePrivateKey(CqemWrapIqemJob*, CqemSignerKey&, const CqemString& data, DWORD,
                                  CqemString& out) {
  ++m_used;
  out.Free();
  const std::string in = qem::testing::TempPath("raw.in"), result = qem::testing::TempPath("raw.out");
  DataJobTest::Write(in, ToStd(data));
  fs::remove(result);
  // The key's bare RSA operation, as a card's raw PSO answers.
  const auto run = qem::testing::RunCommand(
      {"openssl", "rsautl", "-sign", "-raw", "-inkey", m_key.privateKey, "-in", in, "-out", result});
  if (run.exitCode != 0) return QEM_E_EXCEPTION;
  const std::string bytes = DataJobTest::Read(result);
  return out.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) == 1 ? QEM_S_OK : QEM_E_MEMORY;
}

void DataJobTest::SetUp() {
  // The closing messages' texts, as the installation's language module has them.
  static const bool german = [] {
    const std::string path = (fs::path(std::getenv("QEM_STAGE_DIR")) / "deuSEMk.so").string();
    return CqemKernelLanguageDlls().LoadModule(path.c_str(), 1) == QEM_S_OK;
  }();
  ASSERT_TRUE(german);
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  m_folder = (qem::testing::TestTempDir() / "data jobs").string();
  fs::remove_all(m_folder);
  fs::create_directories(m_folder);
  m_log = File("kernel.log");
  CqemKernelLog().SetFileName(m_log.c_str());
  static const CqemUiHooks dialogs = TestDialogs();
  CqemSetUiHooks(&dialogs);
  s_confirmAnswer = QEM_S_OK;
  s_confirmed = 0;
  s_saveAnswer.clear();
  s_saveAsked.clear();
}

void DataJobTest::TearDown() {
  CqemSetDataJobCard(nullptr);
  qem::test::SetUiHook(&CqemUiHooks::chooseSigner, nullptr);
  CqemSetUiHooks(nullptr);
  CqemKernelLog().SetFileName(nullptr);
  CoUninitialize();
}

platform::ComPtr<IqemJob> DataJobTest::NewJob(LONG jobId,
                                              const std::vector<std::pair<DWORD, std::string>>& texts,
                                              const std::vector<std::pair<DWORD, LONG>>& numbers) {
  auto job = kernel_test::NewJob1(jobId);
  for (const auto& [id, text] : texts) {
    const std::u16string wide(text.begin(), text.end());
    VARIANT value = kernel_test::Text(wide.c_str());
    LONG result = 0;
    EXPECT_EQ(job->SetData(I4(static_cast<LONG>(id)), value, 0, &result), S_OK);
    VariantClear(&value);
  }
  for (const auto& [id, number] : numbers) {
    LONG result = 0;
    EXPECT_EQ(job->SetData(I4(static_cast<LONG>(id)), I4(number), 0, &result), S_OK);
  }
  return job;
}

std::string DataJobTest::Item(IqemJob* job, DWORD id) {
  VARIANT value = kernel_test::Empty();
  LONG result = 0;
  job->GetData(I4(static_cast<LONG>(id)), 0, &value, &result);
  std::string out = "-";
  if (value.vt == VT_BSTR) {
    const std::u16string text = kernel_test::TextOf(value);
    out.assign(text.begin(), text.end());
  } else if (value.vt == VT_I4) {
    out = std::to_string(value.lVal);
  }
  VariantClear(&value);
  return out;
}

std::string DataJobTest::Bytes(IqemJob* job, DWORD id) {
  CqemString text(Item(job, id).c_str()), bytes;
  static_cast<void>(bytes.Base64Decode(text));
  return ToStd(bytes);
}

DWORD DataJobTest::RunData(DWORD kind, IqemJob* job, DWORD doJobFlags) {
  CqemWrapIqemJob wrapper(job);
  CqemDataJob workflow(kind, m_kernel);
  workflow.m_dwDoJobFlags = doJobFlags;
  return workflow.Run(&wrapper);
}

DWORD DataJobTest::RunFile(DWORD kind, IqemJob* job, DWORD doJobFlags) {
  CqemWrapIqemJob wrapper(job);
  CqemFileJob workflow(kind, m_kernel);
  workflow.m_dwDoJobFlags = doJobFlags;
  return workflow.Run(&wrapper);
}

void DataJobTest::Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string DataJobTest::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string DataJobTest::Base64(const std::string& bytes) {
  CqemString raw, text;
  static_cast<void>(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  static_cast<void>(text.Base64Encode(raw));
  return ToStd(text);
}

std::pair<bool, std::string> DataJobTest::Openssl(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"openssl"};
  command.insert(command.end(), args.begin(), args.end());
  const auto result = qem::testing::RunCommand(command);
  return {result.exitCode == 0, result.output};
}

std::string DataJobTest::BoxText(UINT number) {
  CqemString text;
  if (!CqemSucceeded(CqemKernelLanguageDlls().FindText(number, text))) text.Free();
  return ": " + ToStd(text) + " -> ";
}

}  // namespace data_job_test

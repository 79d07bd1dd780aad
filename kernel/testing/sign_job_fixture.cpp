// What the signing job tests through sem_DoJob share (sign_job_fixture.h).
#include "kernel/testing/sign_job_fixture.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>

#include "core/base/result_codes.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/token_entry.h"
#include "kernel/frame/kernel_exports.h"
#include "kernel/testing/kernel_road.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace kernel_test {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

// Runs signing jobs through sem_DoJob against a soft token, with a test time-stamp configuration
// where one is needed. SetUpSignJobSuite prepares COM and the job server, then
// SoftTokenJobs::Start installs and identifies the token and keeps its container name for the
// tests. A Job is filled with chained calls, run, and read back with Item, all on one COM object.
// The time-stamp helpers change the environment and a kernel-wide module, which RemoveTestTsa puts
// back.
constexpr DWORD kReaderName = 0x80001110, kContainer = 0x80001310;

std::string Base64(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus the terminator that
  // EVP_EncodeBlock writes. Four bytes give 4 * 2 + 1 = 9; the call returns 8, and the resize
  // below drops the terminator.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Job::Job(LONG id) : m_job(NewJob1(id)) {}

Job& Job::Text(DWORD id, const std::string& text) {
  // Widens char by char without decoding UTF-8, so the text has to be plain ASCII.
  const std::u16string wide(text.begin(), text.end());
  // Qualified because the plain name would find the member function Job::Text here.
  VARIANT value = kernel_test::Text(wide.c_str());
  Set(id, value);
  VariantClear(&value);
  return *this;
}

Job& Job::Number(DWORD id, LONG number) {
  Set(id, I4(number));
  return *this;
}

DWORD Job::Run(LONG flags) {
  // If the export never writes its result, Run returns this marker, which cannot pass for success.
  LONG result = kUntouched;
  // The return value and the job's result are checked apart: the first must be 0, the second goes
  // to the caller. m_job keeps the object alive during the call, as the VARIANT holds no
  // reference.
  EXPECT_EQ(sem_DoJob(0, AsJobVariant(m_job.Get()), kHostCall | flags, &result), 0u);
  return static_cast<DWORD>(result);
}

// Text comes back narrowed and a number as unsigned decimal, so a stored -1 reads 4294967295. An
// item of another type, or none at all, gives an empty string.
std::string Job::Item(DWORD id) {
  VARIANT value = Empty();
  LONG status = 0;
  m_job->GetData(I4(static_cast<LONG>(id)), 0, &value, &status);
  std::string out;
  if (value.vt == VT_BSTR) {
    const std::u16string text = TextOf(value);
    out.assign(text.begin(), text.end());
  } else if (value.vt == VT_I4) {
    out = std::to_string(static_cast<DWORD>(value.lVal));
  }
  VariantClear(&value);
  return out;
}

void Job::Set(DWORD id, VARIANT value) {
  LONG set = 0;
  m_job->SetData(I4(static_cast<LONG>(id)), value, 0, &set);
}

void SetUpSignJobSuite() {
  TestApplication();
  // Must come before the first Job, whose constructor creates a COM object.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  RegisterJobServer();
  // The outcome is dropped on purpose of the cast, so the suite goes on even when the texts did
  // not load.
  static_cast<void>(LoadStageGermanTexts());
}

SoftTokenJobs::SoftTokenJobs() = default;
// Defined here, where identify_thread.h has made the type behind m_thread complete, as deleting it
// requires.
SoftTokenJobs::~SoftTokenJobs() = default;

void SoftTokenJobs::Start(const fs::path& base, std::string_view p12, fs::copy_options p12Copy,
                          const std::string& log) {
  const std::string modules = (base / "modules").string() + "/";
  InstallSoftToken(modules, p12, p12Copy);
  StartKernelRoad(modules, (base / "data").string() + "/");
  // A failed ASSERT leaves only StartKernelRoad, so without this check Start would go on over
  // half-loaded lists.
  if (::testing::Test::HasFatalFailure()) return;
  LONG index = 0;
  ASSERT_TRUE(FindReader("Soft-Slot", index)) << "the soft token listed";
  m_thread = RunIdentification(index, modules);
  ASSERT_EQ(m_thread->GetResult(), QEM_S_OK) << qem::testing::ReadFileOrEmpty(log);

  Job report(0x3201);
  report.Text(kReaderName, "Soft-Slot");
  ASSERT_EQ(report.Run(), QEM_S_OK);
  // The job's answer is written into the same object, so it is read from report after the run.
  m_container = report.Item(kContainer);
  ASSERT_FALSE(m_container.empty());
}

void SoftTokenJobs::Stop() {
  // The identification is dropped before the lists and modules it worked with are taken down.
  m_thread.reset();
  StopKernelRoad();
}

std::string SetUpTestTsa(const fs::path& files, const std::string& calls) {
  fs::create_directories(files / "tsa");
  setenv("QEM_FIXTURE_LOG", calls.c_str(), 1);
  setenv("QEM_FIXTURE_ANSWERS_qem4TSP0", (files / "tsa").c_str(), 1);
  const std::string config = (files / "tsa.cnf").string();
  // default_tsa names the section t, which holds the actual settings. The serial file is named
  // here and written just below, so it exists by the time the caller gets the path.
  std::ofstream(config) << "[tsa]\ndefault_tsa = t\n[t]\nserial = " << (files / "serial").string()
                        << "\nsigner_cert = " << PkiFile(qem::testing::kTsaCert)
                        << "\ncerts = " << PkiFile(qem::testing::kIntermediateCert)
                        << "\nsigner_key = " << PkiFile(qem::testing::kTsaKey)
                        << "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\n"
                           "digests = sha256\ness_cert_id_alg = sha256\n";
  std::ofstream(files / "serial") << "01\n";
  return config;
}

// The module sits in the kernel's shared set and stays loaded for later tests until RemoveTestTsa
// unloads it.
void LoadTestTsaFront() {
  ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().TimeStampFront().Load(
      (std::string(QEM_TEST_FRONT_MODULES) + "/qem4TSP0.so").c_str())));
}

void RemoveTestTsa() {
  CqemKernelFixedModules().TimeStampFront().Unload();
  // The last name is not set by SetUpTestTsa; clearing it here keeps a test's own setting from
  // reaching the next one. Unsetting an absent variable does nothing.
  for (const char* name : {"QEM_FIXTURE_LOG", "QEM_FIXTURE_ANSWERS_qem4TSP0", "QEM_FIXTURE_DOJOB_qem4TSP0"})
    unsetenv(name);
}

}  // namespace kernel_test

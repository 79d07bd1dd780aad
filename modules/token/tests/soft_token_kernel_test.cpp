// The soft token through the kernel's own pieces: the token list enumerates qem0pfx's
// "Soft-Slot", the card session reads its "PFX" state bytes, the card-OS list picks qem1pfx by
// them, and qem1pfx's jobs go through the kernel's host token interface to qem0pfx and sign.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/base/result_codes.h"
#include "core/config/module_token.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/host/host_token_module.h"
#include "modules/cardos/card_os_frame.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"
#include "testing/variants.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using qem::testing::I4;

// The caller owns the string in the returned VARIANT and must release it with VariantClear.
VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

std::string Narrow(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return "<none>";
  return platform::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
}

std::string Sha1Hex(const fs::path& file) { return qem::testing::Sha1HexOfFile(file.string()); }

// The host job interface a card-OS module asks for the token interface: the kernel's own.
CqemHostTokenModule g_tokens;
// Created by the first SetUp and kept for the whole process. HostGetData dereferences it, so it
// must exist before a module asks.
CqemModuleToken* g_tokensToken = nullptr;
DWORD HostGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  // The comma expression sets the result to 0 and then returns 0, so an unknown job is told apart
  // by *plResult and not by the return value.
  if (static_cast<DWORD>(lJob) != 0xF0010002u) return *plResult = 0, 0;
  // Releases whatever the caller's VARIANT held before its type is overwritten.
  VariantClear(pvValue);
  pvValue->vt = VT_UI4;
  pvValue->ulVal = g_tokensToken->Get();
  *plResult = 1;
  return 0;
}
// Filled in by hand in SetUp, with GetData as the one function it sets.
CqemModule g_host;

class SoftTokenKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel reaches the client library here; the reader cases' daemons come later.
    qem::testing::PcscSocketPath();
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    m_folder = qem::testing::TempPath("soft_token_kernel");
    // Leftovers of an earlier run would make copy_file fail on the existing files.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "Data");
    for (const char* name : {"qem0pfx.so", "qem1pfx.so"})
      fs::copy_file(stage / name, m_folder / name);
    m_p12 = m_folder / "Data" / "erika.p12";
    fs::copy_file(qem::testing::PkiFile(qem::testing::kSignerP12), m_p12);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // qem0pfx is loaded. The section is named after the .dll although the module is a .so.
    std::ofstream(m_folder / "qem0pfx.ini")
        << "[qem0pfx.dll]\nName=" << m_p12.string() << "\nPIN=" << qem::testing::TestPin() << "\n";
    CqemKernel().m_dwOsVersion = 500;
    ASSERT_TRUE(CqemKernelMainWindow().Create());
    if (!g_tokensToken) {
      g_tokensToken = new CqemModuleToken(g_tokens);
      g_host.GetData = HostGetData;
      g_host.m_bLoaded = 1;
    }
  }
  // Goes from users to used: watching stops before the list is emptied, and the list is emptied
  // before the modules its entries came from are dropped.
  void TearDown() override {
    CqemKernelTokenList().StopWatching();
    CqemKernelTokenList().Clear();
    CqemKernelCardOsModules().DeleteAll();
    CqemKernelTokenModules().DeleteAll();
    CqemKernelMainWindow().Destroy();
    CqemKernel().m_events.Clear();
  }

  fs::path m_folder, m_p12;
};

TEST_F(SoftTokenKernel, SoftSlotIsIdentifiedByQem1pfxAndSignsThroughTheHostTokenInterface) {
  const std::string folder = m_folder.string() + "/";
  // Must come before the list is loaded, since the list takes its readers from the loaded token
  // modules.
  ASSERT_EQ(CqemKernelTokenModules().LoadTokenModules(folder.c_str()), QEM_S_OK);
  // The folder holds both modules, yet only qem0pfx counts as a token module; qem1pfx is picked up
  // later by the card-OS loader.
  ASSERT_EQ(CqemKernelTokenModules().GetCount(), 1u);
  ASSERT_EQ(CqemKernelTokenList().Load(CqemKernelMainWindow().GetHandle()), QEM_S_OK);
  ASSERT_EQ(CqemKernelTokenList().GetReaderCount(), 1u);
  std::shared_ptr<CqemTokenEntry> entry;
  ASSERT_EQ(CqemKernelTokenList().FindByHandle(1, entry), QEM_S_OK);
  EXPECT_TRUE(entry->m_strReaderName.IsEqualText("Soft-Slot"));
  CqemKernelTokenList().StartWatching();  // qem0pfx opens erika.p12 with its configured PIN

  // The card session's state bytes pick qem1pfx among the card-OS modules.
  ASSERT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*entry, 2)), 0);
  // Compared with an explicit length because the fourth state byte is 00, which a C string
  // comparison would not see.
  EXPECT_EQ(std::string(entry->m_strAtr.GetText(), entry->m_strAtr.GetLength()),
            std::string("PFX\0", 4));
  ASSERT_EQ(CqemKernelCardOsModules().LoadCardOsModules(folder.c_str()), QEM_S_OK);
  CqemCardModuleEntry* os = nullptr;
  // As a LONG, a code with its top bit set, such as 0xE100FFF0, is negative, so this rejects those
  // codes as well as 0.
  EXPECT_GT(static_cast<LONG>(CqemKernelCardOsModules().FindCardOsModule(entry.get(),
                                                                         entry->m_strAtr, &os)),
            0);
  ASSERT_NE(os, nullptr);
  EXPECT_TRUE(os->m_strFileName.IsEqualText("qem1pfx.so"));
  // Balances the Acquire above, with the same second argument.
  EXPECT_EQ(CqemReaderMutex::Release(*entry, 2), QEM_S_OK);

  CqemModule& qem1pfx = os->m_module;
  // Static, so that it outlives the test body: the module is given its value and is dropped only
  // in TearDown, after the locals are gone.
  static CqemModuleToken hostToken(g_host);
  VARIANT host;
  VariantInit(&host);
  host.vt = VT_UI4;
  host.ulVal = hostToken.Get();
  // Job 0 addresses the module itself, not an open job. This has to precede the jobs, because the
  // host token is the module's way to HostGetData and from there to the token interface.
  ASSERT_EQ(qem1pfx.SetData(0, I4(static_cast<LONG>(0xF0010001u)), host, 0, nullptr), QEM_S_OK);
  const LONG token = static_cast<LONG>(entry->Token());

  // The serial number: the file's digest.
  VARIANT out;
  VariantInit(&out);
  LONG status = 0;
  // Also runs without a job: the item id stands in the job's place and the token handle is the
  // selector.
  EXPECT_EQ(qem1pfx.GetData(static_cast<LONG>(0x80001230u), I4(token), 0x40000000, &out, &status),
            QEM_S_OK);
  EXPECT_EQ(Narrow(out), Sha1Hex(m_p12));
  VariantClear(&out);

  // PIN verification: "*" asks for nothing; the test PIN checks.
  LONG job = 0;
  ASSERT_EQ(qem1pfx.SetJob(I4(0x01000202), 0, &job, &status), QEM_S_OK);
  // Each new job has to be told its token before DoJob; the signing job below repeats this.
  qem1pfx.SetData(job, I4(static_cast<LONG>(0xF0020002u)), I4(token), 0, nullptr);
  VARIANT pin = Text("*");
  qem1pfx.SetData(job, I4(static_cast<LONG>(0x800014F0u)), pin, 0, nullptr);
  VariantClear(&pin);
  // The refusal doesn't end the job: the same job is then given the real PIN and succeeds.
  EXPECT_EQ(qem1pfx.DoJob(job, I4(0), 0, &status), 0xE100FFF0u);
  pin = Text(qem::testing::TestPin());
  qem1pfx.SetData(job, I4(static_cast<LONG>(0x800014F0u)), pin, 0, nullptr);
  VariantClear(&pin);
  EXPECT_EQ(qem1pfx.DoJob(job, I4(0), 0, &status), QEM_S_OK);
  qem1pfx.CloseJob(job, 0, nullptr);

  // A signature over a SHA-256 DigestInfo, verified with erika's certificate.
  std::string info("\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
  const std::string hash(32, '\x21');
  // 19 bytes of prefix and 32 of hash make 51. The prefix states these lengths itself: 0x31 is the
  // 49 bytes after the first two, 0x20 the 32 of the hash.
  info += hash;
  ASSERT_EQ(qem1pfx.SetJob(I4(0x01000208), 0, &job, &status), QEM_S_OK);
  qem1pfx.SetData(job, I4(static_cast<LONG>(0xF0020002u)), I4(token), 0, nullptr);
  // The job takes its input as text, so the binary DigestInfo travels as Base64, and the signature
  // comes back the same way.
  VARIANT input = Text(qem::cardos::Base64Of(reinterpret_cast<const BYTE*>(info.data()), info.size()));
  qem1pfx.SetData(job, I4(static_cast<LONG>(0x800010C0u)), input, 0, nullptr);
  VariantClear(&input);
  // Despite the variable's name, this is the SHA-1 of the signer's DER certificate in hex.
  VARIANT mode = Text(Sha1Hex(qem::testing::PkiFile(qem::testing::kSignerCertDer)));
  qem1pfx.SetData(job, I4(static_cast<LONG>(0x80001360u)), mode, 0, nullptr);
  VariantClear(&mode);
  ASSERT_EQ(qem1pfx.DoJob(job, I4(0), 0, &status), QEM_S_OK);
  // The result belongs to the job and is fetched before CloseJob.
  qem1pfx.GetData(job, I4(static_cast<LONG>(0x800010D0u)), 0, &out, &status);
  const std::vector<BYTE> signature = qem::cardos::BytesOfBase64(Narrow(out));
  VariantClear(&out);
  qem1pfx.CloseJob(job, 0, nullptr);
  // Has to stop the test on a mismatch, because the write below takes 256 bytes from the vector
  // without looking at its size.
  ASSERT_EQ(signature.size(), 256u);
  // The bare hash, not the DigestInfo: with digest:sha256 set, openssl accounts for the prefix
  // itself. Both temporary streams are closed before the command reads the files.
  std::ofstream(m_folder / "hash.bin", std::ios::binary) << hash;
  std::ofstream(m_folder / "sig.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(signature.data()), 256);
  // The exit status is the only thing looked at, as the output is discarded; openssl returns 0
  // only when the signature verifies.
  EXPECT_EQ(std::system(("openssl pkeyutl -verify -certin -inkey '" +
                         qem::testing::PkiFile(qem::testing::kSignerCert) +
                         "' -pkeyopt digest:sha256 -in '" + (m_folder / "hash.bin").string() +
                         "' -sigfile '" + (m_folder / "sig.bin").string() + "' >/dev/null 2>&1")
                            .c_str()),
            0);
}

}  // namespace

// The kernel's enumeration over qem0p11 (a copy of the staged module with its qem0p11.ini,
// over the PKCS#11 shim on a SoftHSM2 token holding erika's key and certificate): the reader
// becomes a token entry with the module's marker, and the soft-token card-OS module's requests,
// sent through the kernel's host token interface on that entry's token handle, reach qem0p11
// and sign.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/host/host_token_module.h"
#include "platform/automation/variant.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/variants.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;

constexpr const char* kPin = "135790";
constexpr LONG kModuleRequest = 0x48000000;

using qem::testing::I4;

// The fixture itself owns only the folder and the module path. The kernel's lists and window are
// reached through free functions, so TearDown has to empty them by hand. GoogleTest also runs
// TearDown when an ASSERT in SetUp fails, in which case the test body is skipped.
class P11KernelEnumeration : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path store = m_folder.path() / "softhsm";
    fs::create_directories(store / "tokens");
    std::ofstream(store / "softhsm2.conf") << "directories.tokendir = " << (store / "tokens").string()
                                           << "\nobjectstore.backend = file\nlog.level = ERROR\n";
    // The temporary stream above has already closed the file. The variable must be set before the
    // first command, because the tools inherit it, and it stays set for the SoftHSM2 library that
    // the shim reaches inside this process.
    setenv("SOFTHSM2_CONF", (store / "softhsm2.conf").c_str(), 1);
    // The order matters: the token labelled erika must exist before the key can be imported, and
    // the certificate is written under the same id 4b so that the two form a pair.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"softhsm2-util", "--init-token", "--free", "--label", "erika", "--pin", kPin,
              "--so-pin", "24681012"},
             {"softhsm2-util", "--import", qem::testing::PkiFile(qem::testing::kSignerKey),
              "--token", "erika", "--label", "erika", "--id", "4b", "--pin", kPin},
             {"pkcs11-tool", "--module", "/usr/lib/softhsm/libsofthsm2.so", "--token-label",
              "erika", "--login", "--pin", kPin, "--write-object",
              qem::testing::PkiFile(qem::testing::kSignerCertDer), "--type", "cert", "--id", "4b"}}) {
      const auto r = RunCommand(command);
      ASSERT_EQ(r.exitCode, 0) << command[0] << ": " << r.output;
    }
    const fs::path modules = m_folder.path() / "modules";
    fs::create_directories(modules);
    fs::copy_file(fs::path(std::getenv("QEM_STAGE_DIR")) / "qem0p11.so", modules / "qem0p11.so");
    const fs::path shim = m_folder.path() / "token.so";
    fs::copy_file(fs::path(QEM_P11SHIM_DIR) / "libqemp11shim.so", shim);
    std::ofstream(shim.string() + ".ctl") << "description=Qem Token Reader\n";
    // The plain slot= key names the reader without binding it to a slot description, as slot1=
    // would. The module therefore still asks the kernel about a PC/SC reader of that name.
    std::ofstream(modules / "qem0p11.ini")
        << "[qem0p11.dll]\ndrivers=token\n[token]\npath=" << shim.string()
        << "\nslot=Qem Token Reader\n";
    m_modules = modules.string() + "/";
    CqemKernel().m_dwOsVersion = 500;
    ASSERT_TRUE(CqemKernelMainWindow().Create());
  }

  void TearDown() override {
    // Teardown runs opposite to the filling: entries first, then the modules, then the window
    // whose handle was given to the token list.
    CqemKernelTokenList().Clear();
    CqemKernelTokenModules().DeleteAll();
    CqemKernelMainWindow().Destroy();
    CqemKernel().m_events.Clear();
  }

  // As a member it outlives TearDown, so the folder is still held while the modules are dropped.
  qem::testing::TempFolder m_folder{"p11-kernel"};
  std::string m_modules;
};

TEST_F(P11KernelEnumeration, RequestsOnTheTokenHandleReachTheModuleAndSign) {
  ASSERT_EQ(CqemKernelTokenModules().LoadTokenModules(m_modules.c_str()), QEM_S_OK);
  // The module checks flags-7 slots against the kernel's PC/SC readers through this interface.
  CqemKernelTokenModules().HandOver(CqemHostInterfaceToken(0xF0010001u));
  ASSERT_EQ(CqemKernelTokenList().Load(CqemKernelMainWindow().GetHandle()), QEM_S_OK);
  ASSERT_EQ(CqemKernelTokenList().GetReaderCount(), 1u);
  std::shared_ptr<CqemTokenEntry> entry;
  ASSERT_EQ(CqemKernelTokenList().FindByHandle(1, entry), QEM_S_OK);
  EXPECT_TRUE(entry->m_strReaderName.IsEqualText("Qem Token Reader"));
  // The text has 29 characters; the count of 30 includes the terminating zero.
  EXPECT_TRUE(entry->m_strCapabilities.IsEqualBytes("cryptographic token interface", 30))
      << "the module's type bytes";

  // The requests of the soft-token card-OS module: PIN, data, certificate identifier, the job.
  CqemHostTokenModule tokens;
  // Returns the result stored by the module, while the call's own return code need only be
  // non-negative. EXPECT is used because a fatal assertion cannot stand in a lambda that returns a
  // value.
  const auto input = [&](DWORD id, const std::string& bytes) {
    CqemString b;
    EXPECT_EQ(b.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    VARIANT value;
    EXPECT_EQ(CqemBytesToVariant(&value, b), QEM_S_OK);
    LONG result = 0;
    const DWORD rc = tokens.SetData(static_cast<LONG>(id), I4(static_cast<LONG>(entry->Token())),
                                    value, kModuleRequest, &result);
    VariantClear(&value);
    EXPECT_GE(static_cast<LONG>(rc), 0);
    return static_cast<DWORD>(result);
  };
  const auto request = [&](DWORD id, std::string& answer) {
    VARIANT out;
    // The value must start empty, since a request may answer without storing one; the answer then
    // becomes an empty string.
    VariantInit(&out);
    LONG result = 0;
    const DWORD rc = tokens.GetData(static_cast<LONG>(id), I4(static_cast<LONG>(entry->Token())),
                                    kModuleRequest, &out, &result);
    EXPECT_GE(static_cast<LONG>(rc), 0);
    CqemString bytes;
    answer = CqemVariantToBytes(out, bytes) == QEM_S_OK
                 ? std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength())
                 : std::string();
    VariantClear(&out);
    return static_cast<DWORD>(result);
  };

  std::string der, id;
  ASSERT_EQ(request(0x80001320u, der), QEM_S_OK);
  EXPECT_EQ(der, qem::testing::ReadWholeFile(qem::testing::PkiFile(qem::testing::kSignerCertDer)));
  // This identifier belongs to the certificate enumerated last, so the certificate request has to
  // come first.
  ASSERT_EQ(request(0x80001321u, id), QEM_S_OK);
  // A 20-byte SHA-1 fingerprint written as hex digits gives 40 characters.
  ASSERT_EQ(id.size(), 40u);

  // A SHA-1 DigestInfo of 20 bytes 0x5A.
  const std::string digestInfo =
      std::string("\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a\x05\x00\x04\x14", 15) +
      std::string(20, '\x5A');
  EXPECT_EQ(input(0x800010C3u, kPin), QEM_S_OK);
  // The input is 15 + 20 = 35 bytes, and its second byte 0x21 (33) counts what follows the first
  // two. The prefix needs its explicit length because it contains a zero byte.
  EXPECT_EQ(input(0x800010C1u, digestInfo), QEM_S_OK);
  EXPECT_EQ(input(0x800010C2u, id), QEM_S_OK);
  std::string answer;
  EXPECT_EQ(request(0x01000202u, answer), QEM_S_OK) << "the PIN check";
  std::string signature;
  ASSERT_EQ(request(0x01000208u, signature), QEM_S_OK);
  qem::testing::WriteWholeFile(m_folder.path() / "di.bin", digestInfo);
  qem::testing::WriteWholeFile(m_folder.path() / "sig.bin", signature);
  // Without a digest option openssl compares the recovered block with di.bin directly, so this
  // passes only if the DigestInfo was signed as given, not hashed again.
  const auto r = RunCommand({"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
                             qem::testing::PkiFile(qem::testing::kSignerCert), "-in",
                             (m_folder.path() / "di.bin").string(), "-sigfile",
                             (m_folder.path() / "sig.bin").string()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string serial;
  EXPECT_EQ(request(0x80001230u, serial), QEM_S_OK);
  // PKCS#11 defines the token serial number as a fixed field of 16 characters.
  EXPECT_EQ(serial.size(), 16u);
}

}  // namespace

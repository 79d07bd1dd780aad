// qemP11 on the staged road with the soft token: its slot, token and objects as the kernel
// reports them, signatures that openssl verifies, through the module's functions in this
// process and through pkcs11-tool in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "connector/tests/staged_road.h"
#include "p11/tests/p11_module.h"
#include "testing/command.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"
#include "testing/files.h"
#include "testing/sanitizer_runtime.h"

namespace {

using qem::testing::P11Module;
using qem::testing::RunCommand;

// A tool that loads the module: in the sanitizer build its process gets the sanitizer runtime
// first, as the module needs, and keeps the tool's own leaks out of the report.
std::vector<std::string> ModuleTool(std::vector<std::string> args) {
return qem::testing::WithSanitizerRuntime(std::move(args));
}

constexpr char kSoftReader[] = "Soft-Slot";

class P11Staged : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_stage = std::getenv("QEM_STAGE_DIR");
    s_road = new qem::testing::StagedRoad(s_stage, (qem::testing::TestTempDir() / "road").string());
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    delete s_road;
  }
  void SetUp() override {
    ASSERT_FALSE(s_container.empty()) << "the soft token never registered its key";
    ASSERT_TRUE(p11.Loaded());
    ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  }
  void TearDown() override { (void)p11->C_Finalize(nullptr); }

  std::string Module() const { return s_stage + "/qemP11.so"; }

  // The slot whose description begins with the reader's name; 0 when none.
  CK_SLOT_ID SlotOf(const std::string& reader) {
    CK_SLOT_ID slots[16];
    CK_ULONG count = 16;
    if (p11->C_GetSlotList(CK_FALSE, slots, &count) != CKR_OK) return 0;
    for (CK_ULONG i = 0; i < count; ++i) {
      CK_SLOT_INFO info{};
      if (p11->C_GetSlotInfo(slots[i], &info) == CKR_OK &&
          std::string(reinterpret_cast<char*>(info.slotDescription), 64).rfind(reader, 0) == 0)
        return slots[i];
    }
    return 0;
  }

  std::vector<CK_OBJECT_HANDLE> Find(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass) {
    CK_ATTRIBUTE templ{CKA_CLASS, &objectClass, sizeof objectClass};
    std::vector<CK_OBJECT_HANDLE> found;
    EXPECT_EQ(p11->C_FindObjectsInit(session, &templ, 1), CKR_OK);
    CK_OBJECT_HANDLE handles[8];
    CK_ULONG count = 0;
    while (p11->C_FindObjects(session, handles, 8, &count) == CKR_OK && count > 0)
      found.insert(found.end(), handles, handles + count);
    EXPECT_EQ(p11->C_FindObjectsFinal(session), CKR_OK);
    return found;
  }

  std::string Attribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                        CK_ATTRIBUTE_TYPE type) {
    CK_ATTRIBUTE a{type, nullptr, 0};
    if (p11->C_GetAttributeValue(session, object, &a, 1) != CKR_OK) return {};
    std::string value(a.ulValueLen, '\0');
    a.pValue = value.data();
    EXPECT_EQ(p11->C_GetAttributeValue(session, object, &a, 1), CKR_OK);
    return value;
  }

  // The soft token's private key and its certificate's DER; false when there is none.
  bool SoftKey(CK_SESSION_HANDLE& session, CK_OBJECT_HANDLE& key, std::string& certificate) {
    const CK_SLOT_ID slot = SlotOf(kSoftReader);
    if (!slot || p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK)
      return false;
    const auto privates = Find(session, CKO_PRIVATE_KEY);
    const auto certs = Find(session, CKO_CERTIFICATE);
    if (privates.empty() || certs.empty()) return false;
    key = privates[0];
    certificate = Attribute(session, certs[0], CKA_VALUE);
    return !certificate.empty();
  }

  std::string Sign(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE type,
                   const std::vector<std::string>& parts) {
    CK_MECHANISM mechanism{type, nullptr, 0};
    EXPECT_EQ(p11->C_SignInit(session, &mechanism, key), CKR_OK);
    std::string signature(512, '\0');
    CK_ULONG length = signature.size();
    if (parts.size() == 1) {
      std::string data = parts[0];
      CK_ULONG needed = 0;
      EXPECT_EQ(p11->C_Sign(session, reinterpret_cast<CK_BYTE*>(data.data()), data.size(), nullptr,
                            &needed),
                CKR_OK);
      EXPECT_EQ(needed, 256u);
      EXPECT_EQ(p11->C_Sign(session, reinterpret_cast<CK_BYTE*>(data.data()), data.size(),
                            reinterpret_cast<CK_BYTE*>(signature.data()), &length),
                CKR_OK);
    } else {
      for (std::string part : parts)
        EXPECT_EQ(p11->C_SignUpdate(session, reinterpret_cast<CK_BYTE*>(part.data()), part.size()),
                  CKR_OK);
      EXPECT_EQ(p11->C_SignFinal(session, reinterpret_cast<CK_BYTE*>(signature.data()), &length),
                CKR_OK);
    }
    signature.resize(length);
    return signature;
  }

  static inline std::string s_stage;
  static inline qem::testing::StagedRoad* s_road = nullptr;
  static inline std::string s_container;
  P11Module p11{std::getenv("QEM_STAGE_DIR") + std::string("/qemP11.so")};
};

// The soft token's certificate as an object set: certificate, public and private key with one
// CKA_ID, the certificate equal to what the kernel reports.
TEST_F(P11Staged, SoftTokenObjects) {
  const CK_SLOT_ID slot = SlotOf(kSoftReader);
  ASSERT_NE(slot, 0u);
  CK_TOKEN_INFO token{};
  ASSERT_EQ(p11->C_GetTokenInfo(slot, &token), CKR_OK);
  const std::string label(reinterpret_cast<char*>(token.label), 32);
  EXPECT_EQ(label.rfind(std::to_string(slot) + " ", 0), 0u) << label;
  EXPECT_TRUE(token.flags & CKF_PROTECTED_AUTHENTICATION_PATH);
  EXPECT_TRUE(token.flags & CKF_WRITE_PROTECTED);

  CK_SESSION_HANDLE session = 0;
  EXPECT_EQ(
      p11->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session),
      CKR_TOKEN_WRITE_PROTECTED);
  ASSERT_EQ(p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  const auto certs = Find(session, CKO_CERTIFICATE);
  const auto publics = Find(session, CKO_PUBLIC_KEY);
  const auto privates = Find(session, CKO_PRIVATE_KEY);
  ASSERT_FALSE(certs.empty());
  ASSERT_EQ(publics.size(), certs.size());
  ASSERT_EQ(privates.size(), certs.size());
  std::string id = Attribute(session, certs[0], CKA_ID);
  EXPECT_EQ(id, std::to_string(slot) + "1");
  EXPECT_EQ(Attribute(session, publics[0], CKA_ID), id);
  EXPECT_EQ(Attribute(session, privates[0], CKA_ID), id);
  EXPECT_EQ(Attribute(session, privates[0], CKA_SENSITIVE), std::string(1, CK_TRUE));
  EXPECT_EQ(Attribute(session, certs[0], CKA_TRUSTED), std::string(1, CK_FALSE));
  EXPECT_EQ(Attribute(session, privates[0], 0x80000001ul), s_container);

  // A short CKA_ID finds nothing: values match whole.
  CK_ATTRIBUTE shortId{CKA_ID, id.data(), 1};
  ASSERT_EQ(p11->C_FindObjectsInit(session, &shortId, 1), CKR_OK);
  CK_OBJECT_HANDLE handle = 0;
  CK_ULONG count = 9;
  EXPECT_EQ(p11->C_FindObjects(session, &handle, 1, &count), CKR_OK);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(p11->C_FindObjectsFinal(session), CKR_OK);

  // A short buffer: the length, nothing copied.
  char small[4] = {};
  CK_ATTRIBUTE value{CKA_VALUE, small, sizeof small};
  EXPECT_EQ(p11->C_GetAttributeValue(session, certs[0], &value, 1), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(value.ulValueLen, CK_UNAVAILABLE_INFORMATION);
  CK_ATTRIBUTE modulus{CKA_MODULUS, nullptr, 0};
  EXPECT_EQ(p11->C_GetAttributeValue(session, certs[0], &modulus, 1), CKR_ATTRIBUTE_TYPE_INVALID);
  // Nothing changed since the last refresh: no slot event.
  CK_SLOT_ID event = 0;
  EXPECT_EQ(p11->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr), CKR_NO_EVENT);
  EXPECT_EQ(p11->C_CloseSession(session), CKR_OK);
  EXPECT_EQ(p11->C_CloseAllSessions(slot), CKR_SLOT_ID_INVALID);
}

std::string HexText(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The certificate's public key as PEM, for openssl.
std::string PublicKeyFile(const std::string& certificate) {
  const std::string der = qem::testing::TempPath("cert.der");
  const std::string pem = qem::testing::TempPath("pub.pem");
  qem::testing::WriteWholeFile(der, certificate);
  EXPECT_EQ(RunCommand(
                {"openssl", "x509", "-inform", "DER", "-in", der, "-pubkey", "-noout", "-out", pem})
                .exitCode,
            0);
  return pem;
}

bool OpensslVerifies(const std::string& publicKey, const char* digest, const std::string& data,
                     const std::string& signature) {
  const std::string in = qem::testing::TempPath("signed.bin");
  const std::string sig = qem::testing::TempPath("signature.bin");
  qem::testing::WriteWholeFile(in, data);
  qem::testing::WriteWholeFile(sig, signature);
  const auto r =
      RunCommand({"openssl", "dgst", digest, "-verify", publicKey, "-signature", sig, in});
  return r.exitCode == 0 && r.output.find("Verified OK") != std::string::npos;
}

// SHA-256 and SHA-1 signatures, one-shot and over three parts, all verified by openssl; the
// parts give the same bytes as the whole (PKCS#1 v1.5 is deterministic).
TEST_F(P11Staged, SignaturesVerify) {
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;
  std::string certificate;
  ASSERT_TRUE(SoftKey(session, key, certificate));
  ASSERT_EQ(p11->C_Login(session, CKU_USER, nullptr, 0), CKR_OK);
  CK_SESSION_INFO info{};
  ASSERT_EQ(p11->C_GetSessionInfo(session, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RO_USER_FUNCTIONS);
  CK_UTF8CHAR pin[] = "1234";
  EXPECT_EQ(p11->C_Login(session, CKU_USER, pin, 4), CKR_ARGUMENTS_BAD);
  const std::string pem = PublicKeyFile(certificate);
  const std::vector<std::string> parts = {"Angebot Los 3, ", std::string("\0\xFF\x80", 3),
                                          std::string(3000, 'x')};
  const std::string whole = parts[0] + parts[1] + parts[2];
  const struct {
    CK_MECHANISM_TYPE mechanism;
    const char* digest;
  } cases[] = {{CKM_SHA256_RSA_PKCS, "-sha256"}, {CKM_SHA1_RSA_PKCS, "-sha1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digest);
    const std::string oneShot = Sign(session, key, c.mechanism, {whole});
    ASSERT_EQ(oneShot.size(), 256u);
    EXPECT_TRUE(OpensslVerifies(pem, c.digest, whole, oneShot));
    EXPECT_EQ(Sign(session, key, c.mechanism, parts), oneShot);
  }
  // A short buffer keeps its length and gets nothing.
  CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(p11->C_SignInit(session, &mechanism, key), CKR_OK);
  std::string data = "x";
  CK_BYTE small[16];
  CK_ULONG length = sizeof small;
  EXPECT_EQ(p11->C_Sign(session, reinterpret_cast<CK_BYTE*>(data.data()), 1, small, &length),
            CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, sizeof small);
}

// pkcs11-tool in a child: the slot list, the objects, the certificate read back, and a
// signature openssl verifies.
TEST_F(P11Staged, Pkcs11Tool) {
  const auto listed = RunCommand(ModuleTool({"pkcs11-tool", "--module", Module(), "-L"}));
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find(kSoftReader), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("PIN pad"), std::string::npos) << listed.output;
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;
  std::string certificate;
  ASSERT_TRUE(SoftKey(session, key, certificate));
  const CK_SLOT_ID slot = SlotOf(kSoftReader);
  const std::string slotText = std::to_string(slot);
  const std::string id = HexText(std::to_string(slot) + "1");
  const auto objects =
      RunCommand(ModuleTool({"pkcs11-tool", "--module", Module(), "--slot", slotText, "-O"}));
  ASSERT_EQ(objects.exitCode, 0) << objects.output;
  EXPECT_NE(objects.output.find("Certificate Object"), std::string::npos) << objects.output;
  EXPECT_NE(objects.output.find("Private Key Object"), std::string::npos) << objects.output;

  const std::string read = qem::testing::TempPath("read.der");
  const auto readBack =
      RunCommand(ModuleTool({"pkcs11-tool", "--module", Module(), "--slot", slotText,
                             "--read-object", "--type", "cert", "--id", id, "-o", read}));
  ASSERT_EQ(readBack.exitCode, 0) << readBack.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(read), certificate);

  const std::string in = qem::testing::TempPath("tool-in.bin");
  const std::string sig = qem::testing::TempPath("tool-sig.bin");
  qem::testing::WriteWholeFile(in, "signed through pkcs11-tool\n");
  const auto signedByTool =
      RunCommand(ModuleTool({"pkcs11-tool", "--module", Module(), "--slot", slotText, "--login",
                             "--sign", "-m", "SHA256-RSA-PKCS", "--id", id, "-i", in, "-o", sig}));
  ASSERT_EQ(signedByTool.exitCode, 0) << signedByTool.output;
  EXPECT_TRUE(OpensslVerifies(PublicKeyFile(certificate), "-sha256",
                              qem::testing::ReadWholeFile(in), qem::testing::ReadWholeFile(sig)));
}

// A cryptogram of `plain` (or, with `raw`, the 256-byte block as it stands) under the
// certificate's key, by openssl pkeyutl.
std::string Encrypted(const std::string& certificate, const std::string& plain, bool raw) {
  const std::string in = qem::testing::TempPath("plain.bin");
  const std::string out = qem::testing::TempPath("crypt.bin");
  qem::testing::WriteWholeFile(in, plain);
  std::vector<std::string> args = {"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey",
                                   PublicKeyFile(certificate), "-in", in, "-out", out};
  if (raw) args.insert(args.end(), {"-pkeyopt", "rsa_padding_mode:none"});
  const auto r = RunCommand(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return qem::testing::ReadWholeFile(out);
}

// C_Decrypt through the kernel's raw key operation recovers what openssl encrypted (the length
// asked first, then the bytes), and so does pkcs11-tool; a tampered cryptogram and a type-1
// block fail alike and copy nothing (the soft token refuses them itself; a card's raw block
// goes through the module's block check, p11_unit_tests).
TEST_F(P11Staged, DecryptionRecoversOpensslsCryptogram) {
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;
  std::string certificate;
  ASSERT_TRUE(SoftKey(session, key, certificate));
  ASSERT_EQ(p11->C_Login(session, CKU_USER, nullptr, 0), CKR_OK);
  const std::string plain = "Schluessel des Angebots 0123456789";
  CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};

  std::string cryptogram = Encrypted(certificate, plain, false);
  ASSERT_EQ(cryptogram.size(), 256u);
  ASSERT_EQ(p11->C_DecryptInit(session, &mechanism, key), CKR_OK);
  CK_ULONG length = 0;
  ASSERT_EQ(p11->C_Decrypt(session, reinterpret_cast<CK_BYTE*>(cryptogram.data()),
                           cryptogram.size(), nullptr, &length),
            CKR_OK);
  ASSERT_EQ(length, plain.size());
  std::string out(length, '\0');
  ASSERT_EQ(p11->C_Decrypt(session, reinterpret_cast<CK_BYTE*>(cryptogram.data()),
                           cryptogram.size(), reinterpret_cast<CK_BYTE*>(out.data()), &length),
            CKR_OK);
  EXPECT_EQ(out, plain);

  std::string tampered = cryptogram;
  tampered[100] ^= 0x40;
  std::string typeOne(256, '\xFF');
  typeOne[0] = 0;
  typeOne[1] = 1;
  typeOne[200] = 0;
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {{"tampered", tampered}, {"type 1", Encrypted(certificate, typeOne, true)}};
  std::vector<CK_RV> answers;
  for (auto c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(p11->C_DecryptInit(session, &mechanism, key), CKR_OK);
    std::string target(256, 'q');
    CK_ULONG size = target.size();
    answers.push_back(p11->C_Decrypt(session, reinterpret_cast<CK_BYTE*>(c.bytes.data()),
                                     c.bytes.size(), reinterpret_cast<CK_BYTE*>(target.data()),
                                     &size));
    EXPECT_NE(answers.back(), CKR_OK);
    EXPECT_EQ(target, std::string(256, 'q')) << "nothing is copied";
  }
  EXPECT_EQ(answers[0], answers[1]) << "the two refusals must not tell the blocks apart";

  const CK_SLOT_ID slot = SlotOf(kSoftReader);
  const std::string in = qem::testing::TempPath("tool-crypt.bin");
  const std::string recovered = qem::testing::TempPath("tool-plain.bin");
  qem::testing::WriteWholeFile(in, cryptogram);
  const auto byTool = RunCommand(ModuleTool(
      {"pkcs11-tool", "--module", Module(), "--slot", std::to_string(slot), "--login", "--decrypt",
       "-m", "RSA-PKCS", "--id", HexText(std::to_string(slot) + "1"), "-i", in, "-o", recovered}));
  ASSERT_EQ(byTool.exitCode, 0) << byTool.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(recovered), plain);
}

platform::OwnedVariant TextOf(const std::string& text) {
  const std::u16string wide = platform::Utf8ToUtf16(text);
  platform::OwnedVariant v;
  v->vt = VT_BSTR;
  v->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

// A job that names qemP11 as its caller but carries another challenge is refused by the job
// server: the kernel is not reached, nothing is signed.
TEST_F(P11Staged, DifferingChallengeIsRefused) {
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;
  std::string certificate;
  ASSERT_TRUE(SoftKey(session, key, certificate));
  const HMODULE module = GetModuleHandleA(Module().c_str());
  ASSERT_NE(module, nullptr);
  platform::ComPtr<IqemJob> job;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_QuillboxJob1, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IqemJob, job.PutVoid())));
  LONG result = 0;
  ASSERT_EQ(job->SetJob(platform::OwnedVariant(0x2001).Get(), 0, &result), S_OK);
  ASSERT_EQ(result, 0x21000001);
  const std::pair<LONG, platform::OwnedVariant> items[] = {
      {static_cast<LONG>(0x90030009u), TextOf(std::string(27, 'B') + "=")},
      {static_cast<LONG>(0x9003000Au),
       platform::OwnedVariant(static_cast<LONG>(reinterpret_cast<std::uintptr_t>(module)))},
      {static_cast<LONG>(0x80001310u), TextOf(s_container)},
      {static_cast<LONG>(0x800010C0u), TextOf(std::string(68, 'A'))},
      {static_cast<LONG>(0x80001090u), platform::OwnedVariant(0x1FFFF)},
  };
  for (const auto& [id, value] : items) {
    ASSERT_EQ(job->SetData(platform::OwnedVariant(id).Get(), value.Get(), 0, &result), S_OK);
    ASSERT_EQ(result, 0x21000001);
  }
  platform::OwnedVariant none;
  ASSERT_EQ(job->DoJob(none.Get(), 0, &result), S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), 0xE100FFF1u);
  platform::OwnedVariant output;
  ASSERT_EQ(job->GetData(platform::OwnedVariant(static_cast<LONG>(0x800010D0u)).Get(), 0,
                         output.Ptr(), &result),
            S_OK);
  EXPECT_EQ(static_cast<DWORD>(result), 0xE100FFFCu) << "a signature came back";
  (void)job->CloseJob(0, &result);
}

// p11tool (GnuTLS) lists the soft token's certificate through the module.
TEST_F(P11Staged, P11toolListsCertificates) {
  const auto certs = RunCommand(ModuleTool({"p11tool", "--provider", Module(), "--list-all-certs",
                                            "pkcs11:manufacturer=Varentek%20Quillbox%20GmbH"}));
  ASSERT_EQ(certs.exitCode, 0) << certs.output;
  EXPECT_NE(certs.output.find("Certificate 1"), std::string::npos) << certs.output;
}

// p11-kit finds the module by a user configuration under the child's HOME (p11-kit reads no
// user configuration as root).
TEST_F(P11Staged, P11KitListsTheModule) {
  if (geteuid() == 0) GTEST_SKIP() << "p11-kit skips user configurations as root";
  const std::string home = qem::testing::TempPath("home");
  const std::string modules = home + "/.config/pkcs11/modules";
  std::filesystem::create_directories(modules);
  qem::testing::WriteWholeFile(modules + "/qemp11.module", "module: " + Module() + "\n");
  const auto listed = RunCommand({"env", "HOME=" + home, "p11-kit", "list-modules"});
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find("qemp11"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("Varentek PKCS#11-API"), std::string::npos) << listed.output;
}

// The set-up tool's -sip11 registers the staged module with p11-kit, as an installation does:
// pkcs11-tool through p11-kit's proxy lists the soft token's slot; after -sup11 it does not.
// As root p11-kit reads only the system's modules, so its tools run in a mount namespace of
// their own with the folder KAVR wrote (under the road's private root) over the system's.
TEST_F(P11Staged, TheSetUpToolsModuleFileBringsTheSoftSlotToP11KitsProxy) {
  const std::string proxy =
      RunCommand({"sh", "-c", "ls /usr/lib/*/p11-kit-proxy.so /usr/lib/p11-kit-proxy.so 2>/dev/null | head -n 1"})
          .output;
  ASSERT_FALSE(proxy.empty()) << "p11-kit's proxy module (p11-kit-modules) is missing";
  const std::string proxyPath = proxy.substr(0, proxy.find('\n'));
  const std::string home = qem::testing::TempPath("setup-home");
  std::filesystem::create_directories(home);
  const bool root = geteuid() == 0;
  if (root && RunCommand({"unshare", "-m", "true"}).exitCode != 0)
    GTEST_SKIP() << "no mount namespace for p11-kit's look at a private module folder";
  const std::string folder =
      root ? std::string(std::getenv("QEM_ROOT")) + "/p11-kit/modules" : home + "/.config/pkcs11/modules";
  const auto overFolder = [&](std::vector<std::string> command) {
    command = ModuleTool(std::move(command));
    command.insert(command.begin(), {"env", "HOME=" + home});
    if (!root) return RunCommand(command);
    std::vector<std::string> wrapped = {"unshare", "-m", "sh", "-c",
                                        "mount --bind \"$0\" /usr/share/p11-kit/modules && exec \"$@\"", folder};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return RunCommand(wrapped);
  };
  const auto kavr = [&](const char* step) {
    return RunCommand({"env", "HOME=" + home, s_stage + "/KAVR", "-admin", "-verbose", step});
  };

  const auto installed = kavr("-sip11");
  ASSERT_EQ(installed.exitCode, 0) << installed.output;
  ASSERT_TRUE(std::filesystem::exists(folder + "/qemP11.module")) << installed.output;
  const auto listed = overFolder({"pkcs11-tool", "--module", proxyPath, "-L"});
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find(kSoftReader), std::string::npos) << listed.output;

  const auto removed = kavr("-sup11");
  ASSERT_EQ(removed.exitCode, 0) << removed.output;
  EXPECT_FALSE(std::filesystem::exists(folder + "/qemP11.module")) << removed.output;
  const auto after = overFolder({"pkcs11-tool", "--module", proxyPath, "-L"});
  EXPECT_EQ(after.output.find(kSoftReader), std::string::npos) << after.output;
}

// openssl's pkcs11 engine signs with the key named by a pkcs11: URI (CKM_RSA_PKCS over the
// DigestInfo openssl builds); openssl verifies it with the certificate's key.
TEST_F(P11Staged, OpensslEngineSigns) {
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;
  std::string certificate;
  ASSERT_TRUE(SoftKey(session, key, certificate));
  const std::string label = Attribute(session, key, CKA_LABEL);
  const std::string in = qem::testing::TempPath("engine-in.bin");
  const std::string digest = qem::testing::TempPath("engine-digest.bin");
  const std::string sig = qem::testing::TempPath("engine-sig.bin");
  qem::testing::WriteWholeFile(in, "signed through the openssl engine\n");
  ASSERT_EQ(RunCommand({"openssl", "dgst", "-sha256", "-binary", "-out", digest, in}).exitCode, 0);
  std::string uri = "pkcs11:object=" + label + ";type=private";
  for (size_t at; (at = uri.find(' ')) != std::string::npos;) uri.replace(at, 1, "%20");
  const auto signedByEngine =
      RunCommand(ModuleTool({"env", "PKCS11_MODULE_PATH=" + Module(), "openssl", "pkeyutl", "-sign",
                             "-engine", "pkcs11", "-keyform", "engine", "-inkey", uri, "-pkeyopt",
                             "digest:sha256", "-in", digest, "-out", sig}));
  ASSERT_EQ(signedByEngine.exitCode, 0) << signedByEngine.output;
  EXPECT_TRUE(OpensslVerifies(PublicKeyFile(certificate), "-sha256",
                              qem::testing::ReadWholeFile(in), qem::testing::ReadWholeFile(sig)));
}

}  // namespace

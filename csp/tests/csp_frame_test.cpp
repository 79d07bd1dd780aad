// The provider without a kernel, as CryptoAPI's host drives it: registration of the shim,
// the fixed parameters, hashes, public-key verification, the module exports and the shim's
// trace file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/certstore/provider_interface.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

constexpr char kCspName[] = "Quillbox CSP";
const std::string kProviderSubkey = std::string(QEM_PROVIDER_KEY) + "\\" + kCspName;

std::string StageFile(const char* name) { return std::string(QEM_STAGE) + "/" + name; }

// One library loaded by path for the test's run.
class Library {
 public:
  explicit Library(const std::string& path) : m_module(LoadLibraryA(path.c_str())) {}
  ~Library() {
    if (m_module) (void)FreeLibrary(m_module);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool Loaded() const { return m_module != nullptr; }
  template <class F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(GetProcAddress(m_module, name));
  }

 private:
  HMODULE m_module;
};

bool ProviderRegistered() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProviderSubkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  (void)RegCloseKey(key);
  return true;
}

std::string RegistryText(const char* value) {
  char buffer[4096] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kProviderSubkey.c_str(), value, RRF_RT_REG_SZ, nullptr,
                   buffer, &size) != ERROR_SUCCESS)
    return {};
  return buffer;
}

class CspFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No job server classes in this registry: the provider finds no kernel.
    s_shim = new Library(StageFile("qemcsp.so"));
    ASSERT_TRUE(s_shim->Loaded());
    ASSERT_EQ(s_shim->Get<HRESULT (*)()>("DllRegisterServer")(), S_OK);
  }
  static void TearDownTestSuite() {
    delete s_shim;
    s_shim = nullptr;
  }
  static inline Library* s_shim = nullptr;
};

TEST_F(CspFrame, RegistrationNamesTheShimAndItsSignature) {
  ASSERT_TRUE(ProviderRegistered());
  EXPECT_EQ(std::filesystem::canonical(RegistryText("Image Path")),
            std::filesystem::canonical(StageFile("qemcsp.so")));
  DWORD type = 0, size = sizeof type;
  EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, kProviderSubkey.c_str(), "Type", RRF_RT_REG_DWORD,
                         nullptr, &type, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, PROV_RSA_FULL);
  std::string signature(200, '\0');
  size = static_cast<DWORD>(signature.size());
  EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, kProviderSubkey.c_str(), "Signature",
                         RRF_RT_REG_BINARY, nullptr, signature.data(), &size),
            ERROR_SUCCESS);
  signature.resize(size);
  EXPECT_EQ(signature, qem::testing::ReadWholeFile(StageFile("qemcsp.sig")));
}

// A shim copied beside its implementation with a signature file of each bad kind: the
// registration fails with NTE_BAD_SIGNATURE and leaves no provider key (the stage's
// registration, made first, is removed with it: the same provider name).
TEST_F(CspFrame, BadSignatureFilesLeaveNothingWritten) {
  struct SignatureCase {
    const char* name;
    std::optional<std::string> file;
  };
  const SignatureCase kCases[] = {
      {"missing", std::nullopt},
      {"60 bytes", std::string(60, '\x5A')},
      {"137 bytes", std::string(137, '\x5A')},
      {"all zero", std::string(100, '\0')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto folder = qem::testing::FreshTempPath("shim");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(StageFile("qemcsp.so"), folder / "qemcsp.so");
    std::filesystem::copy_file(StageFile("qemCSPx.so"), folder / "qemCSPx.so");
    if (c.file) qem::testing::WriteWholeFile(folder / "qemcsp.sig", *c.file);
    Library copy((folder / "qemcsp.so").string());
    ASSERT_TRUE(copy.Loaded());
    EXPECT_EQ(copy.Get<HRESULT (*)()>("DllRegisterServer")(), static_cast<HRESULT>(NTE_BAD_SIGNATURE));
    EXPECT_FALSE(ProviderRegistered());
  }
  ASSERT_EQ(s_shim->Get<HRESULT (*)()>("DllRegisterServer")(), S_OK);
  EXPECT_TRUE(ProviderRegistered());
}

TEST_F(CspFrame, UnregisterRemovesTheProvider) {
  ASSERT_EQ(s_shim->Get<HRESULT (*)()>("DllUnregisterServer")(), S_OK);
  EXPECT_FALSE(ProviderRegistered());
  HCRYPTPROV context = 0;
  EXPECT_FALSE(CryptAcquireContextA(&context, nullptr, kCspName, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(GetLastError(), NTE_KEYSET_NOT_DEF);
  ASSERT_EQ(s_shim->Get<HRESULT (*)()>("DllRegisterServer")(), S_OK);
}

// A verify-only context through the host: the fixed answers.
class CspContext : public CspFrame {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CryptAcquireContextA(&m_context, nullptr, kCspName, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        << std::hex << GetLastError();
  }
  void TearDown() override { EXPECT_TRUE(CryptReleaseContext(m_context, 0)); }
  HCRYPTPROV m_context = 0;
};

TEST_F(CspContext, FixedParametersAndTheirBuffers) {
  struct ParamCase {
    DWORD param;
    DWORD value;
  };
  for (const ParamCase& c : {ParamCase{PP_IMPTYPE, 11}, ParamCase{PP_PROVTYPE, 1},
                             ParamCase{PP_SIG_KEYSIZE_INC, 64}, ParamCase{PP_KEYSPEC, 3}}) {
    DWORD value = 0, length = sizeof value;
    EXPECT_TRUE(CryptGetProvParam(m_context, c.param, reinterpret_cast<BYTE*>(&value), &length, 0));
    EXPECT_EQ(value, c.value) << c.param;
  }
  char name[64] = {};
  DWORD length = 12;
  EXPECT_FALSE(CryptGetProvParam(m_context, PP_NAME, reinterpret_cast<BYTE*>(name), &length, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(length, 13u);
  length = sizeof name;
  EXPECT_TRUE(CryptGetProvParam(m_context, PP_NAME, reinterpret_cast<BYTE*>(name), &length, 0));
  EXPECT_STREQ(name, kCspName);
  length = sizeof name;
  EXPECT_FALSE(CryptGetProvParam(m_context, 99, reinterpret_cast<BYTE*>(name), &length, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_NOTIMPL));
  EXPECT_EQ(length, 0u);
}

TEST_F(CspContext, AlgorithmListOfAnOrdinaryProcess) {
  std::vector<std::string> names;
  for (DWORD flags = CRYPT_FIRST;; flags = 0) {
    BYTE entry[32];
    DWORD length = sizeof entry;
    if (!CryptGetProvParam(m_context, PP_ENUMALGS, entry, &length, flags)) break;
    names.emplace_back(reinterpret_cast<char*>(entry + 12));
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(names, (std::vector<std::string>{"RC2", "3DES", "SHA-1", "SHA-256", "SSL3 SHAMD5",
                                             "RSA_SIGN", "RSA_KEYX"}));
}

// Without a kernel no container is listed, and no "#" name opens.
TEST_F(CspContext, NoKernelNoContainers) {
  char name[256];
  DWORD length = sizeof name;
  EXPECT_FALSE(CryptGetProvParam(m_context, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(name),
                                 &length, CRYPT_FIRST));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  HCRYPTPROV other = 0;
  EXPECT_FALSE(CryptAcquireContextA(&other, "#0; Anyone", kCspName, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), NTE_KEYSET_NOT_DEF);
  EXPECT_EQ(other, 0u);
}

TEST_F(CspContext, HashValuesAndParameters) {
  HCRYPTHASH whole = 0, parts = 0;
  ASSERT_TRUE(CryptCreateHash(m_context, CALG_SHA1, 0, 0, &whole));
  ASSERT_TRUE(CryptCreateHash(m_context, CALG_SHA1, 0, 0, &parts));
  EXPECT_TRUE(CryptHashData(whole, reinterpret_cast<const BYTE*>("abc"), 3, 0));
  EXPECT_TRUE(CryptHashData(parts, reinterpret_cast<const BYTE*>("a"), 1, 0));
  EXPECT_TRUE(CryptHashData(parts, reinterpret_cast<const BYTE*>("bc"), 2, 0));
  const auto value = [](HCRYPTHASH hash) {
    DWORD length = 0;
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &length, 0));
    std::string out(length, '\0');
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, reinterpret_cast<BYTE*>(out.data()), &length, 0));
    return out;
  };
  // FIPS 180 "abc".
  const std::string expected(
      "\xA9\x99\x3E\x36\x47\x06\x81\x6A\xBA\x3E\x25\x71\x78\x50\xC2\x6C\x9C\xD0\xD8\x9D", 20);
  EXPECT_EQ(value(whole), expected);
  EXPECT_EQ(value(parts), expected);
  // Finalized: more data does not change the value.
  EXPECT_TRUE(CryptHashData(whole, reinterpret_cast<const BYTE*>("more"), 4, 0));
  EXPECT_EQ(value(whole), expected);
  DWORD algorithm = 0, length = sizeof algorithm;
  EXPECT_FALSE(CryptGetHashParam(whole, HP_ALGID, reinterpret_cast<BYTE*>(&algorithm), &length, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_NOTIMPL));
  EXPECT_EQ(length, 0u);
  const std::string set(20, '\x11');
  EXPECT_TRUE(CryptSetHashParam(parts, HP_HASHVAL, reinterpret_cast<const BYTE*>(set.data()), 0));
  EXPECT_EQ(value(parts), set);
  EXPECT_TRUE(CryptDestroyHash(whole));
  EXPECT_TRUE(CryptDestroyHash(parts));
  EXPECT_FALSE(CryptDestroyHash(parts));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
  // Refused where the hash would be made: MD5, which the provider never signs, and an id it
  // does not know.
  const struct {
    const char* name;
    ALG_ID algorithm;
    DWORD error;
  } kRefused[] = {{"MD5", CALG_MD5, NTE_BAD_ALGID},
                  {"unknown id", 0x8010, static_cast<DWORD>(E_NOTIMPL)}};
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.name);
    HCRYPTHASH refused = 7;
    EXPECT_FALSE(CryptCreateHash(m_context, c.algorithm, 0, 0, &refused));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(refused, 0u) << "no hash handle for a refused algorithm";
  }
}

// An RSA signature that openssl made, in CryptoAPI's byte order, verifies against the imported
// public key; the same bytes unreversed do not. The key blob is the provider's own export format.
TEST_F(CspContext, VerifiesOpensslsSignatureThroughAnImportedKey) {
  const std::string key = qem::testing::TempPath("verify.key");
  const std::string data = qem::testing::TempPath("verify.txt");
  const std::string sig = qem::testing::TempPath("verify.sig");
  qem::testing::WriteWholeFile(data, "abc");
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "genrsa", "-out", key, "2048"}).exitCode, 0);
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "dgst", "-sha1", "-sign", key, "-out", sig, data})
                .exitCode,
            0);
  const auto modulusText =
      qem::testing::RunCommand({"openssl", "rsa", "-in", key, "-noout", "-modulus"}).output;
  const std::string hex = modulusText.substr(modulusText.find('=') + 1, 512);
  std::string modulus;
  for (size_t i = 0; i < hex.size(); i += 2)
    modulus += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  std::string blob(20, '\0');
  const BLOBHEADER header{PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RSA_SIGN};
  const RSAPUBKEY rsa{RSA1_MAGIC, 2048, 65537};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, &rsa, sizeof rsa);
  blob.append(modulus.rbegin(), modulus.rend());
  HCRYPTKEY publicKey = 0;
  ASSERT_TRUE(CryptImportKey(m_context, reinterpret_cast<const BYTE*>(blob.data()),
                             static_cast<DWORD>(blob.size()), 0, 0, &publicKey))
      << std::hex << GetLastError();
  std::string signature = qem::testing::ReadWholeFile(sig);
  const auto verifies = [&](const std::string& bytes) {
    HCRYPTHASH hash = 0;
    EXPECT_TRUE(CryptCreateHash(m_context, CALG_SHA1, 0, 0, &hash));
    EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("abc"), 3, 0));
    const BOOL ok = CryptVerifySignatureA(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size()), publicKey, nullptr, 0);
    EXPECT_TRUE(CryptDestroyHash(hash));
    return ok;
  };
  EXPECT_FALSE(verifies(signature));
  std::reverse(signature.begin(), signature.end());
  EXPECT_TRUE(verifies(signature));
  EXPECT_TRUE(CryptDestroyKey(publicKey));
  EXPECT_FALSE(CryptDestroyKey(publicKey));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
}

TEST_F(CspContext, ReleaseWithFlagsReleasesAllTheSame) {
  HCRYPTPROV other = 0;
  ASSERT_TRUE(CryptAcquireContextA(&other, nullptr, kCspName, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  EXPECT_FALSE(CryptReleaseContext(other, 1));
  EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
  EXPECT_FALSE(CryptReleaseContext(other, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
}

// The implementation's module exports: the caller challenge, and the frame's fixed answers.
TEST(CspModuleExports, ChallengeAndFrame) {
  Library implementation(StageFile("qemCSPx.so"));
  ASSERT_TRUE(implementation.Loaded());
  const auto closeJob = implementation.Get<CqemModule::CloseJobProc>("CloseJob");
  const auto initialize = implementation.Get<CqemModule::InitializeProc>("initialize");
  const auto getData = implementation.Get<CqemModule::GetDataProc>("GetData");
  ASSERT_TRUE(closeJob && initialize && getData);
  EXPECT_EQ(closeJob(0, 0, nullptr), 0xE100FFF1u);
  tagSqemModuleInfo small{16, 7, 0, 0, 0};
  EXPECT_EQ(initialize(&small), 0x21000001u);
  EXPECT_EQ(small.dwOrder, 7u);
  tagSqemModuleInfo full{20, 7, 0, 0, 0};
  EXPECT_EQ(initialize(&full), 0x21000001u);
  EXPECT_EQ(full.dwOrder, 0xF0000001u);
  EXPECT_EQ(closeJob(0, 0, nullptr), 0u);

  platform::OwnedVariant id(static_cast<LONG>(0x90030009u));
  platform::OwnedVariant first, second;
  LONG result = 0;
  EXPECT_EQ(getData(0, id.Get(), 0, first.Ptr(), &result), 0x21000001u);
  EXPECT_EQ(getData(0, id.Get(), 0, second.Ptr(), &result), 0x21000001u);
  ASSERT_EQ(first->vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(first->bstrVal), 28u);
  EXPECT_NE(std::u16string(first->bstrVal), std::u16string(second->bstrVal));
  platform::OwnedVariant other(static_cast<LONG>(0x90030001u)), untouched;
  EXPECT_EQ(getData(0, other.Get(), 0, untouched.Ptr(), &result), 0u);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(untouched->vt, VT_EMPTY);
}

// With a trace file named for the shim, each forwarded call writes its begin and end lines.
TEST(CspShimTrace, ForwardedCallsAreTraced) {
  const std::string file = qem::testing::TempPath("qemcsp-trace.txt");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox\\Log\\qemcsp.so", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Filename", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                           static_cast<DWORD>(file.size() + 1)),
            ERROR_SUCCESS);
  (void)RegCloseKey(key);
  // A copy of the shim reads its settings afresh.
  const auto folder = qem::testing::FreshTempPath("traced");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(StageFile("qemcsp.so"), folder / "qemcsp.so");
  std::filesystem::copy_file(StageFile("qemCSPx.so"), folder / "qemCSPx.so");
  Library shim((folder / "qemcsp.so").string());
  ASSERT_TRUE(shim.Loaded());
  const auto acquire = shim.Get<CPAcquireContextFn>("CPAcquireContext");
  const auto genKey = shim.Get<CPGenKeyFn>("CPGenKey");
  const auto release = shim.Get<CPReleaseContextFn>("CPReleaseContext");
  ASSERT_TRUE(acquire && genKey && release);
  HCRYPTKEY unused = 0;
  EXPECT_FALSE(genKey(0, CALG_3DES, 0, &unused));
  EXPECT_EQ(GetLastError(), NTE_PROVIDER_DLL_FAIL);  // nothing loaded before a context
  HCRYPTPROV context = 0;
  ASSERT_TRUE(acquire(&context, nullptr, CRYPT_VERIFYCONTEXT, nullptr));
  EXPECT_FALSE(genKey(context, CALG_3DES, 0, &unused));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_NOTIMPL));
  EXPECT_TRUE(release(context, 0));
  const std::string trace = qem::testing::ReadWholeFile(file);
  EXPECT_NE(trace.find("CPGenKey >\r\n< CPGenKey, rv == 0x00000000\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("qemcsp1.dll released"), std::string::npos) << trace;
}

}  // namespace

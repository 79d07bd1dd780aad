// qemP11 on the staged road with the soft token: its slot, token and objects as the kernel
// reports them, signatures that openssl verifies, through the module's functions in this
// process and through pkcs11-tool in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "p11/tests/certificate_key_id.h"
#include "p11/tests/counting_jobs.h"
#include "p11/tests/p11_module.h"
#include "testing/command.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/contract/token_ids.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"
#include "testing/files.h"
#include "testing/other_user.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"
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

std::string HexText(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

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
  EXPECT_FALSE(token.flags & CKF_RNG) << "the module offers no random numbers";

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
  // The id is the certificate's own key identifier, not the slot's number: it names the same
  // key whatever reader the card is in.
  std::string id = Attribute(session, certs[0], CKA_ID);
  const std::string der = qem::testing::TempPath("soft-cert.der");
  qem::testing::WriteWholeFile(der, Attribute(session, certs[0], CKA_VALUE));
  EXPECT_EQ(HexText(id), p11_test::SubjectKeyIdHex(der));
  EXPECT_EQ(Attribute(session, certs[0], CKA_LABEL), "Certificate " + std::to_string(slot) + "1");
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
  // A null and a short buffer are told the length without a signing job; the signature stays
  // begun for the real call, which ends it.
  const qem::testing::CountingJobs jobs;
  ASSERT_TRUE(jobs.Registered());
  CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(p11->C_SignInit(session, &mechanism, key), CKR_OK);
  std::string data = "x";
  CK_BYTE* in = reinterpret_cast<CK_BYTE*>(data.data());
  CK_BYTE buffer[256];
  CK_ULONG length = 0;
  EXPECT_EQ(p11->C_Sign(session, in, 1, nullptr, &length), CKR_OK);
  EXPECT_EQ(length, 256u);
  length = 255;
  EXPECT_EQ(p11->C_Sign(session, in, 1, buffer, &length), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 256u);
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_SIGN_DIGEST), 0u) << "a length query ran the signature";
  ASSERT_EQ(p11->C_Sign(session, in, 1, buffer, &length), CKR_OK);
  EXPECT_EQ(length, 256u);
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_SIGN_DIGEST), 1u);
  EXPECT_TRUE(OpensslVerifies(pem, "-sha256", data, std::string(reinterpret_cast<char*>(buffer), 256)));
  EXPECT_EQ(p11->C_Sign(session, in, 1, buffer, &length), CKR_OPERATION_NOT_INITIALIZED)
      << "a finished signature ends the operation";
  // The same for the multi-part form.
  ASSERT_EQ(p11->C_SignInit(session, &mechanism, key), CKR_OK);
  ASSERT_EQ(p11->C_SignUpdate(session, in, 1), CKR_OK);
  length = 0;
  EXPECT_EQ(p11->C_SignFinal(session, nullptr, &length), CKR_OK);
  EXPECT_EQ(length, 256u);
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_SIGN_DIGEST), 1u);
  ASSERT_EQ(p11->C_SignFinal(session, buffer, &length), CKR_OK);
  EXPECT_TRUE(OpensslVerifies(pem, "-sha256", data, std::string(reinterpret_cast<char*>(buffer), 256)));
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_SIGN_DIGEST), 2u);
}

// Two sessions at once, as NSS and threaded clients use them: each keeps its own search and
// its own signature.
TEST_F(P11Staged, SessionsKeepTheirOwnOperations) {
  CK_SESSION_HANDLE a = 0, b = 0;
  CK_OBJECT_HANDLE key = 0;
  std::string certificate;
  ASSERT_TRUE(SoftKey(a, key, certificate));
  ASSERT_EQ(p11->C_OpenSession(SlotOf(kSoftReader), CKF_SERIAL_SESSION, nullptr, nullptr, &b), CKR_OK);
  CK_OBJECT_CLASS certClass = CKO_CERTIFICATE, keyClass = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE certs{CKA_CLASS, &certClass, sizeof certClass};
  CK_ATTRIBUTE keys{CKA_CLASS, &keyClass, sizeof keyClass};
  ASSERT_EQ(p11->C_FindObjectsInit(a, &certs, 1), CKR_OK);
  ASSERT_EQ(p11->C_FindObjectsInit(b, &keys, 1), CKR_OK);
  CK_OBJECT_HANDLE foundA = 0, foundB = 0;
  CK_ULONG countA = 0, countB = 0;
  ASSERT_EQ(p11->C_FindObjects(a, &foundA, 1, &countA), CKR_OK);
  ASSERT_EQ(p11->C_FindObjects(b, &foundB, 1, &countB), CKR_OK);
  ASSERT_EQ(countA, 1u);
  ASSERT_EQ(countB, 1u);
  EXPECT_EQ(Attribute(a, foundA, CKA_VALUE), certificate);
  EXPECT_EQ(foundB, key);
  EXPECT_EQ(p11->C_FindObjectsFinal(a), CKR_OK);
  EXPECT_EQ(p11->C_FindObjectsFinal(b), CKR_OK);

  CK_MECHANISM sha256{CKM_SHA256_RSA_PKCS, nullptr, 0}, sha1{CKM_SHA1_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(p11->C_SignInit(a, &sha256, key), CKR_OK);
  ASSERT_EQ(p11->C_SignInit(b, &sha1, key), CKR_OK);
  std::string data = "two sessions";
  const std::string pem = PublicKeyFile(certificate);
  const struct {
    CK_SESSION_HANDLE session;
    const char* digest;
  } cases[] = {{a, "-sha256"}, {b, "-sha1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digest);
    std::string signature(256, '\0');
    CK_ULONG length = signature.size();
    ASSERT_EQ(p11->C_Sign(c.session, reinterpret_cast<CK_BYTE*>(data.data()), data.size(),
                          reinterpret_cast<CK_BYTE*>(signature.data()), &length),
              CKR_OK);
    EXPECT_TRUE(OpensslVerifies(pem, c.digest, data, signature));
  }
  EXPECT_EQ(p11->C_CloseSession(b), CKR_OK);
}

// One login for the application: a login on one session shows on the other and on one opened
// later, a second login is told so without a kernel job, a logout on any session ends it for
// all, and it ends with the slot's last session. A logout without a login is told so, before the
// first login, after a logout on another session and after the last session closed.
TEST_F(P11Staged, SessionsShareTheApplicationsLogin) {
  const CK_SLOT_ID slot = SlotOf(kSoftReader);
  ASSERT_NE(slot, 0u);
  CK_SESSION_HANDLE a = 0, b = 0, later = 0;
  ASSERT_EQ(p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &a), CKR_OK);
  ASSERT_EQ(p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &b), CKR_OK);
  const auto stateOf = [&](CK_SESSION_HANDLE session) {
    CK_SESSION_INFO info{};
    EXPECT_EQ(p11->C_GetSessionInfo(session, &info), CKR_OK);
    return info.state;
  };
  const qem::testing::CountingJobs jobs;
  ASSERT_TRUE(jobs.Registered());
  EXPECT_EQ(p11->C_Logout(a), CKR_USER_NOT_LOGGED_IN) << "before any login";
  EXPECT_EQ(stateOf(a), CKS_RO_PUBLIC_SESSION);
  ASSERT_EQ(p11->C_Login(a, CKU_USER, nullptr, 0), CKR_OK);
  EXPECT_EQ(stateOf(a), CKS_RO_USER_FUNCTIONS);
  EXPECT_EQ(stateOf(b), CKS_RO_USER_FUNCTIONS);
  ASSERT_EQ(p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &later), CKR_OK);
  EXPECT_EQ(stateOf(later), CKS_RO_USER_FUNCTIONS) << "a later session starts logged in";
  EXPECT_EQ(p11->C_Login(b, CKU_USER, nullptr, 0), CKR_USER_ALREADY_LOGGED_IN);
  EXPECT_EQ(p11->C_Login(later, CKU_SO, nullptr, 0), CKR_USER_ANOTHER_ALREADY_LOGGED_IN);
  EXPECT_EQ(p11->C_Login(later, 7, nullptr, 0), CKR_USER_TYPE_INVALID);
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_VERIFYPIN), 0u) << "a standing login was verified again";
  // The login of the other session lets this one sign with the private key.
  CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE keys{CKA_CLASS, &keyClass, sizeof keyClass};
  CK_OBJECT_HANDLE key = 0;
  CK_ULONG count = 0;
  ASSERT_EQ(p11->C_FindObjectsInit(later, &keys, 1), CKR_OK);
  ASSERT_EQ(p11->C_FindObjects(later, &key, 1, &count), CKR_OK);
  ASSERT_EQ(p11->C_FindObjectsFinal(later), CKR_OK);
  ASSERT_EQ(count, 1u);
  CK_MECHANISM sha256{CKM_SHA256_RSA_PKCS, nullptr, 0};
  EXPECT_EQ(p11->C_SignInit(later, &sha256, key), CKR_OK);

  EXPECT_EQ(p11->C_Logout(b), CKR_OK);
  for (const CK_SESSION_HANDLE session : {a, b, later}) EXPECT_EQ(stateOf(session), CKS_RO_PUBLIC_SESSION);
  EXPECT_EQ(p11->C_Logout(a), CKR_USER_NOT_LOGGED_IN) << "the other session's logout ended it";
  EXPECT_EQ(p11->C_Logout(b), CKR_USER_NOT_LOGGED_IN) << "a second logout on the same session";
  // The slot's last session closed ends a login too.
  ASSERT_EQ(p11->C_Login(a, CKU_USER, nullptr, 0), CKR_OK);
  for (const CK_SESSION_HANDLE session : {a, b, later}) EXPECT_EQ(p11->C_CloseSession(session), CKR_OK);
  CK_SESSION_HANDLE fresh = 0;
  ASSERT_EQ(p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &fresh), CKR_OK);
  EXPECT_EQ(stateOf(fresh), CKS_RO_PUBLIC_SESSION);
  EXPECT_EQ(p11->C_Logout(fresh), CKR_USER_NOT_LOGGED_IN) << "the last session's close ended it";
  EXPECT_EQ(p11->C_Login(fresh, CKU_USER, nullptr, 0), CKR_OK);
  EXPECT_EQ(p11->C_Logout(fresh), CKR_OK);
  EXPECT_EQ(p11->C_Logout(0xDEAD), CKR_SESSION_HANDLE_INVALID) << "an unknown session comes first";
}

// The search calls as PKCS#11 orders them: a search has a beginning (Init) and an end (Final);
// one that has given every object stays at its end. Each step is one call on one session of
// the soft token, whose slot holds three objects (certificate, public and private key).
TEST_F(P11Staged, SearchesHaveABeginningAndAnEnd) {
  const CK_SLOT_ID slot = SlotOf(kSoftReader);
  ASSERT_NE(slot, 0u);
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  CK_ATTRIBUTE unknownType{0x80000001ul, nullptr, 0};
  enum class Call { kInit, kInitUnknownType, kFind, kFinal };
  const struct {
    const char* name;
    Call call;
    CK_RV rv;
    CK_ULONG found;  // objects given by a kFind
  } kSteps[] = {
      {"find before any Init", Call::kFind, CKR_OPERATION_NOT_INITIALIZED, 0},
      {"Final before any Init", Call::kFinal, CKR_OPERATION_NOT_INITIALIZED, 0},
      {"Init with an attribute type of the module's own", Call::kInitUnknownType,
       CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"find after a refused Init", Call::kFind, CKR_OPERATION_NOT_INITIALIZED, 0},
      {"Init", Call::kInit, CKR_OK, 0},
      {"a second Init", Call::kInit, CKR_OPERATION_ACTIVE, 0},
      {"first object", Call::kFind, CKR_OK, 1},
      {"second object", Call::kFind, CKR_OK, 1},
      {"third object", Call::kFind, CKR_OK, 1},
      {"end of the search", Call::kFind, CKR_OK, 0},
      {"still at its end", Call::kFind, CKR_OK, 0},
      {"Final", Call::kFinal, CKR_OK, 0},
      {"find after Final", Call::kFind, CKR_OPERATION_NOT_INITIALIZED, 0},
      {"a second Final", Call::kFinal, CKR_OPERATION_NOT_INITIALIZED, 0},
      {"Init anew", Call::kInit, CKR_OK, 0},
      {"a new search begins at the first object", Call::kFind, CKR_OK, 1},
      {"Final of the new search", Call::kFinal, CKR_OK, 0},
  };
  std::vector<CK_OBJECT_HANDLE> given;
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.name);
    CK_OBJECT_HANDLE handle = 0;
    CK_ULONG count = 99;
    switch (step.call) {
      case Call::kInit: EXPECT_EQ(p11->C_FindObjectsInit(session, nullptr, 0), step.rv); break;
      case Call::kInitUnknownType:
        EXPECT_EQ(p11->C_FindObjectsInit(session, &unknownType, 1), step.rv);
        break;
      case Call::kFind:
        EXPECT_EQ(p11->C_FindObjects(session, &handle, 1, &count), step.rv);
        if (step.rv != CKR_OK) break;
        EXPECT_EQ(count, step.found);
        if (count == 1) given.push_back(handle);
        break;
      case Call::kFinal: EXPECT_EQ(p11->C_FindObjectsFinal(session), step.rv); break;
    }
  }
  ASSERT_EQ(given.size(), 4u);
  EXPECT_EQ(std::set<CK_OBJECT_HANDLE>(given.begin(), given.begin() + 3).size(), 3u)
      << "each object once";
  EXPECT_EQ(given[3], given[0]);
}

// The Init functions refuse what the module cannot complete, before any job; the mechanism
// list names only what it completes; required arguments are checked.
TEST_F(P11Staged, InitRefusesWhatTheModuleCannotServe) {
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;
  std::string certificate;
  ASSERT_TRUE(SoftKey(session, key, certificate));
  const CK_SLOT_ID slot = SlotOf(kSoftReader);
  const auto publics = Find(session, CKO_PUBLIC_KEY);
  const auto certs = Find(session, CKO_CERTIFICATE);
  ASSERT_FALSE(publics.empty());
  const qem::testing::CountingJobs jobs;
  ASSERT_TRUE(jobs.Registered());
  const struct {
    const char* name;
    CK_MECHANISM_TYPE mechanism;
    CK_OBJECT_HANDLE key;
    CK_RV sign, decrypt;
  } cases[] = {
      {"SHA-384", CKM_SHA384_RSA_PKCS, key, CKR_MECHANISM_INVALID, CKR_MECHANISM_INVALID},
      {"SHA-512", CKM_SHA512_RSA_PKCS, key, CKR_MECHANISM_INVALID, CKR_MECHANISM_INVALID},
      {"RSA-PSS", CKM_RSA_PKCS_PSS, key, CKR_MECHANISM_INVALID, CKR_MECHANISM_INVALID},
      {"MD5-RSA", CKM_MD5_RSA_PKCS, key, CKR_MECHANISM_INVALID, CKR_MECHANISM_INVALID},
      {"RSA-X-509", CKM_RSA_X_509, key, CKR_MECHANISM_INVALID, CKR_MECHANISM_INVALID},
      {"unknown handle", CKM_RSA_PKCS, 0xFFFFFF, CKR_KEY_HANDLE_INVALID, CKR_KEY_HANDLE_INVALID},
      {"public key", CKM_RSA_PKCS, publics[0], CKR_KEY_HANDLE_INVALID, CKR_KEY_HANDLE_INVALID},
      {"certificate", CKM_RSA_PKCS, certs[0], CKR_KEY_HANDLE_INVALID, CKR_KEY_HANDLE_INVALID},
      // The soft token's certificate allows non-repudiation only.
      {"signature key", CKM_RSA_PKCS, key, CKR_OK, CKR_KEY_FUNCTION_NOT_PERMITTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CK_MECHANISM mechanism{c.mechanism, nullptr, 0};
    EXPECT_EQ(p11->C_SignInit(session, &mechanism, c.key), c.sign);
    EXPECT_EQ(p11->C_DecryptInit(session, &mechanism, c.key), c.decrypt);
  }
  // The signature begun last is active: a second Init is refused, and it ends with its call.
  CK_MECHANISM rsa{CKM_RSA_PKCS, nullptr, 0};
  EXPECT_EQ(p11->C_SignInit(session, &rsa, key), CKR_OPERATION_ACTIVE);
  CK_BYTE data[36] = {};
  EXPECT_EQ(p11->C_Sign(session, data, sizeof data, nullptr, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(p11->C_Sign(session, data, sizeof data, nullptr, nullptr), CKR_OPERATION_NOT_INITIALIZED);
  CK_ULONG length = 0;
  EXPECT_EQ(p11->C_Decrypt(session, data, sizeof data, nullptr, &length), CKR_OPERATION_NOT_INITIALIZED);
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_SIGN_DIGEST) + jobs.Count(QEMJOB_JOB_SIGNDIGEST_AUTH) +
                jobs.Count(QEMJOB_JOB_SIGGSIGNATURE),
            0u);

  CK_MECHANISM_TYPE list[8];
  CK_ULONG count = 8;
  ASSERT_EQ(p11->C_GetMechanismList(slot, list, &count), CKR_OK);
  EXPECT_EQ(std::vector<CK_MECHANISM_TYPE>(list, list + count),
            (std::vector<CK_MECHANISM_TYPE>{CKM_RSA_PKCS, CKM_SHA1_RSA_PKCS, CKM_SHA256_RSA_PKCS}));
  CK_MECHANISM_INFO info{};
  ASSERT_EQ(p11->C_GetMechanismInfo(slot, CKM_RSA_PKCS, &info), CKR_OK);
  EXPECT_EQ(info.flags, static_cast<CK_FLAGS>(CKF_HW | CKF_SIGN | CKF_DECRYPT));
  EXPECT_EQ(p11->C_GetMechanismInfo(slot, CKM_MD5_RSA_PKCS, &info), CKR_MECHANISM_INVALID);
  EXPECT_EQ(p11->C_GetMechanismList(slot, nullptr, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(p11->C_Login(session, CKU_USER, nullptr, 6), CKR_ARGUMENTS_BAD);

  // A slot ID is known from C_Initialize on, without a C_GetSlotList first; after C_Finalize
  // the module answers without asking the kernel.
  ASSERT_EQ(p11->C_Finalize(nullptr), CKR_OK);
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  CK_SESSION_HANDLE fresh = 0;
  EXPECT_EQ(p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &fresh), CKR_OK);
  ASSERT_EQ(p11->C_Finalize(nullptr), CKR_OK);
  const unsigned asked = jobs.Count(QEMJOB_JOB_GETSCTINFO);
  EXPECT_EQ(p11->C_GetSlotList(CK_FALSE, nullptr, &count), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_GETSCTINFO), asked);
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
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
  const std::string id = HexText(Attribute(session, key, CKA_ID));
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

// pkcs11-tool's own test opens a read/write session, which the write-protected token refuses:
// that is the only error it meets. Its mechanism list is what the module completes, each with
// the uses it serves.
TEST_F(P11Staged, Pkcs11ToolSelfTestAndMechanisms) {
  const CK_SLOT_ID slot = SlotOf(kSoftReader);
  ASSERT_NE(slot, 0u);
  const std::string slotText = std::to_string(slot);
  const auto tested = RunCommand(
      ModuleTool({"pkcs11-tool", "--module", Module(), "--slot", slotText, "--login", "--test"}));
  EXPECT_NE(tested.output.find("C_OpenSession failed: rv = CKR_TOKEN_WRITE_PROTECTED"),
            std::string::npos)
      << tested.output;
  const auto listed =
      RunCommand(ModuleTool({"pkcs11-tool", "--module", Module(), "--slot", slotText, "-M"}));
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  for (const char* served : {"RSA-PKCS, keySize={512,2048}, hw, decrypt, sign",
                             "SHA1-RSA-PKCS, keySize={512,2048}, hw, sign",
                             "SHA256-RSA-PKCS, keySize={512,2048}, hw, sign"})
    EXPECT_NE(listed.output.find(served), std::string::npos) << served << "\n" << listed.output;
  for (const char* gone : {"RSA-X-509", "MD5", "MD2", "KEY-PAIR-GEN", "verify", "encrypt"})
    EXPECT_EQ(listed.output.find(gone), std::string::npos) << gone << "\n" << listed.output;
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

// The soft token's signature key does not decrypt: pkcs11-tool is refused, and no kernel
// decryption job starts.
TEST_F(P11Staged, SignatureKeyDoesNotDecrypt) {
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;
  std::string certificate;
  ASSERT_TRUE(SoftKey(session, key, certificate));
  const qem::testing::CountingJobs jobs;
  ASSERT_TRUE(jobs.Registered());
  CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
  EXPECT_EQ(p11->C_DecryptInit(session, &mechanism, key), CKR_KEY_FUNCTION_NOT_PERMITTED);
  const std::string in = qem::testing::TempPath("tool-crypt.bin");
  const std::string recovered = qem::testing::TempPath("tool-plain.bin");
  qem::testing::WriteWholeFile(in, Encrypted(certificate, "not for this key", false));
  const auto byTool = RunCommand(ModuleTool(
      {"pkcs11-tool", "--module", Module(), "--slot", std::to_string(SlotOf(kSoftReader)),
       "--login", "--decrypt", "-m", "RSA-PKCS", "--id", HexText(Attribute(session, key, CKA_ID)),
       "-i", in, "-o", recovered}));
  EXPECT_NE(byTool.exitCode, 0) << byTool.output;
  EXPECT_NE(byTool.output.find("CKR_KEY_FUNCTION_NOT_PERMITTED"), std::string::npos) << byTool.output;
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_SIGGSIGNATURE), 0u);
}

// A private installation whose soft token holds Erika's encryption key (keyEncipherment only)
// and offers certificates without the qualified-only filter.
class P11Decryption : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path dir = qem::testing::TestTempDir();
    s_installation = std::make_unique<qem::testing::PrivateInstallation>(
        std::getenv("QEM_STAGE_DIR"), (dir / "enc-installation").string());
    const std::string folder = s_installation->Folder();
    const std::string p12 = folder + "/Data/erika_enc.p12";
    std::filesystem::copy_file(qem::testing::PkiFile("erika_enc.p12"), p12,
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder + "/qem0pfx.ini")
        << "[qem0pfx.dll]\nName=" << p12 << "\nPIN=" << qem::testing::TestPin() << "\n";
    std::ofstream(folder + "/qemp11.ini") << "[ENFORCECERTS]\nEnforceCertQuality=\n";
    s_road = std::make_unique<qem::testing::StagedRoad>(folder, (dir / "enc-road").string());
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_installation.reset();
  }
  void SetUp() override {
    ASSERT_FALSE(s_container.empty()) << "the soft token never registered its key";
    ASSERT_TRUE(p11.Loaded());
    ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  }
  void TearDown() override { (void)p11->C_Finalize(nullptr); }

  std::string Module() const { return s_installation->Folder() + "/qemP11.so"; }

  // The first object of the class on the soft token's slot.
  CK_OBJECT_HANDLE First(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass) {
    CK_ATTRIBUTE templ{CKA_CLASS, &objectClass, sizeof objectClass};
    CK_OBJECT_HANDLE handle = 0;
    CK_ULONG count = 0;
    EXPECT_EQ(p11->C_FindObjectsInit(session, &templ, 1), CKR_OK);
    EXPECT_EQ(p11->C_FindObjects(session, &handle, 1, &count), CKR_OK);
    EXPECT_EQ(p11->C_FindObjectsFinal(session), CKR_OK);
    return count == 1 ? handle : 0;
  }
  std::string Value(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    std::string value(4096, '\0');
    CK_ATTRIBUTE a{type, value.data(), value.size()};
    EXPECT_EQ(p11->C_GetAttributeValue(session, object, &a, 1), CKR_OK);
    value.resize(a.ulValueLen == CK_UNAVAILABLE_INFORMATION ? 0 : a.ulValueLen);
    return value;
  }
  CK_SLOT_ID SoftSlot() {
    CK_SLOT_ID slots[16];
    CK_ULONG count = 16;
    if (p11->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK) return 0;
    for (CK_ULONG i = 0; i < count; ++i) {
      CK_SLOT_INFO info{};
      if (p11->C_GetSlotInfo(slots[i], &info) == CKR_OK &&
          std::string(reinterpret_cast<char*>(info.slotDescription), 64).rfind(kSoftReader, 0) == 0)
        return slots[i];
    }
    return 0;
  }

  static inline std::unique_ptr<qem::testing::PrivateInstallation> s_installation;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::string s_container;
  P11Module p11{s_installation->Folder() + "/qemP11.so"};
};

// C_Decrypt through the kernel's raw key operation recovers what openssl encrypted: the length
// is told first (the modulus less the padding) without a job, then the bytes; two sessions
// decrypt each their own cryptogram; pkcs11-tool decrypts too. A tampered cryptogram and a
// type-1 block fail alike and copy nothing (the soft token refuses them itself; a card's raw
// block goes through the module's block check, p11_unit_tests). The key does not sign.
TEST_F(P11Decryption, DecryptionRecoversOpensslsCryptogram) {
  const CK_SLOT_ID slot = SoftSlot();
  ASSERT_NE(slot, 0u);
  CK_SESSION_HANDLE session = 0, other = 0;
  ASSERT_EQ(p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  ASSERT_EQ(p11->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &other), CKR_OK);
  const CK_OBJECT_HANDLE key = First(session, CKO_PRIVATE_KEY);
  ASSERT_NE(key, 0u);
  const std::string certificate = Value(session, First(session, CKO_CERTIFICATE), CKA_VALUE);
  ASSERT_FALSE(certificate.empty());
  ASSERT_EQ(p11->C_Login(session, CKU_USER, nullptr, 0), CKR_OK);
  CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
  CK_MECHANISM sha256{CKM_SHA256_RSA_PKCS, nullptr, 0};
  EXPECT_EQ(p11->C_SignInit(session, &sha256, key), CKR_KEY_FUNCTION_NOT_PERMITTED);
  const qem::testing::CountingJobs jobs;
  ASSERT_TRUE(jobs.Registered());

  const std::string plain = "Schluessel des Angebots 0123456789";
  const std::string otherPlain = "the other session's key";
  std::string cryptogram = Encrypted(certificate, plain, false);
  std::string otherCryptogram = Encrypted(certificate, otherPlain, false);
  ASSERT_EQ(cryptogram.size(), 256u);
  ASSERT_EQ(p11->C_DecryptInit(session, &mechanism, key), CKR_OK);
  ASSERT_EQ(p11->C_DecryptInit(other, &mechanism, key), CKR_OK);
  CK_ULONG length = 0;
  ASSERT_EQ(p11->C_Decrypt(session, reinterpret_cast<CK_BYTE*>(cryptogram.data()),
                           cryptogram.size(), nullptr, &length),
            CKR_OK);
  EXPECT_EQ(length, 256u - 11);
  std::string out(16, '\0');
  length = out.size();
  EXPECT_EQ(p11->C_Decrypt(session, reinterpret_cast<CK_BYTE*>(cryptogram.data()),
                           cryptogram.size(), reinterpret_cast<CK_BYTE*>(out.data()), &length),
            CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 256u - 11);
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_SIGGSIGNATURE), 0u) << "a length query ran the decryption";
  out.assign(length, '\0');
  std::string otherOut(256, '\0');
  CK_ULONG otherLength = otherOut.size();
  ASSERT_EQ(p11->C_Decrypt(other, reinterpret_cast<CK_BYTE*>(otherCryptogram.data()),
                           otherCryptogram.size(), reinterpret_cast<CK_BYTE*>(otherOut.data()),
                           &otherLength),
            CKR_OK);
  ASSERT_EQ(p11->C_Decrypt(session, reinterpret_cast<CK_BYTE*>(cryptogram.data()),
                           cryptogram.size(), reinterpret_cast<CK_BYTE*>(out.data()), &length),
            CKR_OK);
  out.resize(length);
  otherOut.resize(otherLength);
  EXPECT_EQ(out, plain);
  EXPECT_EQ(otherOut, otherPlain);
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_SIGGSIGNATURE), 2u);
  EXPECT_EQ(p11->C_Decrypt(session, reinterpret_cast<CK_BYTE*>(cryptogram.data()),
                           cryptogram.size(), reinterpret_cast<CK_BYTE*>(out.data()), &length),
            CKR_OPERATION_NOT_INITIALIZED)
      << "a finished decryption ends the operation";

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

  const std::string in = qem::testing::TempPath("tool-crypt.bin");
  const std::string recovered = qem::testing::TempPath("tool-plain.bin");
  qem::testing::WriteWholeFile(in, cryptogram);
  const auto byTool = RunCommand(ModuleTool(
      {"pkcs11-tool", "--module", Module(), "--slot", std::to_string(slot), "--login", "--decrypt",
       "-m", "RSA-PKCS", "--id", HexText(Value(session, key, CKA_ID)), "-i", in, "-o", recovered}));
  ASSERT_EQ(byTool.exitCode, 0) << byTool.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(recovered), plain);
}

// The first client after the road's set-up starts the servers itself: its first slot list
// already holds the soft token's token (the module waits for the starting kernel's first
// identification pass), the tool's pipe ends with the tool, while the kernel host it started
// still runs (the servers hold none of its descriptors), and nothing of the servers' reaches
// the tool's output.
TEST(P11ColdStart, FirstListHasTheTokenAndThePipeEndsWithTheTool) {
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  qem::testing::StagedRoad road(stage, (qem::testing::TestTempDir() / "cold").string());
  ASSERT_TRUE(platform::FindSessionProcesses("qemSEMx").empty())
      << "the road started the kernel host before the tool";
  const auto listed = RunCommand(ModuleTool(
      {"sh", "-c", "pkcs11-tool --module \"$0\" -L | cat", stage + "/qemP11.so"}));
  const bool hostRuns = !platform::FindSessionProcesses("qemSEMx").empty();
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find(kSoftReader), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("token label"), std::string::npos) << listed.output;
  EXPECT_TRUE(hostRuns) << "the pipe ended only with the servers";
  EXPECT_EQ(listed.output.find("qt."), std::string::npos) << "a server wrote into the tool's output";
  EXPECT_TRUE(road.Shutdown());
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

// The path of p11-kit's proxy module, or "" when p11-kit-modules is missing.
std::string P11KitProxy() {
  const std::string found =
      RunCommand({"sh", "-c", "ls /usr/lib/*/p11-kit-proxy.so /usr/lib/p11-kit-proxy.so 2>/dev/null | head -n 1"})
          .output;
  return found.substr(0, found.find('\n'));
}

// A person's registration: the set-up tool's -sip11, run by an ordinary user whose
// XDG_CONFIG_HOME lies elsewhere than ~/.config, writes the module file where p11-kit looks, so
// p11-kit lists the module and pkcs11-tool through p11-kit's proxy the soft token's slot; -sup11
// takes it away. As root (p11-kit reads no user configuration for root) KAVR and the tools run
// as an ordinary user in a user namespace of their own. In the sanitizer build p11-kit's own
// program, which hangs at its exit under the runtime the module needs, is left out; the proxy
// lists the slot there too.
TEST_F(P11Staged, P11KitListsTheModule) {
  const std::string proxy = P11KitProxy();
  ASSERT_FALSE(proxy.empty()) << "p11-kit's proxy module (p11-kit-modules) is missing";
  const std::string home = qem::testing::TempPath("person-home");
  const std::string config = qem::testing::TempPath("person-config");
  std::filesystem::create_directories(home);
  const std::string file = config + "/pkcs11/modules/qemP11.module";
  const auto asPerson = [&](std::vector<std::string> command) {
    command.insert(command.begin(), {"env", "HOME=" + home, "XDG_CONFIG_HOME=" + config});
    std::string why;
    command = qem::testing::AsOrdinaryUser(std::move(command), why);
    if (command.empty()) {
      ADD_FAILURE() << why;
      return qem::testing::CommandResult{};
    }
    return RunCommand(command);
  };
  const auto kavr = [&](const char* step) {
    return asPerson({s_stage + "/KAVR", "-admin", "-verbose", step});
  };
  const auto slotThroughProxy = [&] {
    const auto listed = asPerson(ModuleTool({"pkcs11-tool", "--module", proxy, "-L"}));
    return listed.output.find(kSoftReader) != std::string::npos;
  };

  const auto installed = kavr("-sip11");
  ASSERT_EQ(installed.exitCode, 0) << installed.output;
  ASSERT_TRUE(std::filesystem::exists(file)) << installed.output;
  EXPECT_FALSE(std::filesystem::exists(home + "/.config")) << "written beside XDG_CONFIG_HOME";
  EXPECT_NE(installed.output.find(file + ": written"), std::string::npos) << installed.output;
  if (!qem::testing::SanitizedBuild()) {
    const auto listed = asPerson({"p11-kit", "list-modules"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(listed.output.find("qemP11: " + Module()), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("Varentek PKCS#11-API"), std::string::npos) << listed.output;
  }
  EXPECT_TRUE(slotThroughProxy()) << "p11-kit's proxy does not list the soft token's slot";

  const auto removed = kavr("-sup11");
  ASSERT_EQ(removed.exitCode, 0) << removed.output;
  EXPECT_FALSE(std::filesystem::exists(file)) << removed.output;
  if (!qem::testing::SanitizedBuild()) {
    const auto listed = asPerson({"p11-kit", "list-modules"});
    EXPECT_EQ(listed.output.find("qemP11"), std::string::npos) << listed.output;
  }
  EXPECT_FALSE(slotThroughProxy()) << "the slot outlived -sup11";
}

// The set-up tool's -sip11 registers the staged module with p11-kit, as an installation does:
// pkcs11-tool through p11-kit's proxy lists the soft token's slot; after -sup11 it does not.
// As root p11-kit reads only the system's modules, so its tools run in a mount namespace of
// their own with the folder KAVR wrote (under the road's private root) over the system's.
TEST_F(P11Staged, TheSetUpToolsModuleFileBringsTheSoftSlotToP11KitsProxy) {
  const std::string proxyPath = P11KitProxy();
  ASSERT_FALSE(proxyPath.empty()) << "p11-kit's proxy module (p11-kit-modules) is missing";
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

// NSS, which opens sessions of its own for its operations: the module added to a fresh
// database, the soft token's certificate listed with its key, and a certificate request signed
// with that key which openssl verifies.
TEST_F(P11Staged, NssSignsThroughTheModule) {
  if (RunCommand({"sh", "-c", "command -v certutil && command -v modutil"}).exitCode != 0)
    GTEST_SKIP() << "no NSS tools";
  const std::string db = qem::testing::TempPath("nssdb");
  std::filesystem::create_directories(db);
  ASSERT_EQ(RunCommand({"certutil", "-N", "-d", "sql:" + db, "--empty-password"}).exitCode, 0);
  const auto added = RunCommand(ModuleTool(
      {"modutil", "-force", "-dbdir", "sql:" + db, "-add", "qemp11", "-libfile", Module()}));
  ASSERT_EQ(added.exitCode, 0) << added.output;
  const auto listed = RunCommand(ModuleTool({"certutil", "-L", "-d", "sql:" + db, "-h", "all"}));
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  // The token's certificate with its key ("u,u,u"): the nickname is the line's first column.
  const size_t mark = listed.output.find("u,u,u");
  ASSERT_NE(mark, std::string::npos) << listed.output;
  const size_t start = listed.output.rfind('\n', mark) + 1;
  std::string nickname = listed.output.substr(start, mark - start);
  while (!nickname.empty() && nickname.back() == ' ') nickname.pop_back();
  EXPECT_NE(nickname.find(":Certificate "), std::string::npos) << nickname;

  // A certificate request signed with the token's key (certutil -R); openssl checks its
  // signature. (The certificate is for non-repudiation only, which NSS refuses for S/MIME.)
  const std::string request = qem::testing::TempPath("nss-request.der");
  const std::string token = nickname.substr(0, nickname.find(':'));
  // NSS names the key by its id: the certificate's key identifier.
  const std::string keyId = p11_test::SubjectKeyIdHex(qem::testing::PkiFile("erika.der"));
  const auto keys = RunCommand(ModuleTool({"certutil", "-K", "-d", "sql:" + db, "-h", token}));
  EXPECT_NE(keys.output.find(keyId), std::string::npos) << keys.output;
  const auto requested = RunCommand(ModuleTool(
      {"certutil", "-R", "-d", "sql:" + db, "-h", token, "-s", "CN=Request through NSS", "-k",
       keyId, "-Z", "SHA256", "-o", request}));
  ASSERT_EQ(requested.exitCode, 0) << requested.output;
  const auto verified = RunCommand(
      {"openssl", "req", "-inform", "DER", "-in", request, "-verify", "-noout"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_NE(verified.output.find("verify OK"), std::string::npos) << verified.output;
}

// TLS 1.2 client authentication through openssl's pkcs11 engine: s_client takes the soft
// token's key by a URI with its certificate's id and signs the handshake with CKM_RSA_PKCS
// (RSA-PKCS1 with SHA-256); s_server on loopback accepts the signature, and its status page
// names Erika's certificate as the client's.
TEST_F(P11Staged, OpensslEngineAuthenticatesATlsClient) {
  const std::string id = p11_test::SubjectKeyIdHex(qem::testing::PkiFile("erika.der"));
  ASSERT_FALSE(id.empty());
  std::string uri = "pkcs11:type=private;id=";
  for (size_t i = 0; i + 1 < id.size(); i += 2) uri += "%" + id.substr(i, 2);
  const std::string port = std::to_string(qem::testing::FreePortPair());
  const std::string serverLog = qem::testing::TempPath("s_server.log");
  const std::string clientLog = qem::testing::TempPath("s_client.log");
  // The client is retried (at most 100 times) only while the server does not listen yet.
  const std::string script =
      "openssl s_server -accept 127.0.0.1:" + port + " -naccept 1 -www -tls1_2 -verify 1"
      " -client_sigalgs RSA+SHA256 -cert \"$1\" -key \"$2\" >\"$3\" 2>&1 & server=$!\n"
      "i=0\n"
      "while [ $i -lt 100 ]; do\n"
      "  if printf 'GET / HTTP/1.0\\r\\n\\r\\n' | env PKCS11_MODULE_PATH=\"$5\" openssl s_client"
      "     -connect 127.0.0.1:" + port + " -ign_eof -tls1_2 -client_sigalgs RSA+SHA256"
      "     -engine pkcs11 -keyform engine -key \"$6\""
      "     -cert \"$7\" >\"$4\" 2>&1; then break; fi\n"
      "  grep -q refused \"$4\" || break\n"
      "  i=$((i+1)); sleep 0.1\n"
      "done\n"
      "wait $server\n";
  const auto run = RunCommand(ModuleTool(
      {"sh", "-c", script, "sh", qem::testing::PkiFile("tls_localhost.pem"),
       qem::testing::PkiFile("tls_localhost.key"), serverLog, clientLog, Module(), uri,
       qem::testing::PkiFile("erika.pem")}));
  const std::string server = qem::testing::ReadWholeFile(serverLog);
  const std::string client = qem::testing::ReadWholeFile(clientLog);
  EXPECT_EQ(run.exitCode, 0) << run.output << "\n" << server << "\n" << client;
  // The server's page (-www) describes the connection as it saw it.
  EXPECT_NE(client.find("Protocol  : TLSv1.2"), std::string::npos) << client;
  const size_t certificate = client.find("Client certificate");
  ASSERT_NE(certificate, std::string::npos) << "the server saw no client certificate\n" << client;
  EXPECT_NE(client.find("Erika Mustermann", certificate), std::string::npos) << client;
  // The handshake ended only because the server verified the CertificateVerify signature the
  // module made; its remarks on the certificate itself (a non-repudiation certificate used for
  // TLS, no chain given) are no failures under -verify.
  EXPECT_NE(server.find("CN = Erika Mustermann"), std::string::npos) << server;
}

}  // namespace

// The provider on the staged road with a TCOS 2.03 card of the Varentek card-number range in a
// vpcd reader, identified by the kernel: a container name of the kernel's form for that card
// (ATR ";" card number ";" ...) is its own unique container, found in its reader's card report
// with its certificate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/staged_card.h"
#include "connector/tests/staged_road.h"
#include "csp/csp_ids.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/certstore/provider_interface.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/revocation_authority.h"
#include "testing/pki/test_pki.h"

namespace {

constexpr char kCardProvider[] = "Quillbox CSP";
constexpr char kTcos203CardAtr[] = "3B BA 96 00 81 31 86 5D 00 64 05 60 02 03 31 80 90 00 66";

std::string DecodedBase64(const std::string& text) {
  const std::string in = qem::testing::TempPath("card-b64.txt");
  const std::string out = qem::testing::TempPath("card-b64.bin");
  qem::testing::WriteWholeFile(in, text + "\n");
  EXPECT_EQ(qem::testing::RunCommand({"openssl", "base64", "-d", "-A", "-in", in, "-out", out})
                .exitCode,
            0);
  return qem::testing::ReadWholeFile(out);
}

class CspCardStaged : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;  // the private pcscd needs mount namespaces
    const std::string stage = std::getenv("QEM_STAGE_DIR");
    s_card = std::make_unique<qem::testing::StagedCard>("QemCsp");
    s_road = std::make_unique<qem::testing::StagedRoad>(
        stage, (qem::testing::TestTempDir() / "card-road").string(),
        std::vector<std::pair<DWORD, DWORD>>{},
        std::vector{s_card->Line()},
        // The kernel's PIN dialog is cancelled (a signature reaches the card's key, never the
        // card), and so is the provider's request for a missing card.
        "[dialog230]\nbutton=IDCANCEL\n[Quillbox CSP]\nbutton=IDCANCEL\n"
        "[dialog230]\nbutton=IDCANCEL\n");
    // The card application claims the card by the issuer of its NKS certificate 4331.
    s_authority = std::make_unique<qem::testing::RevocationAuthority>(
        qem::testing::FreshTempPath("varentek-ca").string(), "VARENTEK CA 1");
    auto profile = qem::cardsim::FamilyProfile("varentek", qem::testing::PkiDir());
    profile.atr = qem::testing::Hex(kTcos203CardAtr);
    for (auto& df : profile.masterFile.children)
      if (df.aid == qem::cardsim::kTcos3NksAid)
        for (auto& file : df.children)
          if (file.fid == 0x4331) file.data = s_authority->Issue("Erika-Mustermann", 4331);
    s_reader = s_card->Reader();
    if (!s_card->Start(profile)) return;
    s_container = s_road->CardContainer(s_reader);
    // The card report of its reader: the certificate of that container.
    s_road->Run(QEMJOB_JOB_GETSCINFO, {{QEMJOB_NP_SCT_NAME, s_reader}}, [] {
      for (DWORD m = 0; m < 16; ++m)
        if (s_road->Item(QEMJOB_NP_TOKEN_CONTAINER + m) == s_container)
          s_certificate = DecodedBase64(s_road->Item(QEMJOB_NP_TOKEN_CERTIFICATE + m));
    });
    s_shim = LoadLibraryA((stage + "/qemcsp.so").c_str());
    const auto registerServer =
        s_shim ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(s_shim, "DllRegisterServer"))
               : nullptr;
    s_registered = registerServer && registerServer() == S_OK;
  }
  static void TearDownTestSuite() {
    if (!s_road) return;
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_card.reset();
    if (s_shim) (void)FreeLibrary(s_shim);
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the private pcscd needs root";
    ASSERT_EQ(s_container.rfind(csp::kTcos203Container, 0), 0u)
        << "the kernel never named the card's key as expected: " << s_container;
    ASSERT_FALSE(s_certificate.empty());
    ASSERT_TRUE(s_registered);
  }

  static inline std::string s_reader, s_container, s_certificate;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::unique_ptr<qem::testing::RevocationAuthority> s_authority;
  static inline std::unique_ptr<qem::testing::StagedCard> s_card;
  static inline HMODULE s_shim = nullptr;
  static inline bool s_registered = false;
};

// The kernel's own name for the card's key is the unique container, with the certificate the
// card report lists under it; a name of that form that no reader's card leads keeps the name
// but has no certificate.
TEST_F(CspCardStaged, KernelsContainerNameIsItsOwnUniqueContainer) {
  struct NameCase {
    std::string name;
    bool listed;
  };
  const NameCase kNames[] = {{s_container, true},
                             {std::string(csp::kTcos203Container) + "99999999999;00A4020C024331", false}};
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    HCRYPTPROV context = 0;
    ASSERT_TRUE(CryptAcquireContextA(&context, c.name.c_str(), kCardProvider, PROV_RSA_FULL, 0))
        << std::hex << GetLastError();
    char name[512] = {};
    DWORD length = sizeof name;
    ASSERT_TRUE(CryptGetProvParam(context, PP_UNIQUE_CONTAINER, reinterpret_cast<BYTE*>(name),
                                  &length, 0))
        << std::hex << GetLastError();
    EXPECT_EQ(std::string(name), c.name);
    EXPECT_EQ(length, c.name.size() + 1);
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(context, AT_SIGNATURE, &key)) << std::hex << GetLastError();
    DWORD size = 0;
    const BOOL sized = CryptGetKeyParam(key, KP_CERTIFICATE, nullptr, &size, 0);
    std::string certificate(size, '\0');
    if (sized && size) {
      ASSERT_TRUE(CryptGetKeyParam(key, KP_CERTIFICATE, reinterpret_cast<BYTE*>(certificate.data()),
                                   &size, 0));
    }
    EXPECT_EQ(certificate, c.listed ? s_certificate : std::string());
    EXPECT_TRUE(CryptDestroyKey(key));
    EXPECT_TRUE(CryptReleaseContext(context, 0));
  }
}

// The provider keeps the card numbers it listed while the kernel's card-change stamp holds and
// signs under that stamp: a card taken out after a signature is asked for at the next one (the
// kernel refuses the stale stamp before it looks for the card), and found again once back.
TEST_F(CspCardStaged, ACardTakenOutIsAskedForAtTheNextSignature) {
  HCRYPTPROV context = 0;
  ASSERT_TRUE(CryptAcquireContextA(&context, s_container.c_str(), kCardProvider, PROV_RSA_FULL, 0))
      << std::hex << GetLastError();
  const auto signError = [&] {
    HCRYPTHASH hash = 0;
    const BYTE data[] = "card search";
    std::vector<BYTE> signature(512);
    DWORD length = static_cast<DWORD>(signature.size());
    EXPECT_TRUE(CryptCreateHash(context, CALG_SHA1, 0, 0, &hash));
    EXPECT_TRUE(CryptHashData(hash, data, sizeof data, 0));
    const BOOL signedOk = CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &length);
    const DWORD error = signedOk ? 0 : GetLastError();
    EXPECT_TRUE(CryptDestroyHash(hash));
    return error;
  };
  const auto kernelListsCard = [](bool wanted) {
    for (int i = 0; i < 200; ++i) {
      bool listed = false;
      s_road->Run(QEMJOB_JOB_GETSCINFO, {{QEMJOB_NP_SCT_NAME, s_reader}},
                  [&] { listed = !s_road->Item(QEMJOB_NP_SC_NAME).empty(); });
      if (listed == wanted) return true;
      usleep(50 * 1000);
    }
    return false;
  };

  EXPECT_NE(signError(), static_cast<DWORD>(NTE_NO_KEY)) << "the card is in its reader";
  s_card->Remove();
  ASSERT_TRUE(qem::testing::WaitForCard(s_reader, false));
  ASSERT_TRUE(kernelListsCard(false)) << "the kernel never saw the card go";
  EXPECT_EQ(signError(), static_cast<DWORD>(NTE_NO_KEY)) << "asked for, and the answer cancels";

  s_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(s_reader, true));
  ASSERT_TRUE(kernelListsCard(true)) << "the kernel never identified the card again";
  EXPECT_NE(signError(), static_cast<DWORD>(NTE_NO_KEY)) << "found again";
  EXPECT_TRUE(CryptReleaseContext(context, 0));
}

}  // namespace

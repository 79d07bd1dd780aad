// The banking context over the simulated SECCOS card in the vpcd reader: identified through
// qem1seccos, registered by qem2ds2, opened by
// 0x4500 with the reader, the card description and the card name, reported by 0x4700 and
// closed by 0x4600; 0x4400 signs over the bank's openssl cms signature and 0x4410 authenticates,
// both with the card's own key (PSO HASH and COMPUTE DIGITAL SIGNATURE through qem1seccos),
// checked by openssl cms -verify.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/kernel.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/banking_jobs.h"
#include "kernel/jobs/seccos_context.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/pin/card_pin_hooks.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/ui_hook.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/card_profile.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using cardapp_test::Pki;
using cardapp_test::Text;

// The output item serves two jobs: 0x4700 reports the context's state in it, and 0x4410 returns
// the signed document in it, which the second test reads by its number.
constexpr DWORD kReader = 0x80001110u, kCardType = 0x80001280u, kCardName = 0x80001230u,
                kOutput = 0x800010D0u;

// An item that is neither text nor an integer comes back as "-", so a missing item can't be
// mistaken for an empty text. Characters are narrowed one by one, which suits the ASCII and Base64
// values compared here.
std::string Item(IqemJob* job, DWORD id) {
  VARIANT value = kernel_test::Empty();
  LONG result = 0;
  job->GetData(kernel_test::I4(static_cast<LONG>(id)), 0, &value, &result);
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

// The length is passed on explicitly, so binary input such as a DER document may hold zero bytes.
std::string Base64(const std::string& bytes) {
  CqemString raw, text;
  static_cast<void>(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  static_cast<void>(text.Base64Encode(raw));
  return Text(text);
}

// Each character is widened on its own, so callers hand over ASCII; the signing jobs' binary items
// go through Base64 first. SetData has to accept the item, or the test records a failure here
// rather than in a later job.
void SetText(IqemJob* job, DWORD id, const std::string& text) {
  const std::u16string wide(text.begin(), text.end());
  VARIANT value = kernel_test::Text(wide.c_str());
  LONG result = 0;
  EXPECT_EQ(job->SetData(kernel_test::I4(static_cast<LONG>(id)), value, 0, &result), S_OK);
  VariantClear(&value);
}

// Undoes Base64 for items that carry documents. It relies on the job having set the item as text,
// since Item's "-" for a missing one would be decoded like any other text.
std::string Bytes(IqemJob* job, DWORD id) {
  CqemString text, bytes;
  const std::string item = Item(job, id);
  text.SetText(item.c_str());
  static_cast<void>(bytes.SetBytes("", 0));
  static_cast<void>(bytes.Base64Decode(text));
  return Text(bytes);
}

// Counts the PIN prompts. It lives outside the fixture because the answering hook is a plain
// function; a test resets it just before the job whose prompts it wants to count.
int s_pinAsked = 0;
int AnswerCardPin(const CqemPinPromptRequest&, CqemString& pin) {
  ++s_pinAsked;
  pin.SetText("123456");
  return 1;
}

// The savings banks' card as qem2ds2 claims it: a "Quorel" certificate (without key usage, so
// no key of the banking context) as the SigG application's second certificate; the signature
// key's certificate in C000 (nonRepudiation) and the authentication one in C500
// (digitalSignature), both over the card's key.
qem::cardsim::CardProfile SavingsBankCard() {
  // Only the data of C001 under the master file's second child is replaced; the rest of the
  // simulated card stays as the signature profile built it.
  qem::cardsim::CardProfile profile = qem::cardsim::SeccosSignatureProfile(qem::testing::PkiDir());
  for (auto& file : profile.masterFile.children[1].children)
    if (file.fid == 0xC001)
      file.data = cardapp_test::IssuedCertificate("quorel-road", "Quorel Massensignatur 0002");
  return profile;
}

class SeccosRoad : public cardapp_test::CardRoad {
 protected:
  // The kernel's SECCOS context is one object for the whole process, so it is reset here as well
  // as in TearDown: a context left open by another test would change what the open and close jobs
  // answer. QEM_STAGE_DIR must name the folder with the built modules.
  void SetUp() override {
    CardRoad::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    for (const char* name : {"qem1seccos.so", "qem1seccos.ini"})
      fs::copy_file(stage / name, m_folder / name, fs::copy_options::skip_existing);
    fs::copy_file(stage / "qem2ds2.so", m_folder / "qem2ds2.so", fs::copy_options::skip_existing);
    CqemKernelSeccosContext() = CqemSeccosContext{};
  }
  // The dialog hook, the trust anchors and the option store refer to local variables of the test
  // body, which are gone by now. They are cleared before the base class tears down, so nothing in
  // the kernel can reach them afterwards.
  void TearDown() override {
    qem::test::SetUiHook(&CqemUiHooks::bankingDialog, nullptr);
    CqemSetBankingTrustAnchors(nullptr);
    CqemSetBankingOptions(nullptr);
    CqemKernelSeccosContext() = CqemSeccosContext{};
    CoUninitialize();
    CardRoad::TearDown();
  }
  // Runs a job directly in the workflow class, without the kernel's dispatch, so the caller has to
  // pass the kind that belongs to the job number: 11 for 0x4400, 12 for 0x4410, 13 for 0x4500, 14
  // for 0x4600 and 15 for 0x4700.
  DWORD Run(DWORD kind, IqemJob* job) {
    CqemWrapIqemJob wrapper(job);
    CqemFileJob workflow(kind, m_kernel);
    return workflow.Run(&wrapper);
  }
  CqemSEM m_kernel;
};

TEST_F(SeccosRoad, TheSimulatedCardOpensReportsAndClosesTheContext) {
  // The order matters: the card goes into a running reader, and only an identified card has the
  // application module and the keys that opening the context builds on.
  Start();
  Insert(SavingsBankCard());
  Identify();
  const auto card = Card();
  ASSERT_TRUE(card) << KernelLog();
  ASSERT_TRUE(card->m_pCardAppModule) << KernelLog();
  ASSERT_EQ(card->m_keys.GetCount(), 4u) << KernelLog();

  auto open = kernel_test::NewJob1(0x4500);
  ASSERT_EQ(Run(13, open.Get()), QEM_S_OK) << KernelLog();
  EXPECT_EQ(Item(open.Get(), kReader), m_reader);
  EXPECT_NE(Item(open.Get(), kCardType).find("SECCOS"), std::string::npos);
  EXPECT_EQ(Item(open.Get(), kCardName), Text(card->m_strCardName));
  // A successful open leaves the context usable for later jobs, which is what the signing test
  // depends on.
  EXPECT_EQ(CqemSeccosContextUsable(), QEM_S_OK);

  auto state = kernel_test::NewJob1(0x4700);
  EXPECT_EQ(Run(15, state.Get()), QEM_S_OK);
  EXPECT_EQ(Item(state.Get(), kOutput), "1");
  // The container is the ATR text, the card name and two SELECT commands joined by semicolons. The
  // first selects the application by its six-byte name, the second the file C500, so the report
  // names the authentication certificate and not the one in C000.
  EXPECT_EQ(Item(state.Get(), QEMJOB_NP_TOKEN_CONTAINER),
            Text(card->m_strAtrText) + ";" + Text(card->m_strCardName) + ";00A4040C06D27600006601;00A4020C02C500");

  auto close = kernel_test::NewJob1(0x4600);
  EXPECT_EQ(Run(14, close.Get()), QEM_S_OK);
  // The first close ended the context, so a second one has nothing to close and must fail instead
  // of reporting success again.
  auto again = kernel_test::NewJob1(0x4600);
  EXPECT_EQ(Run(14, again.Get()), QEM_E_INVALID_PARAMETER);
}

// openssl cms -verify of a document with its content: the content, the signers' PEM text.
std::pair<std::string, std::string> Verified(const std::string& folder, const std::string& document) {
  // The folder must exist already. With -binary openssl leaves line ends alone, so the content can
  // be compared byte for byte; "-purpose any" keeps the certificates' intended use from deciding
  // the result; and with -verify, -signer names the file the signers' certificates are written to.
  qem::testing::WriteWholeFile(folder + "/document.p7m", document);
  const auto verified = qem::testing::RunCommand(
      {"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", folder + "/document.p7m", "-CAfile",
       Pki(qem::testing::kRsaChain), "-purpose", "any", "-out", folder + "/content", "-signer",
       folder + "/signers.pem"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  return {qem::testing::ReadWholeFile(folder + "/content"), qem::testing::ReadWholeFile(folder + "/signers.pem")};
}

// Each certificate in PEM has one BEGIN line, so a document with two signers gives 2.
std::size_t Certificates(const std::string& pem) {
  std::size_t count = 0;
  for (std::size_t at = pem.find("BEGIN CERTIFICATE"); at != std::string::npos; at = pem.find("BEGIN CERTIFICATE", at + 1))
    ++count;
  return count;
}

// Whether the PEM text holds the certificate of the PKI file.
bool Holds(const std::string& pem, std::string_view file) {
  // "MII" is how the Base64 of a DER sequence with a two-byte length begins, so the search skips
  // any text and the BEGIN line before the body. The 200 characters compared include line breaks,
  // so both texts must be wrapped alike.
  const std::string own = qem::testing::ReadWholeFile(Pki(file));
  const std::size_t body = own.find("MII");
  return body != std::string::npos && pem.find(own.substr(body, 200)) != std::string::npos;
}

// Agrees to the signature and leaves the signer and the choice as the job passed them.
DWORD Confirmed(HWND, const CqemString&, CqemSigner*, CqemWrapIqemJob*, CqemSignChoice*) {
  return QEM_S_OK;
}

TEST_F(SeccosRoad, TheBankingJobsSignWithTheSimulatedCard) {
  // The card's key registered twice: its qualified certificate and its authentication one.
  std::map<DWORD, DWORD> options = {{32, 0}, {65, 0}, {67, 1}, {68, 0}, {80, 1212}};
  // The snapshot is compared after both signing jobs: an option a job changes through the store
  // must have its old value again when the job returns.
  const std::map<DWORD, DWORD> before = options;
  CqemBankingOptions store;
  // An option outside the map is reported as not set, and value stays untouched.
  store.read = [&options](DWORD id, DWORD& value) {
    const auto it = options.find(id);
    if (it == options.end()) return false;
    value = it->second;
    return true;
  };
  store.write = [&options](DWORD id, DWORD value) {
    options[id] = value;
    return QEM_S_OK;
  };
  CqemSetBankingOptions(&store);
  CqemCertList anchors;
  for (const char* name : {"root_rsa.der", "ca1.der"}) ASSERT_EQ(anchors.LoadFile(Pki(name).c_str(), 0, 0), QEM_S_OK);
  CqemSetBankingTrustAnchors(&anchors);
  int shown = 0;
  // Stands in for the user at the banking dialog: it agrees at once and counts, so the test can
  // tell that the dialog came up exactly once.
  qem::test::SetUiHook(&CqemUiHooks::bankingDialog, [&shown](CqemWrapIqemJob&, const CqemString&, CqemSigner&, const CqemCertificate&) {
    ++shown;
    return QEM_S_OK;
  });

  Start();
  Insert(SavingsBankCard());
  Identify();
  ASSERT_TRUE(Card()) << KernelLog();
  auto open = kernel_test::NewJob1(0x4500);
  ASSERT_EQ(Run(13, open.Get()), QEM_S_OK) << KernelLog();
  qem::test::SetUiHook(&CqemUiHooks::pinPrompt, AnswerCardPin);
  // Reset after identification and opening, so only the prompts of the signing job are counted.
  s_pinAsked = 0;

  const std::string data = "Ueberweisung 250,00 EUR an DE02120300000000202051\n";
  const std::string folder = qem::testing::TempPath("banking");
  fs::create_directories(folder);
  qem::testing::WriteWholeFile(folder + "/data.txt", data);
  // Without -nodetach openssl leaves the content out of the signature, which is why the job gets
  // the data as an item of its own beside it.
  const auto bank = qem::testing::RunCommand({"openssl", "cms", "-sign", "-binary", "-md", "sha256", "-outform",
                                              "DER", "-in", folder + "/data.txt", "-out", folder + "/bank.p7s",
                                              "-signer", Pki("bank.pem"), "-inkey", Pki("bank.key")});
  ASSERT_EQ(bank.exitCode, 0) << bank.output;
  const std::string hash = Base64(cardapp_test::DigestInfo(data));
  auto job = kernel_test::NewJob1(0x4400);
  SetText(job.Get(), 0x80000080u, Base64("https://bank.example/hbci"));
  SetText(job.Get(), 0x80001630u, Base64(data));
  SetText(job.Get(), 0x80001600u, Base64(qem::testing::ReadWholeFile(folder + "/bank.p7s")));
  SetText(job.Get(), 0x80001510u, hash);
  ASSERT_EQ(Run(11, job.Get()), QEM_S_OK) << KernelLog();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(s_pinAsked, 1);
  EXPECT_EQ(options, before) << "32, 65, 67, 68 and 80";
  // This container ends in C000: the order is signed with the signature key, while the
  // authentication below ends in C500.
  EXPECT_EQ(Item(job.Get(), QEMJOB_NP_TOKEN_CONTAINER),
            Text(Card()->m_strAtrText) + ";" + Text(Card()->m_strCardName) + ";00A4040C06D27600006601;00A4020C02C000");

  // Both signers, the bank's and the card holder's, verify with openssl.
  const auto [content, signers] = Verified(folder, Bytes(job.Get(), 0x800000A0u));
  EXPECT_EQ(content, data);
  EXPECT_EQ(Certificates(signers), 2u);
  EXPECT_TRUE(Holds(signers, qem::testing::kCardCert)) << "the card holder signed";
  EXPECT_TRUE(Holds(signers, "bank.pem"));

  // The authentication with the context's authentication key, confirmed by the request.
  qem::test::SetUiHook(&CqemUiHooks::signConfirm, Confirmed);
  const std::string challenge = "Anmeldung 7F21C0";
  auto auth = kernel_test::NewJob1(0x4410);
  SetText(auth.Get(), 0x80001040u, Base64(challenge));
  SetText(auth.Get(), 0x80001510u, Base64(cardapp_test::DigestInfo(challenge)));
  // The result is kept first and checked after the hook is removed, because a failing ASSERT
  // leaves the test at once and would skip the removal.
  const DWORD authenticated = Run(12, auth.Get());
  qem::test::SetUiHook(&CqemUiHooks::signConfirm, nullptr);
  ASSERT_EQ(authenticated, QEM_S_OK) << KernelLog();
  EXPECT_EQ(options, before) << "32, 65, 67, 68 and 80";
  EXPECT_EQ(Item(auth.Get(), QEMJOB_NP_TOKEN_CONTAINER),
            Text(Card()->m_strAtrText) + ";" + Text(Card()->m_strCardName) + ";00A4040C06D27600006601;00A4020C02C500");
  const auto [authContent, authSigner] = Verified(folder, Bytes(auth.Get(), 0x800010D0u));
  EXPECT_EQ(authContent, challenge);
  EXPECT_TRUE(Holds(authSigner, "card_auth.pem"));

  // The card computed the signature: PSO HASH, then PSO COMPUTE DIGITAL SIGNATURE.
  bool computed = false;
  // This command carries no data, so the card can only sign a hash it already holds; finding it in
  // the log shows that the signature came from the card.
  for (const auto& record : Log()) computed = computed || qem::cardsim::ToHex(record.apdu) == "002A9E9A00";
  EXPECT_TRUE(computed);
}

}  // namespace

// The envelope jobs with Quillbox.Job1 objects: envelopes for chosen recipients that openssl cms
// opens for each of them, openssl's envelopes (and our own) opened with a card key through the
// raw RSA operation, and the refusals: ECB, a recipient without RSA key transport, a damaged
// encrypted key; a failure leaves every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cms/enveloped_data.h"
#include "core/cms/recipient_info.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/cards/card_layer.h"
#include "kernel/testing/data_job_fixture.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace data_job_test;
namespace fs = std::filesystem;
using qem::testing::PkiFile;

// Encrypts files for recipients and opens them again, with openssl on the other side of the
// exchange. The recipients dialog is replaced by ChooseRecipients, which answers from
// g_recipients, so a test fills that global before it calls Envelope. Develope needs a card:
// InsertEncryptionCard puts one into the kernel's card layer and makes it the data job card, and
// the test must keep the returned pointer until its last job is done. SetUp resets the dialog's
// answer and TearDown empties the card layer, so neither reaches the next test.
constexpr DWORD kEnvelopeFile = 4, kDevelopeFile = 5;
constexpr DWORD kCbc = 1402, kEcb = 1401;
constexpr DWORD kAes256 = 1332, kAes128 = 1330, kTripleDes = 1304;

// What the recipients dialog answers: the certificates (PKI DER files), choice and mode; no
// certificates is a cancel.
struct Recipients {
  std::vector<std::string> files;
  DWORD choice = kAes256;
  DWORD mode = kCbc;
  int asked = 0;
};
// Global because the hook is a plain function pointer and can carry no state of its own.
Recipients g_recipients;

int ChooseRecipients(HWND, const char*, CqemWrapIqemJob*, std::vector<CqemString>& certificates, DWORD& choice,
    DWORD& mode) {
  ++g_recipients.asked;
  // Returns before any of the output parameters is written, so a cancel hands nothing to the job;
  // 2 stands for the cancel and 1 for the accepted choice.
  if (g_recipients.files.empty()) return 2;
  for (const std::string& file : g_recipients.files) {
    const std::string der = DataJobTest::Read(PkiFile(file));
    certificates.emplace_back();
    // The certificates are binary DER with zero bytes in them, so they are passed with their
    // length and not as text.
    static_cast<void>(certificates.back().SetBytes(der.data(), static_cast<DWORD>(der.size())));
  }
  choice = g_recipients.choice;
  mode = g_recipients.mode;
  return 1;
}

class EnvelopeJobs : public DataJobTest {
 protected:
  void SetUp() override {
    DataJobTest::SetUp();
    // Copied after the base SetUp, so the other hooks in force stay as they are. The kernel gets
    // the address of the member, which therefore has to live as long as the hooks are installed.
    m_dialogs = CqemGetUiHooks();
    m_dialogs.chooseRecipients = ChooseRecipients;
    CqemSetUiHooks(&m_dialogs);
    g_recipients = {};
    m_document = File("Angebot Los 7.pdf");
    std::string bytes = "%PDF-1.4\nAngebot fuer Los 7, Summe 9.870,00 EUR\n";
    // The text has 48 bytes, so the file has 348. That leaves 12 bytes over for 16-byte blocks and
    // 4 for 8-byte blocks, so the padding of the last block matters for both sizes.
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);  // binary, not block aligned
    Write(m_document, bytes);
  }

  void TearDown() override {
    // The card layer is emptied first, while the base fixture is still set up.
    CqemKernelCardLayer().Clear();
    DataJobTest::TearDown();
  }

  // Erika's encryption key on an inserted card: the raw key operation through openssl.
  std::unique_ptr<TestDataCard> InsertEncryptionCard() {
    auto card = std::make_unique<TestDataCard>(
        signer_test::Key{PkiFile(qem::testing::kEncryptionCertDer), PkiFile(qem::testing::kEncryptionKey)});
    // The first key entry of the test card is given the encryption certificate. Without it the job
    // could not match the card to a recipient of the envelope.
    CqemCardKeyEntry* key = card->m_card->m_keys.GetAt(0);
    const std::string der = Read(PkiFile(qem::testing::kEncryptionCertDer));
    EXPECT_EQ(key->m_certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    // Decoding works on the DER bytes, so it has to follow SetBytes.
    key->m_certificate.Decode();
    key->m_strContainerName.SetText("QemSim Leser 1;Verschluesselung;02");
    EXPECT_EQ(CqemKernelCardLayer().AddCard(card->m_card), QEM_S_OK);
    // Takes a plain pointer, so ownership stays with the unique_ptr that is returned.
    CqemSetDataJobCard(card.get());
    return card;
  }

  // The recipients are not a parameter: they come from g_recipients at the moment the job asks.
  // The default file type 1 is used for plain documents.
  DWORD Envelope(const std::string& input, const std::string& output, LONG type = 1) {
    auto job = NewJob(0x2301, {{QEMJOB_NP_INPUTFILENAME, input}, {QEMJOB_NP_OUTPUTFILENAME, output}},
                      {{QEMJOB_NP_FILETYPE, type}});
    return RunFile(kEnvelopeFile, job.Get());
  }

  DWORD Develope(const std::string& input, const std::string& output, LONG type = 1) {
    auto job = NewJob(0x2401, {{QEMJOB_NP_INPUTFILENAME, input}, {QEMJOB_NP_OUTPUTFILENAME, output}},
                      {{QEMJOB_NP_FILETYPE, type}});
    return RunFile(kDevelopeFile, job.Get());
  }

  // openssl cms -decrypt with a recipient's certificate and key: the content, or "" on failure.
  std::string OpensslDecrypt(const std::string& envelope, const std::string& who) {
    const std::string out = File("openssl.out");
    // Removes the result of an earlier call, so a failed run cannot pass by leaving the old
    // content to be read.
    fs::remove(out);
    const auto run = Openssl({"cms", "-decrypt", "-binary", "-inform", "DER", "-in", envelope, "-recip",
                              PkiFile(who + ".pem"), "-inkey", PkiFile(who + ".key"), "-out", out});
    EXPECT_TRUE(run.first) << who << ": " << run.second;
    return Read(out);
  }

  std::string m_document;
  CqemUiHooks m_dialogs;
};

TEST_F(EnvelopeJobs, EnvelopeFileForTwoRecipientsOpensWithOpensslForEither) {
  // Neither recipient is the caller; the content key is wrapped once for each certificate, and
  // each private key must open the file without the other.
  g_recipients.files = {qem::testing::kEncryptionCertDer.data(), qem::testing::kCardCertDer.data()};
  const std::string envelope = File("Angebot.p7m");
  ASSERT_EQ(Envelope(m_document, envelope), QEM_S_OK) << Read(m_log);
  EXPECT_EQ(g_recipients.asked, 1);
  const auto printed = Openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", envelope});
  EXPECT_NE(printed.second.find("aes-256-cbc"), std::string::npos) << printed.second;
  for (const std::string who : {"erika_enc", "card"}) {
    SCOPED_TRACE(who);
    EXPECT_EQ(OpensslDecrypt(envelope, who), Read(m_document));
  }
  EXPECT_NE(Read(m_log).find("< EnvelopeFile, rv == 0x21000001"), std::string::npos);
}

TEST_F(EnvelopeJobs, EnvelopeFileRefusesECBAndRecipientsWithoutKeyTransportAndWritesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    DWORD choice, mode, result;
  };
  // The refusals fall into two groups: a choice outside the table is not supported, while a known
  // cipher with ECB or an unsuitable recipient is an exception. One unsuitable recipient refuses
  // the whole envelope, even beside a good one.
  const Case kCases[] = {
      {"triple DES with ECB", {"erika_enc.der"}, kTripleDes, kEcb, QEM_E_EXCEPTION},
      {"AES with ECB is not offered for new envelopes", {"erika_enc.der"}, kAes128, kEcb, QEM_E_EXCEPTION},
      {"a choice outside the table", {"erika_enc.der"}, 1340, kCbc, QEM_E_NOT_SUPPORTED},
      // The EC key cannot take an RSA-transported key; dropping it silently would leave Eva out.
      {"one recipient without RSA key transport", {"erika_enc.der", "ec_signer.der"}, kAes256, kCbc,
       QEM_E_EXCEPTION},
      {"the dialog cancelled", {}, kAes256, kCbc, QEM_E_CANCELLED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_recipients.files = c.files;
    g_recipients.choice = c.choice;
    g_recipients.mode = c.mode;
    const std::string envelope = File("refused.p7m");
    EXPECT_EQ(Envelope(m_document, envelope), c.result);
    // The name is used by every case, so an envelope written by mistake in one would show here at
    // once.
    EXPECT_FALSE(fs::exists(envelope));
  }
  // Over an existing output, a refusal leaves it as it was.
  const std::string taken = File("taken.p7m");
  Write(taken, "vorher");
  g_recipients.files = {"erika_enc.der"};
  // The last case of the loop left AES-256 as the choice, so ECB is the reason for this refusal.
  g_recipients.mode = kEcb;
  EXPECT_EQ(Envelope(m_document, taken), QEM_E_EXCEPTION);
  EXPECT_EQ(Read(taken), "vorher");
}

TEST_F(EnvelopeJobs, DevelopeFileOpensOpensslEnvelopesAndItsOwnWithTheCardKey) {
  auto card = InsertEncryptionCard();
  struct Case {
    const char* cipher;
    std::vector<std::string> extra;
  };
  // RC2 is in OpenSSL's legacy provider. Naming a provider stops the default one from being loaded
  // by itself, so both are named.
  const Case kCases[] = {
      {"-aes-128-cbc", {}},
      {"-aes-256-cbc", {}},
      {"-des-ede3-cbc", {}},
      {"-rc2-40-cbc", {"-provider", "legacy", "-provider", "default"}},
      {"-rc2-cbc", {"-provider", "legacy", "-provider", "default"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cipher);
    const std::string envelope = File("openssl.p7m"), opened = File("geoeffnet.pdf");
    std::vector<std::string> args = {"cms", "-encrypt", "-binary", "-outform", "DER", c.cipher, "-in", m_document,
                                     "-out", envelope};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // Card's certificate first: the card key's recipient is found also behind another one.
    args.push_back(PkiFile(qem::testing::kEncryptionCert));
    args.push_back(PkiFile(qem::testing::kCardCert));
    const auto made = Openssl(args);
    ASSERT_TRUE(made.first) << made.second;
    // Without this, the second case could read the file the first one opened and pass with a
    // broken cipher.
    fs::remove(opened);
    EXPECT_EQ(Develope(envelope, opened), QEM_S_OK) << Read(m_log);
    EXPECT_EQ(Read(opened), Read(m_document));
  }

  // Its own envelope, written over the envelope itself: the file becomes the content.
  g_recipients.files = {qem::testing::kCardCertDer.data(), qem::testing::kEncryptionCertDer.data()};
  const std::string own = File("eigen.p7m");
  ASSERT_EQ(Envelope(m_document, own), QEM_S_OK);
  // Input and output are the same path, so the job must have read what it needs from the envelope
  // before the content replaces it.
  EXPECT_EQ(Develope(own, own), QEM_S_OK) << Read(m_log);
  EXPECT_EQ(Read(own), Read(m_document));
  // Five openssl envelopes and one of our own: the card key is used once for each, although each
  // envelope names two recipients.
  EXPECT_EQ(card->m_used, 6);
}

// openssl has no Serpent: our own envelope opens again, and its algorithm is Serpent's OID.
TEST_F(EnvelopeJobs, SerpentEnvelopesOpenAgainAndNameTheSerpentOid) {
  auto card = InsertEncryptionCard();
  g_recipients.files = {qem::testing::kEncryptionCertDer.data()};
  struct Case {
    DWORD choice, mode;
    const char* oid;
  };
  // Choice and mode change together: each of the three ciphers is paired with the one mode that
  // its OID names.
  const Case kCases[] = {
      {1333, kCbc, "1.3.6.1.4.1.11591.13.2.2"},
      {1334, 1404, "1.3.6.1.4.1.11591.13.2.24"},  // CFB
      {1335, 1408, "1.3.6.1.4.1.11591.13.2.43"},  // OFB
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.oid);
    g_recipients.choice = c.choice;
    g_recipients.mode = c.mode;
    const std::string envelope = File("serpent.p7m"), opened = File("serpent.pdf");
    fs::remove(envelope);
    fs::remove(opened);
    ASSERT_EQ(Envelope(m_document, envelope), QEM_S_OK) << Read(m_log);
    const auto parsed = Openssl({"asn1parse", "-inform", "DER", "-in", envelope});
    ASSERT_TRUE(parsed.first) << parsed.second;
    // The colon and the line end make this an exact match. Without the line end, the OID ending in
    // 13.2.2 would also be found in the one ending in 13.2.24.
    EXPECT_NE(parsed.second.find(std::string(":") + c.oid + "\n"), std::string::npos) << parsed.second;
    // The first 16 bytes are "%PDF-1.4", the line feed and "Angebot"; they must not be readable in
    // the envelope. This guards against a round trip that succeeds because nothing was encrypted.
    EXPECT_EQ(Read(envelope).find(Read(m_document).substr(0, 16)), std::string::npos) << "the content in clear";
    EXPECT_EQ(Develope(envelope, opened), QEM_S_OK) << Read(m_log);
    EXPECT_EQ(Read(opened), Read(m_document));
  }
}

// An opened file without an extension takes the one of its document type (the staged document
// component): a ZIP file ".zip", its signature beside it ".zip.p7s"; a taken name or another
// type leaves the name as it is.
TEST_F(EnvelopeJobs, DevelopeFileNamesAnOutputWithoutExtensionByItsType) {
  // The type of an opened file is found by this component, so it has to be loaded before the first
  // Develope call; the test unloads it at the end.
  ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().Document().Load(QEM_DOCUMENT_MODULE)));
  auto card = InsertEncryptionCard();
  g_recipients.files = {qem::testing::kEncryptionCertDer.data()};
  const std::string zip = File("Angebot.zip");
  // Starts with the ZIP signature "PK" 03 04. The length 8 is given because the header holds zero
  // bytes.
  Write(zip, std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "Leistungsverzeichnis");
  const std::string zipEnvelope = File("Angebot.zip.p7m"), pdfEnvelope = File("Angebot.pdf.p7m");
  ASSERT_EQ(Envelope(zip, zipEnvelope), QEM_S_OK) << Read(m_log);
  ASSERT_EQ(Envelope(m_document, pdfEnvelope), QEM_S_OK) << Read(m_log);
  struct Case {
    const char* name;
    std::string envelope, output;
    bool taken;
    std::string expected;
  };
  const Case kCases[] = {
      {"a ZIP file", zipEnvelope, File("Archiv"), false, File("Archiv.zip")},
      {"a ZIP file whose name is taken", zipEnvelope, File("Belegt"), true, File("Belegt")},
      {"a PDF file", pdfEnvelope, File("Dokument"), false, File("Dokument")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Takes the name the job would like to give, so the output has to stay under the name it was
    // asked for.
    if (c.taken) Write(c.output + ".zip", "vorher");
    EXPECT_EQ(Develope(c.envelope, c.output), QEM_S_OK) << Read(m_log);
    EXPECT_EQ(Read(c.expected), Read(c.envelope == zipEnvelope ? zip : m_document));
    if (c.expected != c.output) {
      // The file is renamed and not copied, so nothing remains under the name without extension.
      EXPECT_FALSE(fs::exists(c.output));
    }
    if (c.taken) {
      EXPECT_EQ(Read(c.output + ".zip"), "vorher");
    }
  }

  // A signed ZIP file opened as data and signature: both are renamed.
  const auto signedZip = Openssl({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", zip, "-out",
                                  File("signiert.p7m"), "-signer", PkiFile(qem::testing::kSignerCert), "-inkey",
                                  PkiFile(qem::testing::kSignerKey)});
  ASSERT_TRUE(signedZip.first) << signedZip.second;
  const std::string signedEnvelope = File("signiert.env");
  // The signature holds the ZIP data, so the envelope's content is a signed file and is passed as
  // type 114.
  ASSERT_EQ(Envelope(File("signiert.p7m"), signedEnvelope, 114), QEM_S_OK) << Read(m_log);
  const std::string data = File("Signiert");
  // Type 119 splits the signed content into data and signature. The type is taken from the data,
  // and the signature follows the new name: "Signiert" becomes "Signiert.zip" with
  // "Signiert.zip.p7s".
  EXPECT_EQ(Develope(signedEnvelope, data, 119), QEM_S_OK) << Read(m_log);
  EXPECT_EQ(Read(data + ".zip"), Read(zip));
  EXPECT_TRUE(fs::exists(data + ".zip.p7s"));
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(data + ".p7s"));
  CqemKernelFixedModules().Document().Unload();
}

TEST_F(EnvelopeJobs, ADamagedEncryptedKeyGivesAnErrorAndNoOutput) {
  auto card = InsertEncryptionCard();
  g_recipients.files = {qem::testing::kEncryptionCertDer.data()};
  const std::string envelope = File("Angebot.pdf.p7m");
  ASSERT_EQ(Envelope(m_document, envelope), QEM_S_OK);

  CqemEnvelopedData parsed;
  ASSERT_EQ(parsed.LoadFile(envelope.c_str()), 1u);
  ASSERT_EQ(parsed.m_recipientInfos.GetCount(), 1u);
  CqemString& key = parsed.m_recipientInfos.GetRecipient(0)->m_encryptedKey;
  // XOR with a value other than zero changes the byte for certain. The length stays the same, so
  // the envelope still parses and the damage shows only when the key is used.
  key.GetData()[key.GetLength() / 2] ^= 0x5A;
  CqemString der;
  ASSERT_EQ(parsed.EncodeDer(der, 0), 1u);
  const std::string damaged = File("beschaedigt.p7m");
  Write(damaged, std::string(reinterpret_cast<const char*>(der.GetData()), der.GetLength()));

  const std::string opened = File("beschaedigt.pdf");
  const DWORD result = Develope(damaged, opened);
  EXPECT_FALSE(CqemSucceeded(result)) << std::hex << result;
  // A zero result would also count as not succeeded, but it is what a missing card key gives; here
  // an actual error code is expected.
  EXPECT_NE(result, 0u);
  EXPECT_FALSE(fs::exists(opened));
  // Opened over itself, the damaged envelope stays as it was.
  EXPECT_FALSE(CqemSucceeded(Develope(damaged, damaged)));
  EXPECT_EQ(Read(damaged), std::string(reinterpret_cast<const char*>(der.GetData()), der.GetLength()));
  // One use for each of the two attempts: the card is asked, and the failure follows from what
  // comes back.
  EXPECT_EQ(card->m_used, 2);
}

TEST_F(EnvelopeJobs, DevelopeFileWithoutAMatchingCardKeyWritesNothing) {
  g_recipients.files = {qem::testing::kCardCertDer.data()};
  const std::string envelope = File("fremd.pdf.p7m");
  ASSERT_EQ(Envelope(m_document, envelope), QEM_S_OK);
  auto card = InsertEncryptionCard();  // Erika's card, but the envelope is Karla's
  // Zero is neither success nor an error code of the damaged kind; no recipient fits the card, so
  // its key is not used.
  EXPECT_EQ(Develope(envelope, File("fremd.pdf")), 0u);
  EXPECT_FALSE(fs::exists(File("fremd.pdf")));
  EXPECT_EQ(card->m_used, 0);
}

TEST_F(EnvelopeJobs, SignedFilesTravelWithTheirSignature) {
  auto card = InsertEncryptionCard();
  g_recipients.files = {qem::testing::kEncryptionCertDer.data()};
  // The detached signature is named after the document with ".p7s" added, which is how the job
  // finds one from the other in the cases below.
  const std::string attached = File("signiert.pdf.p7m"), detached = m_document + ".p7s";
  for (const bool withContent : {true, false}) {
    std::vector<std::string> args = {"cms", "-sign", "-binary", "-outform", "DER", "-in", m_document, "-out",
                                     withContent ? attached : detached, "-signer",
                                     PkiFile(qem::testing::kSignerCert), "-inkey", PkiFile(qem::testing::kSignerKey)};
    if (withContent) args.push_back("-nodetach");
    const auto made = Openssl(args);
    ASSERT_TRUE(made.first) << made.second;
  }
  // An empty content name means that the signature has to carry the data itself; otherwise openssl
  // is given the data file. Both ways the verified content is compared with the original document.
  const auto verify = [this](const std::string& signature, const std::string& content) {
    std::vector<std::string> args = {"cms", "-verify", "-binary", "-inform", "DER", "-in", signature, "-CAfile",
                                     PkiFile(qem::testing::kRsaChain), "-purpose", "any", "-out", File("verified")};
    if (!content.empty()) args.insert(args.end(), {"-content", content});
    const auto verified = Openssl(args);
    EXPECT_TRUE(verified.first) << verified.second;
    EXPECT_EQ(Read(File("verified")), Read(m_document));
  };
  struct Case {
    const char* name;
    std::string input;
    LONG type;
  };
  // The three inputs describe the same signed document. With the two flagged types the job is
  // given just one of two files and has to pick up the other beside it.
  const Case kCases[] = {
      {"an attached signature (kind 114)", attached, 114},
      {"data with its detached signature beside it", m_document, 0x40000001},
      {"the detached signature as input", detached, 0x40000000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string envelope = File("signiert.env");
    fs::remove(envelope);
    ASSERT_EQ(Envelope(c.input, envelope, c.type), QEM_S_OK) << Read(m_log);
    const auto printed = Openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", envelope});
    // The type is named in the envelope outside the encrypted part, so it can be read without a
    // key.
    EXPECT_NE(printed.second.find("contentType: pkcs7-signedData"), std::string::npos) << printed.second;
    // Opened as a plain signed file it comes back signed; as kind 119 as data and ".p7s".
    const std::string back = File("zurueck.p7m"), data = File("zurueck.pdf");
    fs::remove(back);
    EXPECT_EQ(Develope(envelope, back, 114), QEM_S_OK) << Read(m_log);
    // Holds for the detached inputs too: data and signature were joined before encryption, so what
    // comes back is a signature with its content inside.
    verify(back, "");
    fs::remove(data);
    fs::remove(data + ".p7s");
    EXPECT_EQ(Develope(envelope, data, 119), QEM_S_OK) << Read(m_log);
    EXPECT_EQ(Read(data), Read(m_document));
    // The data file alone would not show that the split kept the signature intact, so the new
    // ".p7s" is verified against the new data file.
    verify(data + ".p7s", data);
  }
}

}  // namespace

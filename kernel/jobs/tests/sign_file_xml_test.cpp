// The XML file signature: SignFile with format 0x100 (enveloping) and 0x101 (detached) through
// the staged XML-signature component, the key on the signer tests' card. The documents pass
// `xmlsec1 --verify` and the kernel's own verification (0x2100); with format bits 31 and 30
// they carry a time stamp (test front module qem4TSP0 answering with `openssl ts -reply`) and an
// OCSP answer (qem4OCSP0 asking an `openssl ocsp` responder) that the verification reads back;
// the refusals come before the component or the card is asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/language_dlls.h"
#include "core/config/module_client.h"
#include "core/config/module_job_ids.h"
#include "core/ident/data_files.h"
#include "core/validation/revocation_module.h"
#include "core/xmlsig/xml_signature.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/sign_file_xml.h"
#include "kernel/jobs/verify_job.h"
#include "kernel/jobs/verify_xml.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/testing/signer_test_card.h"
#include "kernel/testing/ui_hook.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace signer_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;
using qem::testing::PkiFile;
using qem::testing::ReadFileOrEmpty;
using qem::testing::RunCommand;

// Kind handed to CqemFileJob; with it Run carries out the signing of the input file. Verification
// goes through CqemVerifyJob instead.
constexpr DWORD kSignFileKind = 6;
// Bit 31 of m_dwDoJobFlags. It skips the confirmation only: the notice about a missing time-stamp
// module still appears with it set.
constexpr DWORD kNoDialogs = 0x80000000u;
// The form decides the output name too: enveloping writes the input's name plus .dsm.xml, detached
// the name plus .dss.xml.
constexpr DWORD kEnveloping = 0x100, kDetached = 0x101;

// Copies by length, not up to a terminator, so DER with zero bytes in it compares whole.
std::string Std(const CqemString& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()); }

// Expected values pass through CqemString's own encoder, so comparisons with job items test the
// bytes and not the encoder against a second one.
std::string Base64Of(const std::string& bytes) {
  CqemString raw, text;
  static_cast<void>(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  static_cast<void>(text.Base64Encode(raw));
  return Std(text);
}

// A missing item yields a number that none of the tests expects, so it cannot be taken for a real
// 0 or 1.
LONG Number(CqemWrapIqemJob& job, DWORD id) {
  LONG out = 0;
  return CqemSucceeded(job.GetNumber(id, out)) ? out : 0x7EADBEEF;
}

// The marker keeps a missing item apart from one that is present but empty.
std::string Text(CqemWrapIqemJob& job, DWORD id) {
  CqemString out;
  return CqemSucceeded(job.GetString(id, out)) ? Std(out) : "<none>";
}

// Each test gets its own kernel, folder, log and trust list, while the loaded modules, the signing
// peers, the log's file name and the environment are process-wide. SetUp establishes these and
// TearDown takes them back; Sign and Verify then run one job each against that state.
class SignFileXmlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QEM_STAGE_DIR has to be set in the environment, here and in SetUp, as the path is built
    // straight from what getenv returns.
    const std::string german = (fs::path(std::getenv("QEM_STAGE_DIR")) / "deuSEMk.so").string();
    static_cast<void>(CqemKernelLanguageDlls().LoadModule(german.c_str(), 1));
    ASSERT_TRUE(CqemSucceeded(CqemRevocationModule::Instance().Load(QEM_REVOCATION_FIXTURE)));
    // A catalogue for the revocation lists' algorithms, so that their status is established.
    const fs::path library = qem::testing::TestTempDir() / "xml_sign_library";
    // The directory has to exist first: an ofstream does not create it, and the catalogue would
    // silently not be written.
    fs::create_directories(library / "Data");
    // The temporary stream closes at the end of this statement, so the catalogue is complete on
    // disk before the data files object is made for its folder.
    std::ofstream(library / "Data/qemAlgCat.ini") << "[General]\nDescription=Test catalogue\nVersion=1\n";
    s_dataFiles = std::make_unique<CqemFixedDataFiles>(true, (library.string() + "/").c_str());
    // Registers a raw pointer; the suite keeps the ownership in s_dataFiles.
    CqemSetDataFiles(s_dataFiles.get());
  }
  static void TearDownTestSuite() {
    // Unregistered before the reset, or the global pointer would name a destroyed object for a
    // moment.
    CqemSetDataFiles(nullptr);
    s_dataFiles.reset();
    static_cast<void>(CqemRevocationModule::Instance().Unload());
  }
  static inline std::unique_ptr<CqemFixedDataFiles> s_dataFiles;

  void SetUp() override {
    m_folder = qem::testing::TestTempDir().string() + "/xml_sign";
    // Documents left by an earlier test would satisfy the checks that an output file exists, and
    // old log lines those on the log.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    // The tests look for the Base64 of exactly these bytes in the document, so the file is written
    // in binary mode and the CR LF stays as it is.
    m_content = "Angebot fuer Los 7, Summe 9.876,54 EUR\r\n";
    m_input = m_folder + "/Angebot Los 7.txt";
    std::ofstream(m_input, std::ios::binary) << m_content;
    m_log = m_folder + "/kernel.log";
    CqemKernelLog().SetFileName(m_log.c_str());
    // Loaded for each test, not once for the suite, because TearDown unloads it and the exchange
    // test puts another module in its place.
    ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().XmlSignature().Load(
        (fs::path(std::getenv("QEM_STAGE_DIR")) / "qemXMLsig.so").c_str())));
    // The revocation service answers with the test PKI's lists.
    const auto der = [](std::string_view name) { return Base64Of(qem::testing::ReadWholeFile(PkiFile(name))); };
    // Each line of the map is a keyword and the Base64 of a certificate's DER; a "list" line adds
    // the path of the revocation list that belongs to that certificate.
    m_map = m_folder + "/revocation.map";
    std::ofstream(m_map) << "list " << der(qem::testing::kIntermediateCertDer) << " " << PkiFile(qem::testing::kCrlEmpty)
                         << "\nlist " << der(qem::testing::kRootRsaCertDer) << " " << PkiFile(qem::testing::kRootRsaCrl)
                         << "\nnocheck " << der(qem::testing::kEcSignerCertDer) << "\n";
    // The last argument 1 replaces a value that is already set, so the map of this test's folder
    // counts.
    setenv("QEM_REVOCATION_MAP", m_map.c_str(), 1);
    // The roots are trusted, CA 1 is a candidate.
    for (DWORD i = 0; i < Anchors().GetCount(); ++i) {
      static_cast<void>(m_trusted.AddCopyUnique(*Anchors().GetAt(i)));
      // The entry just added is taken to be the last one; its trust level is then changed in
      // m_trusted, the list that Verify uses, while signing is given Anchors().
      CqemCertificate* certificate = m_trusted.GetAt(m_trusted.GetCount() - 1);
      // A root is recognised by equal issuer and subject names alone; a certificate issued under
      // another name keeps the level it came with.
      if (certificate->m_issuerName.IsEqual(certificate->m_subjectName)) certificate->m_bTrustLevel = 6;
    }
  }
  void TearDown() override {
    // The peers hold the raw pointer of m_card, which dies with the fixture after TearDown, so
    // they are cleared while the card still exists.
    CqemSetXmlSigningPeers(nullptr, nullptr);
    CqemKernelFixedModules().XmlSignature().Unload();
    CqemKernelFixedModules().TimeStampFront().Unload();
    CqemKernelFixedModules().OcspFront().Unload();
    CqemKernelLog().SetFileName(nullptr);
    // Environment variables outlast the test; a leftover answer folder or call log would steer the
    // modules of the next one.
    for (const char* name : {"QEM_REVOCATION_MAP", "QEM_FIXTURE_LOG", "QEM_FIXTURE_ANSWERS_qem4TSP0",
                             "QEM_FIXTURE_ANSWERS_qem4OCSP0", "QEM_FIXTURE_DOJOB_qem4TSP0", "QEM_FIXTURE_DOJOB_qem4OCSP0"})
      unsetenv(name);
  }

  // SignFile on the input with the format and the key, no confirmation; extra items before.
  DWORD Sign(DWORD format, Key key = Key::Erika(), const std::string& shownDigest = {}, DWORD flags = kNoDialogs) {
    // A new card for each call, so m_signed counts the signatures of this call alone. The
    // assignment destroys the previous card, which is why the peers are set again directly
    // afterwards.
    m_card = std::make_unique<TestCard>(std::move(key));
    CqemSetXmlSigningPeers(m_card.get(), &Anchors());
    // Kept in a member, so a test can still read the job's items after Sign has returned.
    m_job = std::make_unique<CqemWrapIqemJob>();
    SetText(*m_job, QEMJOB_NP_INPUTFILENAME, m_input);
    SetNumber(*m_job, QEMJOB_NP_FILETYPE, 1);
    SetNumber(*m_job, QEMJOB_NP_SIGNATUREFORMAT, static_cast<LONG>(format));
    SetText(*m_job, QEMJOB_NP_TOKEN_CONTAINER, "Reader 0;TestCard;0123");
    // The text is a whole DigestInfo, header and hash, not the bare hash. Left empty, the item is
    // absent and no digest of the caller is compared.
    if (!shownDigest.empty()) SetBase64(*m_job, QEMJOB_NP_DATADIGEST, shownDigest);
    // Runs on the fixture's kernel, so state set there beforehand, such as m_bXmlSigning, takes
    // effect, and a kernel brought to a stop stays stopped for the rest of the test.
    CqemFileJob job(kSignFileKind, m_kernel);
    job.m_dwDoJobFlags = flags;
    return job.Run(m_job.get());
  }

  // The kernel's verification of an XML file: its result, the items in the job.
  DWORD Verify(const std::string& file, CqemWrapIqemJob& job) {
    SetText(job, QEMJOB_NP_INPUTFILENAME, file);
    SetNumber(job, QEMJOB_NP_FILETYPE, 1);
    // Given for both forms: the detached .dss.xml files are verified under 0x100 as well.
    SetNumber(job, QEMJOB_NP_SIGNATUREFORMAT, 0x100);
    CqemVerifyJob verify(kQemVerifyFile, m_kernel);
    verify.m_dwDoJobFlags = kNoDialogs;
    // The list with the raised trust levels from SetUp; the verdict on the chain depends on it.
    verify.m_pTrustAnchors = &m_trusted;
    return verify.Run(&job);
  }

  // xmlsec1 --verify with the root alone: the document carries the rest of the chain.
  qem::testing::CommandResult Xmlsec(const std::string& file, std::string_view root = qem::testing::kRootRsaCert) {
    // A second, independent implementation, so that an error shared by the signing and the
    // verifying side of the kernel would still show. A failed verification gives a non-zero exit
    // code.
    return RunCommand({"xmlsec1", "--verify", "--trusted-pem", PkiFile(root), file});
  }

  // The component's records of a file (job 0x5001; the DER comes as the bytes of a BSTR), read
  // by the kernel's verification result.
  void ReadRecords(const std::string& file, CqemXmlVerifyResult& out) {
    // Talks to the module directly, without the kernel's verification job, to reach records such
    // as the time-stamp tokens. An ASSERT in here leaves only this helper, so callers must go on
    // to check what they find in out.
    CqemModule& component = CqemKernelFixedModules().XmlSignature();
    LONG handle = 0, result = 0;
    VARIANT type, id, value;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = 0x5001;
    ASSERT_EQ(component.SetJob(type, 0, &handle, &result), QEM_S_OK);
    // Copying type keeps the VT_I4 tag. The item numbers exceed the largest positive LONG, so the
    // casts carry over their bit pattern.
    id = type;
    id.lVal = static_cast<LONG>(0x80001030u);
    // Widens byte by byte, which is right for ASCII paths only: an umlaut in UTF-8 would turn into
    // two characters.
    const std::u16string wide(file.begin(), file.end());
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(wide.c_str());
    EXPECT_EQ(component.SetData(handle, id, value, 0, &result), QEM_S_OK);
    // Frees the BSTR and leaves value empty, which is what DoJob then receives and what GetData
    // may fill without a leak.
    VariantClear(&value);
    EXPECT_EQ(component.DoJob(handle, value, 0, &result), QEM_S_OK);
    id.lVal = static_cast<LONG>(0x80000610u);
    EXPECT_EQ(component.GetData(handle, id, 0, &value, &result), QEM_S_OK);
    CqemString records;
    // The DER sits in the BSTR as raw bytes, so its length is asked in bytes: counting 16-bit
    // characters would lose the last byte of an odd length. With any other type records stays
    // empty.
    if (value.vt == VT_BSTR)
      static_cast<void>(records.SetBytes(reinterpret_cast<const char*>(value.bstrVal), SysStringByteLen(value.bstrVal)));
    VariantClear(&value);
    EXPECT_EQ(component.CloseJob(handle, 0, &result), QEM_S_OK);
    ASSERT_TRUE(CqemSucceeded(out.Parse(records)));
  }

  // Reads the file afresh at each call. The log grows over the whole test, so a text found may
  // come from an earlier Sign of the same test.
  std::string Log() const { return ReadFileOrEmpty(m_log); }

  CqemSEM m_kernel;
  CqemCertList m_trusted;
  std::unique_ptr<TestCard> m_card;
  std::unique_ptr<CqemWrapIqemJob> m_job;
  std::string m_folder, m_content, m_input, m_log, m_map;
};

TEST_F(SignFileXmlTest, BothFormsPassXmlsecAndTheKernelsVerification) {
  struct Case {
    DWORD format;
    const char* extension;
  };
  // Each form goes through the whole round: sign, check with both verifiers, change the data, and
  // see both refuse.
  for (const Case c : {Case{kEnveloping, ".dsm.xml"}, Case{kDetached, ".dss.xml"}}) {
    SCOPED_TRACE(c.extension);
    ASSERT_EQ(Sign(c.format), QEM_S_OK) << Log();
    EXPECT_EQ(m_card->m_signed, 1);
    const std::string signature = m_input + c.extension;
    const std::string document = ReadFileOrEmpty(signature);
    ASSERT_FALSE(document.empty()) << Log();
    EXPECT_EQ(document.find(Base64Of(m_content)) != std::string::npos, c.format == kEnveloping)
        << "only the enveloping form holds the data";
    const auto checked = Xmlsec(signature);
    EXPECT_EQ(checked.exitCode, 0) << checked.output << document;
    // This word is a success with a note: its top two bits, 0x21000001 >> 30, are 0.
    EXPECT_NE(Log().find("< SignFileXML, rv == 0x21000001"), std::string::npos) << Log();

    CqemWrapIqemJob job;
    // The top two bits of a word are its level. 0x61002FF0 >> 30 is 1, still a success; 0xE1002002
    // >> 30, expected below for the changed data, is 3, a failure.
    EXPECT_EQ(Verify(signature, job), 0x61002FF0u) << "valid; the PKI's lists predate the check";
    EXPECT_EQ(Number(job, 0x80002002u), 1);
    EXPECT_EQ(Number(job, 0x80002210u), 1) << "the references";
    EXPECT_EQ(Number(job, 0x80002220u), 1) << "the signature value";
    // This OID is sha256WithRSAEncryption.
    EXPECT_EQ(Text(job, 0x80002060u), "1.2.840.113549.1.1.11") << "SHA-256 for a key that names no digest";
    EXPECT_EQ(Text(job, 0x80002070u), Base64Of(qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer))));
    EXPECT_NE(Text(job, 0x80002010u), "<none>") << "the XAdES signing time";

    // The signed data changed afterwards: both checks fail.
    std::ofstream(m_input, std::ios::binary) << "Angebot fuer Los 7, Summe 1.876,54 EUR\r\n";
    // For the detached form the changed input file is enough, as the document only refers to it.
    // The enveloping one carries its own copy, which has to be exchanged inside the document.
    if (c.format == kEnveloping) {
      std::string changed = document;
      const std::string old = Base64Of(m_content);
      // Old and new content differ in one digit and have the same length, so the Base64 texts are
      // equally long and nothing but the data changes. The search has to hit, as replace throws on
      // npos.
      changed.replace(changed.find(old), old.size(), Base64Of(ReadFileOrEmpty(m_input)));
      std::ofstream(signature, std::ios::binary) << changed;
    }
    EXPECT_NE(Xmlsec(signature).exitCode, 0);
    // A fresh job, so no item of the valid run can be mistaken for a result of this one.
    CqemWrapIqemJob changedJob;
    EXPECT_EQ(Verify(signature, changedJob), 0xE1002002u);
    // Puts the original content back, as the next form signs the same file and is compared with
    // m_content.
    std::ofstream(m_input, std::ios::binary) << m_content;
  }
}

TEST_F(SignFileXmlTest, TheTimeStampAndTheOcspAnswerAreCarriedAndReadBack) {
  AnswerTimeStamps(m_folder);
  // Lives until the end of the test, so the responder is there while Sign asks for the OCSP
  // answer.
  qem::testing::LoopbackServer responder = qem::testing::StartOcspResponder();
  AnswerOcsp(m_folder, responder.url());
  // SetUp loads neither front module; the test without a time-stamp module relies on that.
  for (auto [module, name] : {std::pair{&CqemKernelFixedModules().TimeStampFront(), "qem4TSP0.so"},
                              std::pair{&CqemKernelFixedModules().OcspFront(), "qem4OCSP0.so"}})
    ASSERT_TRUE(CqemSucceeded(module->Load((std::string(QEM_TEST_FRONT_MODULES) + "/" + name).c_str())));

  // The two high bits are requests added to the form number, so the output is still the enveloping
  // .dsm.xml.
  ASSERT_EQ(Sign(kEnveloping | kQemFormatTimeStamp | kQemFormatOcsp), QEM_S_OK) << Log();
  const std::string signature = m_input + ".dsm.xml";
  const auto checked = Xmlsec(signature);
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
  // The files the test modules worked with serve as the expected bytes for everything read back
  // below.
  const std::string token = ReadFileOrEmpty(m_folder + "/tsa/80000130.der");
  const std::string answer = ReadFileOrEmpty(m_folder + "/ocsp/80000110.der");
  // Were both files missing, the later comparisons could pass on two empty strings.
  ASSERT_FALSE(token.empty());
  ASSERT_FALSE(answer.empty());
  // The token stamps what the component said it covers: its canonical SignatureValue element.
  const auto stamp = RunCommand({"openssl", "ts", "-verify", "-data", m_folder + "/tsa/data.bin", "-in",
                                 m_folder + "/tsa/80000130.der", "-token_in", "-CAfile", PkiFile(qem::testing::kRootRsaCert),
                                 "-untrusted", PkiFile(qem::testing::kIntermediateCert)});
  EXPECT_NE(stamp.output.find("Verification: OK"), std::string::npos) << stamp.output;
  // rfind with position 0 is a test for a prefix. The stamped data begins with the start tag, so
  // it is the element and not just the decoded signature value.
  EXPECT_EQ(ReadFileOrEmpty(m_folder + "/tsa/data.bin").rfind("<ds:SignatureValue", 0), 0u);

  CqemWrapIqemJob job;
  EXPECT_EQ(Verify(signature, job), 0x61002FF0u) << "the unsigned properties leave the signature valid";
  EXPECT_EQ(Text(job, 0x800022B0u), Base64Of(answer)) << "the carried answer, with the signer's data";

  CqemXmlVerifyResult result;
  ReadRecords(signature, result);
  // ASSERT and not EXPECT, here and for the time stamps, because the next line takes a reference
  // to entry 0.
  ASSERT_EQ(result.GetCount(), 1u);
  CqemXmlSignature& record = *result.GetAt(0);
  ASSERT_EQ(record.timeStampsA.GetCount(), 1u);
  CqemXmlTimeStamp& carried = *record.timeStampsA.GetAt(0);
  EXPECT_EQ(Std(carried.tokenDer), token);
  EXPECT_EQ(carried.token.m_dwDecodeResult, QEM_S_OK);
  EXPECT_EQ(carried.token.CheckImprint(carried.extraDer, 1, &m_trusted), QEM_S_OK) << "the stamped octets";
  ASSERT_EQ(record.GetOcspResponses().GetCount(), 1u);
  EXPECT_EQ(Std(record.GetOcspResponses().GetAt(0)->m_image), answer);
  // The records read from the component lead to the same word as the complete verification job
  // above.
  EXPECT_EQ(result.Verify(&m_trusted), 0x61002FF0u);
  ASSERT_NE(record.GetSignerCertificate(), nullptr);
  EXPECT_EQ(Std(record.GetSignerCertificate()->m_ocspResponse), answer) << "the answer speaks about the signer";
}

// The overview's first line follows the certificates' word: every success word (1, or one with a
// note of level 0 or 1) opens with the valid verdict, a level-2 word with "not established", and
// 0, no result, with no verdict at all.
TEST_F(SignFileXmlTest, TheOverviewGivesAVerdictForEverySuccessWord) {
  ASSERT_EQ(Sign(kEnveloping), QEM_S_OK) << Log();
  CqemXmlVerifyResult result;
  ReadRecords(m_input + ".dsm.xml", result);
  // The verification fills the record first; the loop then replaces only the certificate word in
  // an otherwise genuine result.
  ASSERT_EQ(result.Verify(&m_trusted), 0x61002FF0u);
  // Pinned down so that the certificate word is the only thing that differs between the cases.
  ASSERT_EQ(result.m_lAlgorithmSuitability, 1);
  const std::string listHeading = Std(CqemKernelText(4105));
  struct Case {
    DWORD word;
    std::string opening;
  };
  // By level: 1 is plain success, 0x61002FF0 >> 30 is 1 and 0x21002FFF >> 30 is 0, and these share
  // text 4099. 0xA1002005 >> 30 is 2 and opens with 4103 and 4104 joined.
  for (const Case& c : {Case{1, Std(CqemKernelText(4099))}, Case{0x61002FF0, Std(CqemKernelText(4099))},
                        Case{0x21002FFF, Std(CqemKernelText(4099))},
                        Case{0xA1002005, Std(CqemKernelText(4103)) + Std(CqemKernelText(4104))},
                        Case{0, ""}}) {
    result.m_dwCertificateSummary = c.word;
    CqemString text;
    ASSERT_EQ(result.GetText(0, text), 0x21000001u);
    // The 2 counts the CR LF between verdict and heading. For word 0 the opening is empty, so the
    // text has to begin with the line break and the heading.
    EXPECT_EQ(Std(text).substr(0, c.opening.size() + 2 + listHeading.size()), c.opening + "\r\n" + listHeading)
        << std::hex << c.word << "\n" << Std(text);
  }
}

// Without a time-stamp module the user is told once and the document goes without a token.
TEST_F(SignFileXmlTest, WithoutATimeStampModuleTheDocumentIsWrittenWithoutAToken) {
  // The script holds a single step, the answer to the one box expected.
  DialogStep ok;
  ok.button = "IDOK";
  DialogScript::Activate(DialogScript({ok}));
  ::testing::internal::CaptureStderr();
  const DWORD result = Sign(kEnveloping | kQemFormatTimeStamp);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  // Capture and script are both ended before the first ASSERT, so a failure that leaves the test
  // does not leave them active for the next one.
  DialogScript::Deactivate();
  ASSERT_EQ(result, QEM_S_OK) << Log();
  EXPECT_NE(shown.find(CqemKernelText(kQemTextNoTspModule).GetText()), std::string::npos) << shown;
  // The failure word, level 3, stays in the log; the job itself still reports success.
  EXPECT_NE(Log().find("TSP error, rv == 0xE100FFF3"), std::string::npos) << Log();
  const std::string document = ReadFileOrEmpty(m_input + ".dsm.xml");
  EXPECT_EQ(document.find("EncapsulatedTimeStamp"), std::string::npos);
  EXPECT_EQ(Xmlsec(m_input + ".dsm.xml").exitCode, 0);
}

// The confirmation is asked unless DoJob's bit 31 or a running batch (the kernel's XML-job flag)
// says the user has agreed already; its cancel writes nothing.
TEST_F(SignFileXmlTest, TheConfirmationIsAskedUnlessTheCallerOrTheBatchHasAsked) {
  // The hook is a lambda without captures and can reach only static variables. They keep their
  // values between the cases, hence the reset in the loop.
  static int asked;
  static DWORD answer;
  qem::test::SetUiHook(&CqemUiHooks::signConfirm, [](HWND, const CqemString& file, CqemSigner* signer,
                                                     CqemWrapIqemJob* job, CqemSignChoice*) {
    ++asked;
    EXPECT_EQ(signer, nullptr);
    EXPECT_NE(job, nullptr);
    EXPECT_FALSE(file.IsEmpty());
    return answer;
  });
  struct Case {
    DWORD flags;
    BYTE batch;
    DWORD answer;
    int asked;
    DWORD result;
  };
  // In order: bit 31 set, batch flag set, neither set and agreed, neither set and cancelled. Only
  // the last two reach the hook.
  for (const Case c : {Case{kNoDialogs, 0, QEM_S_OK, 0, QEM_S_OK}, Case{0, 1, QEM_S_OK, 0, QEM_S_OK},
                       Case{0, 0, QEM_S_OK, 1, QEM_S_OK}, Case{0, 0, QEM_E_CANCELLED, 1, QEM_E_CANCELLED}}) {
    SCOPED_TRACE(c.asked);
    asked = 0;
    answer = c.answer;
    // The document of the case before would otherwise make the check for the file pass or fail
    // wrongly.
    fs::remove(m_input + ".dss.xml");
    m_kernel.m_bXmlSigning = c.batch;
    // A cancel is the user's choice: no failure text follows it (a box would fail the script).
    DialogScript::Activate(DialogScript(std::vector<DialogStep>{}));
    EXPECT_EQ(Sign(kDetached, Key::Erika(), {}, c.flags), c.result) << Log();
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    EXPECT_TRUE(DialogScript::Failures().empty());
    DialogScript::Deactivate();
    EXPECT_EQ(asked, c.asked);
    // The file has to exist exactly when the result is a success, so the cancelled case proves its
    // absence.
    EXPECT_EQ(fs::exists(m_input + ".dss.xml"), CqemSucceeded(c.result));
  }
  m_kernel.m_bXmlSigning = 0;
  // The hook is global and would go on answering in later tests.
  qem::test::SetUiHook(&CqemUiHooks::signConfirm, nullptr);
}

// What is refused, and where: the key's scheme before the component, the caller's MD5 digest
// before the card, a card that signs other bytes after it.
TEST_F(SignFileXmlTest, RefusalsComeBeforeAnythingIsWritten) {
  Key pss = Key::Erika();
  pss.scheme = "PKCS#1-PSS";
  EXPECT_EQ(Sign(kEnveloping, pss), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(m_card->m_signed, 0);
  // The log is not emptied between the cases, so this absence can be checked only while the PSS
  // run is the sole one to have written to it.
  EXPECT_EQ(Log().find("SignFileXML"), std::string::npos) << "before the component: no end line";

  // The fixed header of the DigestInfo, followed by the raw hash that openssl prints with -binary.
  const std::string md5 = FromHex("30 20 30 0C 06 08 2A 86 48 86 F7 0D 02 05 05 00 04 10") +
                          RunCommand({"openssl", "dgst", "-md5", "-binary", m_input}).output;
  EXPECT_EQ(Sign(kEnveloping, Key::Erika(), md5), QEM_E_INVALID_PARAMETER);
  // The log names the digest in hexadecimal: 000004BF is 1215.
  EXPECT_NE(Log().find("checkAlgCat failed for 000004BF"), std::string::npos) << Log();
  EXPECT_EQ(m_card->m_signed, 0);

  Key tampering = Key::Erika();
  tampering.tamper = true;
  // This case stands last, as the kernel is stopping from here on and m_kernel is shared by the
  // whole test.
  EXPECT_EQ(Sign(kDetached, tampering), kQemStatusSelfCheckFailed);
  EXPECT_TRUE(m_kernel.IsStopping()) << "the kernel stops";
  // One look at the end covers all three refusals, since no Sign in this test is meant to write a
  // document.
  for (const char* extension : {".dsm.xml", ".dss.xml"}) EXPECT_FALSE(fs::exists(m_input + extension)) << extension;
}

// The algorithm follows the key: an EC key naming SHA-384 signs with ecdsa-sha384 (suite 1236),
// its value as XML-DSig's r and s, which xmlsec1 under the EC root and the kernel's verification
// both check; a SHA-256 caller digest of the file is accepted.
TEST_F(SignFileXmlTest, AnEcKeySignsWithItsOwnDigest) {
  Key eva = Key::Eva();
  eva.defaultDigest = 1217;
  // The caller's digest is SHA-256 while the key signs with SHA-384: it is checked against the
  // file and does not choose the signature's digest.
  ASSERT_EQ(Sign(kDetached, eva, FromHex("30 31 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00 04 20") + Sha256OfFile(m_input)),
            QEM_S_OK)
      << Log();
  const std::string signature = m_input + ".dss.xml";
  EXPECT_NE(ReadFileOrEmpty(signature).find("http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384"), std::string::npos);
  const auto checked = Xmlsec(signature, qem::testing::kRootEcCert);
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
  CqemWrapIqemJob job;
  const DWORD verified = Verify(signature, job);
  // Excludes level 3 only: 0xE1002002 would give 0xC0000000 and fail, whereas a level-2 word such
  // as 0xA1002005 gives 0x80000000 and passes. The two numbers below therefore have to show that
  // the signature itself holds.
  EXPECT_NE(verified & 0xC0000000u, 0xC0000000u) << std::hex << verified << ": valid (the EC root has no list here)";
  EXPECT_EQ(Number(job, 0x80002210u), 1) << "the references";
  EXPECT_EQ(Number(job, 0x80002220u), 1) << "the signature value";
}

// The component's job 0x5002 keeps its order and refuses what it cannot sign, before anything
// is built: the steps as the kernel makes them, each case leaving one out or changing it.
TEST_F(SignFileXmlTest, TheComponentsSigningJobRefusesWhatItCannotBuild) {
  const std::string der = qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer));
  // Builds tag, 0x82, two length bytes and content. The two-byte length is used for short contents
  // too: "CN=CA" becomes A0 82 00 05 and its five characters. Contents may have at most 65535
  // bytes.
  const auto element = [](unsigned char tag, const std::string& content) {
    return std::string(1, static_cast<char>(tag)) + static_cast<char>(0x82) + static_cast<char>(content.size() >> 8) +
           static_cast<char>(content.size() & 0xFF) + content;
  };
  // The certificate is wrapped twice, in a SEQUENCE inside [3], and each wrapping adds four bytes.
  const std::string description = element(0xA0, "CN=CA") + element(0xA1, "1") + element(0xA3, element(0x30, der));
  // run is what DoJob returns, value what setting the signature value (0x80000630) returns,
  // whether that happens before or after DoJob.
  struct Case {
    const char* name;
    const char* method;
    bool withDescription, valueFirst;
    DWORD run, value;
  };
  const Case cases[] = {
      {"complete", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", true, false, QEM_S_OK, QEM_S_OK},
      {"no signer description", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", false, false,
       QEM_E_INVALID_PARAMETER, QEM_E_NOT_INITIALIZED},
      {"an unknown method", "urn:unknown", true, false, QEM_E_INVALID_PARAMETER, QEM_E_NOT_INITIALIZED},
      {"the value before the job ran", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", true, true, QEM_S_OK,
       QEM_E_NOT_INITIALIZED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemModuleClient client;
    ASSERT_EQ(client.Attach(&CqemKernelFixedModules().XmlSignature()), QEM_S_OK);
    LONG handle = 0;
    ASSERT_EQ(client.SetJob(0x5002, &handle, 0), QEM_S_OK);
    CqemString bytes, value, answer;
    static_cast<void>(bytes.SetBytes(description.data(), static_cast<DWORD>(description.size())));
    // A made-up value, not a signature. The complete case expects the component to take it, so
    // this job does not check the value against the signer's key.
    value.SetText("AAEC");
    EXPECT_EQ(client.SetData(handle, 0x80001030, m_input.c_str(), CqemModuleClient::kValueText, 0), QEM_S_OK);
    EXPECT_EQ(client.SetData(handle, 0x80000300, "http://www.w3.org/2001/04/xmlenc#sha256", CqemModuleClient::kValueText, 0),
              QEM_S_OK);
    EXPECT_EQ(client.SetData(handle, 0x80000310, c.method, CqemModuleClient::kValueText, 0), QEM_S_OK);
    if (c.withDescription) {
      EXPECT_EQ(client.SetData(handle, 0x80000640, &bytes, CqemModuleClient::kValueBytes, 0), QEM_S_OK);
    }
    // The early value is refused, yet DoJob afterwards is expected to succeed: the wrong order
    // costs the call, not the job.
    if (c.valueFirst) {
      EXPECT_EQ(client.SetData(handle, 0x80000630, &value, CqemModuleClient::kValueBytes, 0), c.value);
    }
    EXPECT_EQ(client.DoJob(handle), c.run);
    EXPECT_EQ(client.GetData(handle, 0x80000650, answer, 1), QEM_E_NOT_INITIALIZED) << "no document before the value";
    if (!c.valueFirst) {
      EXPECT_EQ(client.SetData(handle, 0x80000630, &value, CqemModuleClient::kValueBytes, 0), c.value);
    }
    // The data to be signed can be read exactly when DoJob succeeded; comparing the two truths
    // covers the good and the refused cases in one line.
    EXPECT_EQ(client.GetData(handle, 0x80000620, answer, 1) == QEM_S_OK, c.run == QEM_S_OK);
    // Closing has to work after a refusal as well, so no handle stays open.
    EXPECT_EQ(client.CloseJob(handle), QEM_S_OK);
  }
}

// The exchange with the component, call by call, against the recording test module in its
// place: what goes in, in which order, what comes back and is written, and that the job is closed.
TEST_F(SignFileXmlTest, TheExchangeWithTheComponentKeepsItsOrder) {
  // SetUp has put the real component into this slot; it makes room for the recording module.
  CqemKernelFixedModules().XmlSignature().Unload();
  const std::string calls = m_folder + "/calls.log", answers = m_folder + "/component";
  fs::create_directories(answers);
  setenv("QEM_FIXTURE_LOG", calls.c_str(), 1);
  // The variable carries the name of the module file, qem4TSP0, although the module stands in for
  // the XML component here.
  setenv("QEM_FIXTURE_ANSWERS_qem4TSP0", answers.c_str(), 1);
  const std::string document = "<Signature>the component's document</Signature>";
  // Answers are files named after the item asked for. This one is a small valid DER value: 30 06
  // covers six bytes, made of 04 04 and the four characters of "Info".
  std::ofstream(answers + "/80000620.der", std::ios::binary) << FromHex("30 06 04 04") << "Info";
  // The text is no real signature, which shows that the kernel writes the component's answer byte
  // for byte.
  std::ofstream(answers + "/80000650.der", std::ios::binary) << document;
  ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().XmlSignature().Load(
      (std::string(QEM_TEST_FRONT_MODULES) + "/qem4TSP0.so").c_str())));
  // The steps of Sign are repeated by hand because the job needs one more text item, 0x80000510,
  // before it runs.
  m_card = std::make_unique<TestCard>(Key::Erika());
  CqemSetXmlSigningPeers(m_card.get(), &Anchors());
  m_job = std::make_unique<CqemWrapIqemJob>();
  SetText(*m_job, QEMJOB_NP_INPUTFILENAME, m_input);
  SetNumber(*m_job, QEMJOB_NP_FILETYPE, 1);
  SetNumber(*m_job, QEMJOB_NP_SIGNATUREFORMAT, kEnveloping);
  SetText(*m_job, QEMJOB_NP_TOKEN_CONTAINER, "Reader 0;TestCard;0123");
  SetText(*m_job, 0x80000510u, "Vergabestelle Musterstadt");
  CqemFileJob job(kSignFileKind, m_kernel);
  job.m_dwDoJobFlags = kNoDialogs;
  ASSERT_EQ(job.Run(m_job.get()), QEM_S_OK) << Log();
  EXPECT_EQ(ReadFileOrEmpty(m_input + ".dsm.xml"), document) << "the component's document, as it gave it";

  std::vector<std::string> seen;
  std::ifstream in(calls);
  for (std::string line; std::getline(in, line);) {
    // A log line starts with module, call and item. The third word is kept only for the calls
    // where it names an item or a job.
    std::istringstream words(line);
    std::string module, call, item;
    words >> module >> call >> item;
    seen.push_back(call + (call == "SetData" || call == "GetData" || call == "SetJob" ? " " + item : ""));
  }
  // The whole list is compared, so a missing, additional or swapped call fails. The signature
  // value goes in only after DoJob has run and 0x80000620 has been fetched, and the document comes
  // last.
  EXPECT_EQ(seen, (std::vector<std::string>{"SetJob 0x5002", "SetData 0x80001030", "SetData 0x80000300",
                                            "SetData 0x80000310", "SetData 0x80001090", "SetData 0x80000510",
                                            "SetData 0x80000640", "DoJob", "GetData 0x80000620",
                                            "SetData 0x80000630", "GetData 0x80000650", "CloseJob"}));
  const std::string log = ReadFileOrEmpty(calls);
  for (const char* value :
       {"SetData 0x80000300 flags 0x0 bstr http://www.w3.org/2001/04/xmlenc#sha256",
        "SetData 0x80000310 flags 0x0 bstr http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
        "SetData 0x80001090 flags 0x0 i4 256", "SetData 0x80000510 flags 0x0 bstr Vergabestelle Musterstadt",
        "GetData 0x80000620 flags 0x1", "GetData 0x80000650 flags 0x1"})
    EXPECT_NE(log.find(value), std::string::npos) << value << "\n" << log;
  // The description opens with [0], the issuer on one line: the name's lines joined by ",".
  const std::string issuer = "C=DE,O=Quillbox Test,CN=Quillbox Test Qualified CA 1";
  // Expected bytes in the lower-case hex of the log: tag a0, one length byte, then the characters.
  // The issuer has 52 of them, so the text starts with a034433d. A single length byte holds up to
  // 127.
  std::string hex = "a0";
  for (const unsigned char ch : std::string(1, static_cast<char>(issuer.size())) + issuer) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[ch >> 4];
    hex += digits[ch & 0xF];
  }
  // Compares the start of the item only; what follows the issuer is left open here.
  EXPECT_NE(log.find("SetData 0x80000640 flags 0x0 bytes " + hex), std::string::npos) << log;
  EXPECT_EQ(m_card->m_signed, 1) << "the first entry is signed";
}

}  // namespace

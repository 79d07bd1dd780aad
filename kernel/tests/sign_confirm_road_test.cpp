// The kernel's own confirmation on its signing jobs: SignFile (0x2000) and SignData (0x2006) as
// a caller runs them, Quillbox.Job1 objects through sem_DoJob, with the soft token (qem0pfx with
// erika.p12) and the real dialogs 544 and 425 offscreen, answered by the dialog script. What the
// full dialog writes back into the format is what the signature carries: a time stamp from the
// test front module qem4TSP0 (`openssl ts -reply`) when "Zeitstempel" is ticked, none otherwise;
// the answer of `openssl ocsp` on loopback, fetched by the test front module qem4OCSP0, when
// "Online Status" is ticked.
#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/card_layer.h"
#include "kernel/dialogs/kernel_dialogs_install.h"
#include "kernel/dialogs/sign_request.h"
#include "kernel/frame/kernel_exports.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/sign_job_fixture.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/certstore/cert_store.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace kernel_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;
using qem::testing::PkiFile;
using qem::testing::ReadFileOrEmpty;
using qem::testing::RunCommand;

// Runs signing jobs in this process and checks the result from two sides: the format item the job
// hands back, and the CMS signature as OpenSSL reads it. DialogScript presses the buttons while
// FullDialogWatch records, and if asked clicks, an option box as the full dialog appears. SetUp
// installs the dialogs, the soft token and the time-stamp front; the script and the watch must be
// in place before Job::Run, which shows the dialogs. The front modules take their commands from
// environment variables and exchange files with them, so leftovers are removed before each run.
constexpr LONG kSignFile = 0x2000, kSignData = 0x2006;
constexpr DWORD kInput = 0x80001030, kFileType = 0x80001070, kFormat = 0x80001090, kContainer = 0x80001310;
// A bit in the value of the format item, not another item number like those above.
constexpr DWORD kTimeStamp = 0x80000000u;
constexpr DWORD kCancelled = 0xE100FFF5u;

// Gives an empty string when decoding fails. The length is passed explicitly because DER holds
// zero bytes.
std::string FromBase64(const std::string& text) {
  CqemString coded(text.c_str()), bytes;
  if (bytes.Base64Decode(coded) != 1) return {};
  return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
}

// The first signer's signature value and its time-stamp token (empty when it has none).
struct SignerParts {
  std::string signature, token;
};

// Returns nothing for unreadable DER, for any number of signers but one, and for a token that is
// no SEQUENCE. A signer without a time stamp is a normal result with an empty token.
std::optional<SignerParts> ReadSigner(const std::string& der) {
  // d2i moves the pointer it is given, so it gets one of its own.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
      d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())), &CMS_ContentInfo_free);
  if (!cms) return std::nullopt;
  // The get0 calls lend pointers into cms, which is freed on return; the parts are therefore
  // copied into strings.
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (!signers || sk_CMS_SignerInfo_num(signers) != 1) return std::nullopt;
  CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
  SignerParts parts;
  const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(signer);
  parts.signature.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                         static_cast<std::size_t>(ASN1_STRING_length(value)));
  // -1 starts the search at the first attribute, and a negative result means that there is none.
  const int at = CMS_unsigned_get_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, -1);
  if (at >= 0) {
    X509_ATTRIBUTE* attribute = CMS_unsigned_get_attr(signer, at);
    const ASN1_TYPE* token = X509_ATTRIBUTE_get0_type(attribute, 0);
    if (!token || token->type != V_ASN1_SEQUENCE) return std::nullopt;
    // For a SEQUENCE OpenSSL keeps the whole encoding, header included, so these bytes can be
    // written out as a token file as they are.
    parts.token.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(token->value.sequence)),
                       static_cast<std::size_t>(ASN1_STRING_length(token->value.sequence)));
  }
  return parts;
}

// What the full dialog showed of its option boxes when it came up.
struct BoxState {
  // The other three mean something only once seen is true; it stays false when the full dialog
  // never appeared or had no such box.
  bool seen = false, ticked = false, enabled = false, shown = false;
};

// The dialog is created inside Job::Run, where the test has no pointer to it. A filter on the
// application sees its Show event and finds it by object name. The QApplication has to exist
// before a watch is made.
class FullDialogWatch final : public QObject {
 public:
  FullDialogWatch() { QCoreApplication::instance()->installEventFilter(this); }
  ~FullDialogWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
  BoxState timeStamp;  // the box watched: "Zeitstempel" unless boxName names another
  // Given: the box is set so, as a user clicks it, when it can be (the script cannot).
  std::optional<bool> tick;
  QString boxName = QStringLiteral("568");

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->objectName() == QLatin1String("dialog425"))
      if (auto* box = object->findChild<QCheckBox*>(boxName)) {
        timeStamp.seen = true;
        // The state is taken before the click below, so it tells what the dialog came up with and
        // not what the test made of it.
        timeStamp.ticked = box->isChecked();
        timeStamp.enabled = box->isEnabled();
        // isHidden asks about the box itself, while the isVisible used below also depends on its
        // parents.
        timeStamp.shown = !box->isHidden();
        // click() toggles, so it is called only when the box differs from the wanted state. Unlike
        // setChecked it also emits clicked, as a user's click does.
        if (tick && box->isEnabled() && box->isVisible() && box->isChecked() != *tick) box->click();
      }
    // False lets the event go on to the dialog; the watch never swallows one.
    return false;
  }
};

DialogStep Step(const char* match, const char* button) {
  DialogStep step;
  step.match = match;
  step.button = button;
  return step;
}

class SignConfirmRoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpSignJobSuite(); }

  void SetUp() override {
    // The variable must be set by now, because a path cannot be made from a null pointer.
    m_base = std::getenv("QEM_TEST_TMP");
    m_log = (m_base / "kernel.log").string();
    fs::remove(m_log);
    CqemKernelLog().SetFileName(m_log.c_str());
    m_files = m_base / "files";
    // Emptied for each test, so signatures, requests and call logs of an earlier one are gone. The
    // folder above it is kept.
    fs::remove_all(m_files);
    fs::create_directories(m_files / "tsa");
    // The kernel's own dialogs, the real confirmation among them.
    CqemInstallKernelDialogs();

    m_softToken.Start(m_base, qem::testing::kSignerP12, fs::copy_options::skip_existing, m_log);
    // A fatal assertion in a called function returns from that function only, so SetUp has to look
    // for it and stop.
    if (HasFatalFailure()) return;
    m_container = m_softToken.m_container;

    // The time-stamp authority stamps the signature value the signer sends (item 0x800010C0).
    m_calls = (m_files / "calls.log").string();
    const std::string config = SetUpTestTsa(m_files, m_calls);
    // The shell command the front runs for a job. It first removes the old answer, then does
    // nothing for jobs other than 2011. The steps are joined with &&, so a failed one leaves no
    // answer behind: decode the signature value, build a query for it, and have the reply written
    // as a bare token.
    const std::string command =
        "rm -f 80000130.der; [ \"$QEM_FIXTURE_JOB\" != 2011 ] || { "
        "openssl base64 -d -A -in 800010C0.in -out data.bin && "
        "openssl ts -query -data data.bin -sha256 -cert -out query.tsq && "
        "openssl ts -reply -config " + config + " -queryfile query.tsq -token_out -out 80000130.der; } 2>/dev/null";
    // Set before the front is loaded, so the command is there for the first job it gets.
    setenv("QEM_FIXTURE_DOJOB_qem4TSP0", command.c_str(), 1);
    LoadTestTsaFront();
    if (HasFatalFailure()) return;

    m_content = "Leistungsverzeichnis, Los 2: Angebot der Firma Muster\n";
    m_input = (m_files / "Angebot.pdf").string();
    qem::testing::WriteWholeFile(m_input, m_content);
  }

  // gtest also calls this after a fatal failure in SetUp. The log's file name is taken away last,
  // so the steps before it can still write there.
  void TearDown() override {
    DialogScript::Deactivate();
    RemoveTestTsa();
    m_softToken.Stop();
    CqemRemoveKernelDialogs();
    CqemKernelLog().SetFileName(nullptr);
  }

  std::string Log() const { return ReadFileOrEmpty(m_log); }
  // Counts the time-stamp jobs in the front's call log. A missing file counts as 0, which is what
  // a run without a stamp leaves after the test has deleted the log.
  std::size_t Stamped() const {
    std::ifstream in(m_calls);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("qem4TSP0 SetJob 0x2011") != std::string::npos;
    return n;
  }

  // openssl's verdict on a signature (detached when content is given), and on its time stamp
  // over the signature value.
  void ExpectVerifies(const std::string& signature, const std::string& content, bool stamped) {
    // content is the path of the signed file, not its text. When it is empty the signature must
    // enclose the content, and openssl writes that to verified.out, where the caller can compare
    // it.
    std::vector<std::string> command{"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signature,
                                     "-CAfile", PkiFile(qem::testing::kRsaChain), "-purpose", "any", "-out",
                                     (m_files / "verified.out").string()};
    if (!content.empty()) command.insert(command.end(), {"-content", content});
    const auto verified = RunCommand(command);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    const auto parts = ReadSigner(ReadFileOrEmpty(signature));
    ASSERT_TRUE(parts);
    // Checked in both directions: a token nobody asked for fails just like a missing one.
    ASSERT_EQ(!parts->token.empty(), stamped);
    if (!stamped) return;
    const std::string token = (m_files / "token.der").string(), value = (m_files / "value.bin").string();
    qem::testing::WriteWholeFile(token, parts->token);
    qem::testing::WriteWholeFile(value, parts->signature);
    // The data checked is the signature value, since that is what the authority stamped, not the
    // document. -token_in says that the input is a bare token without the response around it.
    const auto ts = RunCommand({"openssl", "ts", "-verify", "-data", value, "-in", token, "-token_in", "-CAfile",
                                PkiFile(qem::testing::kRootRsaCert), "-untrusted",
                                PkiFile(qem::testing::kIntermediateCert)});
    EXPECT_EQ(ts.exitCode, 0) << ts.output;
    EXPECT_NE(ts.output.find("Verification: OK"), std::string::npos) << ts.output;
  }

  fs::path m_base, m_files;
  // m_content is the text itself, m_input the path of the file that holds it.
  std::string m_log, m_calls, m_container, m_content, m_input;
  SoftTokenJobs m_softToken;
};

// The options of these runs cannot be read (no options object, no usage flags): the user may
// not change the boxes, so the full dialog shows the job's bits and writes them back as they came.
TEST_F(SignConfirmRoadTest, TheConfirmationsFormatIsWhatTheSignatureCarries) {
  // Button 5444 of the short dialog opens the full one, where IDOK signs.
  const std::vector<DialogStep> details{Step("dialog544", "5444"), Step("dialog425", "IDOK")};
  struct Case {
    const char* name;
    LONG job;
    DWORD format;
    std::vector<DialogStep> steps;
    DWORD result;
    // fullDialog says whether dialog 425 must come up, stamped whether the front must be asked and
    // a token embedded. After a cancel stamped is false although the format asks for it.
    bool fullDialog, stamped;
  };
  const Case kCases[] = {
      {"SignFile, time stamp asked, Details then Signatur erzeugen", kSignFile, kTimeStamp | 1, details, QEM_S_OK,
       true, true},
      {"SignFile, no time stamp asked, Details then Signatur erzeugen", kSignFile, 1, details, QEM_S_OK, true, false},
      {"SignFile, options fixed: the time stamp stays asked", kSignFile, kTimeStamp | 0x10000 | 1, details, QEM_S_OK,
       true, true},
      {"SignFile, time stamp asked, the short dialog signs", kSignFile, kTimeStamp | 1,
       {Step("dialog544", "IDOK")}, QEM_S_OK, false, true},
      {"SignFile, Details then Abbrechen", kSignFile, kTimeStamp | 1,
       {Step("dialog544", "5444"), Step("dialog425", "IDCANCEL")}, kCancelled, true, false},
      {"SignData, time stamp asked, Details then Signatur erzeugen", kSignData, kTimeStamp, details, QEM_S_OK, true,
       true},
      {"SignData, no time stamp asked, Details then Signatur erzeugen", kSignData, 0, details, QEM_S_OK, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one input path. Without this the cancelled case would find the signature of
    // the case before it.
    fs::remove(m_input + ".p7s");
    fs::remove(m_calls);
    Job job(c.job);
    job.Text(kContainer, m_container).Number(kFormat, static_cast<LONG>(c.format));
    // SignFile gets a path and a file type; SignData gets the bytes themselves as Base64.
    if (c.job == kSignFile)
      job.Text(kInput, m_input).Number(kFileType, 1);
    else
      job.Text(QEMJOB_NP_INPUTDATA, Base64(m_content));
    DialogScript::Activate(DialogScript(c.steps));
    // Made anew for each case, so seen starts at false, and removed from the application when the
    // case ends.
    FullDialogWatch watch;
    EXPECT_EQ(job.Run(), c.result) << Log();
    EXPECT_TRUE(DialogScript::Failures().empty());
    // No step left over means that each scripted dialog really came up; a dialog that was skipped
    // would leave its step behind.
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    EXPECT_EQ(watch.timeStamp.seen, c.fullDialog);
    if (c.fullDialog) {
      EXPECT_TRUE(watch.timeStamp.shown) << "a time-stamp module is loaded";
      EXPECT_EQ(watch.timeStamp.ticked, (c.format & kTimeStamp) != 0);
      EXPECT_FALSE(watch.timeStamp.enabled) << "the user may not change the options";
    }
    // Exactly one request when stamped, so a second stamp for the same signature would fail too.
    EXPECT_EQ(Stamped(), c.stamped ? 1u : 0u);
    // After a cancel there is no signature to verify, so the case ends once the absence of the
    // file is checked.
    if (!CqemSucceeded(c.result)) {
      EXPECT_FALSE(fs::exists(m_input + ".p7s")) << "nothing is signed";
      continue;
    }
    // The item is read as unsigned decimal text: 0x80000001 has to come back as 2147483649.
    EXPECT_EQ(std::stoul(job.Item(kFormat)), c.format) << "the format written back";
    if (c.job == kSignFile) {
      ExpectVerifies(m_input + ".p7s", m_input, c.stamped);
      // The signature is detached in a .p7s beside the input, and the input must come through
      // unchanged.
      EXPECT_EQ(ReadFileOrEmpty(m_input), m_content);
    } else {
      const std::string signature = (m_files / "data.p7m").string();
      qem::testing::WriteWholeFile(signature, FromBase64(job.Item(qem::data_jobs::QEMJOB_NP_OUTPUTDATA)));
      ExpectVerifies(signature, {}, c.stamped);
      // The verification above has just written the enclosed content there, so this compares what
      // was signed with what was handed in.
      EXPECT_EQ(ReadFileOrEmpty(m_files / "verified.out"), m_content);
    }
  }
}

// With options the user may change, the box the user clicks in the full dialog is what the
// signature carries.
TEST_F(SignConfirmRoadTest, TheTimeStampTheUserTicksIsWhatTheSignatureCarries) {
  // Installed for the kernel and not for a single job, so the end of the test sets it back to
  // null. Usage 1 is what enables the boxes here.
  CqemSetSignRequestOptionReader([](DWORD, DWORD& value, DWORD& usage) {
    value = 0;
    usage = 1;  // the user may change the options
    return QEM_S_OK;
  });
  struct Case {
    const char* name;
    LONG job;
    DWORD format;
    bool tick;
    // The click changes the top bit and nothing else: format 1 becomes 0x80000001 when ticked, and
    // the other way round when unticked.
    DWORD written;
  };
  // Each case starts with the box opposite to the wanted state, so a click that had no effect
  // would show in the written format.
  const Case kCases[] = {
      {"SignFile: ticked", kSignFile, 1, true, kTimeStamp | 1},
      {"SignFile: unticked", kSignFile, kTimeStamp | 1, false, 1},
      {"SignData: ticked", kSignData, 0, true, kTimeStamp},
      {"SignData: unticked", kSignData, kTimeStamp, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_input + ".p7s");
    fs::remove(m_calls);
    Job job(c.job);
    job.Text(kContainer, m_container).Number(kFormat, static_cast<LONG>(c.format));
    if (c.job == kSignFile)
      job.Text(kInput, m_input).Number(kFileType, 1);
    else
      job.Text(QEMJOB_NP_INPUTDATA, Base64(m_content));
    // The watch sets the box as dialog 425 appears, and the script's second step then confirms the
    // dialog with that setting.
    DialogScript::Activate(DialogScript({Step("dialog544", "5444"), Step("dialog425", "IDOK")}));
    FullDialogWatch watch;
    watch.tick = c.tick;
    ASSERT_EQ(job.Run(), QEM_S_OK) << Log();
    EXPECT_TRUE(DialogScript::Failures().empty());
    ASSERT_TRUE(watch.timeStamp.seen);
    EXPECT_TRUE(watch.timeStamp.enabled) << "the front offers a time stamp";
    // Recorded before the click, so it must still be the opposite of the wanted state.
    EXPECT_EQ(watch.timeStamp.ticked, !c.tick);
    EXPECT_EQ(std::stoul(job.Item(kFormat)), c.written);
    EXPECT_EQ(Stamped(), c.tick ? 1u : 0u);
    if (c.job == kSignFile) {
      ExpectVerifies(m_input + ".p7s", m_input, c.tick);
    } else {
      const std::string signature = (m_files / "data.p7m").string();
      qem::testing::WriteWholeFile(signature, FromBase64(job.Item(qem::data_jobs::QEMJOB_NP_OUTPUTDATA)));
      ExpectVerifies(signature, {}, c.tick);
    }
  }
  CqemSetSignRequestOptionReader(nullptr);
}

// The response in the first signer's revocationValues attribute (1.2.840.113549.1.9.16.2.24,
// { [1] { SEQUENCE OF { response } } }); empty when the signer has none.
std::string EmbeddedOcspResponse(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
      d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())), &CMS_ContentInfo_free);
  if (!cms) return {};
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (!signers || sk_CMS_SignerInfo_num(signers) != 1) return {};
  // The 1 makes OpenSSL take the text as a numeric identifier only and not look it up as a name.
  std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> oid(OBJ_txt2obj("1.2.840.113549.1.9.16.2.24", 1),
                                                                &ASN1_OBJECT_free);
  CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
  const int at = CMS_unsigned_get_attr_by_OBJ(signer, oid.get(), -1);
  if (at < 0) return {};
  const ASN1_TYPE* values = X509_ATTRIBUTE_get0_type(CMS_unsigned_get_attr(signer, at), 0);
  if (!values || values->type != V_ASN1_SEQUENCE) return {};
  const std::string outer(reinterpret_cast<const char*>(ASN1_STRING_get0_data(values->value.sequence)),
                          static_cast<std::size_t>(ASN1_STRING_length(values->value.sequence)));
  // Past the headers of SEQUENCE, [1] and SEQUENCE OF: the response itself.
  std::size_t offset = 0;
  // Steps over three DER headers, each a tag and a length. A first length byte of 0x82 means that
  // two more follow, so the offset grows by 4; a short length such as 0x45 adds 2.
  for (const unsigned char tag : {0x30, 0xA1, 0x30}) {
    // Both header bytes must lie within the data before they are read, and a tag out of order ends
    // the search.
    if (offset + 2 > outer.size() || static_cast<unsigned char>(outer[offset]) != tag) return {};
    const unsigned char first = static_cast<unsigned char>(outer[offset + 1]);
    offset += 2 + ((first & 0x80) ? (first & 0x7F) : 0);
  }
  // Takes everything to the end, which is the response alone as long as the list holds a single
  // one.
  return offset < outer.size() ? outer.substr(offset) : std::string();
}

// The installation's certificates as the system stores hold them: the root among the trusted
// ones, CA 1 among the CA certificates; the signer's issuer for the OCSP question is found there.
class InstalledTestPki {
 public:
  // Keeps the two certificates in the system stores for as long as the object lives, and takes
  // them out again in the destructor.
  InstalledTestPki() {
    Add("Root", qem::testing::kRootRsaCertDer);
    Add("CA", qem::testing::kIntermediateCertDer);
  }
  // Goes backwards through what was added, and finds each certificate again in a freshly opened
  // store by the kept context.
  ~InstalledTestPki() {
    for (auto it = m_added.rbegin(); it != m_added.rend(); ++it) {
      HCERTSTORE store = CertOpenSystemStoreA(0, it->first);
      if (!store) continue;
      PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                        it->second, nullptr);
      // Deleting also releases the found context, so only the one kept in m_added is freed
      // separately.
      if (found) CertDeleteCertificateFromStore(found);
      CertFreeCertificateContext(it->second);
      CertCloseStore(store, 0);
    }
  }

 private:
  // REPLACE_EXISTING lets the add succeed when an earlier run left the same certificate behind.
  // The context handed back holds its own reference and outlives the closing of the store.
  void Add(const char* name, std::string_view file) {
    const std::string der = ReadFileOrEmpty(PkiFile(file));
    HCERTSTORE store = CertOpenSystemStoreA(0, name);
    ASSERT_NE(store, nullptr);
    PCCERT_CONTEXT added = nullptr;
    EXPECT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                 reinterpret_cast<const BYTE*>(der.data()),
                                                 static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                 &added));
    if (added) m_added.emplace_back(name, added);
    CertCloseStore(store, 0);
  }
  // The names are stored as bare pointers, so callers must pass strings that outlive the object,
  // as the literals above do.
  std::vector<std::pair<const char*, PCCERT_CONTEXT>> m_added;
};

// "Online Status" ticked in the full dialog: the kernel asks the OCSP front, which fetches the
// answer from `openssl ocsp` on loopback, and the signature carries that answer.
TEST_F(SignConfirmRoadTest, TheOnlineStatusTheUserTicksIsEmbeddedAsTheRespondersAnswer) {
  // Declared first and so destroyed last, after the responder is gone.
  InstalledTestPki installed;
  CqemSetSignRequestOptionReader([](DWORD, DWORD& value, DWORD& usage) {
    value = 0;
    usage = 1;
    return QEM_S_OK;
  });
  qem::testing::LoopbackServer responder = qem::testing::StartOcspResponder();
  fs::create_directories(m_files / "ocsp");
  setenv("QEM_FIXTURE_ANSWERS_qem4OCSP0", (m_files / "ocsp").c_str(), 1);
  // Built like the time-stamp command, here for job 2021: certificate and issuer are decoded,
  // turned into PEM and put to the responder. -noverify leaves the answer unchecked at this point,
  // because the test verifies the embedded copy itself.
  const std::string fetch =
      "rm -f 80000110.der; [ \"$QEM_FIXTURE_JOB\" != 2021 ] || { "
      "openssl base64 -d -A -in 80000010.in -out cert.der && "
      "openssl base64 -d -A -in 80000040.in -out issuer.der && "
      "openssl x509 -inform DER -in cert.der -out cert.pem && "
      "openssl x509 -inform DER -in issuer.der -out issuer.pem && "
      "openssl ocsp -issuer issuer.pem -cert cert.pem -no_nonce -noverify -url " + responder.url() +
      " -respout 80000110.der; } >/dev/null 2>&1";
  setenv("QEM_FIXTURE_DOJOB_qem4OCSP0", fetch.c_str(), 1);
  CqemModule& front = CqemKernelFixedModules().OcspFront();
  // Loaded once for both runs, after its two variables are set.
  ASSERT_TRUE(CqemSucceeded(front.Load((std::string(QEM_TEST_FRONT_MODULES) + "/qem4OCSP0.so").c_str())));
  constexpr DWORD kOnlineStatus = 0x40000000u;
  // The ticked run comes first, so the unticked one also shows that an earlier answer is not
  // carried over into a later signature.
  for (const bool tick : {true, false}) {
    SCOPED_TRACE(tick ? "ticked" : "unticked");
    const std::string signature = m_input + ".p7s";
    fs::remove(signature);
    // The ticked run's answer would otherwise still lie here during the unticked one.
    fs::remove(m_files / "ocsp" / "80000110.der");
    Job job(kSignFile);
    job.Text(kContainer, m_container).Number(kFormat, 1).Text(kInput, m_input).Number(kFileType, 1);
    DialogScript::Activate(DialogScript({Step("dialog544", "5444"), Step("dialog425", "IDOK")}));
    FullDialogWatch watch;
    // The watch now looks at the "Online Status" box, so its timeStamp member describes that box
    // in this test.
    watch.boxName = QStringLiteral("567");
    watch.tick = tick;
    ASSERT_EQ(job.Run(), QEM_S_OK) << Log();
    EXPECT_TRUE(DialogScript::Failures().empty());
    ASSERT_TRUE(watch.timeStamp.seen);
    EXPECT_TRUE(watch.timeStamp.enabled) << "the front answers for the certificate";
    // Ticked gives 0x40000001; the lowest bit, set by the test, stays as it was.
    EXPECT_EQ(std::stoul(job.Item(kFormat)), tick ? (kOnlineStatus | 1) : 1u);
    ExpectVerifies(signature, m_input, false);
    const auto printed = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signature});
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    // A check that does not depend on EmbeddedOcspResponse: openssl itself must list the attribute
    // when ticked and not otherwise.
    EXPECT_EQ(printed.output.find("id-smime-aa-ets-revocationValues") != std::string::npos, tick) << printed.output;
    const std::string embedded = EmbeddedOcspResponse(ReadFileOrEmpty(signature));
    ASSERT_EQ(!embedded.empty(), tick) << Log() << ReadFileOrEmpty(m_calls);
    if (!tick) continue;
    // Compared byte for byte with the file the front's command wrote, so a response that was
    // encoded anew would fail.
    EXPECT_EQ(embedded, ReadFileOrEmpty(m_files / "ocsp" / "80000110.der")) << "the responder's own answer";
    const std::string answer = (m_files / "answer.der").string();
    qem::testing::WriteWholeFile(answer, embedded);
    // Reads the embedded response from a file without asking the responder again. The verdict is
    // taken from the printed text; -VAfile names the responder's certificate as the one to check
    // the signature with.
    const auto ocsp = RunCommand({"openssl", "ocsp", "-respin", answer, "-resp_text", "-CAfile",
                                  PkiFile(qem::testing::kRootRsaCert), "-VAfile", PkiFile(qem::testing::kOcspCert)});
    EXPECT_NE(ocsp.output.find("Cert Status: good"), std::string::npos) << ocsp.output;
    EXPECT_NE(ocsp.output.find("Response verify OK"), std::string::npos) << ocsp.output;
  }
  // Loading and the variables belong to this test and not to the fixture, so they are undone here.
  front.Unload();
  for (const char* name : {"QEM_FIXTURE_ANSWERS_qem4OCSP0", "QEM_FIXTURE_DOJOB_qem4OCSP0"}) unsetenv(name);
  CqemSetSignRequestOptionReader(nullptr);
}

}  // namespace

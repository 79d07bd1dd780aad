// The verification jobs on signatures made by openssl cms: the status codes, the result items
// against openssl's own view, the shown-data checks and the protocol.
#include "kernel/jobs/verify_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/language_texts.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/base/string_table.h"
#include "core/config/signed_data_files.h"
#include "core/ident/oid_names.h"
#include "core/revocation/crl.h"
#include "core/config/module_job_ids.h"
#include "core/crypto/digest.h"
#include "core/ident/data_files.h"
#include "core/ident/suite_ids.h"
#include "core/validation/revocation_module.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/job_worker.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/frame/job_dispatcher.h"
#include "kernel/jobs/signer.h"
#include "kernel/testing/sign_with_job_format.h"
#include "kernel/testing/signer_test_card.h"
#include "kernel/testing/staged_xml_component.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/registry.h"
#include "report/report_ids.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PkiFile;
using qem::testing::RunCommand;
namespace fs = std::filesystem;

// Job flag for runs without a result dialog; TheResultDialogRule shows that it leaves the result
// as it is. As a VT_I4 value it is negative, hence the casts to LONG where it goes through a
// VARIANT.
constexpr DWORD kNoDialogs = 0x80000000u;

// The user's language English, the German texts otherwise.
struct EnglishUser final : CqemLanguageTexts {
  // Only the language code differs from the German texts. A lookup by text number still answers in
  // German, while names chosen by the code come in English; the tests use this to tell the two
  // ways apart.
  DWORD FindText(DWORD number, CqemString& out) const noexcept override { return german.FindText(number, out); }
  DWORD GetLanguageCode(CqemString& out) const noexcept override {
    out.SetText("eng");
    return QEM_S_OK;
  }
  CqemGermanTexts german;
};

// An empty string is answered without touching GetData, so its pointer does not matter then.
std::string Std(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()) : "";
}

// Takes pointer and length, so zero bytes in DER or digest values are kept.
CqemString Bytes(const std::string& s) {
  CqemString out;
  static_cast<void>(out.SetBytes(s.data(), static_cast<DWORD>(s.size())));
  return out;
}

std::string Base64(const std::string& bytes) {
  CqemString out;
  EXPECT_EQ(out.Base64Encode(Bytes(bytes)), 1u);
  return Std(out);
}

// The digest in its DigestInfo form, which names the hash algorithm beside the value. That name is
// what tells a SHA-1 form of shown data from a SHA-256 form, and what CqemDigestInfoToAlgId reads
// back.
std::string DigestInfo(DWORD id, const std::string& data) {
  CqemString out;
  EXPECT_EQ(CqemDigest(id, Bytes(data), out, true), 1u);
  return Std(out);
}

// Built on first use and kept until the process ends. The list is shared by the tests, so one that
// attaches a policy does it on a copy. The order matters: the RSA root is added first, and those
// tests reach it as GetAt(0) of their copy.
CqemCertList& TrustedAnchors() {
  static CqemCertList* list = [] {
    auto* anchors = new CqemCertList;
    for (auto name : {qem::testing::kRootRsaCertDer, qem::testing::kRootEcCertDer,
                      qem::testing::kPssCaCertDer}) {
      auto certificate = std::make_unique<CqemCertificate>();
      const std::string der = qem::testing::ReadWholeFile(PkiFile(name));
      static_cast<void>(certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())));
      certificate->Decode();
      // The trust level stands on the three roots alone. The details of an XML signature are later
      // checked for the text that belongs to this level.
      certificate->m_bTrustLevel = 6;
      anchors->Add(std::move(certificate));
    }
    // An intermediate as the installation's CA folder holds it: a candidate, no trust of its own.
    auto ca = std::make_unique<CqemCertificate>();
    const std::string der = qem::testing::ReadWholeFile(PkiFile(qem::testing::kIntermediateCertDer));
    static_cast<void>(ca->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())));
    ca->Decode();
    anchors->Add(std::move(ca));
    return anchors;
  }();
  return *list;
}

// VariantClear releases the BSTR made here, so v must not be used after it. A failed ASSERT_EQ
// returns from this helper only; the calling test goes on with a job that lacks the item.
void AddText(CqemWrapIqemJob& job, DWORD id, const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  CqemString s;
  s.SetText(text.c_str());
  v.bstrVal = qem::kernel::NewBstr(s);
  ASSERT_EQ(job.AddItem(id, v), QEM_S_OK);
  VariantClear(&v);
}

// A VT_I4 value owns no memory, so no VariantClear is needed as in AddText.
void AddNumber(CqemWrapIqemJob& job, DWORD id, LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  ASSERT_EQ(job.AddItem(id, v), QEM_S_OK);
}

std::string Text(CqemWrapIqemJob& job, DWORD id) {
  CqemString out;
  return CqemSucceeded(job.GetString(id, out)) ? Std(out) : "<none>";
}

// An item that cannot be read gives a value no test expects, so it cannot pass for 0 or 1. Status
// values come back signed, 0xE1002002 as -520085502, which is why the tests cast one side of the
// comparison.
LONG Number(CqemWrapIqemJob& job, DWORD id) {
  LONG out = 0;
  return CqemSucceeded(job.GetNumber(id, out)) ? out : 0x7EADBEEF;
}

// The ids present from `from` to `to`, both included, in ascending order. The result range
// 0x80002002 to 0x800023FF means 1022 lookups. `to` must stay below 0xFFFFFFFF, or the counter
// would wrap and the loop would not end.
std::vector<DWORD> ItemIds(const CqemWrapIqemJob& job, DWORD from, DWORD to) {
  std::vector<DWORD> ids;
  for (DWORD id = from; id <= to; ++id)
    if (job.FindItem(id)) ids.push_back(id);
  return ids;
}

// The revocation module answers from a map: CA 1's lists as the case says, the root's own list,
// no check needed for the EC and PSS signers (their issuers publish no list here).
void WriteRevocationMap(const std::string& path, std::string_view ca1List) {
  // Certificates stand in the map as base64 of their DER and serve as the key of a line. An OCSP
  // answer follows in the same form, a revocation list as the path of its file.
  const auto der = [](std::string_view name) { return Base64(qem::testing::ReadWholeFile(PkiFile(name))); };
  // Opening the file empties it, so a test can call this again to change the answers between two
  // verifications. The stream closes on return, before a job reads the map.
  std::ofstream map(path);
  map << "ocsp " << der(qem::testing::kSignerCertDer) << " " << der(qem::testing::kOcspResponseGood) << "\n"
      << "list " << der(qem::testing::kIntermediateCertDer) << " " << PkiFile(ca1List) << "\n"
      << "list " << der(qem::testing::kRootRsaCertDer) << " " << PkiFile(qem::testing::kRootRsaCrl) << "\n"
      << "nocheck " << der(qem::testing::kEcSignerCertDer) << "\n"
      << "nocheck " << der(qem::testing::kPssSignerCertDer) << "\n";
}

// What a revocation service answers after a signature was made: lists and OCSP answers issued
// at or after the time checked, so that they establish the status at that time (a list issued
// before it leaves a reservation, an older answer decides nothing).
class LaterRevocation {
 public:
  // The folder is created but not emptied. Tests that make several sets of lists give each a
  // folder name of its own.
  explicit LaterRevocation(std::string folder) : m_folder(std::move(folder)) {
    fs::create_directories(m_folder);
  }

  // A list of the CA (openssl ca -gencrl) over the given database, dated a minute from now: the
  // verification that follows, checked now, must still come before it however slowly the
  // openssl runs in between go.
  std::string List(const std::string& name, std::string_view caCert, std::string_view caKey,
                   const std::string& index) {
    // The files of the CA are written anew on each call, so a second call with the same name
    // starts again from the same list number and overwrites the earlier list. LaterListsMap is
    // called twice on one object in the XML test and depends on that.
    const std::string db = m_folder + "/" + name;
    fs::create_directories(db);
    std::ofstream(db + "/index.txt") << index;
    std::ofstream(db + "/crlnumber") << "10\n";
    // The extension section makes openssl write a version 2 list, the form that can carry a list
    // number and the issuer's key identifier.
    std::ofstream(db + "/ca.cnf") << "[ca]\ndefault_ca = c\n[c]\ndatabase = " << db
                                  << "/index.txt\ncrlnumber = " << db
                                  << "/crlnumber\ndefault_md = sha256\ncrl_extensions = e\n"
                                     "[e]\nauthorityKeyIdentifier = keyid:always\n";
    const std::string pem = db + "/list.pem", der = db + "/list.crl";
    // The start lies 60 seconds ahead and the end in 2040, so the list counts as issued after a
    // signature made just before and does not run out during the tests.
    const auto made = RunCommand({"openssl", "ca", "-batch", "-config", db + "/ca.cnf", "-gencrl", "-cert",
                                  PkiFile(caCert), "-keyfile", PkiFile(caKey), "-crl_lastupdate", UtcTime(60, "%y%m%d%H%M%SZ"),
                                  "-crl_nextupdate", "400101000000Z", "-out", pem});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    // openssl ca writes PEM; the map is to name a DER file, so the list is converted and that path
    // returned.
    EXPECT_EQ(RunCommand({"openssl", "crl", "-in", pem, "-outform", "DER", "-out", der}).exitCode, 0);
    return der;
  }

  // An OCSP answer about the certificate (PEM), produced now by the responder from the database.
  std::string Ocsp(std::string_view certificate, std::string_view issuer, std::string_view responder,
                   std::string_view responderKey, const std::string& index) {
    // The counter gives each answer files of its own, ocsp_1, ocsp_2 and so on, so two answers
    // made from one object do not overwrite each other.
    const std::string base = m_folder + "/ocsp_" + std::to_string(++m_count);
    std::ofstream(base + ".index") << index;
    std::ofstream(base + ".index.attr") << "unique_subject = no\n";
    // Without a nonce the answer is not tied to one request and can be handed out later from the
    // map.
    const auto request = RunCommand({"openssl", "ocsp", "-issuer", PkiFile(issuer), "-cert", PkiFile(certificate),
                                     "-no_nonce", "-reqout", base + ".req"});
    EXPECT_EQ(request.exitCode, 0) << request.output;
    // Given a request file and an answer file, openssl works as a responder without any network:
    // it looks the serial up in the index and signs what it finds. The answer is valid for 30
    // days.
    const auto answer = RunCommand({"openssl", "ocsp", "-index", base + ".index", "-CA", PkiFile(issuer), "-rsigner",
                                    PkiFile(responder), "-rkey", PkiFile(responderKey), "-ndays", "30", "-reqin",
                                    base + ".req", "-respout", base + ".der"});
    EXPECT_EQ(answer.exitCode, 0) << answer.output;
    return qem::testing::ReadWholeFile(base + ".der");
  }

  // The format decides the form: "%y%m%d%H%M%SZ" gives the 13 characters that openssl ca takes,
  // "%Y%m%d%H%M%SZ" the 15 of a verification time. The buffer holds 19 characters and the end
  // mark; with a longer result strftime would leave its content undefined.
  static std::string UtcTime(int secondsFromNow, const char* format) {
    const std::time_t at = std::time(nullptr) + secondsFromNow;
    std::tm utc{};
    gmtime_r(&at, &utc);
    char text[20];
    std::strftime(text, sizeof text, format, &utc);
    return text;
  }

 private:
  std::string m_folder;
  int m_count = 0;
};

// The databases the later lists and answers speak from: CA 1's own, and the roots' one entry each.
std::string Ca1Index() { return qem::testing::ReadWholeFile(PkiFile(qem::testing::kIntermediateIndex)); }
// One line of openssl's CA database, its fields parted by tabs: state, expiry, revocation time,
// serial, file name, subject. The two tabs in a row are the empty revocation time of a valid
// entry.
const char kRootRsaIndex[] = "V\t400101000000Z\t\t1001\tunknown\t/C=DE/O=Quillbox Test/CN=Quillbox Test Qualified CA 1\n";
const char kRootEcIndex[] =
    "V\t400101000000Z\t\t2001\tunknown\t/C=DE/O=Quillbox Test/GN=Eva/SN=Mustermann/CN=Eva Mustermann\n";

std::string DerBase64(std::string_view name) { return Base64(qem::testing::ReadWholeFile(PkiFile(name))); }

// A revocation map whose lists of CA 1 and both roots were issued after now.
std::string LaterListsMap(LaterRevocation& later) {
  using namespace qem::testing;
  // The list files must still be there when the job runs, since the map holds their paths only.
  // There is no "nocheck" line here: the EC signer is judged by the list of the EC root, unlike
  // with WriteRevocationMap.
  return "list " + DerBase64(kIntermediateCertDer) + " " +
         later.List("ca1", kIntermediateCert, kIntermediateKey, Ca1Index()) + "\nlist " + DerBase64(kRootRsaCertDer) +
         " " + later.List("root", kRootRsaCert, kRootRsaKey, kRootRsaIndex) + "\nlist " + DerBase64(kRootEcCertDer) +
         " " + later.List("root_ec", kRootEcCert, kRootEcKey, kRootEcIndex) + "\n";
}

class VerifyJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The revocation module is loaded once for the suite. What it answers is changed between tests
    // through the map file alone.
    ASSERT_TRUE(CqemSucceeded(CqemRevocationModule::Instance().Load(QEM_REVOCATION_FIXTURE)));
    // The installation's algorithm catalogue: a revocation list is established only when its
    // signature algorithm can be judged there.
    const fs::path library = qem::testing::TestTempDir() / "verify_library";
    fs::create_directories(library / "Data");
    s_catalogue = (library / "Data/qemAlgCat.ini").string();
    // The catalogue file is shared by the whole suite. A test that writes another one must put the
    // plain one back, or later tests find other algorithm dates and another version.
    std::ofstream(s_catalogue) << kPlainCatalogue;
    // The first argument allows the files to be read; a later test passes false to have them
    // refused. The folder is handed over with its closing slash.
    s_dataFiles = std::make_unique<CqemFixedDataFiles>(true, (library.string() + "/").c_str());
    CqemSetDataFiles(s_dataFiles.get());
  }
  // The process-wide pointer is cleared before the object behind it is released, so nothing can
  // reach a destroyed object in between.
  static void TearDownTestSuite() {
    CqemSetDataFiles(nullptr);
    s_dataFiles.reset();
    static_cast<void>(CqemRevocationModule::Instance().Unload());
    unsetenv("QEM_REVOCATION_MAP");
  }
  static inline std::unique_ptr<CqemFixedDataFiles> s_dataFiles;
  static inline std::string s_catalogue;
  // Names no policy and no algorithm. Its description and its version 1 come back in results: the
  // tests look for "Test catalogue" and "1".
  static constexpr const char* kPlainCatalogue = "[General]\nDescription=Test catalogue\nVersion=1\n";
  // The folder is shared and not emptied, but document and map are written afresh each time,
  // because some tests replace them. The document is written in binary mode, so its line end
  // reaches the digest as the two bytes given in m_content.
  void SetUp() override {
    m_folder = qem::testing::TestTempDir().string() + "/verify";
    fs::create_directories(m_folder);
    m_data = m_folder + "/Angebot Los 7.txt";
    m_content = "Angebot fuer Los 7, Summe 9.876,54 EUR\r\n";
    std::ofstream(m_data, std::ios::binary) << m_content;
    m_map = m_folder + "/revocation.map";
    WriteRevocationMap(m_map, qem::testing::kCrlEmpty);
    setenv("QEM_REVOCATION_MAP", m_map.c_str(), 1);
  }

  // openssl cms -sign with the signers given (certificate, key, extra options each).
  // Repeated signers go with -nocerts and extraCert (openssl adds a certificate only once).
  std::string Sign(const std::string& name, bool detached,
                   const std::vector<std::vector<std::string>>& signers, bool noCerts = false) {
    // Each inner list is one signer: openssl starts a new signer at -signer and applies the
    // following -inkey and -keyopt to it, so these options must stay together and in that order.
    const std::string out = m_folder + "/" + name;
    std::vector<std::string> args = {"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256",
                                     "-in", m_data, "-out", out, "-certfile",
                                     PkiFile(qem::testing::kIntermediateCert)};
    // openssl leaves the content out unless told otherwise, so the embedded form is the one that
    // needs the extra option.
    if (!detached) args.push_back("-nodetach");
    if (noCerts) args.insert(args.end(), {"-nocerts", "-certfile", PkiFile(qem::testing::kSignerCert)});
    for (const auto& signer : signers) args.insert(args.end(), signer.begin(), signer.end());
    const auto result = RunCommand(args);
    // A failed openssl run is reported here, but the path is returned all the same; the caller's
    // checks then fail on a file that is not there or is older.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return out;
  }

  static std::vector<std::string> Erika() {
    return {"-signer", PkiFile(qem::testing::kSignerCert), "-inkey", PkiFile(qem::testing::kSignerKey)};
  }

  // Runs the other kinds too, in spite of its name: data, digest, certificate, time stamp and OCSP
  // jobs come through here with their kind. The job object is new for each call, but m_kernel is
  // shared within the test, so a kernel that was stopped stays stopped for the next call.
  DWORD VerifyFile(CqemWrapIqemJob& job, DWORD kind = kQemVerifyFile) {
    CqemVerifyJob verify(kind, m_kernel);
    verify.m_dwDoJobFlags = kNoDialogs;
    verify.m_pTrustAnchors = &TrustedAnchors();
    return verify.Run(&job);
  }

  CqemSEM m_kernel;
  std::string m_folder, m_data, m_content, m_map;
};

TEST_F(VerifyJobTest, ValidSignaturesOfEveryKeyKindAreValid) {
  struct Case {
    const char* name;
    bool detached;
    std::vector<std::vector<std::string>> signers;
    LONG count;
  };
  // One case for each key kind and form. The last has two signers with different keys in one file,
  // so the per-signer items are also checked at index 1.
  const std::vector<Case> cases = {
      {"rsa.p7m", false, {Erika()}, 1},
      {"rsa.p7s", true, {Erika()}, 1},
      {"pss.p7m", false,
       {{"-signer", PkiFile(qem::testing::kSignerCert), "-inkey", PkiFile(qem::testing::kSignerKey),
         "-keyopt", "rsa_padding_mode:pss"}},
       1},
      {"ec.p7m", false,
       {{"-signer", PkiFile(qem::testing::kEcSignerCert), "-inkey", PkiFile(qem::testing::kEcSignerKey)}}, 1},
      {"two.p7m", false,
       {Erika(), {"-signer", PkiFile(qem::testing::kEcSignerCert), "-inkey", PkiFile(qem::testing::kEcSignerKey)}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signature = Sign(c.name, c.detached, c.signers);
    // Revocation lists issued after the signature establish every certificate's status.
    LaterRevocation later(m_folder + "/later_" + c.name);
    // Written after the signing, since the lists must be dated later than the signature to
    // establish the status at that time.
    std::ofstream(m_map) << LaterListsMap(later);
    CqemWrapIqemJob job;
    // With a detached signature the document is the input file, and the signature is named in an
    // item of its own. The path stands in quotes here and without them in other tests; both forms
    // have to work.
    AddText(job, QEMJOB_NP_INPUTFILENAME, c.detached ? m_data : signature);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    if (c.detached) AddText(job, 0x80001050u, "\"" + signature + "\"");
    const DWORD result = VerifyFile(job);
    EXPECT_EQ(result, 0x21002FFFu) << std::hex << result;
    EXPECT_EQ(Number(job, 0x80002002u), c.count);
    EXPECT_EQ(static_cast<DWORD>(Number(job, 0x80002004u)), result);
    // The results of signer n stand at the base id plus n, so the second signer's digest check is
    // item 0x80002211. The overall result must agree with each signer's own status.
    for (LONG n = 0; n < c.count; ++n) {
      EXPECT_EQ(static_cast<DWORD>(Number(job, 0x800022F0u + n)), 0x21002FFFu);
      EXPECT_EQ(Number(job, 0x80002210u + n), 1);
      EXPECT_EQ(Number(job, 0x80002220u + n), 1);
      EXPECT_EQ(Text(job, 0x80002050u + n), "2.16.840.1.101.3.4.2.1");
    }
  }
}

// Bytes this process has read so far (rchar of /proc/self/io).
long long VerifyBytesRead() {
  // rchar counts what read calls returned, from the page cache too, so a document already cached
  // still counts. Memory mapped files would not show up. The offset 6 skips "rchar:", and atoll
  // skips the blanks after it.
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.rfind("rchar:", 0) == 0) return std::atoll(line.c_str() + 6);
  // With no such line both readings are 0, and the lower bound in the tests fails instead of
  // passing on nothing.
  return 0;
}

// The load's digest of the document and its signer's check share one read of it.
TEST_F(VerifyJobTest, ADetachedSignatureIsCheckedOnOneReadOfItsDocument) {
  // 8 MiB, large enough that one more read of the document stands out from the certificates, lists
  // and modules read beside it.
  constexpr std::size_t kSize = 8u << 20;
  {
    std::string bytes(kSize, '\0');
    // Bytes that vary over the whole file yet are the same in every run: i = 0 gives 0, i = 1
    // gives 0xEF.
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
    std::ofstream(m_data, std::ios::binary) << bytes;
  }
  fs::last_write_time(m_data, fs::last_write_time(m_data) - std::chrono::minutes(1));
  const std::string signature = Sign("large.p7s", true, {Erika()});
  LaterRevocation later(m_folder + "/later_large");
  std::ofstream(m_map) << LaterListsMap(later);
  CqemWrapIqemJob job;
  AddText(job, QEMJOB_NP_INPUTFILENAME, m_data);
  AddNumber(job, QEMJOB_NP_FILETYPE, 114);
  AddText(job, 0x80001050u, "\"" + signature + "\"");
  // Taken after the signing and the making of the lists, so the reading this process did for them
  // does not count. The openssl processes have counters of their own anyway.
  const long long before = VerifyBytesRead();
  EXPECT_EQ(VerifyFile(job), 0x21002FFFu);
  const long long read = VerifyBytesRead() - before;
  // One read of the document is 8388608 bytes, the limit 12582912, a second read would bring at
  // least 16777216. The lower bound shows that the counter sees the document at all.
  EXPECT_GE(read, static_cast<long long>(kSize));
  EXPECT_LT(read, static_cast<long long>(kSize + kSize / 2)) << "bytes read: " << read;
}

// A SHA-1 form of the shown document is checked and rewritten as SHA-256 on the same one read
// that the signature's check takes.
TEST_F(VerifyJobTest, AShownSha1DocumentIsCheckedOnTheSameOneRead) {
  constexpr std::size_t kSize = 8u << 20;
  // Kept for the whole test, because the expected digest at the end is computed from these bytes
  // and not by reading the file again.
  std::string bytes(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 9);
  std::ofstream(m_data, std::ios::binary) << bytes;
  fs::last_write_time(m_data, fs::last_write_time(m_data) - std::chrono::minutes(1));
  const std::string signature = Sign("shown_large.p7s", true, {Erika()});
  LaterRevocation later(m_folder + "/later_shown");
  std::ofstream(m_map) << LaterListsMap(later);
  CqemWrapIqemJob job;
  AddText(job, QEMJOB_NP_INPUTFILENAME, m_data);
  AddNumber(job, QEMJOB_NP_FILETYPE, 114);
  AddText(job, 0x80001050u, "\"" + signature + "\"");
  // Adds two more uses of the document to the signature's check: the comparison with the SHA-1
  // form and the new SHA-256 value. All three must fit under the limit for a single read.
  AddText(job, QEMJOB_NP_DATADIGEST, Base64(DigestInfo(kQemIdSha1, bytes)));
  const long long before = VerifyBytesRead();
  EXPECT_EQ(VerifyFile(job), 0x21002FFFu);
  const long long read = VerifyBytesRead() - before;
  EXPECT_GE(read, static_cast<long long>(kSize));
  EXPECT_LT(read, static_cast<long long>(kSize + kSize / 2)) << "bytes read: " << read;
  // The job's own item is rewritten in place: it held the SHA-1 form going in and holds the
  // SHA-256 form of the same bytes coming out.
  EXPECT_EQ(Text(job, QEMJOB_NP_DATADIGEST), Base64(DigestInfo(kQemIdSha256, bytes)));
}

TEST_F(VerifyJobTest, AKernelSignatureIsValidOnceRevocationIsEstablishedAfterIt) {
  // The kernel's own signer makes the signature, on the test card with erika's key.
  signer_test::TestCard card(signer_test::Key::Erika());
  signer_test::Options options;
  CqemWrapIqemJob signingJob;
  // Declared after the card, the options and the job it points to, so it is destroyed before them.
  CqemSigner signer(m_kernel);
  signer.m_pCard = &card;
  signer.m_readOption = options.Reader();
  signer.m_pTrustAnchors = &signer_test::Anchors();
  signer.m_pJob = &signingJob;
  signer.SetContainer("Reader 0;TestCard;0123");
  ASSERT_EQ(signer.Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
  ASSERT_EQ(qem::testing::SignWithJobFormat(signer), QEM_S_OK);
  CqemString der;
  ASSERT_EQ(signer.EncodeSignedData(der, 0), 1u);
  const std::string signature = m_folder + "/kernel.p7m";
  std::ofstream(signature, std::ios::binary).write(reinterpret_cast<const char*>(der.GetData()), der.GetLength());

  const auto der64 = DerBase64;
  const std::string ca1Index = Ca1Index();
  const std::string rootIndex = kRootRsaIndex;
  LaterRevocation later(m_folder + "/later");
  // Each call writes the map anew and uses a new job, so the cases do not affect each other.
  // Without a time the signature is judged by the job's own rule; with one, the item 0x80002001
  // sets the time to check at.
  const auto verify = [&](const std::string& map, const std::string& at = "") {
    std::ofstream(m_map) << map;
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    if (!at.empty()) AddText(job, 0x80002001u, at);
    const DWORD result = VerifyFile(job);
    EXPECT_EQ(static_cast<DWORD>(Number(job, 0x800022F0u)), result) << "the one signer decides";
    return result;
  };
  {
    SCOPED_TRACE("lists of CA 1 and the root issued after the signature");
    EXPECT_EQ(verify(LaterListsMap(later)), 0x21002FFFu);
  }
  {
    SCOPED_TRACE("the lists of the PKI, issued before the signature: valid with a reservation");
    const std::string map = "list " + der64(qem::testing::kIntermediateCertDer) + " " + PkiFile(qem::testing::kCrlEmpty) +
                            "\nlist " + der64(qem::testing::kRootRsaCertDer) + " " +
                            PkiFile(qem::testing::kRootRsaCrl) + "\n";
    // Not a failure: the top two bits are 1 here and 3 in the failures of this file, such as
    // 0xE1002002. The value still differs from the 0x21002FFF of an established status.
    EXPECT_EQ(verify(map), 0x61002FF0u);
  }
  {
    SCOPED_TRACE("good OCSP answers of the CAs, produced after the verification time, no list at all");
    // An answer counts only when produced at or after the time checked; checked now, a stored
    // answer is always older, so the verification time is given.
    const std::string at = LaterRevocation::UtcTime(0, "%Y%m%d%H%M%SZ");
    // CA 1 answers about erika and is itself judged when that answer was produced: the root's
    // answer about CA 1 is made after it, so that it is never the older one.
    const std::string erikaAnswer =
        Base64(later.Ocsp(qem::testing::kSignerCert, qem::testing::kIntermediateCert, qem::testing::kIntermediateCert,
                          qem::testing::kIntermediateKey, ca1Index));
    const std::string ca1Answer =
        Base64(later.Ocsp(qem::testing::kIntermediateCert, qem::testing::kRootRsaCert, qem::testing::kRootRsaCert,
                          qem::testing::kRootRsaKey, rootIndex));
    // No "list" line at all, so both certificates can be established only through their answers. A
    // line's key is the certificate the answer is about, not the one that signed it.
    const std::string map = "ocsp " + der64(qem::testing::kSignerCertDer) + " " + erikaAnswer + "\nocsp " +
                            der64(qem::testing::kIntermediateCertDer) + " " + ca1Answer + "\n";
    EXPECT_EQ(verify(map, at), 0x21002FFFu);
  }
}

TEST_F(VerifyJobTest, AWeakAlgorithmUnderTheRootsPolicyLeavesTheSignatureValidWithAFinding) {
  // The catalogue of the policy 1.3.6.1.4.1.32473.2.49.1: SHA-1 and sha1WithRSA suitable until
  // 2020, the SHA-256 forms throughout.
  std::ofstream(s_catalogue) << "[General]\nDescription=Test catalogue\nVersion=2\n"
                                "[1.3.6.1.4.1.32473.2.49.1]\n0=2\n1=P2001\n2=P2020\n"
                                "[P2001]\nDate=2001-01-01\n1.3.14.3.2.26=0\n1.2.840.113549.1.1.5=0\n"
                                "2.16.840.1.101.3.4.2.1=0\n1.2.840.113549.1.1.11=0\n"
                                "[P2020]\nDate=2020-01-01\n2.16.840.1.101.3.4.2.1=0\n1.2.840.113549.1.1.11=0\n";
  // Written back in a destructor, so the plain catalogue returns even when an ASSERT leaves the
  // test early.
  struct Restore {
    ~Restore() { std::ofstream(s_catalogue) << kPlainCatalogue; }
  } restore;
  // The RSA root carries the policy as its trust attribute, as a trust list would attach it.
  CqemCertList anchors;
  // A copy, because the policy added below would otherwise stay on the root that the other tests
  // share.
  for (DWORD i = 0; i < TrustedAnchors().GetCount(); ++i) static_cast<void>(anchors.AddCopyUnique(*TrustedAnchors().GetAt(i)));
  CqemString policy;
  // The DER form of the OID that heads the catalogue's section: two header bytes and eleven of
  // content make the 13. If the two did not name the same OID, the section's dates would not apply
  // to this root.
  ASSERT_EQ(policy.SetBytes("\x06\x0B\x2B\x06\x01\x04\x01\x81\xFD\x59\x02\x31\x01", 13), 1u);
  static_cast<void>(anchors.GetAt(0)->m_trustAttributes.AddUnique(policy));

  // The catalogue lists SHA-1 and its RSA form in the section of 2001 and no longer in that of
  // 2020. Their suitability therefore ends on the later section's date, 2020-01-01, and the status
  // shows a finding. The SHA-256 forms stand in both sections, so they are suitable and no date is
  // given.
  struct Case { const char* digest; DWORD status; LONG suitability; const char* since; };
  const Case cases[] = {
      {"sha1", 0xA1002006u, -1, "2020-01-01"},
      {"sha256", 0x21002FFFu, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digest);
    const std::string signature = m_folder + "/weak_" + c.digest + ".p7m";
    const auto made = RunCommand({"openssl", "cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-md", c.digest,
                                  "-in", m_data, "-out", signature, "-certfile", PkiFile(qem::testing::kIntermediateCert),
                                  "-signer", PkiFile(qem::testing::kSignerCert), "-inkey", PkiFile(qem::testing::kSignerKey)});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    LaterRevocation later(m_folder + "/later_weak_" + c.digest);
    std::ofstream(m_map) << LaterListsMap(later);
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    // Built by hand and not through VerifyFile, which would use the shared anchors without the
    // policy.
    CqemVerifyJob verify(kQemVerifyFile, m_kernel);
    verify.m_dwDoJobFlags = kNoDialogs;
    verify.m_pTrustAnchors = &anchors;
    // The top two bits of 0xA1002006 are 2 and not 3: the signature stays out of the failure class
    // although its algorithm is no longer suitable.
    EXPECT_EQ(verify.Run(&job), c.status);
    EXPECT_EQ(static_cast<DWORD>(Number(job, 0x800022F0u)), c.status);
    EXPECT_EQ(Number(job, 0x80002210u), 1) << "the digest itself matches";
    EXPECT_EQ(Number(job, 0x80002320u), c.suitability) << "digest algorithm";
    EXPECT_EQ(Number(job, 0x80002330u), c.suitability) << "signature algorithm";
    EXPECT_EQ(Text(job, 0x80002340u), c.since);
  }
}

// Two enveloped-by-reference signatures of xmlsec1 --sign over one element, each with Erika's
// certificate in its X509Data.
std::string XmlTemplate(const std::string& content) {
  std::string signatures;
  // Both signatures refer to the Daten element and stand outside it, beside each other. So the
  // second signing does not change the bytes the first one covers. The empty digest, signature and
  // certificate elements are filled in by xmlsec1.
  for (const char* id : {"s1", "s2"})
    signatures += std::string("  <Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"") + id +
                  "\">\n    <SignedInfo>\n"
                  "      <CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\n"
                  "      <SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>\n"
                  "      <Reference URI=\"#daten\">\n"
                  "        <DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>\n"
                  "        <DigestValue/>\n      </Reference>\n    </SignedInfo>\n    <SignatureValue/>\n"
                  "    <KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>\n  </Signature>\n";
  // The content goes in unescaped, so it must not hold markup characters.
  return "<?xml version=\"1.0\"?>\n<Angebot xmlns=\"urn:test:angebot\">\n  <Daten Id=\"daten\">" + content +
         "</Daten>\n" + signatures + "</Angebot>\n";
}

TEST_F(VerifyJobTest, XmlSignaturesThroughTheComponent) {
  const StagedXmlComponent component;
  ASSERT_TRUE(component.Loaded());
  const std::string unsigned_ = m_folder + "/angebot.tmpl.xml", once = m_folder + "/angebot.once.xml",
                    signed_ = m_folder + "/angebot.xml";
  std::ofstream(unsigned_) << XmlTemplate("Angebot fuer Los 7, Summe 9.876,54 EUR");
  // xmlsec1 takes the key and its certificate as one list parted by a comma; the certificate is
  // what it writes into X509Data.
  const std::string key = PkiFile(qem::testing::kSignerKey) + "," + PkiFile(qem::testing::kSignerCert);
  const std::string signatureName = "http://www.w3.org/2000/09/xmldsig#:Signature";
  // Two passes in a chain: the first signs s1 from the template into the middle file, the second
  // signs s2 from there into the final one. With both reading the template, only one signature
  // would be filled in.
  for (const auto& [id, in, out] : {std::tuple{"s1", unsigned_, once}, std::tuple{"s2", once, signed_}}) {
    // The Id attributes have to be declared by element name, because the document has no DTD that
    // says so. Otherwise neither "#daten" nor the node id would be found.
    const auto made = RunCommand({"xmlsec1", "--sign", "--id-attr:Id", "Daten", "--id-attr:Id", signatureName,
                                  "--node-id", id, "--privkey-pem", key, "--output", out, in});
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  // Only builds the job; the caller runs it with VerifyFile. All XML cases use this pair of file
  // type and signature format, where the CMS cases use file type 114.
  const auto verify = [&](const std::string& file) {
    auto job = std::make_unique<CqemWrapIqemJob>();
    AddText(*job, QEMJOB_NP_INPUTFILENAME, file);
    AddNumber(*job, QEMJOB_NP_FILETYPE, 1);
    AddNumber(*job, QEMJOB_NP_SIGNATUREFORMAT, 0x100);
    return job;
  };
  LaterRevocation later(m_folder + "/later_xml");
  std::ofstream(m_map) << LaterListsMap(later);
  {
    SCOPED_TRACE("two valid signatures");
    auto job = verify(signed_);
    EXPECT_EQ(VerifyFile(*job), 0x21002FFFu);
    EXPECT_EQ(Number(*job, 0x80002002u), 2);
    // The XML results stand in the same items as the CMS ones, at the base id plus the signature's
    // index in the document.
    for (DWORD n = 0; n < 2; ++n) {
      EXPECT_EQ(static_cast<DWORD>(Number(*job, 0x800022F0u + n)), 0x21002FFFu);
      EXPECT_EQ(Number(*job, 0x80002210u + n), 1) << "the reference";
      EXPECT_EQ(Number(*job, 0x80002220u + n), 1) << "the signature value";
      EXPECT_EQ(Text(*job, 0x80002060u + n), "1.2.840.113549.1.1.11");
      EXPECT_EQ(Text(*job, 0x80002070u + n), Base64(qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer))));
      // The details: both checks passed, the chain's trust basis at the root's level 6 and the
      // catalogue that judged the algorithms.
      const std::string details = Text(*job, 0x80002240u + n);
      // The expected texts are taken by number from the kernel's own table, so the check is on
      // order and layout and not on the wording.
      const auto kernel = [](UINT number) { return Std(CqemKernelText(number)); };
      EXPECT_EQ(details.find(kernel(4151) + ":\r\n\t" + kernel(4153) + "\r\n" + kernel(4155) + ":\r\n\t" + kernel(4153)),
                0u) << details;
      // The heading must be followed at once by the text of the level. Finding both somewhere in
      // the details would not show that they belong together.
      EXPECT_NE(details.find("\r\n" + kernel(5107) + ":\r\n\t" + kernel(5093) + "\r\n"), std::string::npos) << details;
      EXPECT_NE(details.find("\tTest catalogue (" + kernel(831) + " 1)\r\n"), std::string::npos) << details;
    }
    const std::string summary = Text(*job, 0x80002003u);
    EXPECT_EQ(summary.find(Std(CqemKernelText(4099)) + "\r\n" + Std(CqemKernelText(4106))), 0u) << summary;
  }
  {
    SCOPED_TRACE("one changed byte of the referenced data");
    std::string text = qem::testing::ReadWholeFile(signed_);
    const size_t at = text.find("9.876,54");
    ASSERT_NE(at, std::string::npos);
    // Turns 9.876,54 into 8.876,54. The file keeps its length and stays well-formed XML, so the
    // digest of the reference is what fails.
    text[at] = '8';
    const std::string changed = m_folder + "/angebot_changed.xml";
    std::ofstream(changed, std::ios::binary) << text;
    auto job = verify(changed);
    EXPECT_EQ(VerifyFile(*job), 0xE1002002u);
    EXPECT_EQ(Number(*job, 0x80002210u), -1);
  }
  {
    SCOPED_TRACE("no signature");
    const std::string plain = m_folder + "/plain.xml";
    std::ofstream(plain) << "<?xml version=\"1.0\"?>\n<Angebot><Daten>x</Daten></Angebot>\n";
    auto job = verify(plain);
    EXPECT_EQ(VerifyFile(*job), 0xE1002001u);
    EXPECT_EQ(Number(*job, 0x80002002u), 0);
    EXPECT_EQ(Text(*job, 0x80002003u), Std(CqemKernelText(4098)) + "\r\n");
  }
  {
    SCOPED_TRACE("no revocation list at all: valid with a warning, and the summary says so");
    // An empty map means no answer about any certificate. The signature itself still checks out,
    // so the status is a warning with top bits 2 and not a failure.
    std::ofstream(m_map) << "";
    auto job = verify(signed_);
    EXPECT_EQ(VerifyFile(*job), 0xA1002005u);
    const std::string summary = Text(*job, 0x80002003u);
    EXPECT_EQ(summary.find(Std(CqemKernelText(4103)) + Std(CqemKernelText(4104)) + "\r\n"), 0u) << summary;
    std::ofstream(m_map) << LaterListsMap(later);
  }
  {
    SCOPED_TRACE("not XML");
    // The plain text document serves as input that cannot be parsed. The code differs from that of
    // an XML file without a signature above, which is read and counted as 0 signatures.
    auto job = verify(m_data);
    EXPECT_EQ(VerifyFile(*job), 0xE100FFFCu) << "the component's failure";
  }
}

// A signer whose certificate restricts its use has the summary say so (text 5493); Erika's
// certificate carries no restriction.
TEST_F(VerifyJobTest, AnXmlSignersRestrictionIsNamedInTheSummary) {
  const StagedXmlComponent component;
  ASSERT_TRUE(component.Loaded());
  // Cuts the second signature out of the template, from its start to the closing root tag, so that
  // one signer is left and the summary speaks of that one alone. The ASSERT guards the position:
  // erase would throw on npos.
  std::string single = XmlTemplate("Los 7");
  const size_t second = single.find("  <Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"s2\"");
  ASSERT_NE(second, std::string::npos);
  single.erase(second, single.find("</Angebot>") - second);
  // The sentence stands on a line of its own, indented by eight blanks. The same form is looked
  // for in the CMS summary below.
  const std::string restriction = "\r\n        " + Std(CqemKernelText(5493));
  struct Case { const char* name; std::string_view certificate, key; bool restricted; };
  const Case cases[] = {
      {"Erika", qem::testing::kSignerCert, qem::testing::kSignerKey, false},
      {"a restricted signer", qem::testing::kTenderExtCert, "tender_ext.key", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = m_folder + "/restricted.tmpl.xml", out = m_folder + "/restricted.xml";
    std::ofstream(in) << single;
    const auto made = RunCommand({"xmlsec1", "--sign", "--id-attr:Id", "Daten", "--id-attr:Id",
                                  "http://www.w3.org/2000/09/xmldsig#:Signature", "--node-id", "s1", "--privkey-pem",
                                  PkiFile(c.key) + "," + PkiFile(c.certificate), "--output", out, in});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, out);
    AddNumber(job, QEMJOB_NP_FILETYPE, 1);
    AddNumber(job, QEMJOB_NP_SIGNATUREFORMAT, 0x100);
    // The status is left aside, since it also depends on the revocation answers. What matters is
    // that the signature value verified and what the summary says about the signer.
    static_cast<void>(VerifyFile(job));
    ASSERT_EQ(Number(job, 0x80002220u), 1) << "the signature value verified";
    const std::string summary = Text(job, 0x80002003u);
    EXPECT_EQ(summary.find(restriction) != std::string::npos, c.restricted) << summary;

    // The CMS summary says the same of the same signer.
    const std::string signature = Sign(std::string("restricted_") + (c.restricted ? "1" : "0") + ".p7m", false,
                                       {{"-signer", PkiFile(c.certificate), "-inkey", PkiFile(c.key)}});
    CqemWrapIqemJob cms;
    AddText(cms, QEMJOB_NP_INPUTFILENAME, signature);
    AddNumber(cms, QEMJOB_NP_FILETYPE, 114);
    // The core's texts, with the restriction sentence named by its number.
    struct Numbered final : CqemLanguageTexts {
      // Answers one number with a marker and passes the others on. So the CMS summary shows that
      // it asked for this text, whatever the sentence reads in the language used.
      DWORD FindText(DWORD number, CqemString& out) const noexcept override {
        if (number != 5493) return german.FindText(number, out);
        out.SetText("T5493");
        return QEM_S_OK;
      }
      DWORD GetLanguageCode(CqemString& out) const noexcept override { return german.GetLanguageCode(out); }
      CqemGermanTexts german;
    } numbered;
    // The texts are process-wide and `numbered` is a local object, so the earlier ones are set
    // back right after the run, before a check can end the loop's turn.
    CqemLanguageTexts& before = CqemGetLanguageTexts();
    CqemSetLanguageTexts(&numbered);
    static_cast<void>(VerifyFile(cms));
    CqemSetLanguageTexts(&before);
    const std::string overview = Text(cms, 0x80002003u);
    EXPECT_EQ(overview.find("\r\n        T5493") != std::string::npos, c.restricted) << overview;
  }
}

// One SHA-1 signature with a XAdES signing time in a referenced object.
std::string Sha1XadesTemplate(const std::string& signingTime) {
  // Two references, one to the data and one to the signed properties. The signing time is thereby
  // covered by the signature and can be set freely by the template, so a test can place it before
  // or after an algorithm's end.
  return "<?xml version=\"1.0\"?>\n<Angebot xmlns=\"urn:test:angebot\">\n  <Daten Id=\"daten\">Los 7</Daten>\n"
         "  <Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"s1\">\n    <SignedInfo>\n"
         "      <CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\n"
         "      <SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>\n"
         "      <Reference URI=\"#daten\"><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
         "<DigestValue/></Reference>\n"
         "      <Reference URI=\"#props\"><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
         "<DigestValue/></Reference>\n    </SignedInfo>\n    <SignatureValue/>\n"
         "    <KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>\n"
         "    <Object><QualifyingProperties xmlns=\"http://uri.etsi.org/01903/v1.3.2#\" Target=\"#s1\">"
         "<SignedProperties Id=\"props\"><SignedSignatureProperties><SigningTime>" + signingTime +
         "</SigningTime></SignedSignatureProperties></SignedProperties></QualifyingProperties></Object>\n"
         "  </Signature>\n</Angebot>\n";
}

TEST_F(VerifyJobTest, AWeakXmlSignatureIsNotDescribedAsQualifiedOnceItsAlgorithmsEnded) {
  CqemModule& component = CqemKernelFixedModules().XmlSignature();
  ASSERT_TRUE(CqemSucceeded(component.Load((fs::path(std::getenv("QEM_STAGE_DIR")) / "qemXMLsig.so").c_str())));
  // Undoes three things later tests would notice: the loaded component, the changed catalogue and
  // the extra name file beside it. It is declared only after the load succeeded, so a failed load
  // leaves nothing to undo.
  struct Restore {
    CqemModule& module;
    ~Restore() {
      static_cast<void>(module.Unload());
      std::ofstream(s_catalogue) << kPlainCatalogue;
      fs::remove(fs::path(s_catalogue).parent_path() / "qemOID.ini");
    }
  } restore{component};
  // SHA-1 and sha1WithRSA suitable until 2025 under the root's policy; its description.
  std::ofstream(s_catalogue) << "[General]\nDescription=Test catalogue\nVersion=3\n"
                                "[1.3.6.1.4.1.32473.2.49.1]\n0=2\n1=P2001\n2=P2025\n"
                                "[P2001]\nDate=2001-01-01\n1.3.14.3.2.26=0\n1.2.840.113549.1.1.5=0\n"
                                "2.16.840.1.101.3.4.2.1=0\n1.2.840.113549.1.1.11=0\n"
                                "[P2025]\nDate=2025-01-01\n2.16.840.1.101.3.4.2.1=0\n1.2.840.113549.1.1.11=0\n";
  // The description exists under a German key only. That is what the third case needs: a user with
  // English set must still get this text.
  std::ofstream(fs::path(s_catalogue).parent_path() / "qemOID.ini")
      << "[1.3.6.1.4.1.32473.2.49.1]\r\ndeuSignatureDescription=Qualifizierte Test-Signatur\r\n";
  CqemCertList anchors;
  for (DWORD i = 0; i < TrustedAnchors().GetCount(); ++i) static_cast<void>(anchors.AddCopyUnique(*TrustedAnchors().GetAt(i)));
  CqemString policy;
  ASSERT_EQ(policy.SetBytes("\x06\x0B\x2B\x06\x01\x04\x01\x81\xFD\x59\x02\x31\x01", 13), 1u);
  static_cast<void>(anchors.GetAt(0)->m_trustAttributes.AddUnique(policy));
  LaterRevocation later(m_folder + "/later_weak_xml");
  std::ofstream(m_map) << LaterListsMap(later);

  const std::string key = PkiFile(qem::testing::kSignerKey) + "," + PkiFile(qem::testing::kSignerCert);
  // A number without a text comes back as "Text 5505"; the sentence written out here is then the
  // one to expect.
  const std::string weak = Std(CqemKernelText(5505)) == "Text 5505" ? "Die Signatur ist wegen schwacher Algorithmen nicht qualifiziert."
                                                                   : Std(CqemKernelText(5505));
  // The user's language English, where the file has German only: the German description.
  EnglishUser english;
  CqemLanguageTexts& before = CqemGetLanguageTexts();
  struct Case { const char* name; const char* signingTime; bool described; bool inEnglish; };
  // All three are verified now, so the status is the same for each. The description depends on the
  // signing time instead: 2024-06-15 lies before the catalogue's 2025-01-01, so the signature was
  // made while the algorithms counted; 2025-06-15 lies after it.
  const Case cases[] = {
      {"signed before SHA-1 ended", "2024-06-15T10:00:00Z", true, false},
      {"signed after SHA-1 ended", "2025-06-15T10:00:00Z", false, false},
      {"signed before, the user's language English", "2024-06-15T10:00:00Z", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each case, so the English texts do not carry over into a later one.
    CqemSetLanguageTexts(c.inEnglish ? &english : &before);
    const std::string in = m_folder + "/weak.tmpl.xml", out = m_folder + "/weak.xml";
    std::ofstream(in) << Sha1XadesTemplate(c.signingTime);
    // The signed properties need their Id declared too, with their own namespace; without it the
    // second reference would not resolve.
    const auto made = RunCommand({"xmlsec1", "--sign", "--id-attr:Id", "Daten", "--id-attr:Id",
                                  "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", "--id-attr:Id",
                                  "http://www.w3.org/2000/09/xmldsig#:Signature", "--node-id", "s1", "--privkey-pem",
                                  key, "--output", out, in});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, out);
    AddNumber(job, QEMJOB_NP_FILETYPE, 1);
    AddNumber(job, QEMJOB_NP_SIGNATUREFORMAT, 0x100);
    CqemVerifyJob verify(kQemVerifyFile, m_kernel);
    verify.m_dwDoJobFlags = kNoDialogs;
    verify.m_pTrustAnchors = &anchors;
    EXPECT_EQ(verify.Run(&job), 0xA1002006u) << "valid, an algorithm not suitable now";
    EXPECT_EQ(Number(job, 0x80002320u), -1);
    EXPECT_EQ(Text(job, 0x80002340u), "2025-01-01");
    // The details name the unsuitable algorithms and the date up to which they counted.
    std::string until = Std(CqemKernelText(5486));
    // The date replaces the %1 in the text; a text without the mark is used as it is.
    if (const size_t at = until.find("%1"); at != std::string::npos) until.replace(at, 2, "2025-01-01");
    const std::string details = Text(job, 0x80002240u);
    // Text 4153 is the one for a passed check. The note on the unsuitable algorithm follows
    // directly below it, so the details say both: the value is right, the algorithm is weak.
    EXPECT_NE(details.find(Std(CqemKernelText(4153)) + "\r\n\t" + Std(CqemKernelText(5450))), std::string::npos)
        << details;
    EXPECT_NE(details.find(Std(CqemKernelText(4153)) + "\r\n\t" + Std(CqemKernelText(5451))), std::string::npos)
        << details;
    EXPECT_NE(details.find("\t" + until + "\r\n"), std::string::npos) << details;
    const std::string text = Text(job, 0x80002003u);
    EXPECT_EQ(text.find(Std(CqemKernelText(4103)) + Std(CqemKernelText(5454))), 0u) << "valid, algorithms not suitable";
    // The two sentences exclude each other: the summary has the description or the note on weak
    // algorithms, and this pair of checks fails if both or neither appear.
    EXPECT_EQ(text.find("Qualifizierte Test-Signatur") != std::string::npos, c.described) << text;
    EXPECT_EQ(text.find(weak) != std::string::npos, !c.described) << text;
  }
  CqemSetLanguageTexts(&before);
}

TEST_F(VerifyJobTest, TamperedContentNoSignerAndARevokedSignerFail) {
  const std::string detached = Sign("tampered.p7s", true, {Erika()});
  const std::string changed = m_folder + "/changed.txt";
  // Same length as the signed document and one digit changed, so the difference can only be found
  // through the digest.
  std::ofstream(changed, std::ios::binary) << "Angebot fuer Los 7, Summe 1.876,54 EUR\r\n";
  {
    SCOPED_TRACE("tampered content");
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, changed);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    AddText(job, 0x80001050u, detached);
    EXPECT_EQ(VerifyFile(job), 0xE1002002u) << "not masked by the good certificate";
    EXPECT_EQ(Number(job, 0x800022F0u), static_cast<LONG>(0xE1002002u));
    EXPECT_EQ(Number(job, 0x80002210u), -1);
  }
  {
    SCOPED_TRACE("no signer");
    const std::string empty = m_folder + "/empty.p7b";
    // A certificates-only file: a well-formed SignedData with certificates and no signer. It
    // loads, which sets it apart from the files of noise in the next test.
    const auto made = RunCommand({"openssl", "crl2pkcs7", "-nocrl", "-certfile", PkiFile(qem::testing::kSignerCert),
                                  "-outform", "DER", "-out", empty});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, empty);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    EXPECT_EQ(VerifyFile(job), 0xE1002001u);
    EXPECT_EQ(Number(job, 0x80002002u), 0);
    EXPECT_EQ(Number(job, 0x80002004u), static_cast<LONG>(0xE1002001u));
    // With no signer no per-signer item may be written. The summary 0x80002003 is allowed but not
    // required; it is put between the other two, because ItemIds answers in ascending order.
    std::vector<DWORD> expected = {0x80002002u, 0x80002004u};
    if (job.FindItem(0x80002003u)) expected.insert(expected.begin() + 1, 0x80002003u);
    EXPECT_EQ(ItemIds(job, 0x80002002u, 0x800023FFu), expected);
  }
  {
    SCOPED_TRACE("revoked signer");
    // Replaces the map from SetUp, whose list of CA 1 has no entries; this one names the signer
    // used below.
    WriteRevocationMap(m_map, qem::testing::kCrlRevoked);
    const std::string signature =
        Sign("max.p7m", false, {{"-signer", PkiFile(qem::testing::kRevokedSignerCert), "-inkey",
                                 PkiFile(qem::testing::kRevokedSignerKey)}});
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    EXPECT_EQ(VerifyFile(job), 0xE1002004u);
  }
}

TEST_F(VerifyJobTest, NoLoadableSignatureAnswersAFailureAndANotValidStatusInEveryJob) {
  const std::string noise = "\x30\x03\x02\x01no signature, only bytes";
  // Named after a content file that does not exist.
  const std::string detached = Sign("gone.txt.p7s", true, {Erika()});
  // The items must say "not valid" on their own, for a caller that reads them and not the answer.
  // A status of 0 has 0 in its top bits and would look like the class of 0x21002FFF.
  const auto expectNotValid = [&](CqemWrapIqemJob& job, DWORD answer) {
    EXPECT_TRUE(answer != 0 && !CqemSucceeded(answer)) << std::hex << answer;
    EXPECT_EQ(Number(job, 0x80002004u), static_cast<LONG>(0xE1002000u)) << "never 0, class 00";
    EXPECT_EQ(Number(job, 0x80002002u), 0);
    EXPECT_EQ(job.FindItem(0x800022F0u), nullptr) << "no signer reads as checked";
  };
  // With flags -1 a job answers with the number of signers. A load that fails must still answer
  // with a failure there and not with a count.
  for (const LONG flags : {0L, -1L}) {
    SCOPED_TRACE(flags);
    {
      SCOPED_TRACE("file of bytes that are no SignedData");
      const std::string file = m_folder + "/noise.p7m";
      qem::testing::WriteWholeFile(file, noise);
      CqemWrapIqemJob job;
      AddText(job, QEMJOB_NP_INPUTFILENAME, file);
      AddNumber(job, QEMJOB_NP_FILETYPE, 114);
      AddNumber(job, QEMJOB_NP_FLAGS, flags);
      const DWORD answer = VerifyFile(job);
      EXPECT_EQ(answer, QEM_E_INVALID_PARAMETER);
      expectNotValid(job, answer);
    }
    {
      SCOPED_TRACE("detached signature whose content is missing");
      CqemWrapIqemJob job;
      AddText(job, QEMJOB_NP_INPUTFILENAME, detached);
      AddNumber(job, QEMJOB_NP_FILETYPE, 0x40000000);  // a separate signature: content beside it
      AddNumber(job, QEMJOB_NP_FLAGS, flags);
      const DWORD answer = VerifyFile(job);
      // The code of the failed open comes through as the answer, while the status item has the
      // general value for a signature that is not valid.
      EXPECT_EQ(answer, 0xEFFF0002u) << "the content's open failure";
      expectNotValid(job, answer);
    }
    for (const bool separate : {false, true}) {
      SCOPED_TRACE(separate ? "data with a separate signature of noise" : "data of noise");
      const std::string data = separate ? std::string("Los 7") : noise;
      CqemWrapIqemJob job;
      // Data handed over directly comes with the digest of what the user was shown. These digests
      // fit their data, so the failure comes from the noise and not from the comparison of shown
      // data.
      AddText(job, 0x800010C0u, Base64(data));
      AddText(job, 0x80001610u, Base64(DigestInfo(kQemIdSha256, data)));
      if (separate) {
        // The separate signature is shown data too and brings a digest of its own in the next
        // item.
        AddText(job, 0x80001051u, Base64(noise));
        AddText(job, 0x80001052u, Base64(DigestInfo(kQemIdSha256, noise)));
      }
      AddNumber(job, QEMJOB_NP_FLAGS, flags);
      const DWORD answer = VerifyFile(job, kQemVerifyData);
      EXPECT_EQ(answer, QEM_E_INVALID_PARAMETER);
      expectNotValid(job, answer);
    }
  }
  // The same detached signature with its content beside it is valid.
  CqemWrapIqemJob job;
  AddText(job, QEMJOB_NP_INPUTFILENAME, m_data);
  AddNumber(job, QEMJOB_NP_FILETYPE, 114);
  AddText(job, 0x80001050u, detached);
  // Tests the class only: 0xE1002002 shifted by 30 gives 3, 0x61002FF0 gives 1. The map from SetUp
  // holds lists older than the signature, so the exact status is not the full 0x21002FFF, and it
  // is not the point here.
  EXPECT_NE(VerifyFile(job) >> 30, 3u);
  EXPECT_EQ(Number(job, 0x80002002u), 1);
}

TEST_F(VerifyJobTest, ResultItemsMatchOpensslsView) {
  const std::string signature = Sign("items.p7m", false, {Erika()});
  CqemWrapIqemJob job;
  AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
  AddNumber(job, QEMJOB_NP_FILETYPE, 114);
  static_cast<void>(VerifyFile(job));
  const std::string print =
      RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signature}).output;
  EXPECT_EQ(Text(job, 0x80002070u), Base64(qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer))));
  // Follows from the signer's key: an RSA signature value is as long as the modulus.
  EXPECT_EQ(Number(job, 0x80002200u), 2048) << "bits of the signature value";
  EXPECT_EQ(Text(job, 0x80002050u), "2.16.840.1.101.3.4.2.1");
  EXPECT_NE(print.find("algorithm: " + std::string("rsaEncryption")), std::string::npos) << print;
  EXPECT_NE(Text(job, 0x80002010u), "<none>") << "openssl writes signingTime";
  EXPECT_EQ(Text(job, 0x80002040u), "<none>") << "no unsigned attributes";
  // The signed attributes are the [0] content openssl printed: contentType, signingTime,
  // messageDigest (and its capabilities).
  CqemString attributes;
  CqemString text;
  text.SetText(Text(job, 0x80002030u).c_str());
  ASSERT_EQ(attributes.Base64Decode(text), 1u);
  // The 11 bytes are the complete DER element of the signingTime OID, tag and length included. The
  // length is given because the search is on bytes and not on text.
  EXPECT_NE(Std(attributes).find(std::string("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x05", 11)),
            std::string::npos);
  const std::string serial =
      RunCommand({"openssl", "x509", "-in", PkiFile(qem::testing::kSignerCert), "-noout", "-serial"}).output;
  // openssl prints the serial in hexadecimal after "serial=", so the item has to use the same
  // digits and the same case to be found in it.
  EXPECT_NE(serial.find(Text(job, 0x800020B0u)), std::string::npos) << serial;
}

TEST_F(VerifyJobTest, ASeparateSignatureNamedByItsExtensionIsCheckedAgainstItsContent) {
  const std::string content = m_folder + "/a.pdf";
  std::ofstream(content, std::ios::binary) << m_content;
  // Signs m_data, whose bytes are the same as those just written to a.pdf. The content's name is
  // the signature's name without its last extension.
  const std::string signature = Sign("a.pdf.p7s", true, {Erika()});
  CqemWrapIqemJob job;
  AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
  AddNumber(job, QEMJOB_NP_FILETYPE, static_cast<LONG>(0x40000000));
  EXPECT_NE(VerifyFile(job) >> 30, 3u);
  // Exchanges the content behind an unchanged signature. The failure shows that the file beside
  // the signature is really read.
  std::ofstream(content, std::ios::binary) << "anders";
  CqemWrapIqemJob changed;
  AddText(changed, QEMJOB_NP_INPUTFILENAME, signature);
  AddNumber(changed, QEMJOB_NP_FILETYPE, static_cast<LONG>(0x40000000));
  EXPECT_EQ(VerifyFile(changed), 0xE1002002u);
}

TEST_F(VerifyJobTest, ShownDataIsRewrittenAsSha256OrStopsTheKernel) {
  const std::string signature = Sign("shown.p7m", false, {Erika()});
  {
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    AddNumber(job, QEMJOB_NP_FLAGS, -1);
    // The shown data is the input file as a whole, here the signature file with its embedded
    // content, and not the content alone.
    AddText(job, QEMJOB_NP_DATADIGEST, Base64(DigestInfo(kQemIdSha1, qem::testing::ReadWholeFile(signature))));
    EXPECT_EQ(VerifyFile(job), 1u) << "flags -1: the number of signers";
    EXPECT_EQ(Text(job, QEMJOB_NP_DATADIGEST),
              Base64(DigestInfo(kQemIdSha256, qem::testing::ReadWholeFile(signature))));
    // A matching SHA-1 form is accepted and replaced, so the kernel goes on. The next case shows
    // the other outcome.
    EXPECT_FALSE(m_kernel.IsStopping());
  }
  {
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    AddText(job, QEMJOB_NP_DATADIGEST, Base64(DigestInfo(kQemIdSha256, "other data")));
    // Data that differs from what was shown ends more than this job: the kernel is told to stop
    // and no result item is left behind.
    EXPECT_EQ(VerifyFile(job), 0xE100F003u);
    EXPECT_TRUE(m_kernel.IsStopping());
    EXPECT_EQ(ItemIds(job, 0x80002002u, 0x800023FFu), std::vector<DWORD>{}) << "no results written";
  }
  {
    SCOPED_TRACE("a SHA-1 form that differs, with the message flag");
    // A kernel of its own, because m_kernel is already stopping from the case before and could not
    // show that this run stops it.
    CqemSEM kernel;
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    AddText(job, QEMJOB_NP_DATADIGEST, Base64(DigestInfo(kQemIdSha1, "other data")));
    CqemVerifyJob verify(kQemVerifyFile, kernel);
    // The one flag value in this test that lets the message appear; VerifyFile would set
    // kNoDialogs, so the job is built by hand.
    verify.m_dwDoJobFlags = 0x20000000u;
    verify.m_pTrustAnchors = &TrustedAnchors();
    // Without a screen the box is answered at once and written to stderr.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(verify.Run(&job), 0xE100F003u);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(kernel.IsStopping());
    const std::string expected = Std(CqemKernelText(5095)) + "\r\n" + Std(CqemKernelText(820));
    // The title must be the job's own caption. The arrow begins the answer given to the box, which
    // the check leaves open.
    EXPECT_NE(shown.find("message box \"" + Std(job.GetCaption()) + "\": " + expected + " -> "), std::string::npos)
        << shown;
    EXPECT_EQ(ItemIds(job, 0x80002002u, 0x800023FFu), std::vector<DWORD>{});
  }
}

TEST_F(VerifyJobTest, VerifyDataNeedsItsShownDigestAndTheProtocolIsWellFormed) {
  const std::string signature = qem::testing::ReadWholeFile(Sign("data.p7m", false, {Erika()}));
  {
    CqemWrapIqemJob job;
    AddText(job, 0x800010C0u, Base64(signature));
    CqemVerifyJob verify(kQemVerifyData, m_kernel);
    verify.m_dwDoJobFlags = kNoDialogs;
    verify.m_pTrustAnchors = &TrustedAnchors();
    // Without the digest of the shown data the job refuses to start, even though the signature
    // itself is good.
    EXPECT_EQ(verify.Run(&job), 0xE100FFFCu);
    EXPECT_EQ(ItemIds(job, 0x80002002u, 0x800023FFu), std::vector<DWORD>{});
  }
  const std::string protocol = m_folder + "/protocol.xml";
  // Removes a protocol from an earlier run, so that what is read below was written by this job.
  fs::remove(protocol);
  CqemWrapIqemJob job;
  AddText(job, 0x800010C0u, Base64(signature));
  AddText(job, 0x80001610u, Base64(DigestInfo(kQemIdSha256, signature)));
  AddText(job, 0x80003010u, protocol);
  CqemVerifyJob verify(kQemVerifyData, m_kernel);
  verify.m_dwDoJobFlags = kNoDialogs;
  verify.m_pTrustAnchors = &TrustedAnchors();
  EXPECT_NE(verify.Run(&job) >> 30, 3u);
  EXPECT_EQ(Number(job, 0x80002002u), 1);
  const std::string text = qem::testing::ReadFileOrEmpty(protocol);
  EXPECT_NE(text.find("<SignedData>"), std::string::npos) << text;
  EXPECT_NE(text.find("<VerificationResult>"), std::string::npos) << text;
  // With --noout xmllint prints nothing and answers by its exit code alone; without a schema it
  // checks that the file is well-formed, not its content.
  EXPECT_EQ(RunCommand({"xmllint", "--noout", protocol}).exitCode, 0);
}

TEST_F(VerifyJobTest, TheRunnerBuildsTheVerifyJobForTheVerificationRows) {
  CqemWrapIqemJob job;
  // Goes through the runner instead of building the job. The answer is the verify job's own
  // refusal of a job without an input file, which shows that the runner built and ran it.
  EXPECT_EQ(CqemRunWorker(m_kernel, CqemWorkerClass::VerifyJob, kQemVerifyFile, job, static_cast<LONG>(kNoDialogs)),
            0xE100FFFCu) << "no input file";
  EXPECT_EQ(CqemDigestInfoToAlgId(Bytes(DigestInfo(kQemIdSha1, "x"))), static_cast<DWORD>(kQemIdSha1));
  EXPECT_EQ(CqemDigestInfoToAlgId(Bytes(DigestInfo(kQemIdSha512, "x"))), static_cast<DWORD>(kQemIdSha512));
  // Two bytes that announce five more and end there. They must give an error and no algorithm id.
  EXPECT_EQ(CqemDigestInfoToAlgId(Bytes("\x30\x05")), 0xE100FFFCu);
}

TEST_F(VerifyJobTest, TwentySignersReportTwentyAndWriteItemsForSixteen) {
  // Twenty times the same signer, so Sign is called without certificates and adds the one
  // certificate itself.
  std::vector<std::vector<std::string>> signers(20, Erika());
  const std::string signature = Sign("twenty.p7m", false, signers, true);
  CqemWrapIqemJob job;
  AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
  AddNumber(job, QEMJOB_NP_FILETYPE, 114);
  static_cast<void>(VerifyFile(job));
  EXPECT_EQ(Number(job, 0x80002002u), 20);
  // The per-signer ids are 16 apart. An item for the seventeenth signer would be 0x800022F0 + 16 =
  // 0x80002300, which already has a meaning of its own as the catalogue's description. The count,
  // in contrast, is the true 20.
  EXPECT_EQ(ItemIds(job, 0x800022F0u, 0x800022FFu).size(), 16u);
  EXPECT_EQ(ItemIds(job, 0x80002070u, 0x8000207Fu).size(), 16u);
}

TEST_F(VerifyJobTest, DigestVerificationAndTheCertificateCheck) {
  const std::string signature = qem::testing::ReadWholeFile(Sign("digest.p7s", true, {Erika(), Erika()}, true));
  // The job never sees the document, just its digest and the detached signature. Flags of 0 are
  // not added as an item, which covers the case of a caller who sets none.
  const auto digestJob = [&](const std::string& data, LONG flags) {
    auto job = std::make_unique<CqemWrapIqemJob>();
    AddText(*job, 0x80000090u, Base64(DigestInfo(kQemIdSha256, data)));
    AddText(*job, 0x800000B0u, Base64(signature));
    if (flags) AddNumber(*job, QEMJOB_NP_FLAGS, flags);
    return job;
  };
  {
    auto job = digestJob(m_content, 0);
    const DWORD result = VerifyFile(*job, kQemVerifyDigest);
    EXPECT_NE(result >> 30, 3u) << std::hex << result;
    EXPECT_EQ(Number(*job, 0x80002210u), 1);
  }
  {
    auto job = digestJob("other content", 0);
    EXPECT_EQ(VerifyFile(*job, kQemVerifyDigest), 0xE1002002u);
  }
  {
    auto job = digestJob(m_content, -1);
    // Two, because the signature was made with the same signer twice. The answer is the count,
    // while the results are written as usual.
    EXPECT_EQ(VerifyFile(*job, kQemVerifyDigest), 2u) << "flags -1: the number of signers";
    EXPECT_EQ(Number(*job, 0x80002002u), 2) << "results still written";
  }
  {
    CqemWrapIqemJob job;
    // A signature without a digest to compare it with is refused as bad input and is not reported
    // as a mismatch.
    AddText(job, 0x800000B0u, Base64(signature));
    EXPECT_EQ(VerifyFile(job, kQemVerifyDigest), 0xE100FFFCu);
  }

  // 0x2120: the revoked max and erika, from a PEM file or as base64 (which wins over the file).
  WriteRevocationMap(m_map, qem::testing::kCrlRevoked);
  {
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, PkiFile(qem::testing::kRevokedSignerCert));
    // The certificate check answers with the same code as the signature of a revoked signer above.
    EXPECT_EQ(VerifyFile(job, kQemVerifyCertificate), 0xE1002004u);
    EXPECT_EQ(Text(job, 0x80002070u),
              Base64(qem::testing::ReadWholeFile(PkiFile(qem::testing::kRevokedSignerCertDer))));
  }
  {
    CqemWrapIqemJob job;
    // The two sources name different certificates, the file the revoked one. So both the result
    // and the certificate item show which of them was used.
    AddText(job, 0x80000010u, Base64(qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer))));
    AddText(job, QEMJOB_NP_INPUTFILENAME, PkiFile(qem::testing::kRevokedSignerCert));
    EXPECT_NE(VerifyFile(job, kQemVerifyCertificate) >> 30, 3u);
    EXPECT_EQ(Text(job, 0x80002070u), Base64(qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer))));
  }
  {
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, m_data);
    EXPECT_EQ(VerifyFile(job, kQemVerifyCertificate), 0xE100FFFCu) << "not a certificate";
  }
}

TEST_F(VerifyJobTest, TimeStampTokensAgainstDataAndFiles) {
  const std::string config = m_folder + "/tsa.cnf";
  // Settings for openssl's own time stamp authority. The serial file named here has to exist
  // before the reply is made, so it is written next.
  std::ofstream(config) << "[tsa]\ndefault_tsa = t\n[t]\nserial = " << m_folder << "/tsa_serial"
                        << "\nsigner_cert = " << PkiFile(qem::testing::kTsaCert)
                        << "\ncerts = " << PkiFile(qem::testing::kIntermediateCert)
                        << "\nsigner_key = " << PkiFile(qem::testing::kTsaKey)
                        << "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\n"
                           "digests = sha256\ness_cert_id_alg = sha256\n";
  std::ofstream(m_folder + "/tsa_serial") << "01\n";
  const std::string query = m_folder + "/query.tsq", token = m_folder + "/token.tst";
  // The query holds the document's digest and not the document. With -cert it asks the authority
  // to put its certificate into the token, where the job finds it.
  ASSERT_EQ(RunCommand({"openssl", "ts", "-query", "-data", m_data, "-sha256", "-cert", "-out", query}).exitCode, 0);
  // With -token_out openssl writes the bare token without the response around it, the form that
  // the job's items take.
  const auto reply = RunCommand({"openssl", "ts", "-reply", "-config", config, "-queryfile", query, "-token_out",
                                 "-out", token});
  ASSERT_EQ(reply.exitCode, 0) << reply.output;
  const std::string tokenBase64 = Base64(qem::testing::ReadWholeFile(token));
  const auto run = [&](CqemWrapIqemJob& job) { return VerifyFile(job, kQemVerifyTimeStamp); };
  {
    SCOPED_TRACE("data form, token as base64");
    CqemWrapIqemJob job;
    AddText(job, 0x800010C0u, Base64(m_content));
    AddText(job, 0x80000130u, tokenBase64);
    const DWORD status = run(job);
    EXPECT_NE(status >> 30, 3u) << std::hex << status << " bits " << Number(job, 0x800022D0u);
    EXPECT_EQ(static_cast<DWORD>(Number(job, 0x80002004u)), status);
    EXPECT_NE(Text(job, 0x800022E0u), "<none>");
    // The item that holds the signer's certificate for a signature holds the authority's for a
    // token.
    EXPECT_EQ(Text(job, 0x80002070u), Base64(qem::testing::ReadWholeFile(PkiFile(qem::testing::kTsaCertDer))));
    // The algorithm check's texts: the installation's catalogue, no unsuitable algorithm.
    EXPECT_EQ(Text(job, 0x80002300u), "Test catalogue");
    EXPECT_EQ(Text(job, 0x80002310u), "1");
    // Here the date item is not written at all when no algorithm is unsuitable.
    EXPECT_EQ(Text(job, 0x80002340u), "<none>");
  }
  {
    SCOPED_TRACE("file form, token file");
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, m_data);
    AddText(job, 0x80001031u, token);
    EXPECT_NE(run(job) >> 30, 3u);
  }
  {
    SCOPED_TRACE("other data");
    CqemWrapIqemJob job;
    AddText(job, 0x800010C0u, Base64("other data"));
    AddText(job, 0x80000130u, tokenBase64);
    // The token itself is good but covers another digest: the same code as for a signature over
    // changed content. Bytes that are no token, below, are refused as bad input instead.
    EXPECT_EQ(run(job), 0xE1002002u);
  }
  {
    SCOPED_TRACE("no token");
    CqemWrapIqemJob job;
    AddText(job, 0x800010C0u, Base64(m_content));
    AddText(job, 0x80000130u, Base64("not a token"));
    EXPECT_EQ(run(job), 0xE100FFFCu);
  }
}

TEST_F(VerifyJobTest, OcspAnswersAreClassifiedAndNoUnestablishedRevokedOrForeignAnswerIsPositive) {
  // The two files go into the same two items whichever is which. The cases below swap them, so the
  // job has to tell certificate and response apart by their content.
  const auto run = [&](const std::string& first, const std::string& second) {
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, PkiFile(first));
    AddText(job, 0x80001031u, PkiFile(second));
    const DWORD status = VerifyFile(job, kQemVerifyOcspResponse);
    EXPECT_TRUE(job.FindItem(0x80002290u)) << "the response's status values are written";
    EXPECT_TRUE(job.FindItem(0x800022C0u));
    EXPECT_EQ(Text(job, 0x80002300u), "Test catalogue") << "the responder's algorithm check";
    EXPECT_EQ(Text(job, 0x80002310u), "1");
    return status;
  };
  // The certificate first, the response second: classified by content. The good answer of the
  // delegated responder, whose own certificate CA 1's list covers, is a success.
  EXPECT_EQ(run(std::string(qem::testing::kSignerCertDer), std::string(qem::testing::kOcspResponseGood)), 0x21002FFFu);
  // The response comes first here. The list in the map has no entry for this certificate, so the
  // revoked status can come from the response alone.
  EXPECT_EQ(run(std::string(qem::testing::kOcspResponseRevoked), std::string(qem::testing::kRevokedSignerCertDer)),
            0xE1002004u);
  // The response is good and its responder is established, but it speaks of another serial. It
  // must not count for the certificate given.
  EXPECT_EQ(run(std::string(qem::testing::kOcspResponseGood), std::string(qem::testing::kRevokedSignerCertDer)),
            0xE1002000u) << "an answer about another certificate";
  // Without CA 1's list the responder's own certificate is not established: not trusted.
  std::ofstream(m_map) << "";
  EXPECT_EQ(run(std::string(qem::testing::kSignerCertDer), std::string(qem::testing::kOcspResponseGood)), 0xE1002000u)
      << "an unvalidated responder";
  CqemWrapIqemJob missing;
  AddText(missing, QEMJOB_NP_INPUTFILENAME, PkiFile(qem::testing::kSignerCertDer));
  // A certificate alone, without a response, is refused as bad input.
  EXPECT_EQ(VerifyFile(missing, kQemVerifyOcspResponse), 0xE100FFFCu);
}

TEST_F(VerifyJobTest, TheDispatcherRunsFileVerificationWithoutDialogsOnAKernelJobObject) {
  const std::string detached = Sign("road.p7s", true, {Erika()});
  const std::string changed = m_folder + "/road_changed.txt";
  std::ofstream(changed, std::ios::binary) << "anders";
  auto job = std::make_unique<CqemWrapIqemJob>();
  // The dispatcher gets no kind from the caller, so the job's own id has to say what is to be run.
  // The tests that build a CqemVerifyJob name the kind themselves.
  job->m_dwJobId = 0x2100;
  AddText(*job, QEMJOB_NP_INPUTFILENAME, changed);
  AddNumber(*job, QEMJOB_NP_FILETYPE, 114);
  AddText(*job, 0x80001050u, detached);
  // The kernel takes over the job here and `job` is empty afterwards. From now on it is reached
  // through the handle, as in the last check.
  const LONG handle = m_kernel.OpenJob(std::move(job));
  VARIANT flags;
  VariantInit(&flags);
  flags.vt = VT_I4;
  flags.lVal = static_cast<LONG>(kNoDialogs);
  // The same inputs give the same code as the direct run on changed content, so the way through
  // the dispatcher neither loses nor changes the result.
  EXPECT_EQ(CqemKernelRunJob(m_kernel, handle, flags, 0), 0xE1002002u);
  EXPECT_EQ(Number(*m_kernel.FindJob(handle), 0x800022F0u), static_cast<LONG>(0xE1002002u));
}

TEST_F(VerifyJobTest, TheResultDialogRule) {
  struct Case { DWORD kind; DWORD jobFlags; LONG flags; DWORD result; bool shown; DWORD after; };
  // Each row has the kind, the job's flags, the caller's flags, the result going in, whether a
  // dialog is wanted, and the result afterwards. With flags -1 there is no dialog, and the result
  // becomes the count for a file and 0 for data. The flag 0x40000000 suppresses the dialog for a
  // failure, 0x80000000 for a success.
  const Case cases[] = {
      {kQemVerifyFile, 0, -1, 0x21002FFFu, false, 3},  // the number of signers
      {kQemVerifyData, 0, -1, 0x21002FFFu, false, 0},
      {kQemVerifyFile, kNoDialogs, 0, 0xE1002002u, false, 0xE1002002u},
      {kQemVerifyFile, 0, 0, 0xE1002002u, true, 0xE1002002u},
      {kQemVerifyFile, 0, 0x40000000, 0xE1002002u, false, 0xE1002002u},
      {kQemVerifyFile, 0, 0, 0x21002FFFu, true, 0x21002FFFu},
      {kQemVerifyFile, 0, static_cast<LONG>(0x80000000u), 0x21002FFFu, false, 0x21002FFFu},
  };
  for (const auto& c : cases) {
    CqemVerifyJob verify(c.kind, m_kernel);
    verify.m_dwDoJobFlags = c.jobFlags;
    DWORD result = c.result;
    // The function answers whether to show the dialog and may also change the result in place, so
    // a copy of the row's value goes in and is compared afterwards. The 3 is the number of
    // signers.
    EXPECT_EQ(verify.ResultDialogWanted(c.flags, result, 3), c.shown) << std::hex << c.flags << " " << c.result;
    EXPECT_EQ(result, c.after);
  }
}

TEST_F(VerifyJobTest, TheReportModuleGetsTheFinishedVerificationByTokens) {
  const std::string signature = Sign("report.p7m", false, {Erika()});
  const std::string log = m_folder + "/report.log";
  fs::remove(log);
  setenv("QEM_REPORT_LOG", log.c_str(), 1);
  // The same job is run twice, first without the report module and then with it; the item
  // 0x80008000 asks for the report both times.
  const auto verify = [&] {
    CqemWrapIqemJob job;
    job.m_dwJobId = 0x2100;
    AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    AddText(job, 0x80008000u, "report");
    return VerifyFile(job);
  };
  const DWORD without = verify();
  EXPECT_FALSE(fs::exists(log)) << "no module: nothing called, the result unchanged";
  // The kernel's folder is the test program's here.
  const fs::path installed = fs::path(QEM_REPORT_FIXTURE).parent_path().parent_path() / "qemVReport.so";
  // Overwrites a copy that an interrupted run may have left behind.
  fs::copy_file(QEM_REPORT_FIXTURE, installed, fs::copy_options::overwrite_existing);
  // The first job object ended with its call, so the log written now comes from this run alone.
  const DWORD with = verify();
  // An XML verification hands its result as 0x80008004, in a log of its own.
  const std::string xmlLog = m_folder + "/report_xml.log";
  fs::remove(xmlLog);
  {
    CqemModule& component = CqemKernelFixedModules().XmlSignature();
    ASSERT_TRUE(CqemSucceeded(component.Load((fs::path(std::getenv("QEM_STAGE_DIR")) / "qemXMLsig.so").c_str())));
    const std::string in = m_folder + "/report.tmpl.xml", out = m_folder + "/report.xml";
    std::ofstream(in) << XmlTemplate("Los 7");
    const auto made = RunCommand({"xmlsec1", "--sign", "--id-attr:Id", "Daten", "--id-attr:Id",
                                  "http://www.w3.org/2000/09/xmldsig#:Signature", "--node-id", "s1", "--privkey-pem",
                                  PkiFile(qem::testing::kSignerKey) + "," + PkiFile(qem::testing::kSignerCert),
                                  "--output", out, in});
    // EXPECT, since leaving the test at this point would skip the unloading and the removal of the
    // installed module further down.
    EXPECT_EQ(made.exitCode, 0) << made.output;
    setenv("QEM_REPORT_LOG", xmlLog.c_str(), 1);
    CqemWrapIqemJob job;
    job.m_dwJobId = 0x2100;
    AddText(job, QEMJOB_NP_INPUTFILENAME, out);
    AddNumber(job, QEMJOB_NP_FILETYPE, 1);
    AddNumber(job, QEMJOB_NP_SIGNATUREFORMAT, 0x100);
    AddText(job, 0x80008000u, "report");
    static_cast<void>(VerifyFile(job));
    static_cast<void>(component.Unload());
    // The whole log is compared, so order and number of the calls count as well. The XML run
    // differs from the CMS one in its second token, 80008004 instead of 80008003, and in the file
    // name.
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(xmlLog), "SetJob 2100\nSetData 80008002 token\nSetData 80008004 token\nSetData 80008160 " +
                                                         out + "\nDoJob 20000000\nCloseJob\n");
  }
  // Must not stay: other verifications in this program would find the module and call it.
  fs::remove(installed);
  unsetenv("QEM_REPORT_LOG");
  EXPECT_EQ(with, without);
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(log),
            "SetJob 2100\nSetData 80008002 token\nSetData 80008003 token\nSetData 80008160 " + signature +
                "\nDoJob 20000000\nCloseJob\n");
  // A token is valid while the module is being called. Looked up afterwards, it leads to no job,
  // so a module cannot reach a job that has ended.
  EXPECT_EQ(CqemVerifyReportJob(1), nullptr) << "tokens end with the call";
}

std::string VerifyJobTestText(const CqemString& text) {
  return std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLength());
}

// The report module reads the per-signature revocation time and the reference time from these
// items; a swap showed the check time as the revocation date.
TEST_F(VerifyJobTest, CertificateDataPutsTheRevocationTimeWhereTheReportReadsIt) {
  CqemCertificate certificate;
  // No certificate at all: the items under test come from the times set on the object, which is
  // not decoded here.
  certificate.m_der = CqemString("not parsed here");
  ASSERT_EQ(certificate.m_checkTime.SetText("20250101120000"), QEM_S_OK);
  CqemString checkText;
  ASSERT_EQ(certificate.m_checkTime.Format(checkText, ""), QEM_S_OK);
  CqemWrapIqemJob withoutRevocation;
  ASSERT_EQ(CqemWriteCertificateData(withoutRevocation, &certificate, 0), QEM_S_OK);
  CqemString read;
  // Without a revocation the item is not written at all; an empty one would read as a revocation
  // without a date.
  EXPECT_FALSE(CqemSucceeded(withoutRevocation.GetString(kQemSigRevocationTime, read)));
  ASSERT_EQ(withoutRevocation.GetString(kQemReportReferenceTime, read), QEM_S_OK);
  EXPECT_EQ(VerifyJobTestText(read), VerifyJobTestText(checkText));

  ASSERT_EQ(certificate.m_revocationTime.SetText("20241201000000"), QEM_S_OK);
  CqemString revocationText;
  ASSERT_EQ(certificate.m_revocationTime.Format(revocationText, ""), QEM_S_OK);
  // A guard for the test itself: if both times gave the same text, a swap of the two items would
  // go unnoticed below.
  ASSERT_NE(VerifyJobTestText(revocationText), VerifyJobTestText(checkText));
  CqemWrapIqemJob job;
  // An index other than 0, to show that both items move with the signature: each is looked for at
  // its base id plus 2.
  const DWORD third = 2;
  ASSERT_EQ(CqemWriteCertificateData(job, &certificate, third), QEM_S_OK);
  ASSERT_EQ(job.GetString(kQemSigRevocationTime + third, read), QEM_S_OK);
  EXPECT_EQ(VerifyJobTestText(read), VerifyJobTestText(revocationText));
  ASSERT_EQ(job.GetString(kQemReportReferenceTime + third, read), QEM_S_OK);
  EXPECT_EQ(VerifyJobTestText(read), VerifyJobTestText(checkText));
}

// The staged installation's OID names, read through the module signature checker with the
// stage's data key: the algorithms and revocation-list extensions the library does not name
// itself get names in the user's language, and a signer whose certificate carries a policy of
// the maker's arc gets its description in the verification's text.
class StagedOidNames : public VerifyJobTest {
 protected:
  void SetUp() override {
    VerifyJobTest::SetUp();
    // Saved before the first ASSERT that can leave SetUp, because gtest runs TearDown even then,
    // and TearDown sets these texts back.
    m_before = &CqemGetLanguageTexts();
    m_stage = std::getenv("QEM_STAGE_DIR");
    const std::string key = m_stage + "/Data/qemStageDataKey.pem";
    ASSERT_TRUE(fs::exists(key)) << "the stage has no data key";
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox\\ModuleSignature", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &m_settings, nullptr),
              ERROR_SUCCESS);
    // The size given for a REG_SZ value includes the closing zero, hence the + 1.
    ASSERT_EQ(RegSetValueExA(m_settings, "PublicKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(key.c_str()),
                             static_cast<DWORD>(key.size() + 1)),
              ERROR_SUCCESS);
    // Takes the place of the suite's plain data files. From here on a file is read only if the
    // checker accepts its signature with the key just registered.
    m_staged = std::make_unique<CqemSignedDataFiles>((m_stage + "/").c_str());
    CqemSetDataFiles(m_staged.get());
  }
  void TearDown() override {
    // Sets the suite's files back while m_staged still exists; it is destroyed with the fixture
    // after this function, and the process-wide pointer must not lead to it by then.
    CqemSetDataFiles(s_dataFiles.get());
    CqemSetLanguageTexts(m_before);
    // Null when SetUp ended before the key was opened; there is nothing to take back then.
    if (m_settings) {
      static_cast<void>(RegDeleteValueA(m_settings, "PublicKey"));
      RegCloseKey(m_settings);
    }
  }

  using English = EnglishUser;

  std::string m_stage;
  CqemLanguageTexts* m_before = nullptr;
  HKEY m_settings = nullptr;
  std::unique_ptr<CqemSignedDataFiles> m_staged;
};

// The second column of the first row whose first column is title; "" when there is none.
std::string StagedRowValue(const CqemStringTable& table, DWORD titleColumn, const std::string& title) {
  // Expects the value in the column right after the title. Rows in which either cell is absent are
  // passed over, and of several rows with the same title the first one counts.
  for (DWORD r = 0; r < table.GetCount(); ++r) {
    const CqemString* cell = table.GetCell(r, titleColumn);
    const CqemString* value = table.GetCell(r, titleColumn + 1);
    if (cell && value && Std(*cell) == title) return Std(*value);
  }
  return {};
}

TEST_F(StagedOidNames, AlgorithmsAndListExtensionsAreNamedInTheUsersLanguage) {
  // Checked first, so that a refused file shows up as that and not as a series of wrong names
  // further down.
  ASSERT_TRUE(m_staged->MayRead(CqemString((m_stage + "/Data/qemOID.ini").c_str())))
      << "the checker refuses the staged OID names";
  // Complete OID elements with tag and length, given with their sizes because they are bytes and
  // not text.
  const std::string sha256WithRsa("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B", 11);
  const std::string crlNumber("\x06\x03\x55\x1D\x14", 5);
  English english;
  struct Case { const char* name; CqemLanguageTexts* texts; const char* algorithm; const char* extension; };
  const Case cases[] = {
      {"German", m_before, "RSA mit SHA-256", "Sperrlistennummer"},
      {"English", &english, "RSA with SHA-256", "CRL Number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CqemSetLanguageTexts(c.texts);
    CqemString name;
    EXPECT_EQ(CqemOidName(Bytes(sha256WithRsa), kQemNameNormal, name), QEM_S_OK);
    EXPECT_EQ(Std(name), c.algorithm);
    EXPECT_EQ(CqemOidName(Bytes(crlNumber), kQemNameNormal, name), QEM_S_OK);
    EXPECT_EQ(Std(name), c.extension);

    // The revocation-list viewer's fields of the staged root's list.
    CqemCrl list;
    ASSERT_EQ(list.ParseFile(PkiFile(qem::testing::kRootRsaCrl).c_str()), 1u);
    CqemStringTable fields;
    ASSERT_EQ(list.ListFields(fields), QEM_S_OK);
    // The title is the German word in both cases: the English user here still gets the German
    // texts, and just the name in the value column follows the language code.
    EXPECT_EQ(StagedRowValue(fields, 0, std::string("Signaturalgorithmus")), c.algorithm);
    bool numbered = false;
    for (DWORD r = 0; r < fields.GetCount(); ++r)
      if (const CqemString* title = fields.GetCell(r, 0))
        numbered = numbered || Std(*title).find(std::string(": ") + c.extension) != std::string::npos;
    EXPECT_TRUE(numbered) << "no field names the list's number";
  }
  // The certificate viewer's fields (short names) in German.
  CqemSetLanguageTexts(m_before);
  CqemCertificate erika;
  const std::string der = qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer));
  ASSERT_EQ(erika.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
  erika.Decode();
  CqemStringTable rows;
  ASSERT_EQ(erika.DescribeFields(rows), QEM_S_OK);
  // Its caption is the language module's text: the row is found by its value.
  bool named = false;
  // The values are in column 2 here. A row with the dotted number would mean that the name lookup
  // failed, so its absence is checked in each row along with the name.
  for (DWORD r = 0; r < rows.GetCount(); ++r)
    if (const CqemString* value = rows.GetCell(r, 2)) {
      named = named || Std(*value) == "RSA mit SHA-256";
      EXPECT_NE(Std(*value), "1.2.840.113549.1.1.11");
    }
  EXPECT_TRUE(named) << "no field names the certificate's signature algorithm";
}

TEST_F(StagedOidNames, ASignerWithAQualifiedPolicyIsDescribed) {
  // Signed once for all cases: what changes between them is the policy at the root, the language
  // and whether the names may be read, never the signature.
  const std::string signature = Sign("described.p7m", false, {Erika()});
  English english;
  // The same folder, but with reading refused, so the third case has the names on disk and must
  // still do without them.
  CqemFixedDataFiles refusing(false, (m_stage + "/").c_str());
  struct Case {
    const char* name;
    const char* policy;  // the OID element's content
    CqemLanguageTexts* texts;
    bool readable;
    const char* description;
  };
  const Case cases[] = {
      {"qualified, German", "\x2B\x06\x01\x04\x01\x81\xFD\x59\x02\x31\x01", m_before, true,
       "Qualifizierte elektronische Signatur."},
      {"accredited, English", "\x2B\x06\x01\x04\x01\x81\xFD\x59\x02\x31\x02", &english, true,
       "Qualified electronic signature of an accredited provider."},
      {"the OID names refused", "\x2B\x06\x01\x04\x01\x81\xFD\x59\x02\x31\x01", m_before, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CqemSetLanguageTexts(c.texts);
    // The cast gives both branches one pointer type; the two classes are different, and the
    // conditional operator would not find the common base by itself.
    CqemSetDataFiles(c.readable ? static_cast<CqemDataFiles*>(m_staged.get()) : &refusing);
    CqemCertList anchors;
    for (DWORD i = 0; i < TrustedAnchors().GetCount(); ++i)
      static_cast<void>(anchors.AddCopyUnique(*TrustedAnchors().GetAt(i)));
    CqemString policy;
    // Puts the two header bytes in front of the row's eleven content bytes: 2 + 11 = 13. The
    // content is a C string, so a policy with a zero byte in it could not be written this way.
    ASSERT_EQ(policy.SetBytes((std::string("\x06\x0B", 2) + c.policy).data(), 13), 1u);
    static_cast<void>(anchors.GetAt(0)->m_trustAttributes.AddUnique(policy));
    // The row's position in the table, 0 to 2, gives each case a folder of its own for its lists.
    LaterRevocation later(m_folder + "/later_described_" + std::to_string(&c - cases));
    std::ofstream(m_map) << LaterListsMap(later);
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, signature);
    AddNumber(job, QEMJOB_NP_FILETYPE, 114);
    CqemVerifyJob verify(kQemVerifyFile, m_kernel);
    verify.m_dwDoJobFlags = kNoDialogs;
    verify.m_pTrustAnchors = &anchors;
    static_cast<void>(verify.Run(&job));
    // Makes sure that an absent description is not just the result of a signature that could not
    // be checked.
    ASSERT_EQ(Number(job, 0x80002220u), 1) << "the signature value verified";
    const std::string text = Text(job, 0x80002003u);
    if (c.description)
      EXPECT_NE(text.find(std::string("\r\n        ") + c.description), std::string::npos) << text;
    else
      EXPECT_EQ(text, "<none>") << "a text without the signer's description";
  }
}

}  // namespace

// Job 0x2100 on a 10 MB file with an enveloping XML signature (the XML-signature component,
// then the kernel's own checks) beside `xmlsec1 --verify --trusted-pem` on the same file. The
// signature is made once with `xmlsec1 --sign` and Erika's key of the test PKI.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/compare_report.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "core/ident/data_files.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/verify_job.h"
#include "platform/automation/variant.h"
#include "platform/contract/signing_ids.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
// 10u << 20 is 10,485,760 bytes. It is the least size of the payload text and the figure both
// benchmarks use for their throughput.
constexpr size_t kPayloadBytes = 10u << 20;
// The element name given to xmlsec1's --id-attr:Id option. Without a DTD, xmlsec1 does not know
// that Id on this element is an ID, and the reference "#angebot" would not resolve.
const char kObject[] = "http://www.w3.org/2000/09/xmldsig#:Object";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Returns a certificate the caller owns, or null when the bytes cannot be stored or decoded.
std::unique_ptr<CqemCertificate> Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(in)), {});
  auto certificate = std::make_unique<CqemCertificate>();
  if (certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())) != 1 || certificate->Decode() != 1)
    return nullptr;
  return certificate;
}

// Each failed step returns from the constructor early and leaves ready false, so the benchmarks
// skip. The object still counts as constructed, so its destructor runs and removes whatever was
// made so far.
struct Setup {
  bool ready = false;
  std::string dir, file;
  std::unique_ptr<CqemFixedDataFiles> files;
  CqemCertList anchors;

  Setup() {
    std::string pattern = (fs::temp_directory_path() / "qemxmlbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    // Text of 10 MB in lines, as a large enveloped document carries it.
    std::string payload;
    payload.reserve(kPayloadBytes + 80);
    // Only whole lines are appended, so the text may run past the limit. A line with a six-digit
    // number has 72 bytes, so the excess is at most 71 bytes and fits in the 80 reserved on top.
    for (size_t line = 0; payload.size() < kPayloadBytes; ++line)
      payload += "Position " + std::to_string(line) + ": Angebot fuer Los 7, Menge 12, Einzelpreis 9.876,54 EUR\n";
    const std::string unsignedFile = dir + "/template.xml";
    // The empty DigestValue, SignatureValue and X509Certificate elements are slots that xmlsec1
    // fills when signing. The stream is a temporary, so the file is flushed and closed at the end
    // of this statement, before xmlsec1 reads it.
    std::ofstream(unsignedFile)
        << "<?xml version=\"1.0\"?>\n<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">\n  <SignedInfo>\n"
           "    <CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\n"
           "    <SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>\n"
           "    <Reference URI=\"#angebot\"><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
           "<DigestValue/></Reference>\n  </SignedInfo>\n  <SignatureValue/>\n"
           "  <KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>\n  <Object Id=\"angebot\">"
        << payload << "</Object>\n</Signature>\n";
    file = dir + "/angebot.xml";
    // xmlsec1 takes the key file and its certificates as one comma-separated argument; the
    // certificate is what goes into X509Certificate.
    const std::string key = qem::testing::PkiFile(qem::testing::kSignerKey) + "," +
                            qem::testing::PkiFile(qem::testing::kSignerCert);
    if (std::system(("xmlsec1 --sign --id-attr:Id " + Quote(kObject) + " --privkey-pem " + Quote(key) + " --output " +
                     Quote(file) + " " + Quote(unsignedFile) + " >/dev/null 2>&1")
                        .c_str()) != 0)
      return;
    fs::create_directories(dir + "/Data");
    std::ofstream(dir + "/Data/qemAlgCat.ini") << "[General]\nDescription=Bench\nVersion=1\n";
    files = std::make_unique<CqemFixedDataFiles>(true, (dir + "/").c_str());
    // Only a raw pointer is handed over, and files remains the owner. The destructor therefore
    // resets the pointer before the member is destroyed.
    CqemSetDataFiles(files.get());
    // QEM_STAGE_DIR from the environment takes precedence over the path fixed at build time. The
    // module is loaded once here, so loading it is not part of the measured time.
    const char* stage = std::getenv("QEM_STAGE_DIR");
    const std::string module = std::string(stage ? stage : QEM_STAGE_FALLBACK) + "/qemXMLsig.so";
    if (!CqemSucceeded(CqemKernelFixedModules().XmlSignature().Load(module.c_str()))) return;
    auto root = Load(qem::testing::PkiFile(qem::testing::kRootRsaCertDer));
    auto ca1 = Load(qem::testing::PkiFile(qem::testing::kIntermediateCertDer));
    if (!root || !ca1) return;
    // The level must be set before the move below, which leaves root null. The intermediate is
    // added just as it was decoded.
    root->m_bTrustLevel = 6;
    anchors.Add(std::move(root));
    anchors.Add(std::move(ca1));
    ready = true;
  }
  ~Setup() {
    static_cast<void>(CqemKernelFixedModules().XmlSignature().Unload());
    CqemSetDataFiles(nullptr);
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

// Whichever benchmark runs first pays for the fixtures, before its timed loop. Later calls get the
// same object, also when the library calls a benchmark function again with more iterations.
Setup& GetSetup() {
  static Setup setup;
  return setup;
}

// Takes over the value: VariantClear works on the local copy but frees the string both copies
// point to. The caller must not use or clear a string variant after this call.
void AddItem(CqemWrapIqemJob& job, DWORD id, VARIANT value) {
  static_cast<void>(job.AddItem(id, value));
  VariantClear(&value);
}

void BM_KernelVerifyFileXml(benchmark::State& state) {
  Setup& setup = GetSetup();
  if (!setup.ready) {
    state.SkipWithError("fixtures could not be made (xmlsec1, test PKI, qemXMLsig)");
    return;
  }
  CqemSEM kernel;
  DWORD result = 0;
  // The job and its items are built anew for each run, inside the measured time, while the kernel
  // object is shared by all runs.
  for (auto _ : state) {
    CqemWrapIqemJob job;
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = qem::kernel::NewBstr(CqemString(setup.file.c_str()));
    AddItem(job, QEMJOB_NP_INPUTFILENAME, name);
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 1;
    AddItem(job, QEMJOB_NP_FILETYPE, number);
    number.vt = VT_I4;
    number.lVal = 0x100;
    AddItem(job, QEMJOB_NP_SIGNATUREFORMAT, number);
    CqemVerifyJob verify(kQemVerifyFile, kernel);
    verify.m_dwDoJobFlags = 0x80000000u;
    // The job gets a pointer to the list in the static setup, which outlives every job made here.
    verify.m_pTrustAnchors = &setup.anchors;
    // Each run overwrites the result, so the check after the loop sees the last one only. A code
    // such as 0x80000001 passes there, while 0xC0000000 and above counts as failed.
    result = verify.Run(&job);
    benchmark::DoNotOptimize(result);
  }
  // No revocation service here: the certificate stays not established, the signature verified.
  if (result >= 0xC0000000u) state.SkipWithError("the signature did not verify");
  // Counts payload bytes, not the slightly larger signed file: 3 iterations give 31,457,280 bytes.
  // The peer uses the same figure, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPayloadBytes));
}

void BM_Xmlsec1Verify(benchmark::State& state) {
  Setup& setup = GetSetup();
  if (!setup.ready) {
    state.SkipWithError("fixtures could not be made");
    return;
  }
  // The root is the trusted end of the chain and the intermediate only helps to build it, the same
  // two certificates the kernel job gets as anchors.
  const std::string command = "xmlsec1 --verify --id-attr:Id " + Quote(kObject) + " --trusted-pem " +
                              Quote(qem::testing::PkiFile(qem::testing::kRootRsaCert)) + " --untrusted-pem " +
                              Quote(qem::testing::PkiFile(qem::testing::kIntermediateCert)) + " " +
                              Quote(setup.file) + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("xmlsec1 --verify failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPayloadBytes));
}

// Real time is used for both, since xmlsec1 works in a child process that this process's CPU time
// would not show.
BENCHMARK(BM_KernelVerifyFileXml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xmlsec1Verify)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two names are strings and must match the registered benchmark functions, so renaming a
// function means changing them here too.
QEM_BENCH_COMPARE("BM_KernelVerifyFileXml", "BM_Xmlsec1Verify",
                  "job 0x2100 through qemXMLsig / xmlsec1 --verify (a process of its own)");

}  // namespace

QEM_BENCH_MAIN()

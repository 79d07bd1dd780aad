// The signing flow's files, its work folder for pdfsealer, and the kernel jobs it runs.
#include "connector/jobs/pdf_sign_flow.h"


#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "connector/connection/connector_ids.h"
#include "connector/jobs/card_jobs.h"
#include "connector/jobs/connector_state.h"
#include "connector/jobs/kernel_job.h"
#include "connector/jobs/kernel_signing.h"
#include "connector/jobs/pdf_jobs.h"
#include "connector/jobs/pdf_signature_check.h"
#include "connector/pdf/pdf_splitter.h"
#include "connector/connection/variant_text.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/crypto/digest.h"
#include "core/ident/suite_ids.h"
#include "pdf/signatures/signature_list.h"
#include "platform/automation/apartment.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/signing_ids.h"
#include "platform/contract/verify_codes.h"
#include "platform/os/path.h"
#include "report/report_ids.h"

using namespace qem::cnn;

namespace {

namespace fs = std::filesystem;

constexpr DWORD kFormatMask = 0x7FFF;
constexpr DWORD kFormatPdf = 16;
constexpr DWORD kReadChunk = 1024;
constexpr char kDefaultDocument[] = "SignDokument.pdf";
// What the kernel's request names for a document handed over as data: its work file is no name
// a person knows.
constexpr UINT kTextCallersPdf = 10560, kTextCallersData = 10561;
// The end-of-file marker is looked for in this many last bytes.
constexpr std::size_t kEndWindow = 1024;

bool IsPdf(DWORD format) { return (format & kFormatMask) == kFormatPdf; }

bool Exists(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && fs::exists(path, ignored);
}

// The order of the verification words from valid to the worst: an answer of 0 (no verdict)
// ranks below every failure and above every warning.
int Severity(DWORD word) {
  if (word == 0) return 3;
  switch (word >> 30) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    default: return 4;
  }
}

void RemoveFile(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

DWORD AppendDecoded(const std::string& file, const CqemString& base64) {
  if (base64.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  CqemString text = base64, bytes;
  if (bytes.Base64Decode(text) != 1) return QEM_E_INVALID_PARAMETER;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
  return out ? QEM_S_OK : QEM_E_EXCEPTION;
}

// The subject of the container's certificate in the kernel's card report, as the certificate
// choice gives it: 0x21000001, or 0xE100FFFC when no card holds the container.
DWORD SignerOfContainer(const CqemString& container, CqemString& signerName) {
  CqemSelectedToken token;
  if (!CqemSucceeded(CqemFindToken(CqemTokenLookup::ByContainer, container, token)))
    return QEM_E_INVALID_PARAMETER;
  CqemCertificate certificate;
  constexpr DWORD kKindSubjectText = 102;
  if (certificate.m_der.Base64Decode(token.certificate) == 1 && certificate.Decode() == 1)
    (void)certificate.BuildStatusText(kKindSubjectText, signerName);
  return QEM_S_OK;
}

// Whether the file's bytes have the SHA-1 DigestInfo given as base64 text (none given: true).
bool FileHasDigest(const std::string& file, const CqemString& base64) {
  if (base64.IsEmpty()) return true;
  CqemString text = base64, expected, bytes, own;
  if (expected.Base64Decode(text) != 1 || expected.IsEmpty()) return false;
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) return false;
  return bytes.SetBytes(data.data(), static_cast<DWORD>(data.size())) == 1 &&
         CqemDigest(kQemIdSha1, bytes, own, true) == 1 && CqemSucceeded(own.IsEqual(expected));
}

// The folder pdfsealer works in for one run: in/, out/ and temp/ below a dated folder of the
// temporary folder. Removed with its files when the run ends, however it ends.
class WorkArea {
 public:
  ~WorkArea() { Remove(); }

  DWORD Prepare(const CqemConnectorState& state, const std::string& input, const CqemString& signerName,
                std::string& toSign) {
    const CqemSealerBinding* sealer = CqemLoadSealer(state, true);
    if (!sealer) return QEM_E_INVALID_PARAMETER;
    m_sealer = sealer;
    if (!sealer->setSignatureVariable || !sealer->prepareDocuments || !sealer->setInputFileDir ||
        !sealer->setOutputFileDir || !sealer->setTempFileDir || !sealer->encodeDocuments)
      return QEM_E_MODULE_INCOMPLETE;
    if (!MakeFolder()) return QEM_E_MODULE_INCOMPLETE;
    for (const char* sub : {"in", "out", "temp"}) fs::create_directories(m_folder + sub);
    if (!sealer->setInputFileDir((m_folder + "in").c_str()) || !sealer->setOutputFileDir((m_folder + "out").c_str()) ||
        !sealer->setTempFileDir((m_folder + "temp").c_str()))
      return QEM_E_MODULE_INCOMPLETE;
    (void)sealer->setSignatureVariable("SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE");
    (void)sealer->setSignatureVariable("REASON", "Signatur");
    (void)sealer->setSignatureVariable("SIGNERNAME", signerName.GetText());
    const std::size_t cut = input.find_last_of("/\\");
    m_document = cut == std::string::npos ? kDefaultDocument : input.substr(cut + 1);
    std::error_code error;
    if (!fs::copy_file(input, m_folder + "in/" + m_document, error)) return QEM_E_EXCEPTION;
    if (!sealer->prepareDocuments(m_document.c_str(), "")) return QEM_E_EXCEPTION;
    toSign = m_folder + "temp/" + m_document + ".tmp";
    return QEM_S_OK;
  }

  // The signed document over the input file in one rename (both lie in the temporary folder),
  // with the input's permissions; across file systems copied beside the input first. The input
  // is never half-written, and the document is not copied once more.
  DWORD Embed(const std::string& input) {
    if (!m_sealer->encodeDocuments(m_document.c_str())) return 0;
    const std::string signedFile = m_folder + "out/" + m_document;
    std::error_code error;
    const fs::perms permissions = fs::status(input, error).permissions();
    if (!error) fs::permissions(signedFile, permissions, error);
    fs::rename(signedFile, input, error);
    if (!error) return QEM_S_OK;
    const std::string part = input + ".part";
    error.clear();
    fs::copy_file(signedFile, part, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(part, input, error);
    if (!error) return QEM_S_OK;
    RemoveFile(part);
    return QEM_E_EXCEPTION;
  }

 private:
  bool MakeFolder() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string stamp = std::to_string(local.tm_year + 1900) + std::to_string(local.tm_mon + 1) +
                              std::to_string(local.tm_mday) + std::to_string(local.tm_hour) +
                              std::to_string(local.tm_min) + std::to_string(local.tm_sec);
    // One folder per run: a run within the same second gets a suffix.
    const fs::path temp = fs::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
      const fs::path folder = temp / (stamp + (i ? "-" + std::to_string(i) : std::string()));
      std::error_code error;
      if (fs::create_directory(folder, error)) {
        m_folder = folder.string() + "/";
        return true;
      }
    }
    return false;
  }
  void Remove() noexcept {
    if (m_folder.empty()) return;
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
    m_folder.clear();
  }

  const CqemSealerBinding* m_sealer = nullptr;
  std::string m_folder;
  std::string m_document;
};

// The caller's further items and the name the kernel's request shows for the document.
std::map<DWORD, platform::OwnedVariant> WithShownName(const std::map<DWORD, platform::OwnedVariant>& items,
                                                      bool pdf) {
  std::map<DWORD, platform::OwnedVariant> all;
  for (const auto& [id, value] : items) {
    VARIANT copy;
    VariantInit(&copy);
    VARIANT source = value.Get();
    if (SUCCEEDED(VariantCopy(&copy, &source))) all.emplace(id, platform::OwnedVariant::Adopt(copy));
  }
  VARIANT name;
  VariantInit(&name);
  CqemSetVariantText(&name, pdf ? CqemConnectorText(kTextCallersPdf, "PDF-Dokument der aufrufenden Anwendung")
                                : CqemConnectorText(kTextCallersData, "Daten der aufrufenden Anwendung"));
  all.emplace(kQemShownDataNameItem, platform::OwnedVariant::Adopt(name));
  return all;
}

}  // namespace

CqemPdfSignFlow& CqemThePdfSignFlow() {
  static CqemPdfSignFlow flow;
  return flow;
}

bool CqemPdfSignFlow::EnsureInputFile() {
  if (!m_input.empty()) return true;
  // A new file of a name of its own in the temporary folder.
  char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
  if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "qem", 0, name) == 0) return false;
  m_input = name;
  return true;
}

DWORD CqemPdfSignFlow::AppendInputData(const CqemString& base64) {
  if (base64.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  if (!EnsureInputFile()) return QEM_E_EXCEPTION;
  return AppendDecoded(m_input, base64);
}

DWORD CqemPdfSignFlow::SetSignatureData(const CqemString& base64) {
  if (base64.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  // The signature may come before the data: the input file is named (and made) first.
  if (!EnsureInputFile()) return QEM_E_EXCEPTION;
  m_signature = m_input + ".p7s";
  return AppendDecoded(m_signature, base64);
}

DWORD CqemPdfSignFlow::KeepItem(DWORD id, const VARIANT& value) {
  platform::OwnedVariant& kept = m_items[id];
  kept.Clear();
  VARIANT copy = value;
  return SUCCEEDED(VariantCopy(kept.Ptr(), &copy)) ? QEM_S_OK : QEM_E_MEMORY;
}

DWORD CqemPdfSignFlow::CheckDigests() const {
  if (!FileHasDigest(m_input, m_inputDigest)) return kQemStatusDocumentChanged;
  if (!m_signatureDigest.IsEmpty() && !FileHasDigest(m_signature, m_signatureDigest))
    return kQemStatusDocumentChanged;
  return QEM_S_OK;
}

DWORD CqemPdfSignFlow::ReadOutput(CqemString& out) {
  out.SetText(nullptr);
  std::ifstream in(m_output, std::ios::binary);
  if (m_output.empty() || !in) return QEM_E_INVALID_PARAMETER;
  in.seekg(m_dwReadPosition);
  std::string chunk(kReadChunk, '\0');
  in.read(chunk.data(), kReadChunk);
  chunk.resize(static_cast<std::size_t>(in.gcount()));
  if (chunk.empty()) return QEM_E_NO_JOB_SERVER;  // nothing left
  m_dwReadPosition += static_cast<DWORD>(chunk.size());
  CqemString bytes;
  if (bytes.SetBytes(chunk.data(), static_cast<DWORD>(chunk.size())) != 1 || out.Base64Encode(bytes) != 1)
    return QEM_E_MEMORY;
  return QEM_S_OK;
}

void CqemPdfSignFlow::Reset() noexcept {
  m_results.clear();
  m_dwOverall = 0;
  RemoveFile(m_input);
  RemoveFile(m_signature);
  RemoveFile(m_output);
  m_input.clear();
  m_signature.clear();
  m_output.clear();
  m_dwReadPosition = 0;
  m_container.SetText(nullptr);
  m_inputDigest.SetText(nullptr);
  m_signatureDigest.SetText(nullptr);
  m_items.clear();
}

DWORD CqemPdfSignFlow::RunVerifyJob(const std::string& data, const std::string& signature) {
  CqemKernelJob job(kJobVerifyFile);
  if (!job.IsOpen() || !job.Put(QEMJOB_NP_INPUTFILENAME, CqemString(data.c_str()))) return 0;
  if (!signature.empty() && !job.Put(QEMJOB_NP_SIGNATUREFILENAME, CqemString(signature.c_str()))) return 0;
  for (const auto& [id, value] : m_items)
    if (!job.Put(id, value.Get())) return 0;
  LONG stored = 0;
  (void)job.Run(0, &stored, true);
  return static_cast<DWORD>(stored);
}

DWORD CqemPdfSignFlow::Sign(CqemConnectorState& state) {
  (void)CoInitialize(nullptr);
  if (!Exists(m_input)) return QEM_E_INVALID_PARAMETER;
  // A container given names the key: no certificate choice.
  CqemString container = m_container;
  if (IsPdf(m_dwFormat)) {
    CqemString signerName;
    const DWORD chosen = container.IsEmpty() ? CqemChooseKernelSigner(signerName, container)
                                             : SignerOfContainer(container, signerName);
    if (!CqemSucceeded(chosen)) return chosen;
    WorkArea area;
    std::string toSign;
    const DWORD prepared = area.Prepare(state, m_input, signerName, toSign);
    if (!CqemSucceeded(prepared)) return prepared;
    const DWORD signedFile = CqemKernelSignFile(toSign, toSign + ".p7s", container, true, WithShownName(m_items, true));
    if (!CqemSucceeded(signedFile)) return signedFile;
    const DWORD embedded = area.Embed(m_input);
    if (!CqemSucceeded(embedded)) return embedded;
    m_output = m_input;
    m_dwReadPosition = 0;
    return signedFile;
  }
  const bool detached = (m_dwFormat & 0xFFFF) != 0;
  m_signature = m_input + (detached ? ".p7s" : ".p7m");
  const DWORD signedFile = CqemKernelSignFile(m_input, m_signature, container, detached, WithShownName(m_items, false));
  if (CqemSucceeded(signedFile)) {
    m_output = m_signature;
    m_dwReadPosition = 0;
  }
  return signedFile;
}

DWORD CqemPdfSignFlow::Verify() {
  (void)CoInitialize(nullptr);
  m_results.clear();
  m_dwOverall = 0;
  if (!Exists(m_input)) return QEM_E_INVALID_PARAMETER;
  const DWORD checked = CheckDigests();
  if (!CqemSucceeded(checked)) return checked;
  if (!IsPdf(m_dwFormat)) return RunVerifyJob(m_input, m_signature);
  std::ifstream in(m_input, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file cut short (no end-of-file marker near its end) is refused, not taken as unsigned.
  const std::size_t tail = data.size() > kEndWindow ? data.size() - kEndWindow : 0;
  if (data.find("%%EOF", tail) == std::string::npos) return QEM_E_INVALID_PARAMETER;
  std::vector<qem::pdf::CPDFSignatureEntry> list;
  if (!qem::pdf::ReadSignatures(m_input, list)) return QEM_E_INVALID_PARAMETER;
  const std::vector<qem::pdf::CPDFSignatureEntry> signatures = qem::pdf::FilledSignatures(list);
  // A PDF whose fields hold no signature (an empty field or an unfilled placeholder at most;
  // a signature dictionary no field holds is no part of the document) holds none, as the
  // other verification roads answer.
  if (signatures.empty()) {
    m_dwOverall = QEM_E_VERIFY_NO_SIGNER;
    return m_dwOverall;
  }
  // Every signature is verified; the answer is the worst of them.
  for (const qem::pdf::CPDFSignatureEntry& signature : signatures) {
    const CqemPdfSignatureVerdict verdict = CqemJudgePdfSignature(data, signature);
    SignatureResult result{verdict.status, verdict.text};
    if (m_results.empty() || Severity(result.status) > Severity(m_dwOverall)) m_dwOverall = result.status;
    m_results.push_back(std::move(result));
  }
  return m_dwOverall;
}

DWORD CqemPdfSignFlow::ReadResult(DWORD dataId, VARIANT* out) const {
  const DWORD count = static_cast<DWORD>(m_results.size());
  VariantClear(out);
  if (dataId == kQemReportSignatureCount || dataId == kQemReportOverallStatus) {
    out->vt = VT_UI4;
    out->ulVal = dataId == kQemReportSignatureCount ? count : m_dwOverall;
    return QEM_S_OK;
  }
  if (dataId >= kQemSigStatus && dataId < kQemSigStatus + count) {
    out->vt = VT_UI4;
    out->ulVal = m_results[dataId - kQemSigStatus].status;
    return QEM_S_OK;
  }
  if (dataId >= kQemSigVerificationText && dataId < kQemSigVerificationText + count) {
    CqemSetVariantText(out, CqemString(m_results[dataId - kQemSigVerificationText].text.c_str()));
    return QEM_S_OK;
  }
  return QEM_E_INVALID_PARAMETER;
}

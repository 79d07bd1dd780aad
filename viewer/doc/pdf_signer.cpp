// CQemPdfSigner: the module job of a PDF signature, from the mode to the signed file.
#include "viewer/doc/pdf_signer.h"

#include <cstdio>

#include <string>
#include <utility>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/syntax/pdf_errors.h"
#include "platform/pdfkit/pdf_secure.h"
#include "viewer/doc/painting_wait.h"
#include "viewer/doc/tiff_doc.h"
#include "platform/contract/result_codes.h"

namespace {

constexpr const char* kModeName = "SIG_CREATION_MODE";
constexpr const char* kRectangleNames[] = {"PAGE", "LEFT", "TOP", "WIDTH", "HEIGHT"};
// The failure's texts in the viewer's resource library: the sentence with the code (%1), and
// the reasons of the module's and the kit's refusals.
constexpr unsigned kTextSignatureFailed = 1357, kTextSignatureTooLarge = 1358,
                   kTextDocumentDamaged = 1359, kTextCannotEncrypt = 1360,
                   kTextPageTreeLoop = 1661;

std::string TextOf(const CqemString& s) {
  return s.GetData() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()) : std::string();
}

CqemString Bytes(const std::string& text) {
  CqemString s;
  static_cast<void>(s.SetBytes(text.data(), static_cast<DWORD>(text.size())));
  return s;
}

}  // namespace

CQemPdfSigner::~CQemPdfSigner() {
  // The job goes before the module it runs on.
  m_job.reset();
  if (m_module) static_cast<void>(m_module->Unload());
}

void CQemPdfSigner::SetRectangle(CQemTiffDoc& document, int page, int left, int top, int width, int height) {
  const std::pair<const char*, int> values[] = {
      {"PAGE", page}, {"LEFT", left}, {"TOP", top}, {"WIDTH", width}, {"HEIGHT", height}};
  for (const auto& [name, value] : values) document.SetSignatureParameter(name, std::to_string(value));
}

CQemPdfSigner::Outcome CQemPdfSigner::Fail(CQemTiffDoc& document, DWORD code) {
  // The job's own word when it ran and failed; else the step's.
  if (m_job && !m_job->Succeeded() && m_job->Result() != 0) code = m_job->Result();
  m_job.reset();
  static_cast<void>(document.PdfReader().DiscardPreparedSignature());
  const auto text = [this](unsigned id) { return m_text ? m_text(id) : std::string(); };
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  m_message = text(kTextSignatureFailed);
  if (const std::size_t at = m_message.find("%1"); at != std::string::npos)
    m_message.replace(at, 2, hex);
  // The kit's refusals of a document it must not sign, and the module's of a signature too
  // large for its document, say why.
  const LONG kitCode = static_cast<LONG>(code);
  const unsigned reason = code == qem::pdf::kErrorSignatureTooLarge ? kTextSignatureTooLarge
                          : kitCode == kPdfKitDamaged               ? kTextDocumentDamaged
                          : kitCode == kPdfKitCannotEncrypt         ? kTextCannotEncrypt
                          : kitCode == kPdfKitPageTreeLoop          ? kTextPageTreeLoop
                                                                    : 0;
  if (reason != 0) m_message.append("\n").append(text(reason));
  return Outcome::kFailed;
}

CQemPdfSigner::Outcome CQemPdfSigner::Cancelled(CQemTiffDoc& document) {
  // The job goes first: it removes its own working folder with the prepared copy.
  m_job.reset();
  static_cast<void>(document.PdfReader().DiscardPreparedSignature());
  return Outcome::kCancelled;
}

CQemPdfSigner::Outcome CQemPdfSigner::Create(CQemTiffDoc& document, int mode) {
  m_message.clear();
  if (!document.IsPdfDocument()) return Fail(document, QEM_E_INVALID_PARAMETER);
  if (!m_module) {
    auto module = std::make_unique<CqemModule>();
    const DWORD loaded = module->Load(m_moduleFile.c_str());
    if (!CqemSucceeded(loaded)) return Fail(document, loaded);
    m_module = std::move(module);
  }
  if (mode == kCancel) return Cancelled(document);
  if (mode == kResume) {
    if (!m_job) return Fail(document, QEM_E_EXCEPTION);
    m_mode = kPdfModeCreateVisible;
    return Continue(document);
  }
  // A new start closes a job still waiting for its rectangle.
  m_job.reset();
  m_mode.clear();
  m_prepared.clear();
  static_cast<void>(document.PdfReader().DiscardPreparedSignature());
  m_displayPath = document.GetDisplayPath();
  m_job = std::make_unique<CqemModuleJobRun>(*m_module, QEMJOB_JOB_PDFSIGNATURE);
  m_job->SetText(QEMJOB_NP_INPUTFILENAME, Bytes(m_displayPath));
  m_job->SetText(QEMJOB_NP_DATADIGEST, CqemString());
  m_job->SetI4(QEMJOB_NP_WNDPARENT, document.MainWindow());
  m_job->Run(0);
  if (!m_job->Succeeded()) return Fail(document, QEM_E_EXCEPTION);
  CqemString answer;
  if (CqemSucceeded(m_job->ReadNamedText(kModeName, answer))) m_mode = TextOf(answer);
  if (m_mode == kPdfModeCreateVisible && !document.PdfReader().SignatureSettings())
    return Outcome::kWaitingForRectangle;
  return Continue(document);
}

CQemPdfSigner::Outcome CQemPdfSigner::Continue(CQemTiffDoc& document) {
  if (m_mode.empty() || !m_job) return Fail(document, QEM_E_EXCEPTION);
  m_job->SetNamedText(kModeName, Bytes(m_mode));
  if (!m_job->Succeeded()) return Fail(document, QEM_E_EXCEPTION);
  const CqemSignTemplate* settings = document.PdfReader().SignatureSettings();
  if (m_mode == kPdfModeCreateVisible && settings) {
    const int values[] = {settings->GetPage(), settings->GetLeft(), settings->GetTop(), settings->GetWidth(),
                          settings->GetHeight()};
    for (int i = 0; i < 5; ++i) {
      platform::OwnedVariant value(static_cast<LONG>(values[i]));
      m_job->SetNamed(kRectangleNames[i], std::move(value));
    }
  }
  // The kernel's certificate choice is up while the copy is prepared: the frame goes on painting.
  CqemRunWhilePainting([this] { m_job->RunStep(QEMJOB_JOB_PREPAREPDF, 0); });
  // The signer is chosen while the copy is prepared: a cancelled choice is no failure.
  if (m_job->Result() == QEM_E_CANCELLED) return Cancelled(document);
  if (!m_job->Succeeded()) return Fail(document, QEM_E_EXCEPTION);
  CqemString prepared, token;
  static_cast<void>(m_job->ReadText(QEMJOB_NP_OUTPUTFILENAME, prepared));
  static_cast<void>(m_job->ReadText(QEMJOB_NP_TOKEN_CONTAINER, token));
  if (prepared.GetLength() == 0) return Fail(document, QEM_E_EXCEPTION);
  m_prepared = TextOf(prepared);
  document.PdfReader().ListPreparedFile(m_prepared);
  const DWORD signedResult = document.SignWithJobServer(m_prepared, TextOf(token));
  if (signedResult == QEM_E_CANCELLED) return Cancelled(document);
  if (!CqemSucceeded(signedResult)) return Fail(document, signedResult);
  // The document lets its file go before the module writes the signed one over it.
  document.PdfReader().ForgetPreparedFiles();
  document.DeleteContents();
  m_job->RunStep(QEMJOB_JOB_ENCODEPDF, 0);
  CqemString output;
  if (!m_job->Succeeded() || !CqemSucceeded(m_job->ReadText(QEMJOB_NP_OUTPUTFILENAME, output))) {
    static_cast<void>(document.OnOpenDocument(m_displayPath));
    return Fail(document, QEM_E_EXCEPTION);
  }
  m_job.reset();
  static_cast<void>(document.OnOpenDocument(m_displayPath));
  static_cast<void>(document.PdfReader().DiscardPreparedSignature());
  return Outcome::kSigned;
}

// CQemTiffDoc: the viewer's one document: decides what a file is (PDF, TIFF or text), loads it,
// keeps the page table the page view paints from, the current page, view mode and zoom, and
// the document hash the signing and verification jobs receive.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "pdf/view/view_document.h"
#include "platform/os/types.h"
#include "viewer/doc/page_image.h"
#include "viewer/doc/sig_report.h"
#include "viewer/tiff/text_content.h"
#include "viewer/tiff/tiff_file.h"

namespace qem::pdf {
class CqemServerJob;
}
struct CqemVerifyAnswers;

class CQemTiffDoc final {
 public:
  // Texts of the resource library this class shows.
  static constexpr UINT kTextOpening = 1170;
  static constexpr UINT kTextTiffError = 1111;
  static constexpr UINT kTextEmptyFile = 1320;
  static constexpr UINT kTextSignatureFileAlone = 1321;
  static constexpr UINT kTextNotWritable = 1113;
  // Zoom limits and the two resolutions of SetZoom.
  static constexpr int kMinimumZoom = 1;
  static constexpr int kMaximumZoom = 2000;
  static constexpr int kScreenDpi = 96;
  static constexpr int kFineDpi = 200;
  // View modes.
  static constexpr int kFitPage = 0;
  static constexpr int kFitWidth = 1;
  static constexpr int kZoomPercent = 2;
  static constexpr int kActualSize = 3;
  // The resolution pages of a PDF are rendered in.
  static constexpr int kPdfRenderDpi = 96;

  // What the document asks of the application.
  struct Host {
    std::function<std::string(UINT)> loadText;           // resource library texts
    std::function<void(const std::string&)> showWarning;  // a warning after opening
    std::function<std::string()> askPassword;            // dialog 163; empty: cancelled
    bool verifyOnly = false;                             // V: open to test, show nothing
    bool verifyDisabled = false;                         // OPTION with V-
    std::function<LONG()> mainWindow;                    // the frame's handle for the kernel's dialogs
    std::function<void(const std::string&)> showReport;  // the report view's text
    // The list choice (dialog 161) of the texts, shown last first: the index, -1 cancelled.
    std::function<int(const std::vector<std::string>&)> chooseSignature;
    bool wideLines = false;                              // L135
  };

  CQemTiffDoc();
  ~CQemTiffDoc();
  CQemTiffDoc(const CQemTiffDoc&) = delete;
  CQemTiffDoc& operator=(const CQemTiffDoc&) = delete;

  void SetHost(Host host) { m_host = std::move(host); }

  // Opens the file, or with an empty path the memory buffer (shown as text only). TRUE when it
  // is shown; in verify-only mode always FALSE, IsShowable telling whether it could be shown.
  BOOL OnOpenDocument(const std::string& path);
  // Opens bytes handed over in memory: text only.
  BOOL OpenMemory(const CqemString& bytes);
  // Empties the document (no page table).
  void DeleteContents();
  bool IsShowable() const noexcept { return m_bShowable; }

  bool IsPdfDocument() const noexcept { return HasPages() && m_bPdfLoaded; }
  bool IsTiffDocument() const noexcept { return HasPages() && !m_bPdfLoaded && !m_text.IsText(); }
  bool IsTextDocument() const noexcept { return HasPages() && !m_bPdfLoaded && m_text.IsText(); }
  bool HasPages() const noexcept { return !m_pages.empty(); }

  const std::string& GetPathName() const noexcept { return m_strPathName; }
  bool IsFromMemory() const noexcept { return m_bFromMemory; }
  int GetPageCount() const noexcept { return static_cast<int>(m_pages.size()); }
  // The current page (from 1; 0 for none). n = 0, beyond the count or the current page
  // change nothing; otherwise n becomes current and the zoom is applied again.
  int CurrentPage(int n = 0);
  int GetViewMode() const noexcept { return m_nViewMode; }
  void SetViewMode(int mode);
  int GetZoom() const noexcept { return m_nEffectiveZoom; }
  void GetZoomSettings(int& percent, int& dpi) const noexcept {
    percent = m_nZoom;
    dpi = m_nResolution;
  }
  // percent clamped to 1..2000, dpi 200 or else 96; the effective zoom corrects for the page's
  // own resolution.
  void SetZoom(int percent, int dpi);
  bool IsLayoutChanged() const noexcept { return m_bLayoutChanged; }
  void SetLayoutChanged(bool changed) noexcept { m_bLayoutChanged = changed; }

  // The page image of page index (from 0), rendered or loaded on first demand; null when the
  // page does not exist or cannot be rendered.
  const QImage* GetHDIB(int index);
  const QImage* GetProcessedDIB(int index) const;
  // The image a page command made of page index; an empty image frees it.
  void SetProcessedDIB(int index, QImage image);
  // A PDF's pages are shown turned by this many degrees (0, 90, 180, 270): the rotation commands
  // of a PDF turn every page, and the pages are rendered again; false for another document.
  bool TurnPdfPages(int degrees);
  int GetPdfRotation() const noexcept { return m_nPdfRotation; }
  void SetPageSize(int index, int width, int height);
  void SetDisplaySize(int index, int width, int height);

  std::size_t GetTextLineCount() const noexcept { return m_text.GetLineCount(); }
  std::string GetTextLine(std::size_t index) const { return m_text.GetLine(index); }
  const CTextContent& TextContent() const noexcept { return m_text; }
  const CTIFFfile& TiffStructure() const noexcept { return m_tiff; }
  // The viewer's reading of the PDF shown (empty for other kinds).
  // A named setting of the next PDF signature (the marked rectangle: PAGE, LEFT, TOP, WIDTH,
  // HEIGHT as decimal texts).
  void SetSignatureParameter(const std::string& name, const std::string& value) {
    m_pdf.SetSignatureVariable(name, value);
  }
  const CPDFViewDoc& PdfReader() const noexcept { return m_pdf; }
  CPDFViewDoc& PdfReader() noexcept { return m_pdf; }
  // The file the PDF's pages come from: the rebuilt file of a fragment, else the path.
  const std::string& GetDisplayPath() const noexcept { return m_strDisplayPath; }
  const std::string& GetPdfPassword() const noexcept { return m_pdf.GetPassword(); }

  // The file shown is a temporary copy (TEMP): it and its ".p7s" companion go with the document.
  bool IsTemporary() const noexcept { return m_bTemporary; }
  void SetTemporary(bool temporary) noexcept { m_bTemporary = temporary; }
  // Save As: copies the file (and its ".p7s" companion) to target unless both are the same
  // file, and makes target the document's path; a temporary source is moved. FALSE for an
  // empty or unwritable target (text 1113 shown), nothing changed.
  BOOL OnSaveDocument(const std::string& target);
  // Whether path can be written: an existing file opens for writing when overwrite is asked,
  // a new one can be created (and is removed again). With show, text 1113 names the path.
  bool CheckWritable(const std::string& path, bool overwrite, bool show) const;
  static bool IsSameFile(const std::string& a, const std::string& b);
  // The Save As filter pair and extension of the kind (PDF, text, TIFF).
  void GetSaveAsFilter(UINT& first, UINT& second, std::string& extension) const;

  // Whether the file is a PKCS#7 signed-data container whose enclosed content the viewer can
  // show (a TIFF, a PDF or text), judged from its first 512 bytes.
  static bool IsSignedContainer(const std::string& path);
  // A SignedData whose content is not enclosed (a detached ".p7s"): nothing to show on its own.
  static bool IsDetachedSignature(const std::string& path);

  // The Base64 of the SHA-256 DigestInfo of the file's bytes (of no bytes for a document from
  // memory); empty when the file cannot be read.
  static std::string ComputeDocumentHash(const std::string& path);
  const std::string& DocumentHash() const noexcept { return m_strDocumentHash; }
  const std::string& LastWarning() const noexcept { return m_strLastWarning; }
  const std::string& PendingWarning() const noexcept { return m_strPendingWarning; }

  // Signing and verification through the job server.
  static constexpr UINT kTextNoJobServer = 1112;
  // A time stamp's signer where its token names none (the PDF reader's label of its field).
  static constexpr UINT kTextTimeStampLabel = CPDFViewDoc::kTextTimeStamp;
  // The detached signature beside the document (its path and ".p7s").
  bool HasSignatureFile() const;
  // A detached signature, or signed fields of a PDF.
  bool HasSignatures();
  // Signs the document, or the PDF the signing module prepared (with its token container), with
  // a detached signature: the job's result.
  DWORD SignWithJobServer(const std::string& prepared = std::string(), const std::string& token = std::string());
  // Verifies the detached signature: report entries 100 and 101 on.
  void VerifyWithJobServer();
  // Verifies PDF signature field k (from 0): report entry 201 + k.
  void VerifyPdfField(int k);
  // index 0: the detached signature; n >= 1: PDF field n.
  void VerifySelectedSignature(int index);
  void SetReportResult(const std::string& text, int id);
  CqemSigReport& Report() noexcept { return m_report; }

  // Containers: the content unpacked by the kernel (0x2202) is shown; a container whose content
  // was signed meanwhile is rebuilt (0x2201) when the document closes.
  // The content path of the container unpacked into a scratch file; empty when it failed.
  std::string ExtractContainer(const std::string& container);
  DWORD RebuildContainer(const std::string& output, const std::string& content, const std::string& signature);
  // Rebuilds the container after a signature; the old one stays as its path and ".bak" until the
  // new one exists, and comes back when the rebuild leaves none.
  void CloseP7M();
  const std::string& GetContainerPath() const noexcept { return m_strContainerPath; }
  bool IsContainerContent() const noexcept { return m_bContainerUnpacked; }
  void BuildReport();
  // A document time stamp's time and authority from its /Contents (hexadecimal, zero-filled);
  // the entry stays as it is when the token does not decode.
  static void ReadTimeStampEntry(const std::string& hexContents, CqemSigReportEntry& entry);
  // Builds the report when needed and hands its text to the report view.
  std::string UpdateReportText();

  // The frame's window handle for the kernel's dialogs (0 before the frame exists).
  LONG MainWindow() const { return m_host.mainWindow ? m_host.mainWindow() : 0; }

 private:
  bool OpenPdf(const std::string& path);
  // The reader's load and content check; false when the PDF is refused.
  bool ReadPdf(const std::string& path);
  bool OpenTiff(const std::string& path);
  int PageResolution() const;
  std::string Text(UINT id) const { return m_host.loadText ? m_host.loadText(id) : std::string(); }
  // Text id, else its German built in.
  std::string TextOr(UINT id, const char* builtIn) const {
    std::string text = Text(id);
    return text.empty() ? builtIn : text;
  }
  void FinishOpen(const std::string& path);
  // A verification job's answers, read where the job ran, into the report.
  void ReadVerificationResults(const CqemVerifyAnswers& answers, int baseId);

  Host m_host;
  std::string m_strPathName;
  std::string m_strLastWarning;
  std::string m_strPendingWarning;
  CTextContent m_text;
  CTIFFfile m_tiff;
  CPDFViewDoc m_pdf;
  std::string m_strDisplayPath;
  bool m_bPdfLoaded = false;
  std::vector<CQemPageImage> m_pages;
  bool m_bFromMemory = false;
  CqemString m_memory;
  int m_nResolution = kScreenDpi;
  int m_nZoom = 100;
  int m_nEffectiveZoom = 100;
  int m_nViewMode = kFitPage;
  int m_nCurrentPage = 0;
  bool m_bLayoutChanged = true;
  int m_nPdfRotation = 0;
  bool m_bShowable = false;
  bool m_bTemporary = false;
  std::string m_strDocumentHash;
  CqemSigReport m_report;
  bool m_bSignedSinceOpening = false;
  bool m_bContainerContent = false;   // set while a container's content is being opened
  bool m_bContainerUnpacked = false;  // the document shown is a container's content
  std::string m_strContainerPath;
};

// Opening, the page table, page selection and zoom of CQemTiffDoc.
#include "viewer/doc/tiff_doc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/base/der_cursor.h"
#include "core/hash/sha_hash.h"
#include "pdf/document/document.h"
#include "pdf/kit/secure_api.h"
#include "pdf/syntax/pdf_errors.h"
#include "platform/imaging/tiff_image.h"
#include "platform/imaging/transforms.h"
#include "platform/os/file.h"
#include "platform/pdfkit/pdf2img.h"
#include "viewer/doc/temp_files.h"

namespace {

// The DER header of a SHA-256 DigestInfo (PKCS#1).
constexpr unsigned char kSha256DigestInfoPrefix[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60,
                                                     0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                     0x01, 0x05, 0x00, 0x04, 0x20};
// The complete encodings of the content types signedData and data.
constexpr unsigned char kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr unsigned char kDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
// Only the start of a container is looked at.
constexpr DWORD kContainerProbe = 512;
// From this file size on, a container's content must be a PDF.
constexpr std::uintmax_t kLargeContainer = 0x80000;
constexpr std::size_t kContentTextProbe = 256;
constexpr LONG kTagSequence = 0x30;
constexpr LONG kTagSet = 0x31;
constexpr LONG kTagInteger = 0x02;
constexpr LONG kTagOid = 0x06;
constexpr LONG kTagOctetString = 0x04;
constexpr LONG kTagExplicit0 = 0xA0;

// Whether the element last read is exactly the given encoding.
bool ElementIs(const CqemString& bytes, const CqemDerCursor& cursor, const unsigned char* encoding,
               std::size_t length) {
  const DWORD start = cursor.GetElementOffset();
  if (cursor.m_dwHeaderLength + cursor.m_dwContentLength != length ||
      start + length > bytes.GetLength())
    return false;
  return std::equal(encoding, encoding + length, bytes.GetData() + start);
}

// A PDF's header may follow up to this many bytes of other data.
constexpr std::size_t kPdfHeaderWindow = 1024;

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool HasPdfHeader(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string head(kPdfHeaderWindow, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return head.find("%PDF-") != std::string::npos;
}

// One open kit object for the length of a scope.
class Pdf2ImgSession final {
 public:
  Pdf2ImgSession() {
    static_cast<void>(Pdf2ImgInitialize());
    m_object = Pdf2ImgCreateObject();
  }
  ~Pdf2ImgSession() {
    if (m_object) {
      static_cast<void>(Pdf2ImgClose(m_object));
      Pdf2ImgDestroyObject(m_object);
    }
    static_cast<void>(Pdf2ImgUnInitialize());
  }
  Pdf2ImgSession(const Pdf2ImgSession&) = delete;
  Pdf2ImgSession& operator=(const Pdf2ImgSession&) = delete;
  DWORD Object() const noexcept { return m_object; }
  bool Open(const std::string& path, const std::string& password = std::string()) const {
    return m_object && Pdf2ImgOpenA(m_object, path.c_str(), password.c_str()) != FALSE;
  }

 private:
  DWORD m_object = 0;
};

}  // namespace

CQemTiffDoc::CQemTiffDoc() = default;
CQemTiffDoc::~CQemTiffDoc() = default;

std::string CQemTiffDoc::ComputeDocumentHash(const std::string& path) {
  CqemString bytes;
  if (!path.empty() && !CqemSucceeded(bytes.LoadFile(path.c_str()))) return {};
  CqemShaHash sha(CqemShaHash::kSha256);
  if (bytes.GetLength() > 0 && !sha.Update(bytes.GetData(), bytes.GetLength())) return {};
  CqemString digest;
  if (!CqemSucceeded(sha.GetDigest(digest))) return {};
  CqemString info;
  if (!CqemSucceeded(info.SetBytes(kSha256DigestInfoPrefix, sizeof kSha256DigestInfoPrefix)))
    return {};
  info.AppendString(digest);
  if (info.GetLength() != sizeof kSha256DigestInfoPrefix + digest.GetLength()) return {};
  CqemString text;
  if (!CqemSucceeded(text.Base64Encode(info))) return {};
  return std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLength());
}

namespace {

// The cursor on the SignedData's encapsulated content info: true when the probe's bytes begin
// a SignedData (version and digest algorithms read).
bool ReadToContentInfo(const CqemString& bytes, CqemDerCursor& cursor) {
  // The elements run on past the bytes read.
  cursor.m_bLenient = 1;
  if (cursor.ReadNext(bytes) != kTagSequence) return false;
  if (cursor.ReadInside(bytes) != kTagOid ||
      !ElementIs(bytes, cursor, kSignedDataOid, sizeof kSignedDataOid))
    return false;
  if (cursor.ReadNext(bytes) != kTagExplicit0) return false;
  if (cursor.ReadInside(bytes) != kTagSequence) return false;
  if (cursor.ReadInside(bytes) != kTagInteger) return false;
  if (cursor.ReadNext(bytes) != kTagSet) return false;
  return cursor.ReadNext(bytes) == kTagSequence;
}

}  // namespace

bool CQemTiffDoc::IsDetachedSignature(const std::string& path) {
  CqemString bytes;
  if (!CqemSucceeded(bytes.LoadFile(path.c_str(), 0, kContainerProbe))) return false;
  CqemDerCursor cursor;
  // A content info of the type alone (11 bytes) encloses nothing.
  return ReadToContentInfo(bytes, cursor) && cursor.m_dwContentLength == sizeof kDataOid &&
         cursor.ReadInside(bytes) == kTagOid && ElementIs(bytes, cursor, kDataOid, sizeof kDataOid);
}

bool CQemTiffDoc::IsSignedContainer(const std::string& path) {
  CqemString bytes;
  if (!CqemSucceeded(bytes.LoadFile(path.c_str(), 0, kContainerProbe))) return false;
  CqemDerCursor cursor;
  // A content info of the type alone (11 bytes) encloses nothing: a detached signature.
  if (!ReadToContentInfo(bytes, cursor) || cursor.m_dwContentLength == sizeof kDataOid) return false;
  if (cursor.ReadInside(bytes) != kTagOid || !ElementIs(bytes, cursor, kDataOid, sizeof kDataOid))
    return false;
  if (cursor.ReadNext(bytes) != kTagExplicit0) return false;
  if (cursor.ReadInside(bytes) != kTagOctetString) return false;
  const DWORD offset = cursor.m_dwContentOffset;
  if (offset > bytes.GetLength()) return false;
  const std::size_t available = std::min<std::size_t>(cursor.m_dwContentLength, bytes.GetLength() - offset);
  const std::string content(reinterpret_cast<const char*>(bytes.GetData()) + offset, available);
  if (cursor.m_dwContentLength > 2 && (content.rfind("II", 0) == 0 || content.rfind("MM", 0) == 0))
    return true;
  const bool pdf = content.rfind("%PDF-1", 0) == 0;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size >= kLargeContainer) return pdf;
  CTextContent text;
  text.AnalyseMemory(content.data(), std::min(content.size(), kContentTextProbe));
  return text.IsText() || pdf;
}

bool CQemTiffDoc::IsSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

bool CQemTiffDoc::CheckWritable(const std::string& path, bool overwrite, bool show) const {
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    if (!overwrite || std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)) return true;
  } else {
    // Created exclusively, so a file that appears meanwhile is never truncated.
    std::FILE* probe = std::fopen(path.c_str(), "wbx");
    if (probe) {
      std::fclose(probe);
      std::filesystem::remove(path, error);
      return true;
    }
  }
  if (show && m_host.showWarning) {
    std::string text = Text(kTextNotWritable);
    const std::size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, path);
    m_host.showWarning(text);
  }
  return false;
}

BOOL CQemTiffDoc::OnSaveDocument(const std::string& target) {
  const std::string source = m_strPathName;
  if (target.empty() || source.empty()) return FALSE;
  const bool same = IsSameFile(source, target);
  if (!CheckWritable(target, !same, true)) return FALSE;
  if (!same) {
    std::error_code error;
    // A copy beside the target first, renamed over it: the target is never left half-written.
    const std::string part = target + ".part";
    if (!std::filesystem::copy_file(source, part, std::filesystem::copy_options::overwrite_existing, error)) {
      std::filesystem::remove(part, error);
      return FALSE;
    }
    std::filesystem::rename(part, target, error);
    if (error) {
      std::filesystem::remove(part, error);
      return FALSE;
    }
    const std::string companion = source + ".p7s";
    const bool hasCompanion = IsRegularFile(companion);
    if (hasCompanion)
      std::filesystem::copy_file(companion, target + ".p7s", std::filesystem::copy_options::overwrite_existing, error);
    if (m_bTemporary) {
      static_cast<void>(DeleteFileA(source.c_str()));
      if (hasCompanion) static_cast<void>(DeleteFileA(companion.c_str()));
      // Whatever is left of a temporary source goes at the end; a file of the user's stays.
      AddTempFile(TempFiles(), source);
      if (hasCompanion) AddTempFile(TempFiles(), companion);
    }
  }
  m_bTemporary = false;
  m_strPathName = target;
  return TRUE;
}

void CQemTiffDoc::GetSaveAsFilter(UINT& first, UINT& second, std::string& extension) const {
  if (IsPdfDocument()) {
    first = 1238, second = 1239, extension = "pdf";
  } else if (IsTextDocument()) {
    first = 1236, second = 1237, extension = "txt";
  } else {
    first = 1234, second = 1235, extension = "tif";
  }
}

void CQemTiffDoc::DeleteContents() {
  m_text.Reset(m_host.wideLines);
  m_tiff.Reset();
  m_pdf.CloseView();
  m_report.ResetReport();
  m_strDisplayPath.clear();
  m_bPdfLoaded = false;
  m_pages.clear();
  m_nCurrentPage = 0;
  m_nPdfRotation = 0;
  m_strPathName.clear();
  m_strDocumentHash.clear();
  m_bShowable = false;
  m_bFromMemory = false;
  m_memory.Free();
  m_bLayoutChanged = true;
}

bool CQemTiffDoc::ReadPdf(const std::string& path) {
  CPDFViewDoc::Host host;
  host.loadText = m_host.loadText;
  host.showMessage = m_host.showWarning;
  host.askPassword = m_host.askPassword;
  m_pdf.SetHost(std::move(host));
  // The reader opens encrypted files through the kit's security library, loaded with the first
  // PDF (a text or TIFF document never needs it, and it brings qpdf and GnuTLS along).
  static_cast<void>(CqemSecureApi::Instance().Load());
  if (m_pdf.Load(path) != CPDFViewDoc::kLoaded) return false;
  // Without its trailer or cross-reference section the file is not shown (the reader said why).
  if (m_pdf.GetContentFlags() == CPDFViewDoc::kNotChecked) return false;
  if (m_pdf.HasFeature(CPDFViewDoc::kNotChecked)) m_strPendingWarning = m_pdf.GetFeatureText();
  m_strDisplayPath = m_pdf.GetWorkingPath();
  return true;
}

bool CQemTiffDoc::OpenPdf(const std::string& path) {
  // A V run asks the kit only; the structure is read when the document is shown. The kit shows
  // a page tree that contains itself as one blank page: a V run refuses it as the open does.
  if (!m_host.verifyOnly && !ReadPdf(path)) return false;
  if (m_host.verifyOnly) {
    CPDFDoc structure;
    if (!structure.Load(path.c_str()) && structure.GetLastErrorCode() == qem::pdf::kErrorPageTreeLoop) return false;
  }
  if (m_strDisplayPath.empty()) m_strDisplayPath = path;
  Pdf2ImgSession session;
  if (!session.Open(m_strDisplayPath, m_pdf.GetPassword())) return false;
  const int pages = Pdf2ImgGetPageCount(session.Object());
  if (pages <= 0) return false;
  m_pages.assign(static_cast<std::size_t>(pages), CQemPageImage());
  m_bPdfLoaded = true;
  return true;
}

bool CQemTiffDoc::OpenTiff(const std::string& path) {
  // The structure decides first; libtiff must then agree on the pages and read the first.
  m_tiff.SetTexts(m_host.loadText, m_host.showWarning, m_host.verifyOnly);
  m_tiff.Read(path);
  if (m_tiff.GetError() != CTIFFfile::kOk) return false;
  const int pages = platform::imaging::TiffPageCount(path);
  if (pages <= 0 || pages != m_tiff.GetPageCount()) return false;
  // A page whose pixels cannot be read (a truncated file) cannot be shown.
  QImage first = platform::imaging::LoadTiffPage(path, 0);
  if (first.isNull()) return false;
  m_pages.assign(static_cast<std::size_t>(pages), CQemPageImage());
  for (int page = 1; page <= pages; ++page) {
    DWORD width = 0, height = 0;
    m_tiff.GetPageSize(page, width, height);
    m_pages[static_cast<std::size_t>(page - 1)].m_nWidth = static_cast<int>(width);
    m_pages[static_cast<std::size_t>(page - 1)].m_nHeight = static_cast<int>(height);
  }
  m_pages[0].SetImage(std::move(first));
  if (!m_tiff.GetSummary().empty()) m_strPendingWarning = m_tiff.GetSummary();
  return true;
}

BOOL CQemTiffDoc::OnOpenDocument(const std::string& path) {
  const bool verifyOnly = m_host.verifyOnly;
  const bool fromMemory = path.empty();
  CqemString memory;
  if (fromMemory) memory = m_memory;
  if (!fromMemory && !IsRegularFile(path)) {
    DeleteContents();
    return FALSE;
  }
  // An empty file and a signature without its document show nothing: said, not a blank page
  // or a TIFF error.
  if (!fromMemory && !verifyOnly) {
    std::error_code error;
    const UINT refusal = std::filesystem::file_size(path, error) == 0 && !error ? kTextEmptyFile
                         : !m_bContainerContent && IsDetachedSignature(path)  ? kTextSignatureFileAlone
                                                                             : 0;
    if (refusal != 0) {
      DeleteContents();
      m_strLastWarning = Text(refusal);
      // The empty file is named: a start from another program shows no document to tell by.
      if (const std::size_t at = m_strLastWarning.find("%1"); at != std::string::npos)
        m_strLastWarning.replace(at, 2, "\"" + path + "\"");
      if (m_host.showWarning) m_host.showWarning(m_strLastWarning);
      return FALSE;
    }
  }
  // A nested open of a container's content keeps the container.
  if (!m_bContainerContent) CloseP7M();
  m_strLastWarning.clear();
  m_strPendingWarning.clear();
  DeleteContents();
  m_bFromMemory = fromMemory;
  m_memory = memory;

  // A document from memory is never a PDF; a file with a PDF header that does not load is
  // refused without a message.
  // A container's DER often carries its PDF content's header within the first bytes: the
  // container is unpacked, not read as a PDF.
  if (!fromMemory && HasPdfHeader(path) && (m_bContainerContent || !IsSignedContainer(path))) {
    if (!OpenPdf(path)) return FALSE;
    m_bShowable = true;
    if (verifyOnly) return FALSE;
    FinishOpen(path);
    return TRUE;
  }

  if (fromMemory)
    m_text.AnalyseMemory(m_memory.GetData(), m_memory.GetLength());
  else if (!m_text.AnalyseFile(path))
    return FALSE;
  if (m_text.IsText()) {
    if (m_text.HasWarning()) m_strPendingWarning = m_text.GetWarningText(m_host.loadText);
    m_text.WrapLines(m_host.loadText);
    m_pages.assign(1, CQemPageImage());
    m_bShowable = true;
    if (verifyOnly) return FALSE;
    FinishOpen(path);
    return TRUE;
  }
  if (fromMemory) return FALSE;

  if (!m_bContainerContent && IsSignedContainer(path)) {
    m_bContainerContent = true;
    m_bShowable = !verifyOnly;
    if (verifyOnly) {
      m_bContainerContent = false;
      return FALSE;
    }
    const std::string content = ExtractContainer(path);
    BOOL opened = FALSE;
    if (!content.empty()) {
      opened = OnOpenDocument(content);
      // The content and its signature are scratch files that go with the document.
      m_bTemporary = true;
      m_bContainerUnpacked = opened != FALSE;
      m_strContainerPath = opened ? path : std::string();
    }
    m_bContainerContent = false;
    return opened;
  }

  if (!OpenTiff(path)) {
    m_pages.clear();
    if (!verifyOnly) {
      m_strPendingWarning = Text(kTextTiffError);
      if (m_host.showWarning) m_host.showWarning(m_strPendingWarning);
      m_strLastWarning = m_strPendingWarning;
      m_strPendingWarning.clear();
    }
    return FALSE;
  }
  m_bShowable = true;
  if (verifyOnly) return FALSE;
  FinishOpen(path);
  return TRUE;
}

BOOL CQemTiffDoc::OpenMemory(const CqemString& bytes) {
  m_memory = bytes;
  return OnOpenDocument(std::string());
}

void CQemTiffDoc::FinishOpen(const std::string& path) {
  m_strPathName = path;
  m_nCurrentPage = 0;
  static_cast<void>(CurrentPage(1));
  m_strDocumentHash = ComputeDocumentHash(path);
  if (!m_strPendingWarning.empty()) {
    if (m_host.showWarning) m_host.showWarning(m_strPendingWarning);
    m_strLastWarning = m_strPendingWarning;
    m_strPendingWarning.clear();
  }
}

int CQemTiffDoc::CurrentPage(int n) {
  if (n == 0 || n > GetPageCount() || n < 0 || n == m_nCurrentPage) return m_nCurrentPage;
  m_nCurrentPage = n;
  SetZoom(m_nZoom, m_nResolution);
  return m_nCurrentPage;
}

void CQemTiffDoc::SetViewMode(int mode) {
  m_nViewMode = std::clamp(mode, kFitPage, kActualSize);
  m_bLayoutChanged = true;
}

int CQemTiffDoc::PageResolution() const {
  if (!IsTiffDocument() || m_nCurrentPage == 0) return 0;
  return platform::imaging::TiffPageResolution(m_strPathName, m_nCurrentPage - 1);
}

void CQemTiffDoc::SetZoom(int percent, int dpi) {
  m_nZoom = std::clamp(percent, kMinimumZoom, kMaximumZoom);
  m_nResolution = dpi == kFineDpi ? kFineDpi : kScreenDpi;
  // A page that states no resolution is taken at the chosen one.
  int pageDpi = PageResolution();
  if (pageDpi <= 0) pageDpi = m_nResolution;
  m_nEffectiveZoom = static_cast<int>(m_nZoom * 0.01 / (static_cast<double>(pageDpi) / m_nResolution) * 100.0);
  m_bLayoutChanged = true;
}

const QImage* CQemTiffDoc::GetHDIB(int index) {
  if (index < 0 || index >= GetPageCount() || (!IsTiffDocument() && !IsPdfDocument())) return nullptr;
  CQemPageImage& page = m_pages[static_cast<std::size_t>(index)];
  if (page.GetImage().isNull()) {
    QImage image;
    if (IsTiffDocument()) {
      image = platform::imaging::LoadTiffPage(m_strPathName, index);
    } else {
      // The kit renders into a scratch image file that is read back and deleted at once.
      const std::string file = MakeTempFileName(TempFiles(), "bmp", false);
      if (file.empty()) return nullptr;
      {
        Pdf2ImgSession session;
        if (session.Open(m_strDisplayPath, m_pdf.GetPassword()) &&
            Pdf2ImgCreateImageA(session.Object(), file.c_str()) &&
            index + 1 <= Pdf2ImgGetPageCount(session.Object())) {
          static_cast<void>(Pdf2ImgSetResolution(session.Object(), kPdfRenderDpi));
          static_cast<void>(Pdf2ImgSetRotateMode(session.Object(), 1));
          if (Pdf2ImgRenderPage(session.Object(), index + 1))
            image = platform::imaging::LoadImageFile(file);
          static_cast<void>(Pdf2ImgCloseImage(session.Object()));
        }
      }
      static_cast<void>(DeleteFileA(file.c_str()));
    }
    if (image.isNull()) return nullptr;
    if (IsPdfDocument() && m_nPdfRotation != 0) image = platform::imaging::RotatedCopy(image, m_nPdfRotation);
    if (image.isNull()) return nullptr;
    page.m_nWidth = image.width();
    page.m_nHeight = image.height();
    page.SetImage(std::move(image));
  }
  return &page.GetImage();
}

bool CQemTiffDoc::TurnPdfPages(int degrees) {
  if (!IsPdfDocument()) return false;
  m_nPdfRotation = ((m_nPdfRotation + degrees) % 360 + 360) % 360;
  for (CQemPageImage& page : m_pages) {
    page.SetImage(QImage());
    page.SetProcessedImage(QImage());
  }
  m_bLayoutChanged = true;
  return true;
}

const QImage* CQemTiffDoc::GetProcessedDIB(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  const QImage& image = m_pages[static_cast<std::size_t>(index)].GetProcessedImage();
  return image.isNull() ? nullptr : &image;
}

void CQemTiffDoc::SetProcessedDIB(int index, QImage image) {
  if (index < 0 || index >= GetPageCount()) return;
  m_pages[static_cast<std::size_t>(index)].SetProcessedImage(std::move(image));
  m_bLayoutChanged = true;
}

void CQemTiffDoc::SetPageSize(int index, int width, int height) {
  if (index < 0 || index >= GetPageCount()) return;
  m_pages[static_cast<std::size_t>(index)].m_nWidth = width;
  m_pages[static_cast<std::size_t>(index)].m_nHeight = height;
}

void CQemTiffDoc::SetDisplaySize(int index, int width, int height) {
  if (index < 0 || index >= GetPageCount()) return;
  m_pages[static_cast<std::size_t>(index)].m_nDisplayWidth = width;
  m_pages[static_cast<std::size_t>(index)].m_nDisplayHeight = height;
}

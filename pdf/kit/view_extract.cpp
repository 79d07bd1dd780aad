#include "pdf/kit/view_extract.h"

#include <type_traits>

#include "platform/os/library.h"

namespace {

constexpr char kExtractLibraryName[] = "PDFParser.dll";

}  // namespace

CPDFViewExtract& CPDFViewExtract::Instance() {
  static CPDFViewExtract instance;
  return instance;
}

CPDFViewExtract::~CPDFViewExtract() {
  Close();
  if (m_bound && m_document) m_entries.docDestroyObject(m_document);
  if (m_library) FreeLibrary(m_library);
}

bool CPDFViewExtract::Bind() {
  if (m_bound) return true;
  if (!m_library) m_library = LoadLibraryA(kExtractLibraryName);
  if (!m_library) return false;
  Entries e;
  const auto bind = [this](const char* name, auto& entry) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(m_library, name));
    return entry != nullptr;
  };
  // A library without one of the entries is not used at all (the entries found are dropped).
  const bool all =
      bind("ExpaInitialize", e.initialize) && bind("ExpaDocCreateObject", e.docCreateObject) &&
      bind("ExpaDocDestroyObject", e.docDestroyObject) && bind("ExpaDocOpenA", e.docOpen) &&
      bind("ExpaDocClose", e.docClose) && bind("ExpaDocGetMajorVersion", e.docGetMajorVersion) &&
      bind("ExpaDocGetMinorVersion", e.docGetMinorVersion) &&
      bind("ExpaDocGetPageCount", e.docGetPageCount) && bind("ExpaDocSetPageNo", e.docSetPageNo) &&
      bind("ExpaDocGetPage", e.docGetPage) && bind("ExpaPageGetContent", e.pageGetContent) &&
      bind("ExpaDocGetTitleA", e.docGetTitle) && bind("ExpaDocGetAuthorA", e.docGetAuthor) &&
      bind("ExpaDocGetSubjectA", e.docGetSubject) &&
      bind("ExpaDocGetKeywordsA", e.docGetKeywords) &&
      bind("ExpaDocGetCreationDate", e.docGetCreationDate) &&
      bind("ExpaDocGetModDate", e.docGetModDate) &&
      bind("ExpaDocGetFirstFontResource", e.docGetFirstFontResource) &&
      bind("ExpaDocGetNextFontResource", e.docGetNextFontResource) &&
      bind("ExpaFontGetBaseName", e.fontGetBaseName) && bind("ExpaFontGetType", e.fontGetType) &&
      bind("ExpaFontGetCharSet", e.fontGetCharSet) &&
      bind("ExpaFontGetFontFileType", e.fontGetFontFileType) &&
      bind("ExpaContentResetContent", e.contentResetContent) &&
      bind("ExpaContentGetNextImage", e.contentGetNextImage) &&
      bind("ExpaImageGetWidth", e.imageGetWidth) && bind("ExpaImageGetHeight", e.imageGetHeight) &&
      bind("ExpaImageGetAlternateCount", e.imageGetAlternateCount) &&
      bind("ExpaImageGetAlternate", e.imageGetAlternate) &&
      bind("ExpaContentGetNextText", e.contentGetNextText) &&
      bind("ExpaTextGetStringLength", e.textGetStringLength) &&
      bind("ExpaTextGetUnicodeString", e.textGetUnicodeString) &&
      bind("ExpaTextGetPosition", e.textGetPosition) &&
      bind("ExpaTextGetFontBaseName", e.textGetFontBaseName) &&
      bind("ExpaTextGetFontSize", e.textGetFontSize) &&
      bind("ExpaPageGetAnnotationCount", e.pageGetAnnotationCount) &&
      bind("ExpaPageGetAnnotation", e.pageGetAnnotation) &&
      bind("ExpaAnnotationGetName", e.annotationGetName) &&
      bind("ExpaAnnotationGetSubtype", e.annotationGetSubtype) &&
      bind("ExpaAnnotationGetContentsW", e.annotationGetContentsW) &&
      bind("ExpaImageStoreA", e.imageStore);
  if (!all) return false;
  m_entries = e;
  m_entries.initialize();
  m_bound = true;
  return true;
}

bool CPDFViewExtract::Open(const std::string& path, const std::string& password) {
  Close();
  if (!Bind()) return false;
  if (!m_document) m_document = m_entries.docCreateObject();
  if (!m_document) return false;
  m_open = m_entries.docOpen(m_document, path.c_str(), password.c_str()) != FALSE;
  return m_open;
}

void CPDFViewExtract::Close() {
  if (m_open) m_entries.docClose(m_document);
  m_open = false;
}

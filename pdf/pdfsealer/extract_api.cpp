#include "pdf/pdfsealer/extract_api.h"

#include "core/base/result_codes.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace {

constexpr char kExtractLibrary[] = "PDFParser.dll";

}  // namespace

struct CqemExtractApi::Entries {
  BOOL (*initialize)() = nullptr;
  BOOL (*uninitialize)() = nullptr;
  DWORD (*docCreateObject)() = nullptr;
  void (*docDestroyObject)(DWORD) = nullptr;
  BOOL (*docOpen)(DWORD, const char*, const char*) = nullptr;
  BOOL (*docOpenMem)(DWORD, const void*, DWORD, const char*) = nullptr;  // optional
  BOOL (*docClose)(DWORD) = nullptr;
  int (*docGetMajorVersion)(DWORD) = nullptr;
  int (*docGetMinorVersion)(DWORD) = nullptr;
  int (*docGetPageCount)(DWORD) = nullptr;
  BOOL (*docSetPageNo)(DWORD, int) = nullptr;
  DWORD (*docGetPage)(DWORD) = nullptr;
  DWORD (*pageGetContent)(DWORD) = nullptr;
  DWORD (*contentGetNextText)(DWORD) = nullptr;
  int (*textGetStringLength)(DWORD) = nullptr;
  const char16_t* (*textGetUnicodeString)(DWORD) = nullptr;
  const float* (*textGetPosition)(DWORD) = nullptr;
};

CqemExtractApi::CqemExtractApi() : m_entries(new Entries) { Bind(CpdfsealerApp::Instance().ModuleFolder()); }

CqemExtractApi::~CqemExtractApi() {
  Unbind();
  delete m_entries;
}

DWORD CqemExtractApi::Bind(const std::string& folder) {
  if (m_state != 0) return m_state;
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += "/";
  path += kExtractLibrary;
  m_library = LoadLibraryA(path.c_str());
  if (!m_library) return 0;
  Entries& e = *m_entries;
  const auto bind = [this](const char* name, auto& entry) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(m_library, name));
    return entry != nullptr;
  };
  bool all = bind("ExpaInitialize", e.initialize) & bind("ExpaUnInitialize", e.uninitialize) &
             bind("ExpaDocCreateObject", e.docCreateObject) & bind("ExpaDocDestroyObject", e.docDestroyObject) &
             bind("ExpaDocOpenA", e.docOpen) & bind("ExpaDocClose", e.docClose) &
             bind("ExpaDocGetMajorVersion", e.docGetMajorVersion) &
             bind("ExpaDocGetMinorVersion", e.docGetMinorVersion) & bind("ExpaDocGetPageCount", e.docGetPageCount) &
             bind("ExpaDocSetPageNo", e.docSetPageNo) & bind("ExpaDocGetPage", e.docGetPage) &
             bind("ExpaPageGetContent", e.pageGetContent) & bind("ExpaContentGetNextText", e.contentGetNextText) &
             bind("ExpaTextGetStringLength", e.textGetStringLength) &
             bind("ExpaTextGetUnicodeString", e.textGetUnicodeString) &
             bind("ExpaTextGetPosition", e.textGetPosition);
  static_cast<void>(bind("ExpaDocOpenMemA", e.docOpenMem));
  if (!all) {
    Unbind();
    return 0;
  }
  m_state = QEM_S_OK;
  e.initialize();
  return m_state;
}

void CqemExtractApi::Unbind() {
  if (m_library) {
    if (m_state == QEM_S_OK && m_entries->uninitialize) m_entries->uninitialize();
    FreeLibrary(m_library);
  }
  *m_entries = Entries{};
  m_library = nullptr;
  m_state = 0;
}

DWORD CqemExtractApi::DocCreateObject() const { return IsBound() ? m_entries->docCreateObject() : 0; }
void CqemExtractApi::DocDestroyObject(DWORD document) const {
  if (IsBound()) m_entries->docDestroyObject(document);
}
int CqemExtractApi::DocOpen(DWORD document, const char* path, const char* password) const {
  return IsBound() ? m_entries->docOpen(document, path, password) : static_cast<int>(kPdfKitMissing);
}
int CqemExtractApi::DocClose(DWORD document) const {
  return IsBound() ? m_entries->docClose(document) : static_cast<int>(kPdfKitMissing);
}
int CqemExtractApi::DocGetMajorVersion(DWORD document) const {
  return IsBound() ? m_entries->docGetMajorVersion(document) : 0;
}
int CqemExtractApi::DocGetMinorVersion(DWORD document) const {
  return IsBound() ? m_entries->docGetMinorVersion(document) : 0;
}
int CqemExtractApi::DocGetPageCount(DWORD document) const {
  return IsBound() ? m_entries->docGetPageCount(document) : 0;
}
int CqemExtractApi::DocSetPageNo(DWORD document, int page) const {
  return IsBound() ? m_entries->docSetPageNo(document, page) : static_cast<int>(kPdfKitMissing);
}
DWORD CqemExtractApi::DocGetPage(DWORD document) const { return IsBound() ? m_entries->docGetPage(document) : 0; }
DWORD CqemExtractApi::PageGetContent(DWORD page) const { return IsBound() ? m_entries->pageGetContent(page) : 0; }
DWORD CqemExtractApi::ContentGetNextText(DWORD content) const {
  return IsBound() ? m_entries->contentGetNextText(content) : 0;
}
int CqemExtractApi::TextGetStringLength(DWORD text) const {
  return IsBound() ? m_entries->textGetStringLength(text) : 0;
}
const char16_t* CqemExtractApi::TextGetUnicodeString(DWORD text) const {
  return IsBound() ? m_entries->textGetUnicodeString(text) : nullptr;
}
const float* CqemExtractApi::TextGetPosition(DWORD text) const {
  return IsBound() ? m_entries->textGetPosition(text) : nullptr;
}

std::vector<TextPosition> FindTextPositions(const char* fileName, const char* password, const std::string& text,
                                            int maxCount) {
  std::vector<TextPosition> found;
  CqemExtractApi api;
  const DWORD document = api.DocCreateObject();
  static_cast<void>(api.DocOpen(document, fileName, password));
  const int pages = api.DocGetPageCount(document);
  for (int page = 1; page <= pages && maxCount != 0; ++page) {
    static_cast<void>(api.DocSetPageNo(document, page));
    const DWORD content = api.PageGetContent(api.DocGetPage(document));
    for (DWORD fragment = api.ContentGetNextText(content); fragment && maxCount != 0;
         fragment = api.ContentGetNextText(content)) {
      const int length = api.TextGetStringLength(fragment);
      const char16_t* units = api.TextGetUnicodeString(fragment);
      if (length <= 0 || !units) continue;
      if (platform::Utf16ToUtf8(std::u16string_view(units, static_cast<std::size_t>(length))) != text) continue;
      const float* position = api.TextGetPosition(fragment);
      found.push_back({position ? position[0] : 0.0f, position ? position[1] : 0.0f, page});
      if (maxCount > 0) --maxCount;
    }
  }
  static_cast<void>(api.DocClose(document));
  api.DocDestroyObject(document);
  return found;
}

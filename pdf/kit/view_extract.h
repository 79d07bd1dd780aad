// CPDFViewExtract: the viewer's binding of the PDF kit's extract library ("PDFParser.dll", bound
// by name) with the one process-wide extraction document that is open on the shown PDF. The
// properties inventory of CPDFViewDoc reads through it; closed or unbound, every entry answers
// 0, null or FALSE without calling the kit. One thread at a time.
#pragma once

#include <string>

#include "platform/os/types.h"
#include "platform/pdfkit/pdf_extract.h"

class CPDFViewExtract {
 public:
  static CPDFViewExtract& Instance();
  CPDFViewExtract(const CPDFViewExtract&) = delete;
  CPDFViewExtract& operator=(const CPDFViewExtract&) = delete;

  // Binds the library (once) and opens the document on the file; false when either fails.
  bool Open(const std::string& path, const std::string& password);
  void Close();
  bool IsOpen() const { return m_open; }
  // The extraction document; 0 when none is open.
  DWORD Document() const { return m_open ? m_document : 0; }

  struct Entries {
    BOOL (*initialize)() = nullptr;
    DWORD (*docCreateObject)() = nullptr;
    void (*docDestroyObject)(DWORD) = nullptr;
    BOOL (*docOpen)(DWORD, const char*, const char*) = nullptr;
    BOOL (*docClose)(DWORD) = nullptr;
    int (*docGetMajorVersion)(DWORD) = nullptr;
    int (*docGetMinorVersion)(DWORD) = nullptr;
    int (*docGetPageCount)(DWORD) = nullptr;
    BOOL (*docSetPageNo)(DWORD, int) = nullptr;
    DWORD (*docGetPage)(DWORD) = nullptr;
    DWORD (*pageGetContent)(DWORD) = nullptr;
    const char* (*docGetTitle)(DWORD) = nullptr;
    const char* (*docGetAuthor)(DWORD) = nullptr;
    const char* (*docGetSubject)(DWORD) = nullptr;
    const char* (*docGetKeywords)(DWORD) = nullptr;
    BOOL (*docGetCreationDate)(DWORD, ExpaDate*) = nullptr;
    BOOL (*docGetModDate)(DWORD, ExpaDate*) = nullptr;
    DWORD (*docGetFirstFontResource)(DWORD) = nullptr;
    DWORD (*docGetNextFontResource)(DWORD) = nullptr;
    const char* (*fontGetBaseName)(DWORD) = nullptr;
    const char* (*fontGetType)(DWORD) = nullptr;
    const char* (*fontGetCharSet)(DWORD) = nullptr;
    int (*fontGetFontFileType)(DWORD) = nullptr;
    BOOL (*contentResetContent)(DWORD, int) = nullptr;
    DWORD (*contentGetNextImage)(DWORD) = nullptr;
    int (*imageGetWidth)(DWORD) = nullptr;
    int (*imageGetHeight)(DWORD) = nullptr;
    int (*imageGetAlternateCount)(DWORD) = nullptr;
    DWORD (*imageGetAlternate)(DWORD, int) = nullptr;
    DWORD (*contentGetNextText)(DWORD) = nullptr;
    int (*textGetStringLength)(DWORD) = nullptr;
    const char16_t* (*textGetUnicodeString)(DWORD) = nullptr;
    const float* (*textGetPosition)(DWORD) = nullptr;
    const char* (*textGetFontBaseName)(DWORD) = nullptr;
    double (*textGetFontSize)(DWORD) = nullptr;
    int (*pageGetAnnotationCount)(DWORD) = nullptr;
    DWORD (*pageGetAnnotation)(DWORD, int) = nullptr;
    const char* (*annotationGetName)(DWORD) = nullptr;
    const char* (*annotationGetSubtype)(DWORD) = nullptr;
    const char16_t* (*annotationGetContentsW)(DWORD) = nullptr;
    BOOL (*imageStore)(DWORD, const char*, int) = nullptr;
  };
  // The bound entries; null members before the library is bound.
  const Entries& Kit() const { return m_entries; }

 private:
  CPDFViewExtract() = default;
  ~CPDFViewExtract();
  bool Bind();

  HMODULE m_library = nullptr;
  bool m_bound = false;
  Entries m_entries;
  DWORD m_document = 0;
  bool m_open = false;
};

// CPDFDoc: an encrypted document opened through the PDF kit, the load that follows any open, and
// the cipher steps on the kit's object keys.
#include <exception>
#include <string>
#include <utility>

#include "core/base/log.h"
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/document/xref.h"
#include "pdf/kit/secure_api.h"
#include "platform/pdfkit/pdf_secure.h"

namespace {

// The library's log: it builds the line and keeps it, but writes nowhere.
CqemLog& LibraryLog() {
  static CqemLog log;
  return log;
}

}  // namespace

bool CPDFDoc::LoadFromKitFile(CPDFvFile& file) {
  // The file is open: from here on only a failure sets the code.
  m_lastError = qem::pdf::kErrorNone;
  m_status = -1;
  try {
    if (!ReadHeader(file)) return m_lastError = qem::pdf::kErrorNotPdf, false;
    ReadRevisions();
    if (!m_trailer) {
      m_lastError = qem::pdf::kErrorTrailer;
    } else if (!m_xref || m_xref->GetEntryCount() == 0) {
      m_lastError = qem::pdf::kErrorXref;
    } else if (PageTreeLoops()) {
      // Nothing is signed or shown of a page tree that contains itself.
      m_lastError = qem::pdf::kErrorPageTreeLoop;
      return false;
    } else {
      m_status = 0;
    }
    const double version = GetVersion();
    if (version > 0) m_version = version;
    return true;
  } catch (const std::exception&) {
    LibraryLog().Write("internalLoad fails: ");
    return false;
  }
}

bool CPDFDoc::OpenEncrypted(const char* path, const char* password, int /*extra*/) {
  m_version = 0;
  Close();
  if (!path) return false;
  CPDFvFile file;
  if (!file.Open(path)) return m_lastError = qem::pdf::kErrorFileAccess, false;
  CqemSecureApi& kit = CqemSecureApi::Instance();
  if (!kit.IsLoaded()) return false;
  bool loaded = false;
  try {
    m_securityHandle = kit.CreateObject();
    if (m_securityHandle == 0) return false;
    // A refused password leaves no kit object behind: the document cannot use it.
    if (!kit.Open(m_securityHandle, path, password ? password : "")) {
      if (kit.ErrorCode(m_securityHandle) == kPdfKitPasswordNeeded) LibraryLog().Write("PDFdoc.Load error password needed");
      m_lastError = qem::pdf::kErrorNotOpened;
      ReleaseSecurityHandle();
      return false;
    }
    loaded = LoadFromKitFile(file);
    if (loaded) {
      m_openedPath = path;
    } else {
      ReleaseSecurityHandle();
    }
  } catch (const std::exception&) {
    ReleaseSecurityHandle();
    LibraryLog().Write("internalLoad fails: ");
    return false;
  }
  return loaded;
}

bool CPDFDoc::LoadReadable(const char* path, const char* password) {
  if (!Load(path)) return false;
  if (!GetTrailer() || !IsEncrypted() || !CqemSecureApi::Instance().Load()) return true;
  if (OpenEncrypted(path, password ? password : "", 0)) return true;
  return Load(path);
}

bool CPDFDoc::CipherBytes(int objectNumber, int generation, std::string& bytes) const {
  if (m_securityHandle == 0) return false;
  const CqemSecureApi& kit = CqemSecureApi::Instance();
  if (!kit.SetObject(m_securityHandle, objectNumber, generation)) return false;
  // The kit turns the bytes in place; a copy keeps them whole when it fails.
  std::string turned = bytes;
  if (!kit.Encrypt(m_securityHandle, turned.data(), static_cast<DWORD>(turned.size()))) return false;
  bytes = std::move(turned);
  return true;
}

bool CPDFDoc::DecipherBytes(int objectNumber, int generation, bool stream, std::string& bytes) const {
  if (m_securityHandle == 0) return false;
  bool found = false;
  if (CqemSecureApi::Instance().Decrypt(m_securityHandle, objectNumber, generation, stream, bytes, &found)) return true;
  return !found && CipherBytes(objectNumber, generation, bytes);
}

bool CPDFDoc::CanCipher() const {
  return m_securityHandle != 0 && CqemSecureApi::Instance().SetObject(m_securityHandle, 1, 0);
}

// CPDFDoc: an encrypted document opened through the PDF kit, and the load that follows any open.
#include <exception>

#include "core/base/log.h"
#include "pdf/document.h"
#include "pdf/secure_api.h"

namespace {

// The library's log: it builds the line and keeps it, but writes nowhere.
CqemLog& LibraryLog() {
  static CqemLog log;
  return log;
}

}  // namespace

bool CPDFDoc::LoadFromKitFile(CPDFvFile& file) {
  try {
    if (!ReadHeader(file)) return false;
    ReadRevisions();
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
  if (!file.Open(path)) return false;
  CqemSecureApi& kit = CqemSecureApi::Instance();
  if (!kit.IsLoaded()) return false;
  bool loaded = false;
  try {
    m_securityHandle = kit.CreateObject();
    if (m_securityHandle == 0) return false;
    // A refused password leaves no kit object behind: the document cannot use it.
    if (!kit.Open(m_securityHandle, path, password ? password : "")) {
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

// CPDFDoc: a kit object that opened the file, kept for the document's cipher steps.
#include "pdf/document/document.h"

void CPDFDoc::AdoptSecurityHandle(DWORD object) {
  if (object == m_securityHandle) return;
  ReleaseSecurityHandle();
  m_securityHandle = object;
}

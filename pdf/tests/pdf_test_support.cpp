// Fixtures and documents over bytes for the PDF library's tests.
#include "pdf/tests/pdf_test_support.h"

#include <atomic>

#include "testing/files.h"

namespace qem::pdf::test {

std::string FixturePath(std::string_view name) {
  return std::string(QEM_PDF_FIXTURES) + "/" + std::string(name);
}

BytesDocument::BytesDocument(std::string_view bytes) : m_doc(std::make_unique<CPDFDoc>()) {
  const std::string path = qem::testing::FreshTempPath("bytes.pdf").string();
  qem::testing::WriteWholeFile(path, bytes);
  CPDFvFile file;
  if (file.Open(path)) m_doc->ReadHeader(file);  // takes the path whatever the header says
}

}  // namespace qem::pdf::test

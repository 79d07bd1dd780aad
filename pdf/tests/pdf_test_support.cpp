// Fixtures and documents over bytes for the PDF library's tests.
#include "pdf/tests/pdf_test_support.h"

#include <cstdio>

#include "testing/files.h"

namespace qem::pdf::test {

std::string FixturePath(std::string_view name) {
  return std::string(QEM_PDF_FIXTURES) + "/" + std::string(name);
}

std::string WriteTempPdf(std::string_view name, std::string_view bytes) {
  const std::string path = qem::testing::FreshTempPath(name).string();
  qem::testing::WriteWholeFile(path, bytes);
  return path;
}

BytesDocument::BytesDocument(std::string_view bytes) : m_doc(std::make_unique<CPDFDoc>()) {
  const std::string path = WriteTempPdf("bytes.pdf", bytes);
  CPDFvFile file;
  if (file.Open(path)) m_doc->ReadHeader(file);  // takes the path whatever the header says
}

}  // namespace qem::pdf::test

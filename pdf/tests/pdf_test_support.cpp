// Fixtures and documents over bytes for the PDF library's tests.
#include "pdf/tests/pdf_test_support.h"

#include <cstdio>

#include "testing/files.h"

namespace qem::pdf::test {

std::string FixturePath(std::string_view name) {
  return std::string(QEM_PDF_FIXTURES) + "/" + std::string(name);
}

std::string ClassicPdf(const std::vector<std::string>& objects, std::string_view trailerExtra,
                       std::string_view version) {
  std::string out = "%PDF-" + std::string(version) + "\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (const std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + std::string(trailerExtra) +
         ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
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

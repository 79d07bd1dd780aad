// What the PDF library's tests share: the generated fixtures, and documents over bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document/document.h"
#include "pdf/syntax/pdf_file.h"
#include "testing/classic_pdf.h"

namespace qem::pdf::test {

// The generated fixture of that name (make_fixtures.py in the build's fixture folder).
std::string FixturePath(std::string_view name);

// A classic PDF of the object bodies (testing/classic_pdf.h).
using qem::testing::ClassicPdf;

// Writes the bytes to a fresh temporary file; its path.
std::string WriteTempPdf(std::string_view name, std::string_view bytes);

// A document over a temporary file that holds exactly the bytes; readers parse it at offsets.
class BytesDocument {
 public:
  explicit BytesDocument(std::string_view bytes);
  CPDFDoc& doc() { return *m_doc; }
  CPDFvFile* file() { return m_doc->GetFile(); }

 private:
  std::unique_ptr<CPDFDoc> m_doc;
};

}  // namespace qem::pdf::test

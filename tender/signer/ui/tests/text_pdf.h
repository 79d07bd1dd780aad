// Small PDFs for print tests: a page that shows a line of text (Helvetica), read back with
// pdftotext, and a form whose text fields hold given values.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace print_test {

// The objects numbered from 1 (the first is the catalogue) with their cross-reference table.
inline std::string PdfOfObjects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

inline std::string TextPdf(const std::string& text) {
  const std::string content = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
  return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                       "/Resources << /Font << /F1 5 0 R >> >> >>",
                       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// Values are written as PDF literal strings without escapes.
inline std::string FieldsPdf(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::vector<std::string> objects{"", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
  std::string refs;
  for (size_t i = 0; i < fields.size(); ++i) {
    refs += std::to_string(4 + i) + " 0 R ";
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + fields[i].first + ") /V (" +
                      fields[i].second + ") /Rect [0 0 10 10] /P 3 0 R >>");
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] /DA (/Helv 0 Tf 0 g) >> >>";
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [" + refs + "] >>";
  return PdfOfObjects(objects);
}

}  // namespace print_test

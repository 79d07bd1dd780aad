// Small PDF files for tests, written as bytes: object i + 1 is the i-th body, a classic
// cross-reference table and a trailer with /Size and /Root 1 0 R.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qem::testing {

inline std::string ClassicPdf(const std::vector<std::string>& objects, std::string_view trailerExtra = "",
                              std::string_view version = "1.4") {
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

// One empty page of 200 x 200 points.
inline std::string OnePagePdf() {
  return ClassicPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
}

// Page trees that contain themselves, each with one page of 200 x 200 points: the root among its
// own kids and a kid naming the node above it (pdfinfo says "Loop in Pages tree", qpdf --check
// "Loop detected"), and a /Parent chain that comes back to its start (neither peer sees it).
struct LoopingPageTreePdf {
  const char* name;
  std::string bytes;
};
inline std::vector<LoopingPageTreePdf> LoopingPageTrees() {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
  const std::string lowerPage = "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 200 200] >>";
  return {
      {"the root among its own kids", ClassicPdf({catalog, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>", page})},
      {"a kid names the node above it",
       ClassicPdf({catalog, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", lowerPage,
                   "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 1 >>"})},
      {"a /Parent chain comes back to itself",
       ClassicPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", lowerPage,
                   "<< /Type /Pages /Parent 4 0 R /Kids [3 0 R] /Count 1 >>"})},
  };
}

// Byte edits that leave a classic PDF's cross-reference offsets wrong (the file still opens
// through a reader's repair): each case names its edit.
struct WrongOffsetsPdf {
  const char* name;
  std::string bytes;
};
inline std::vector<WrongOffsetsPdf> WithWrongOffsets(const std::string& pdf) {
  std::vector<WrongOffsetsPdf> cases;
  std::string shifted = pdf;
  shifted.insert(shifted.find('\n') + 1, "% a comment that moves every object\n");
  cases.push_back({"a comment after the header moves every object", shifted});
  // The last table's second entry (object 1 or the update's first) two bytes on.
  std::string entry = pdf;
  const std::size_t table = entry.rfind("\nxref");
  const std::size_t row = entry.find(" n ", table);
  if (row != std::string::npos && row >= 16) {
    const std::size_t digits = row - 16;
    char moved[24];
    std::snprintf(moved, sizeof moved, "%010lld", std::stoll(entry.substr(digits, 10)) + 2);
    entry.replace(digits, 10, moved);
  }
  cases.push_back({"one entry names a place two bytes on", entry});
  std::string startxref = pdf;
  const std::size_t number = startxref.rfind("startxref\n") + 10;
  const std::size_t end = startxref.find('\n', number);
  startxref.replace(number, end - number, std::to_string(std::stoll(startxref.substr(number, end - number)) - 3));
  cases.push_back({"the startxref names a place before its table", startxref});
  return cases;
}

}  // namespace qem::testing

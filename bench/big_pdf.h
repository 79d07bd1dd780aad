// The PDF the signing benches sign: one page and a large stream object the page does not use,
// in a classic cross-reference table.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace qem::bench {

// Writes the file at path unless it is there already; the stream holds payloadBytes (a multiple
// of 1 MiB) of pseudo-random bytes from seed.
inline void WriteBigPdf(const std::filesystem::path& path, std::size_t payloadBytes,
                        unsigned seed) {
  if (std::filesystem::exists(path)) return;
  std::ofstream out(path, std::ios::binary);
  std::string head = "%PDF-1.5\n";
  std::size_t offsets[4];
  auto object = [&](int n, const std::string& body) {
    offsets[n - 1] = head.size();
    head += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  offsets[3] = head.size();
  head += "4 0 obj\n<< /Length " + std::to_string(payloadBytes) + " >>\nstream\n";
  out << head;
  std::string block(1 << 20, '\0');
  unsigned state = seed;
  for (char& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  for (std::size_t i = 0; i < payloadBytes / block.size(); ++i)
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  std::string tail = "\nendstream\nendobj\n";
  const std::size_t xref = head.size() + payloadBytes + tail.size();
  tail += "xref\n0 5\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    tail += entry;
  }
  tail += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  out << tail;
}

}  // namespace qem::bench

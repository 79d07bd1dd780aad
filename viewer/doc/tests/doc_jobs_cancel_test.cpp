// A PDF signature whose certificate choice the user cancels in the kernel's dialog (the road's
// dialog script answers it with Cancel): no message, no module job left open, no prepared copy
// left behind, the document unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/staged_road.h"
#include "testing/files.h"
#include "viewer/doc/pdf_signer.h"
#include "viewer/doc/tiff_doc.h"

namespace {

std::string CancelPlainPdf() {
  const std::string body =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n";
  const std::string xref = "xref\n0 4\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n"
                           "0000000115 00000 n \n";
  return body + xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(body.size()) +
         "\n%%EOF\n";
}

TEST(DocJobsCancel, CancelledCertificateChoiceLeavesNothingBehind) {
  // The module's own question is answered No (no button of that name: the box says No); the
  // kernel's certificate list is cancelled; every other dialog is confirmed.
  qem::testing::StagedRoad road(std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "road").string(), {},
                                {}, "[dialog240]\nbutton=IDCANCEL\n[Varentek Quillbox]\nbutton=IDNO\n");
  ASSERT_FALSE(road.SoftTokenContainer().empty());
  qem::testing::TempFolder folder("doc-jobs-cancel");
  const std::string pdf = folder.File("tender.pdf");
  const std::string original = CancelPlainPdf();
  qem::testing::WriteWholeFile(pdf, original);
  CQemTiffDoc doc;
  CQemTiffDoc::Host host;
  host.loadText = [](UINT id) { return "text " + std::to_string(id); };
  doc.SetHost(host);
  ASSERT_TRUE(doc.OnOpenDocument(pdf));

  CQemPdfSigner signer(std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so", host.loadText);
  EXPECT_EQ(signer.Create(doc, CQemPdfSigner::kStart), CQemPdfSigner::Outcome::kCancelled) << signer.LastMessage();
  EXPECT_TRUE(signer.LastMessage().empty()) << "a cancel shows nothing";
  EXPECT_FALSE(signer.IsJobOpen());
  if (!signer.PreparedFile().empty()) {
    EXPECT_FALSE(std::filesystem::exists(signer.PreparedFile()));
  }
  EXPECT_EQ(qem::testing::ReadWholeFile(pdf), original);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{pdf}) << "nothing is written next to the document";
  EXPECT_TRUE(road.Shutdown());
}

}  // namespace

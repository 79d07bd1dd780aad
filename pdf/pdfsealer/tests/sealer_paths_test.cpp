// Path texts as the signing module takes them: bare file names in the module's own folder,
// texts with either separator as they are, null as empty; the folder and name parts.
#include <gtest/gtest.h>

#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/pdfsealer/sealer_paths.h"

namespace {

TEST(SealerPaths, BareNamesLieInTheModulesFolderOthersStayAsTheyAre) {
  const std::string folder = CpdfsealerApp::Instance().ModuleFolder();
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(folder.back(), '/');
  struct Case {
    const char* text;
    std::string expected;
  };
  const Case kCases[] = {
      {nullptr, ""},
      {"qemSignature.jpg", folder + "qemSignature.jpg"},
      {"C:/Programme/Quillbox/bild.jpg", "C:/Programme/Quillbox/bild.jpg"},
      {"bilder\\bild.jpg", "bilder\\bild.jpg"},
      {"/srv/bild.jpg", "/srv/bild.jpg"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    EXPECT_EQ(qem::pdfsealer::PathInModuleFolder(c.text), c.expected);
  }
  EXPECT_EQ(qem::pdfsealer::FolderPart("a\\b/c.pdf"), "a\\b");
  EXPECT_EQ(qem::pdfsealer::FileNamePart("a\\b/c.pdf"), "c.pdf");
  EXPECT_EQ(qem::pdfsealer::FolderPart("c.pdf"), "");
}

}  // namespace

// The document type's shell registration under the user's classes: the document strings'
// fields, the keys written once and left alone when they already hold the same.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/registry.h"
#include "viewer/app/shell_file_types.h"

namespace {

std::string ClassesDefault(const std::string& key) {
  char value[1024] = {};
  DWORD size = sizeof value;
  const std::string path = "Software\\Classes\\" + key;
  if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return "<none>";
  return value;
}

constexpr const char* kViewerStrings = "\nQemView\nDokument\n\n\nQemView.Document\nDokument";

TEST(ShellFileTypes, DocumentStringFields) {
  struct Case {
    int index;
    const char* field;
  };
  const Case kCases[] = {{0, ""}, {1, "QemView"}, {2, "Dokument"}, {3, ""}, {4, ""}, {5, "QemView.Document"},
                         {6, "Dokument"}, {7, ""}};
  for (const Case& c : kCases) EXPECT_EQ(CqemShellFileTypes::DocumentString(kViewerStrings, c.index), c.field) << c.index;
}

TEST(ShellFileTypes, RegistersTheTypeWithItsOpenCommand) {
  ASSERT_TRUE(CqemShellFileTypes::Register("/opt/quillbox/qemView", kViewerStrings));
  EXPECT_EQ(ClassesDefault("QemView.Document"), "Dokument");
  EXPECT_EQ(ClassesDefault("QemView.Document\\DefaultIcon"), "/opt/quillbox/qemView,0");
  EXPECT_EQ(ClassesDefault("QemView.Document\\shell\\open\\command"), "\"/opt/quillbox/qemView\" \"%1\"");
  // Seen through the merged classes as the shell reads them.
  char merged[1024] = {};
  DWORD size = sizeof merged;
  ASSERT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, "QemView.Document\\shell\\open\\command", nullptr, RRF_RT_REG_SZ, nullptr,
                         merged, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(merged, "\"/opt/quillbox/qemView\" \"%1\"");
  // A moved program updates the command; strings without a type, or a type that would leave the
  // classes key, register nothing.
  ASSERT_TRUE(CqemShellFileTypes::Register("/usr/lib/quillbox/qemView", kViewerStrings));
  EXPECT_EQ(ClassesDefault("QemView.Document\\shell\\open\\command"), "\"/usr/lib/quillbox/qemView\" \"%1\"");
  EXPECT_FALSE(CqemShellFileTypes::Register("/opt/qemView", "\nQemView\nDokument"));
  EXPECT_FALSE(CqemShellFileTypes::Register("/opt/qemView", "\n\n\n\n\n..\\Evil\nx"));
  EXPECT_EQ(ClassesDefault("Evil"), "<none>");
  // An extension named by the strings points at the type.
  ASSERT_TRUE(CqemShellFileTypes::Register("/opt/qemView", "\nQ\nD\nDocs\n.qdoc\nQ.Document\nDoc"));
  EXPECT_EQ(ClassesDefault(".qdoc"), "Q.Document");
}

}  // namespace

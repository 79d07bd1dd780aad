// Library wrappers, the temporary folder and file-name-safe identifiers.
#include "core/config/library_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"

namespace {

// Both the decorated and the plain spelling of finalize have to be found, and an unknown name
// gives null. The second free of the same handle has to answer false, since the first one used the
// handle up.
TEST(LibraryHelpers, LoadLookUpAndFree) {
  const std::string path = std::string(QEM_CONFIG_FIXTURES) + "/qemtestfull.dll";
  const HMODULE module = CqemLoadLibrary(path.c_str());
  ASSERT_TRUE(module);
  EXPECT_TRUE(CqemGetProcAddress(module, "?finalize@@YGKXZ"));
  EXPECT_TRUE(CqemGetProcAddress(module, "finalize"));
  EXPECT_FALSE(CqemGetProcAddress(module, "absent"));
  EXPECT_TRUE(CqemFreeLibrary(module));
  EXPECT_FALSE(CqemFreeLibrary(module));
  EXPECT_FALSE(CqemLoadLibrary(nullptr));
}

TEST(LibraryHelpers, TempPath) {
  // The variable has no trailing slash but the result does, so a file name can be appended
  // directly.
  setenv("TMPDIR", "/var/tmp", 1);
  char buffer[260];
  EXPECT_EQ(CqemGetTempPath(sizeof buffer, buffer), QEM_S_OK);
  EXPECT_STREQ(buffer, "/var/tmp/");
  // "/var/tmp/" needs 10 bytes with its terminator, so 4 are too few. The old content shows that
  // the buffer is emptied on failure.
  char small[4] = "xyz";
  EXPECT_EQ(CqemGetTempPath(sizeof small, small), QEM_E_WIN32_BASE | 122)
      << "ERROR_INSUFFICIENT_BUFFER";
  EXPECT_STREQ(small, "");
  unsetenv("TMPDIR");
}

TEST(LibraryHelpers, MakeFileNameSafe) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The control-character strings carry the length 6 because a plain literal would end at the zero
  // byte. The literal is split after \x1F, or the following c would be read as another hex digit.
  const Case kCases[] = {
      {"C:\\a/b*c", "C__a_b_c"},
      {"\"*?\\:/|><", "_________"},
      {std::string("a\0b\x1F"
                   "c\x7F",
                   6),
       std::string("a_b_c\x7F", 6)},  // 0 to 31 only
      {"CN=Max Müller, O=Bank", "CN=Max Müller, O=Bank"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    CqemString text;
    // Read as signed, a result with its top bit set is negative and fails the check; as a DWORD it
    // would pass as greater than 0.
    ASSERT_GT(static_cast<LONG>(text.SetBytes(c.in.data(), static_cast<DWORD>(c.in.size()))), 0);
    EXPECT_EQ(text.MakeFileNameSafe(), QEM_S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLength()), c.out);
  }
  const char viewed[] = "a:b";
  CqemString view;
  view.SetView(viewed, 3);
  EXPECT_EQ(view.MakeFileNameSafe(), QEM_S_OK);
  EXPECT_STREQ(view.GetText(), "a_b");
  EXPECT_STREQ(viewed, "a:b") << "a view is copied, never written through";
}

}  // namespace

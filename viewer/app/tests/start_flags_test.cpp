// The start flags and the signing kinds they forbid, from the application's own start (which
// ends at the missing resource library here: the flags are set before it is looked for).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/files.h"
#include "viewer/app/view_app.h"

namespace {

// Starts a fresh CQemViewApp for each row of switches and compares the start flags and signing
// answers it leaves with the row; a second test compares exit codes. Both read the state after
// InitInstance has returned FALSE.
struct StartFlagsCase {
  const char* name;
  std::vector<std::string> switches;
  bool file;
  DWORD flags;
  bool detached, pdf, any;  // IsSigningForbidden(4), (5), (0)
};

// With S- and V- together the file gives 0x01, the two switches 0x02 and 0x04, and the pair adds
// the forbid bits 0x30, in sum 0x37. V adds 0x30 to the file's 0x01 and gives 0x31.
const StartFlagsCase kStartFlagsCases[] = {
    {"nothing", {}, false, 0x00, false, false, false},
    {"a file", {}, true, 0x01, false, false, false},
    {"V- only", {"/Option=V-"}, true, 0x03, false, false, false},
    {"S- forbids every kind", {"/Option=S-"}, true, 0x05, true, true, true},
    {"S- and V-", {"/Option=S-V-"}, true, 0x37, true, true, true},
    {"V forbids both kinds", {"/V"}, true, 0x31, true, true, true},
};

TEST(ViewStartFlags, TableOfSwitches) {
  const std::string file = qem::testing::TempPath("start-flags.txt");
  std::ofstream(file) << "x";
  for (const auto& c : kStartFlagsCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {"qemView"};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    if (c.file) argv.push_back(file);
    CQemViewApp app;
    EXPECT_FALSE(app.InitInstance(argv)) << "no resource library beside the test program";
    EXPECT_EQ(app.StartFlags(), c.flags);
    EXPECT_EQ(app.IsSigningForbidden(4), c.detached);
    EXPECT_EQ(app.IsSigningForbidden(5), c.pdf);
    EXPECT_EQ(app.IsSigningForbidden(0), c.any);
    EXPECT_EQ(app.IsSigningForbidden(7), (c.flags & 0x04) != 0) << "other kinds: only S- forbids them";
  }
}

TEST(ViewStartFlags, ExitCodesWithoutAResourceLibrary) {
  const std::string file = qem::testing::TempPath("exit-codes.txt");
  std::ofstream(file) << "x";
  struct ExitCase { std::vector<std::string> argv; int expected; };
  // Without X or V the argument 0 of ExitInstance comes back. X puts the cancelled code in place
  // and V the not-shown code before the library is looked for, so a start that ends there reports
  // them.
  const ExitCase cases[] = {
      {{"qemView", file}, 0},
      {{"qemView", "/X", file}, static_cast<int>(0xE100FFF5u)},
      {{"qemView", "/V", file}, static_cast<int>(0xE100FFF2u)},
  };
  for (const auto& c : cases) {
    CQemViewApp app;
    EXPECT_FALSE(app.InitInstance(c.argv));
    EXPECT_EQ(app.ExitInstance(0), c.expected);
  }
}

}  // namespace

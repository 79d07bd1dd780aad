// Tests of the log object, its begin and end lines, and the debug log's line formats.
#include "core/base/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/debug_log.h"
#include "core/base/internal/debug_line.h"
#include "core/base/log_scope.h"
#include "testing/files.h"

namespace {

using qem::testing::ReadWholeFile;
using qem::testing::TempPath;

// Covers the log from single lines up to the files it produces: number formatting, the begin and
// end lines of a scope, and the debug log's formats and on/off state. Text is checked through the
// log's last line where no file is needed, and through the written file where order and line ends
// matter.
TEST(Log, LinesAreBuiltExactly) {
  CqemLog log;
  auto last = [&] { return std::string(log.GetLastLine().GetText()); };
  // After the value come the base and the least number of digits; the Line variant also adds the
  // line end.
  log.WriteNumberLine("rv == 0x", 0x21000001, 16, 8);
  EXPECT_EQ(last(), "rv == 0x21000001\r\n");
  EXPECT_TRUE(log.GetLineEnd());
  log.WriteNumber("slot ", 3, 10, 1);
  EXPECT_EQ(last(), "slot 3");
  EXPECT_FALSE(log.GetLineEnd());
  // The cast makes the value negative, yet it must print as eight plain hex digits without a sign.
  log.WriteNumberLine("rv == 0x", static_cast<LONG>(0xE100FFFCu), 16, 8);
  EXPECT_EQ(last(), "rv == 0xe100fffc\r\n");
  log.Write("loading SCT-modules...");
  EXPECT_EQ(last(), "loading SCT-modules...");
}

TEST(Log, ScopeWritesBeginAndEndOnEveryPath) {
  const std::string path = TempPath("scope.log");
  CqemLog log;
  log.SetFileName(path.c_str());
  auto job = [&](bool early) -> DWORD {
    CqemLogScope scope(log, "SignData");
    if (early) return scope.Return(0xE100FFF5u);
    return scope.Return(QEM_S_OK);
  };
  job(true);
  job(false);
  try {
    // The third argument replaces the usual begin line, while the end line still uses the name.
    // The throw skips Return, so the scope reports 0xe100ffff while the stack unwinds.
    CqemLogScope scope(log, "DigestFile", "DigestFile >");
    throw CqemString("boom");
  } catch (const CqemString&) {}
  EXPECT_EQ(ReadWholeFile(path),
            "> SignData\r\n< SignData, rv == 0xe100fff5\r\n"
            "> SignData\r\n< SignData, rv == 0x21000001\r\n"
            "DigestFile >\r\n< DigestFile, rv == 0xe100ffff\r\n");
}

TEST(Log, WithoutFileNameNothingIsWritten) {
  CqemLog log;
  EXPECT_EQ(log.WriteLine("x"), 0u);
  // The folder doesn't exist, so the file can't be opened; that gives 0, just like having no name.
  log.SetFileName("/nonexistent-folder/x.log");
  EXPECT_EQ(log.WriteLine("x"), 0u);
}

TEST(DebugLog, LineFormats) {
  // SYSTEMTIME holds the weekday between month and day: the 2 is Tuesday and the 5 is the day
  // printed.
  const SYSTEMTIME t{2024, 3, 2, 5, 8, 7, 6, 0};
  CqemString line;
  ASSERT_EQ(qem::FormatDebugLine(line, t, "jobs", 42, "start"), 1u);
  EXPECT_STREQ(line.GetText(), ": (2024-03-05,08:07:06) jobs(42): start\r\n");
  ASSERT_EQ(qem::FormatDebugLine(line, t, nullptr, 42, "start"), 1u);
  EXPECT_STREQ(line.GetText(), ": (2024-03-05,08:07:06) (42): start\r\n");
  ASSERT_EQ(qem::FormatDebugClose(line, t), 1u);
  EXPECT_STREQ(line.GetText(), "Closed: (2024-03-05,08:07:06)\r\n\r\n");
}

TEST(DebugLog, WritesOnlyWhileEnabled) {
  const std::string path = TempPath("debug.log");
  CqemString line;
  ASSERT_EQ(CqemDebugLog(line, "jobs", 1, "off"), 1u);  // still formatted
  EXPECT_NE(std::string(line.GetText()).find(" jobs(1): off\r\n"), std::string::npos);
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(path), "") << "nothing written while disabled";

  CqemLog kernel;
  // The kernel log receives the same line as the file.
  CqemDebugLogEnable(path.c_str(), true, &kernel);
  CqemDebugLog(line, "jobs", 2, "on");
  EXPECT_STREQ(kernel.GetLastLine().GetText(), line.GetText());
  CqemDebugLogClose();
  CqemDebugLog(line, "jobs", 3, "closed");
  const std::string text = ReadWholeFile(path);
  EXPECT_NE(text.find(") jobs(2): on\r\nClosed: ("), std::string::npos);
  EXPECT_EQ(text.find("closed"), std::string::npos);
  // Ending on the blank line of the closing entry shows that nothing was written after it.
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

}  // namespace

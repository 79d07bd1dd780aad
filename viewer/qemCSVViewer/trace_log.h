// The table viewer's trace log: "Report" lines on entry into its operations and "Assert" lines
// for a missing window or object, each "<kind>: (date,time) <source>(<line>): <message>",
// handed to the suite's log writer and, when started so, appended to the log file. Nothing is
// written before Start or while the log file's path is empty.
#pragma once

#include <source_location>
#include <string>

class CqemLog;

namespace qem::viewer {

class TableTrace final {
 public:
  static constexpr const char* kReport = "Report";
  static constexpr const char* kAssert = "Assert";
  static constexpr const char* kAssertMessage = "Assert Meldung!";
  static constexpr const char* kCatchMessage = "catch-Error!";
  // The path the table viewer names (the file is written only when started with toFile).
  static constexpr const char* kViewerLogFile = "C:\\CSVViewer_log.txt";

  static void SetLogFile(const std::string& path);
  // Once per process: a second call changes nothing. Writes the "Start:" line.
  static void Start(bool toFile);
  // The line as written (also when nothing was written).
  static std::string Write(const char* kind, const char* source, int line, const char* message);
  static std::string Report(const char* source, const char* operation,
                            std::source_location where = std::source_location::current()) {
    return Write(kReport, source, static_cast<int>(where.line()), operation);
  }
  static std::string Assert(const char* source, std::source_location where = std::source_location::current()) {
    return Write(kAssert, source, static_cast<int>(where.line()), kAssertMessage);
  }
  // The writer the lines go to (for tests); never null.
  static CqemLog& Writer();
  // Back to the state at program start (for tests).
  static void ResetForTests();
};

}  // namespace qem::viewer

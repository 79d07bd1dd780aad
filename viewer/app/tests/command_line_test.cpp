// The viewer's command line: switches, values, the parse tail, and what the parse ignores.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/app/command_line_info.h"

namespace {

// The window the cases treat as alive.
const HWND kLiveWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1A2B4));

// Both outputs of one parse, made anew for each call so that nothing carries over between cases.
struct ParseResult {
  CQemViewCommandLineInfo info;
  CQemViewParseTargets targets;
};

// The program name goes in front because the parser starts reading at index 1. The callback
// accepts kLiveWindow alone, so no real window is needed.
ParseResult Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "qemView");
  ParseResult r;
  ParseViewCommandLine(args, [](HWND window) { return window == kLiveWindow; }, r.info, r.targets);
  return r;
}

// The defaults are the outcome of an empty command line, so a row sets only what its switches
// change.
struct Expected {
  BOOL topmost = FALSE, noSign = FALSE, noVerify = FALSE, verifyOnly = FALSE, temp = FALSE;
  BOOL exitCode = FALSE, fragment = FALSE, shared = FALSE, verifyAtStart = FALSE;
  LONG size = 0, handleAlt = 0;
  std::string handle, hash, name, file;
  HWND report = nullptr;
};

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  Expected expected;
};

// Lets a table row fill in chosen fields inside an initializer; the lambdas capture nothing and so
// convert to the function pointer.
Expected With(void (*set)(Expected&)) {
  Expected e;
  set(e);
  return e;
}

// Rows are compared on every Expected field, so each also asserts what its switches must leave
// alone. In "/OPTION=SV-" the S is followed by V, not a sign, so the last character decides and
// both flags are set. "/READONLY" matches the R rule: the digits E, A, D are read as 0xEAD,
// reading stops at O, and since that is not the live window the earlier handle is replaced by
// null. "/VX" without a file is cleared in the parse tail.
const CommandLineCase kCommandLineCases[] = {
    {"nothing", {}, {}},
    {"kernel display", {"/L135", "/R0001a2b4", "/X", "/TOP", "/Option=S-V-", "-SMN=12", "-SMX=7"},
     With([](Expected& e) {
       // "0001a2b4" is read as 0x1A2B4, the live window. Shared is TRUE because the size is not 0
       // and a handle text is present; "/L135" leaves no trace.
       e.report = kLiveWindow, e.exitCode = e.topmost = e.noSign = e.noVerify = e.shared = TRUE;
       // The size is converted to a number, while the SMX handle stays text.
       e.size = 12, e.handle = "7";
     })},
    {"dash and slash, any case", {"-temp", "/v", "-Vx", "/topmost", "-x"},
     With([](Expected& e) { e.temp = e.verifyOnly = e.topmost = e.exitCode = TRUE; })},
    {"vx dropped without a file", {"/VX"}, {}},
    {"vx kept with a file", {"/VX", "doc.pdf"},
     With([](Expected& e) { e.verifyAtStart = TRUE, e.file = "doc.pdf"; })},
    {"option both off, mixed case", {"-Option=S-V-"},
     With([](Expected& e) { e.noSign = e.noVerify = TRUE; })},
    {"option SV- switches both off", {"/OPTION=SV-"},
     With([](Expected& e) { e.noSign = e.noVerify = TRUE; })},
    {"option SV+ keeps both on", {"/OPTION=S-V-", "/OPTION=SV+"}, {}},
    {"option S+ confirms signing only", {"/OPTION=S+"}, {}},
    {"R with a window", {"/R0001A2B4"}, With([](Expected& e) { e.report = kLiveWindow; })},
    {"R with a stale handle", {"/R0000BEEF"}, {}},
    {"READONLY reads as R EAD and drops the window", {"/R0001A2B4", "/READONLY"}, {}},
    {"NAME keeps the window", {"/R0001A2B4", "/NAME=Rechnung"},
     With([](Expected& e) { e.report = kLiveWindow, e.name = "Rechnung"; })},
    {"quoted values lose one quote each side", {"/NAME=\"Rechnung 4\"", "/HASH=\"ab/c=\"", "/SMX=\"9\""},
     With([](Expected& e) { e.name = "Rechnung 4", e.hash = "ab/c=", e.handle = "9"; })},
    {"values keep their case", {"/HASH=AbCd+/=="}, With([](Expected& e) { e.hash = "AbCd+/=="; })},
    {"SMN alone names no shared document", {"-SMN=1024"}, With([](Expected& e) { e.size = 1024; })},
    {"SMN with SMH and no SMX", {"-SMN=1024", "-SMH=5"},
     With([](Expected& e) { e.size = 1024, e.handleAlt = 5, e.shared = TRUE; })},
    {"numbers read like atol", {"-SMN=12abc", "-SMH=x"}, With([](Expected& e) { e.size = 12; })},
    {"unknown switches are ignored", {"/FOO", "-L80", "/BAR=1"}, {}},
    {"fragment: tmp, window and S-", {"/R0001A2B4", "/Option=S-", "data.TMP"},
     With([](Expected& e) {
       // The ending is compared in lower case, so ".TMP" counts, while the file name keeps its
       // case. The fragment flag needs the ending, a live window and S- or V- together; the next
       // row drops the window and loses the flag.
       e.report = kLiveWindow, e.noSign = e.fragment = TRUE, e.file = "data.TMP";
     })},
    {"no fragment without R", {"/Option=S-", "data.TMP"},
     With([](Expected& e) { e.noSign = TRUE, e.file = "data.TMP"; })},
    {"an absolute path is the file", {"/V", "/tmp/some folder/doc.pdf"},
     With([](Expected& e) { e.verifyOnly = TRUE, e.file = "/tmp/some folder/doc.pdf"; })},
    {"the first file counts", {"-TEMP", "/tmp/print.ps", "second.pdf"},
     With([](Expected& e) { e.temp = TRUE, e.file = "/tmp/print.ps"; })},
};

TEST(ViewCommandLine, TableOfSwitches) {
  for (const auto& c : kCommandLineCases) {
    // Names the row in a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    const ParseResult r = Parse(c.args);
    const Expected& e = c.expected;
    // EXPECT rather than ASSERT: a mismatch does not stop the loop, so one run reports every wrong
    // field of every row.
    EXPECT_EQ(r.info.m_bTopmost, e.topmost);
    EXPECT_EQ(r.info.m_bNoSign, e.noSign);
    EXPECT_EQ(r.info.m_bNoVerify, e.noVerify);
    EXPECT_EQ(r.info.m_bVerifyOnly, e.verifyOnly);
    EXPECT_EQ(r.info.m_bTemp, e.temp);
    EXPECT_EQ(r.info.m_bExitCode, e.exitCode);
    EXPECT_EQ(r.info.m_bFragment, e.fragment);
    EXPECT_EQ(r.info.m_bShared, e.shared);
    EXPECT_EQ(r.info.m_bVerifyAtStart, e.verifyAtStart);
    EXPECT_EQ(r.info.m_nSharedSize, e.size);
    EXPECT_EQ(r.info.m_nSharedHandleAlt, e.handleAlt);
    EXPECT_EQ(r.info.m_strSharedHandle, e.handle);
    EXPECT_EQ(r.info.m_strHash, e.hash);
    EXPECT_EQ(r.targets.documentName, e.name);
    EXPECT_EQ(r.info.m_strFileName, e.file);
    // Only the handle values are compared; the made-up handle is never used as a window.
    EXPECT_EQ(r.targets.reportWindow, e.report);
  }
}

TEST(ViewCommandLine, PlatformSwitchesNameTheShellCommand) {
  using Shell = CQemViewCommandLineInfo::ShellCommand;
  EXPECT_EQ(Parse({}).info.m_nShellCommand, Shell::FileNew);
  // A file name turns FileNew into FileOpen but leaves a command set by an earlier switch, which
  // is why the "/pt" parse below stays FilePrintTo.
  EXPECT_EQ(Parse({"doc.pdf"}).info.m_nShellCommand, Shell::FileOpen);
  // "/pt" sets a countdown of 3. The first plain argument is still the file; the next three go to
  // printer at 3, driver at 2 and port at 1.
  const ParseResult printTo = Parse({"/pt", "doc.pdf", "Printer", "Driver", "Port"});
  EXPECT_EQ(printTo.info.m_nShellCommand, Shell::FilePrintTo);
  EXPECT_EQ(printTo.info.m_strPrinterName, "Printer");
  EXPECT_EQ(printTo.info.m_strPortName, "Port");
  // Mixed case works because the switch text is upper-cased before it is compared.
  EXPECT_TRUE(Parse({"-Embedding"}).info.m_bRunEmbedded);
}

}  // namespace

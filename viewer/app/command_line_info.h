// CQemViewCommandLineInfo: the viewer's switches, and the parse that fills them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "platform/ui/ui_types.h"

// The platform part first (what a shell start names), then the viewer's own members.
class CQemViewCommandLineInfo final {
 public:
  enum class ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister };

  // Platform part.
  bool m_bShowSplash = true;
  bool m_bRunEmbedded = false;
  bool m_bRunAutomated = false;
  ShellCommand m_nShellCommand = ShellCommand::FileNew;
  std::string m_strFileName;
  std::string m_strPrinterName;
  std::string m_strDriverName;
  std::string m_strPortName;

  // The viewer's part.
  LONG m_nSharedHandleAlt = 0;  // SMH=
  LONG m_nSharedSize = 0;       // SMN=
  BOOL m_bTopmost = FALSE;      // TOP, TOPMOST
  BOOL m_bNoVerify = FALSE;     // OPTION with V-
  BOOL m_bNoSign = FALSE;       // OPTION with S-
  BOOL m_bVerifyOnly = FALSE;   // V
  BOOL m_bTemp = FALSE;         // TEMP
  BOOL m_bExitCode = FALSE;     // X
  BOOL m_bFragment = FALSE;     // a ".tmp" file, a report window and S- or V-
  BOOL m_bShared = FALSE;       // a shared-memory document is named
  std::string m_strSharedHandle;  // SMX=, decimal text
  std::string m_strHash;          // HASH=
  BOOL m_bVerifyAtStart = FALSE;  // VX
};

// What the parse writes outside the record: the application's document name and report window.
struct CQemViewParseTargets {
  std::string documentName;  // NAME=
  HWND reportWindow = nullptr;  // R<hex>, kept only when it is a window at parse time
};

// Parses argv (argv[0] the program) as the viewer does: the platform's switches and file name
// first, then each argument beginning with "-" or "/" against every viewer rule in order (the
// switch text upper-cased, values in their given case); unknown switches are ignored. An
// argument beginning with "/" whose text before its first "=" holds another "/" is an absolute
// path, not a switch. isWindow answers whether an R value names a window now.
void ParseViewCommandLine(const std::vector<std::string>& argv,
                          const std::function<bool(HWND)>& isWindow, CQemViewCommandLineInfo& info,
                          CQemViewParseTargets& targets);

// atol's reading: optional blanks and sign, then leading decimal digits; 0 without digits.
LONG ReadDecimal(const std::string& text) noexcept;

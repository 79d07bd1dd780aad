// The viewer's command-line parse.
#include "viewer/app/command_line_info.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "platform/os/ascii_case.h"

namespace {

std::string Upper(std::string text) { return platform::UpperAsciiText(text); }

// "-" or "/" begins a switch. An absolute path begins with "/" too: an argument whose text
// before its first "=" holds a further "/" is a path ("/tmp/a.pdf"), never a switch; switch
// names hold no "/", only their values may ("/HASH=ab/cd").
bool IsSwitch(const std::string& arg) {
  if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return false;
  if (arg[0] == '-') return true;
  const std::string name = arg.substr(1, arg.find('=') == std::string::npos ? std::string::npos
                                                                           : arg.find('=') - 1);
  return name.find('/') == std::string::npos;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// One leading and one trailing double quote go, nothing else.
std::string Unquote(std::string value) {
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"') value.pop_back();
  return value;
}

// The leading hexadecimal digits as a number (0 without any), as strtoul reads them.
std::uint32_t ReadHex(const std::string& text) {
  std::uint32_t value = 0;
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : platform::UpperAscii(c) - 'A' + 10;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// "+" keeps the feature on (flag 0), "-" switches it off (flag 1); anything else: the last
// character of the text decides the same way, or the flag stays.
void ApplyOption(const std::string& text, char letter, BOOL& flag) {
  const std::size_t at = text.find(letter);
  if (at == std::string::npos || at == 0) return;
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  const char decider = (next == '+' || next == '-') ? next : text.back();
  if (decider == '+') flag = FALSE;
  if (decider == '-') flag = TRUE;
}

// The platform's own parse: print and DDE switches, embedding, automation, unregister; the first
// argument that is not a switch is the file.
void ParsePlatform(const std::vector<std::string>& argv, CQemViewCommandLineInfo& info) {
  std::size_t printToArgs = 0;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (IsSwitch(arg)) {
      const std::string text = Upper(arg.substr(1));
      if (text == "P") info.m_nShellCommand = CQemViewCommandLineInfo::ShellCommand::FilePrint;
      if (text == "PT") {
        info.m_nShellCommand = CQemViewCommandLineInfo::ShellCommand::FilePrintTo;
        printToArgs = 3;
      }
      if (text == "DDE") info.m_nShellCommand = CQemViewCommandLineInfo::ShellCommand::FileDDE;
      if (text == "EMBEDDING") info.m_bRunEmbedded = true, info.m_bShowSplash = false;
      if (text == "AUTOMATION") info.m_bRunAutomated = true, info.m_bShowSplash = false;
      if (text == "UNREGISTER" || text == "UNREGSERVER")
        info.m_nShellCommand = CQemViewCommandLineInfo::ShellCommand::AppUnregister;
      continue;
    }
    if (info.m_strFileName.empty()) {
      info.m_strFileName = arg;
      if (info.m_nShellCommand == CQemViewCommandLineInfo::ShellCommand::FileNew)
        info.m_nShellCommand = CQemViewCommandLineInfo::ShellCommand::FileOpen;
    } else if (printToArgs == 3) {
      info.m_strPrinterName = arg, --printToArgs;
    } else if (printToArgs == 2) {
      info.m_strDriverName = arg, --printToArgs;
    } else if (printToArgs == 1) {
      info.m_strPortName = arg, --printToArgs;
    }
  }
}

}  // namespace

LONG ReadDecimal(const std::string& text) noexcept {
  return static_cast<LONG>(std::atol(text.c_str()));
}

void ParseViewCommandLine(const std::vector<std::string>& argv,
                          const std::function<bool(HWND)>& isWindow, CQemViewCommandLineInfo& info,
                          CQemViewParseTargets& targets) {
  ParsePlatform(argv, info);
  info.m_nSharedHandleAlt = info.m_nSharedSize = 0;
  info.m_bTopmost = info.m_bNoVerify = info.m_bNoSign = info.m_bVerifyOnly = FALSE;
  info.m_bTemp = info.m_bExitCode = info.m_bFragment = info.m_bShared = FALSE;
  info.m_bVerifyAtStart = FALSE;
  info.m_strSharedHandle.clear();
  info.m_strHash.clear();

  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (!IsSwitch(argv[i])) continue;
    const std::string given = argv[i].substr(1);  // values keep their case
    const std::string text = Upper(given);
    if (text == "TEMP") info.m_bTemp = TRUE;
    if (text == "V") info.m_bVerifyOnly = TRUE;
    if (text == "VX") info.m_bVerifyAtStart = TRUE;
    if (text == "TOP" || text == "TOPMOST") info.m_bTopmost = TRUE;
    if (text == "X") info.m_bExitCode = TRUE;
    // L135 and L80 are accepted and change nothing.
    if (StartsWith(text, "SMX=")) info.m_strSharedHandle = Unquote(given.substr(4));
    if (StartsWith(text, "SMN=")) info.m_nSharedSize = ReadDecimal(given.substr(4));
    if (StartsWith(text, "SMH=")) info.m_nSharedHandleAlt = ReadDecimal(given.substr(4));
    if (StartsWith(text, "NAME=")) targets.documentName = Unquote(given.substr(5));
    if (StartsWith(text, "HASH=")) info.m_strHash = Unquote(given.substr(5));
    if (StartsWith(text, "R")) {
      const auto value = static_cast<std::uintptr_t>(ReadHex(text.substr(1)));
      const HWND window = reinterpret_cast<HWND>(value);
      targets.reportWindow = (value != 0 && isWindow && isWindow(window)) ? window : nullptr;
    }
    if (StartsWith(text, "OPTION")) {
      std::string option = text;
      const std::size_t equals = option.find('=');
      if (equals != std::string::npos && equals > 0) option = option.substr(equals);
      ApplyOption(option, 'S', info.m_bNoSign);
      ApplyOption(option, 'V', info.m_bNoVerify);
    }
  }

  info.m_bShared = info.m_nSharedSize != 0 &&
                   (!info.m_strSharedHandle.empty() || info.m_nSharedHandleAlt != 0);
  if (info.m_strFileName.empty()) {
    info.m_bVerifyAtStart = FALSE;
  } else if (info.m_strFileName.size() >= 4) {
    std::string tail = info.m_strFileName.substr(info.m_strFileName.size() - 4);
    tail = platform::LowerAsciiText(tail);
    if (tail == ".tmp")
      info.m_bFragment =
          targets.reportWindow && (info.m_bNoSign || info.m_bNoVerify) ? TRUE : FALSE;
  }
}

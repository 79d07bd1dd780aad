// MessageBoxA without a QApplication, and QEM_DIALOG_SCRIPT read by programs that show boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/os/last_error.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_box.h"
#include "testing/files.h"

namespace {

using platform::ui::DialogScript;

class ConsoleMessageBox : public ::testing::Test {
 protected:
  void TearDown() override { DialogScript::Deactivate(); }

  static void Activate(const char* text) {
    std::string error;
    auto script = DialogScript::Parse(text, error);
    ASSERT_TRUE(script) << error;
    DialogScript::Activate(std::move(*script));
  }
};

TEST_F(ConsoleMessageBox, AnswersFromTheScriptOrTheDefaultButton) {
  struct Case {
    const char* name;
    const char* script;  // null: no script active
    UINT type;
    int answer;
    std::size_t failures;
  };
  const Case kCases[] = {
      {"default: first button", nullptr, MB_OKCANCEL | MB_ICONWARNING, IDOK, 0},
      {"default: second button", nullptr, MB_YESNO | MB_DEFBUTTON2, IDNO, 0},
      {"default past the last button: first", nullptr, MB_YESNOCANCEL | MB_DEFBUTTON4, IDYES, 0},
      {"script answers no", "[Delete]\nbutton=IDNO\n", MB_YESNO, IDNO, 0},
      {"script answers by number", "[*]\nbutton=4\n", MB_RETRYCANCEL | MB_DEFBUTTON2, IDRETRY, 0},
      {"no step: closed", "[Other]\nbutton=IDYES\n", MB_YESNO | MB_DEFBUTTON1, IDNO, 1},
      {"button the box lacks: closed", "[Delete]\nbutton=IDYES\n", MB_OKCANCEL, IDCANCEL, 1},
      {"text field on a box: closed", "[Delete]\nIDC_PIN=1\n", MB_OK, IDOK, 1},
      {"abort/retry/ignore closed: abort", "[Other]\n", MB_ABORTRETRYIGNORE, IDABORT, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.script)
      Activate(c.script);
    else
      DialogScript::Deactivate();
    testing::internal::CaptureStderr();
    const int answer = MessageBoxA(nullptr, "Delete the file?", "Delete", c.type);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    EXPECT_NE(log.find("message box \"Delete\": Delete the file?"), std::string::npos) << log;
    if (c.script) {
      EXPECT_EQ(DialogScript::Failures().size(), c.failures);
    }
  }
}

TEST_F(ConsoleMessageBox, RefusesUnknownTypesAndWindows) {
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", 6), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x1234), "text", "caption", MB_OK), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Runs the probe with QEM_DIALOG_SCRIPT naming a file of this text (null: a missing file);
// returns its line "<answer> <failures> <last error>".
std::string RunProbe(const char* scriptText, const std::string& args) {
  const std::string path = qem::testing::TempPath("probe-script.txt");
  std::remove(path.c_str());
  if (scriptText) std::ofstream(path) << scriptText;
  setenv("QEM_DIALOG_SCRIPT", path.c_str(), 1);
  const std::string command = std::string(QEM_MESSAGE_BOX_PROBE) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  unsetenv("QEM_DIALOG_SCRIPT");
  if (!pipe) return "no probe";
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return read ? std::string(line) : "no output";
}

TEST(DialogScriptEnvironment, ProgramsTakeTheirScriptFromTheEnvironment) {
  struct Case {
    const char* name;
    const char* script;
    const char* args;
    const char* output;
  };
  const Case kCases[] = {
      {"without a screen", "[Continue]\nbutton=IDYES\n", "Continue", "6 0 0\n"},
      {"with a QApplication", "[Continue]\nbutton=IDYES\n", "--qt Continue", "6 0 0\n"},
      {"no step for the box", "[Other]\nbutton=IDYES\n", "--qt Continue", "7 1 0\n"},
      {"a bad script rejects every box", "IDC_PIN=1\n", "Continue", "7 2 0\n"},
      {"a missing script rejects every box", nullptr, "--qt Continue", "7 2 0\n"},
      // No answer is made up for a box nobody could see (1444: ERROR_INVALID_THREAD_ID).
      {"worker thread before the pump", "[Continue]\nbutton=IDYES\n", "--qt-worker Continue",
       "0 0 1444\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunProbe(c.script, c.args), c.output);
  }
}

}  // namespace

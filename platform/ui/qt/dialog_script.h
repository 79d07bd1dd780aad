// Scripted answers to dialogs and message boxes, so tests drive programs with dialogs unattended.
//
// While a script is active, every QDialog top-level that is shown (QMessageBox and MessageBoxA
// included, once InstallQtMessagePump has run) is answered as soon as the event loop runs: the
// step taken does what it names in its order (types into QLineEdit fields, clicks rows of
// lists, presses buttons that leave the dialog open) and presses its button. A dialog without a
// step, or whose step names a field, row or button it lacks (or one that is disabled or
// read-only), is rejected and the failure recorded and logged: tests check Failures(). Each answer is
// logged on stderr, with the text of the button pressed; texts of fields whose echo mode hides them are logged as "***". A field
// that masks its text itself (showing one mask character per character typed, the text kept
// elsewhere) carries the property kMaskedEntryProperty with its mask character: it counts as
// having taken the text when it shows that many mask characters, and is logged as "***" too.
// A dialog that takes no answer (a progress window that closes by itself) carries the property
// kTakesNoAnswerProperty set to true: it runs with its widgets, no step is taken for it and
// nothing is recorded.
//
// Step selection: a step whose match equals the dialog's object name or caption takes
// precedence (the first unused one); otherwise the first unused step without a match answers.
//
// Script text, one step per section:
//   # comment (also ';')
//   [PinDialog]            the match: object name or caption; [] or [*] for the next dialog
//   IDC_PIN=123456         type the text into the QLineEdit named IDC_PIN ("..." keeps spaces)
//   455=Bernd Opener       a list (an item view) named 455: click the row one of whose columns
//                          reads that text, with the mouse in the row's cell
//   click="454"            press a button (named as for button=) and go on with the dialog,
//                          which must stay open; may be given more than once
//   show=4258              log the text a field (QLineEdit, QLabel or text box of that name,
//                          a text box's without its markup) shows, as
//                          `4258 shows "..."` in the answer's line, hidden fields as "***";
//                          may be given more than once
//   button=IDOK            IDOK..IDCONTINUE, one of their numbers, or a button's object name
//                          (a name of digits in quotes: button="1066"); a step without button=
//                          presses IDOK; IDOK is the one accepting button of a dialog
//                          without an OK button (Qt's file dialog: "Open", "Save")
//   delay=90000            wait that many milliseconds before answering (a person slow to
//                          answer); the event loop goes on meanwhile
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/export.h"

namespace platform::ui {

// The Qt property (a one-character text) that marks a self-masking QLineEdit.
inline constexpr const char* kMaskedEntryProperty = "qemMaskedEntry";
// The entry name of a button pressed before the step's own.
inline constexpr const char* kClickEntry = "click";
// The entry name of a field whose shown text the answer logs.
inline constexpr const char* kShowEntry = "show";
// The Qt property (a bool) that marks a dialog the script leaves to run unanswered.
inline constexpr const char* kTakesNoAnswerProperty = "qemTakesNoAnswer";

struct DialogStep {
  std::string match;                                         // empty: any dialog, in order
  // In order: QLineEdit or item view object name and its text or row, kClickEntry and a button,
  // or kShowEntry and a field.
  std::vector<std::pair<std::string, std::string>> entries;
  std::string button = "IDOK";
  unsigned delayMs = 0;
};

class QEM_PLATFORM_API DialogScript final {
 public:
  DialogScript() = default;
  explicit DialogScript(std::vector<DialogStep> steps) : m_steps(std::move(steps)) {}

  // nullopt with error "line N: ..." for text that is not a script.
  static std::optional<DialogScript> Parse(std::string_view text, std::string& error);
  // nullopt with an error naming the file when it cannot be read or parsed.
  static std::optional<DialogScript> Load(const std::string& path, std::string& error);

  const std::vector<DialogStep>& Steps() const { return m_steps; }

  // The process's active script. Activate replaces it (and clears the failures), Deactivate
  // leaves dialogs to the user. Until either is called, the first look at the script loads the
  // file named by QEM_DIALOG_SCRIPT, if set.
  static void Activate(DialogScript script);
  static void Deactivate();
  // Loads QEM_DIALOG_SCRIPT now. Unset: nothing changes, false. A file that cannot be read or
  // parsed activates an empty script with the failure recorded, so no dialog waits for a user
  // that a test meant to answer; false then too.
  static bool ActivateFromEnvironment();
  static bool IsActive();

  // Takes the step for a dialog (see above); nullopt when no script is active or none fits.
  static std::optional<DialogStep> TakeStep(std::string_view objectName, std::string_view caption);
  // Logs the failure on stderr and keeps it for Failures().
  static void RecordFailure(const std::string& message);
  static std::vector<std::string> Failures();
  // Steps of the active script not taken yet.
  static std::size_t StepsLeft();

 private:
  std::vector<DialogStep> m_steps;
};

}  // namespace platform::ui

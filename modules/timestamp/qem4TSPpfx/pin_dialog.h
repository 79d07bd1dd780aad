// CqemPinDialog: the soft token's PIN entry (dialog 1023) when the TSA's section gives no
// pfxPasswd. The PIN is never logged or kept beyond the one signature.
#pragma once

#include <functional>
#include <string>

class CqemPinDialog final {
 public:
  static constexpr int kTemplate = 1023;
  static constexpr std::size_t kMinimumLength = 6;  // OK only for more than five characters

  // What the dialog shows.
  struct Texts {
    std::string caption;  // empty: "Quillbox"
    std::string reader = "Soft-Slot";
    std::string card = "Soft-Token";
    std::string secondCardLine;
    std::string prompt = "PIN:";
  };

  // Shows the dialog modally; true on OK with the PIN. The default shows the Qt dialog on the
  // process's GUI thread and answers false when there is none.
  using Show = std::function<bool(const Texts& texts, std::string& pin)>;

  // Whether OK takes the PIN.
  static bool Accept(const std::string& pin) { return pin.size() >= kMinimumLength; }

  // DoModal: true (IDOK) with the PIN, false (IDCANCEL) otherwise.
  static bool Ask(const Texts& texts, std::string& pin);
  // Tests replace the Qt dialog; an empty function restores it.
  static void SetShow(Show show);
};

// The Qt dialog: object name "1023", read-only edits "1027" (reader), "1029" and "1030" (card),
// "1031" (prompt), the PIN edit "1024" (hidden input), the secure-PIN button "1025" (disabled),
// "IDOK" (enabled for more than five characters) and "IDCANCEL".
bool CqemShowPinDialog(const CqemPinDialog::Texts& texts, std::string& pin);

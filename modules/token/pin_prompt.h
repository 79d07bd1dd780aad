// The soft-token modules' PIN prompt (dialog 1000): CqemPinPrompt holds what it shows and the
// rules of its buttons over a masked entry; CqemPinPromptDialog is its Qt face; AskSoftTokenPin
// shows it modally on the process's GUI thread; TellWrongSoftTokenPin says a PIN was wrong.
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "core/base/masked_entry.h"

// The logic: texts, the typed PIN behind '*', when OK may close. The typed characters are
// wiped when cleared, taken or destroyed; they are never traced, logged or shown.
class CqemPinPrompt final {
 public:
  static constexpr int kTemplate = 1000;  // also the help context without one of its own
  static constexpr const char* kSecurePinEntry = "SecurePinEntry";

  std::string m_title;        // empty: "Quillbox"
  std::string m_reader;       // the card reader's field
  std::string m_card;         // the card's field
  std::string m_information;  // the third read-only field
  std::string m_prompt;       // beside the PIN field; empty: the language module's "PIN:"
  bool m_bSecureEntry = false;  // the secure-entry button enabled
  // The module's folder: qemHelp and the prompt's language modules are looked for there first.
  std::string m_helpFolder;
  // The language's three-letter code ("deu", "eng"); empty: the user-interface language
  // (option 2). The texts come from "<code>0soft.so" beside the module, else from deu0soft.so.
  std::string m_language;

  std::string Title() const { return m_title.empty() ? "Quillbox" : m_title; }
  CqemMaskedEntry& Entry() noexcept { return m_entry; }
  // OK only for more than five characters.
  bool CanConfirm() const noexcept { return m_entry.GetHiddenText().size() > 5; }
  // OK: the typed PIN into out and true; false (nothing changes) while OK is disabled.
  bool Confirm(CqemString& out);
  // The secure-entry button: "SecurePinEntry" in place of a PIN, when enabled.
  bool ConfirmSecureEntry(CqemString& out);
  // A help request (F1): qemHelp from the help folder, else by the library search, with a
  // window help record for contextId, or 1000 when that is 0. qemHelp's answer; 0 when the
  // library or its function is missing.
  int Help(DWORD contextId = 0) const;

 private:
  CqemMaskedEntry m_entry;
};

// Shows the prompt modally to the foreground window (the process's active window; the whole
// application when it has none) and answers true with the typed PIN in pin, false when
// cancelled or when the process has no GUI thread to show it on.
bool AskSoftTokenPin(CqemPinPrompt& prompt, CqemString& pin);

// Says in a message box, in the prompt's language and under its title, that the PIN just typed
// was wrong, so that the caller's next prompt is not taken for a fault; after the last attempt
// (no prompt follows) also that the token in the prompt's reader stays closed, and how to try
// again. Does nothing without a GUI thread.
void TellWrongSoftTokenPin(const CqemPinPrompt& prompt, bool lastAttempt = false);

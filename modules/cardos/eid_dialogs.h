// The eID module's dialogs: the CAN dialog (1000) as a logic class, CqemCanPrompt, with its Qt
// face, and the connection dialog (1001) that shows while the reader opens the PACE channel.
// QtEidUi shows both modally on the process's GUI thread.
#pragma once

#include <functional>
#include <string>

#include "core/base/masked_entry.h"

class CqemEidUi;

// The logic of the CAN dialog: its texts, the typed CAN behind '*', when OK may close. The
// typed characters are wiped when taken, cleared or destroyed; never traced or logged.
class CqemCanPrompt final {
 public:
  static constexpr const char* kTitle = "Varentek Quillbox";

  std::string m_reader;
  bool m_bSecureEntry = true;  // mode bit 1: the secure-entry button enabled
  bool m_bRemember = false;    // the check box
  // Where the dialogs' language modules are looked for (the module's folder), and the
  // language's three-letter code ("deu", "eng"); empty: the user-interface language (option 2).
  // The texts come from "<code>1dnpa.so" there, else from deu1dnpa.so.
  std::string m_folder;
  std::string m_language;

  CqemMaskedEntry& Entry() noexcept { return m_entry; }
  // OK only with exactly six characters; Enter with more than five.
  bool CanConfirm() const noexcept { return m_entry.GetHiddenText().size() == 6; }
  bool EnterConfirms() const noexcept { return m_entry.GetHiddenText().size() > 5; }
  // OK: the typed CAN into out; false (nothing changes) while OK is disabled.
  bool Confirm(std::string& out);
  // The secure-entry button: "SecurePinEntry" in place of a CAN, when enabled.
  bool ConfirmSecureEntry(std::string& out);

 private:
  CqemMaskedEntry m_entry;
};

// The CAN dialog for the prompt, shown modally on the GUI thread: true when it was confirmed,
// with the CAN (or the secure-entry mark) in out.
bool ShowCanDialog(CqemCanPrompt& prompt, std::string& out);
// The connection notice in the prompt's language while call runs, on the GUI thread.
void ShowConnectionNotice(const CqemCanPrompt& prompt, const std::function<void()>& call);

// The dialogs on the GUI thread; without one, the CAN dialog counts as cancelled and the reader
// call runs without the connection dialog.
CqemEidUi& QtEidUi();

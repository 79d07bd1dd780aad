// The eID module's dialogs: the CAN dialog (1000) as a logic class, CqemCanPrompt, with its Qt
// face, and the connection dialog (1001) that shows while the reader opens the PACE channel.
// QtEidUi shows both modally on the process's GUI thread.
#pragma once

#include <string>

#include "core/base/masked_entry.h"

class CqemEidUi;

// The logic of the CAN dialog: its texts, the typed CAN behind '*', when OK may close. The
// typed characters are wiped when taken, cleared or destroyed; never traced or logged.
class CqemCanPrompt final {
 public:
  static constexpr const char* kTitle = "Varentek Quillbox";
  static constexpr const char* kCard = "Personalausweis";
  static constexpr const char* kLabel = "CAN :";
  static constexpr const char* kRemember = "CAN f\xC3\xBCr den angemeldeten Benutzer merken";

  std::string m_reader;
  bool m_bSecureEntry = true;  // mode bit 1: "Sichere PIN-Eingabe starten ..." enabled
  bool m_bRemember = false;    // the check box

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

// The dialogs on the GUI thread; without one, the CAN dialog counts as cancelled and the reader
// call runs without the connection dialog.
CqemEidUi& QtEidUi();
